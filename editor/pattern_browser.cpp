/*
 * Reads pattern files from disk into a tree or a flat list, and steps through such a list in a
 * ring. Both recursive searches begin with startWalk and then pass one Walk down the recursion, so
 * its budget covers the whole tree and not each folder. readFolder does the reading for them and
 * detail::classify decides what an entry is. PresetList uses the first-file search to find a
 * folder and the flat listing to fill itself.
 */
#include "editor/pattern_browser.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pattern_browser {

namespace {

constexpr std::string_view kPatternSubfolder = "/Documents/Mirrowdale/Korvane/Patterns";
constexpr std::string_view kExtensions[] = {".303", ".pat", ".phptr"};

struct FolderId {
    dev_t device;
    ino_t inode;
    bool operator==(const FolderId&) const = default;
};

struct RawEntry {
    std::string name;
    bool folder = false;
    FolderId id{};
};

bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

} // namespace

namespace detail {

// The first lookup does not follow links and only fills in an unknown type; the second follows
// them to what stands behind the name. A link to a file is judged by its own name, so a link
// "acid" to "acid.pat" is skipped, while a link to a folder needs no extension.
Kind classify(int folderFd, const char* name, unsigned char type, dev_t* device, ino_t* inode) {
    if (!name || name[0] == '\0' || name[0] == '.')
        return Kind::Skip;
    if (type == DT_UNKNOWN) {
        struct stat own {};
        if (fstatat(folderFd, name, &own, AT_SYMLINK_NOFOLLOW) != 0)
            return Kind::Skip;
        type = S_ISLNK(own.st_mode) ? DT_LNK : S_ISDIR(own.st_mode) ? DT_DIR : S_ISREG(own.st_mode) ? DT_REG : DT_FIFO;
    }
    if (type != DT_DIR && type != DT_REG && type != DT_LNK)
        return Kind::Skip; // devices, pipes, sockets: never opened
    if (type == DT_REG && !isPatternFileName(name))
        return Kind::Skip;
    struct stat target {};
    if (fstatat(folderFd, name, &target, 0) != 0)
        return Kind::Skip; // a dangling link
    if (S_ISDIR(target.st_mode)) {
        if (device)
            *device = target.st_dev;
        if (inode)
            *inode = target.st_ino;
        return Kind::Folder;
    }
    return S_ISREG(target.st_mode) && isPatternFileName(name) ? Kind::PatternFile : Kind::Skip;
}

} // namespace detail

namespace {

// What one walk may still spend. Every real folder is entered once, however
// many links lead to it, and the counts stop a tree that is huge or that
// reaches far outside the pattern folder (a link to "/").
struct Walk {
    std::vector<FolderId> visited;
    int folders = kMaxFolders;
    int entries = kMaxEntries;

    bool seen(const FolderId& id) const { return std::find(visited.begin(), visited.end(), id) != visited.end(); }
    // Marks the folder as entered; false when it was already or no more folders may be.
    bool enter(const FolderId& id) {
        if (folders <= 0 || seen(id))
            return false;
        --folders;
        visited.push_back(id);
        return true;
    }
};

// The folder's own entries that matter, sorted by name; false when it cannot
// be opened. Every entry read, kept or not, is taken from the walk's budget.
bool readFolder(const std::string& folder, std::vector<RawEntry>& out, Walk& walk, FolderId* id = nullptr) {
    out.clear();
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (id) {
        struct stat own {};
        if (fstat(fd, &own) != 0) {
            close(fd);
            return false;
        }
        *id = {own.st_dev, own.st_ino};
    }
    // On success the stream owns fd and closedir closes it, so a separate close belongs only to
    // the failure paths. Until then classify can still look names up through fd.
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return false;
    }
    // With no budget left the loop is skipped, yet the call still succeeds and id is filled;
    // startWalk counts on this.
    while (walk.entries > 0) {
        const dirent* e = readdir(dir);
        if (!e)
            break;
        --walk.entries;
        RawEntry r;
        const detail::Kind kind = detail::classify(fd, e->d_name, e->d_type, &r.id.device, &r.id.inode);
        if (kind == detail::Kind::Skip)
            continue;
        r.name = e->d_name;
        r.folder = kind == detail::Kind::Folder;
        out.push_back(std::move(r));
    }
    closedir(dir);
    // Byte order, so "B.pat" comes before "a.pat". Sorting follows the budget cut: in an oversized
    // folder readdir's order decides which entries are kept.
    std::sort(out.begin(), out.end(), [](const RawEntry& a, const RawEntry& b) { return a.name < b.name; });
    return true;
}

void walkFolder(const std::string& folder, int depth, Walk& walk, std::vector<Entry>& out) {
    std::vector<RawEntry> raw;
    if (!readFolder(folder, raw, walk))
        return;
    for (RawEntry& r : raw) {
        Entry entry;
        // Must be built before the next line moves the name out of r.
        entry.path = joinPath(folder, r.name);
        entry.name = std::move(r.name);
        if (r.folder) {
            // The root is read at depth 0, so a folder 16 levels down is still read but its
            // sub-folders are not. Depth is tested first: a folder refused for it is not marked
            // and can still be entered by a shorter route.
            if (depth >= kMaxDepth || !walk.enter(r.id))
                continue;
            walkFolder(entry.path, depth + 1, walk, entry.children);
            if (entry.children.empty())
                continue;
            entry.folder = true;
        }
        out.push_back(std::move(entry));
    }
}

// Entering the root here keeps a link that points back at it from listing the whole tree again
// inside itself.
bool startWalk(const std::string& folder, Walk& walk) {
    if (folder.empty())
        return false;
    std::vector<RawEntry> unused;
    FolderId id{};
    Walk probe; // the open is only to learn the folder's identity
    probe.entries = 0;
    if (!readFolder(folder, unused, probe, &id))
        return false;
    return walk.enter(id);
}

// Takes folders in walkFolder's order and under the same limits, but stops at the first file. With
// a folder "a" and a file "b.pat", "a" is searched first, and b.pat is the answer only when
// nothing is found there.
std::optional<std::string> firstFile(const std::string& folder, int depth, Walk& walk) {
    std::vector<RawEntry> raw;
    if (!readFolder(folder, raw, walk))
        return std::nullopt;
    for (const RawEntry& r : raw) {
        const std::string path = joinPath(folder, r.name);
        if (!r.folder)
            return path;
        if (depth >= kMaxDepth || !walk.enter(r.id))
            continue;
        if (auto found = firstFile(path, depth + 1, walk))
            return found;
    }
    return std::nullopt;
}

} // namespace

std::string homeFolder(const char* homeVariable, const char* passwordFolder) {
    for (const char* candidate : {homeVariable, passwordFolder}) {
        if (!candidate || candidate[0] != '/')
            continue; // unset, empty or relative: it would name a folder under the host's working folder
        std::string home = candidate;
        // A lone "/" stays: "/home/x//" gives "/home/x", and "//" gives "/".
        while (home.size() > 1 && home.back() == '/')
            home.pop_back();
        return home;
    }
    return {};
}

std::string homeFolder() {
    const char* password = nullptr;
    if (const passwd* entry = getpwuid(getuid()))
        password = entry->pw_dir;
    return homeFolder(std::getenv("HOME"), password);
}

std::string patternFolder(std::string_view home) {
    if (home.empty())
        return {};
    // The sub-folder begins with its own slash, so keeping this one would give a path starting
    // with "//".
    if (home == "/")
        home = "";
    return std::string(home) + std::string(kPatternSubfolder);
}

std::string patternFolder() {
    return patternFolder(homeFolder());
}

bool isPatternFileName(std::string_view name) {
    if (name.empty() || name[0] == '.')
        return false;
    return std::any_of(std::begin(kExtensions), std::end(kExtensions),
                       [name](std::string_view ext) { return endsWith(name, ext); });
}

std::string folderOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    if (slash == 0)
        return "/";
    return std::string(path.substr(0, slash));
}

std::string joinPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return path;
}

std::vector<Entry> walkTree(const std::string& folder) {
    std::vector<Entry> out;
    Walk walk;
    if (startWalk(folder, walk))
        walkFolder(folder, 0, walk, out);
    return out;
}

std::optional<std::string> firstPatternFile(const std::string& folder) {
    Walk walk;
    if (!startWalk(folder, walk))
        return std::nullopt;
    return firstFile(folder, 0, walk);
}

std::vector<std::string> folderFiles(const std::string& folder) {
    std::vector<std::string> files;
    std::vector<RawEntry> raw;
    Walk walk;
    if (folder.empty() || !readFolder(folder, raw, walk))
        return files;
    for (const RawEntry& r : raw)
        if (!r.folder)
            files.push_back(joinPath(folder, r.name));
    return files;
}

// The list comes from the folder of the first file found, which may be a sub-folder: if that file
// is a/x.pat, the files beside "a" are not in the list.
void PresetList::initCurrentPresetList(const std::string& folder) {
    m_presetList.clear();
    m_presetIndex = 0;
    if (auto first = firstPatternFile(folder))
        m_presetList = folderFiles(folderOf(*first));
}

// The index is found by comparing whole strings, so path must be spelled as joinPath builds it;
// without a match the index is 0. A path without "/" leaves the list empty.
void PresetList::populateCurrentPresetList(const std::string& path) {
    m_presetList = folderFiles(folderOf(path));
    m_presetIndex = 0;
    const auto found = std::find(m_presetList.begin(), m_presetList.end(), path);
    if (found != m_presetList.end())
        m_presetIndex = int(found - m_presetList.begin());
}

std::optional<std::string> PresetList::nextPattern() {
    const int size = int(m_presetList.size());
    if (size == 0)
        return std::nullopt;
    // With three files, index 2 steps to 3 and wraps to 0. The range test also catches an index
    // set out of range from outside, as both members are public.
    int i = m_presetIndex + 1;
    if (i >= size || i < 0)
        i = 0;
    m_presetIndex = i;
    return m_presetList[std::size_t(i)];
}

std::optional<std::string> PresetList::previousPattern() {
    const int size = int(m_presetList.size());
    if (size == 0)
        return std::nullopt;
    // From index 0 of three files this gives -1, which wraps to 2.
    int i = m_presetIndex - 1;
    if (i >= size || i < 0)
        i = size - 1;
    m_presetIndex = i;
    return m_presetList[std::size_t(i)];
}

} // namespace pattern_browser

std::string getBaseName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Searched only once the folders are cut off, so "/my.set/acid" gives "acid". Only the last
    // dot counts: "a.b.pat" gives "a.b".
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos)
        name = name.substr(0, dot);
    return std::string(name);
}
