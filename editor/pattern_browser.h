// The pattern folder (~/Documents/Mirrowdale/Korvane/Patterns): the tree the
// logo menu lists, and the list of one folder's files that the forward and
// backward buttons walk. Nothing here writes to the disk or draws.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace pattern_browser {

// Folders deeper than this below the pattern folder are not entered.
constexpr int kMaxDepth = 16;
// One walk enters at most this many folders and reads at most this many
// folder entries (kept or not); the rest of the tree is left out. Far more
// than any pattern collection, few enough to open the window at once.
constexpr int kMaxFolders = 1024;
constexpr int kMaxEntries = 8192;

// The home folder: HOME when it is an absolute path, else the password
// entry's folder when that is one; empty when neither gives a folder.
std::string homeFolder(const char* homeVariable, const char* passwordFolder);
// The same for this process (HOME, then getpwuid(getuid())).
std::string homeFolder();
// home + "/Documents/Mirrowdale/Korvane/Patterns"; empty for an empty home.
std::string patternFolder(std::string_view home);
std::string patternFolder();

// Not hidden, and ending in ".303", ".pat" or ".phptr" (case-sensitive).
bool isPatternFileName(std::string_view name);
// The path up to its last "/" ("/" for a file at the root); empty when the
// path has no "/".
std::string folderOf(std::string_view path);
std::string joinPath(std::string_view folder, std::string_view name);

// One entry of the tree: a sub-folder holding pattern files somewhere below
// it, or a pattern file (a regular file, links followed).
struct Entry {
    std::string name; // as on the disk
    std::string path; // full path
    bool folder = false;
    std::vector<Entry> children; // folders only; never empty
};

// The entries of a folder by name, sub-folders and files interleaved.
// Hidden names, other files, unreadable or empty sub-folders, folders
// already entered by another name (links), folders below kMaxDepth and
// whatever lies past the walk's bounds are left out. An unreadable or
// missing folder gives nothing.
std::vector<Entry> walkTree(const std::string& folder);

// The first pattern file of the tree in the order walkTree lists it.
std::optional<std::string> firstPatternFile(const std::string& folder);

// The pattern files directly in a folder (no descent), sorted by name;
// among its first kMaxEntries entries.
std::vector<std::string> folderFiles(const std::string& folder);

// What forward and backward walk: the full paths of one folder's pattern
// files, sorted by name, and the position of the current one.
class PresetList {
public:
    // The folder of the first pattern file in the tree; index 0, nothing
    // loaded yet.
    void initCurrentPresetList(const std::string& patternFolder);
    // The files of path's folder, the index at path when it is among them.
    void populateCurrentPresetList(const std::string& path);
    // The entry to load next, after moving the index; nothing for an empty
    // list.
    std::optional<std::string> nextPattern();
    std::optional<std::string> previousPattern();

    std::vector<std::string> m_presetList;
    int m_presetIndex = 0;
};

namespace detail {
enum class Kind { Skip, Folder, PatternFile };
// What the entry `name` of the open folder is, links followed. `type` is
// readdir's; DT_UNKNOWN (some file systems never fill it) is looked up.
// A folder's device and inode are stored where asked.
Kind classify(int folderFd, const char* name, unsigned char type, dev_t* device = nullptr, ino_t* inode = nullptr);
} // namespace detail

} // namespace pattern_browser

// The text after the last "/", cut before its last "." (kept whole when it
// has none). Only "/" separates folders here: "\" is part of a name.
std::string getBaseName(std::string_view path);
