#include "editor/pattern_browser.h"
#include "tests/editor/temp_home.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace pb = pattern_browser;
using testing_support::asOrdinaryUser;
using testing_support::TempHome;

namespace {

// The tree as one line: files by name, folders as name[children].
std::string describe(const std::vector<pb::Entry>& entries) {
    std::string text;
    for (const pb::Entry& e : entries) {
        if (!text.empty())
            text += ' ';
        text += e.name;
        if (e.folder)
            text += '[' + describe(e.children) + ']';
    }
    return text;
}

// The folder tree most tests walk: sub-folders with and without pattern
// files, names that are not pattern files, a "\" in a name, links that
// loop, a link that does not, a dangling link, a pipe and a locked folder.
struct Tree {
    TempHome home;
    std::string root = home.patterns();
    Tree() {
        home.file("Documents/Mirrowdale/Korvane/Patterns/A/one.303");
        home.file("Documents/Mirrowdale/Korvane/Patterns/B/two.pat");
        home.file("Documents/Mirrowdale/Korvane/Patterns/B/alpha.303");
        home.folder("Documents/Mirrowdale/Korvane/Patterns/Empty/Deeper");
        for (const char* name :
             {"three.phptr", ".hidden.303", "notes.txt", "Bass.303.bak", "Bass.PAT", "Bass.b303", "back\\slash.303"})
            home.file(std::string("Documents/Mirrowdale/Korvane/Patterns/") + name);
        home.file("Documents/Mirrowdale/Korvane/Patterns/Locked/hidden away.303");
        chmod((root + "/Locked").c_str(), 0);
        home.link("Documents/Mirrowdale/Korvane/Patterns/loop", ".");
        home.link("Documents/Mirrowdale/Korvane/Patterns/A/up.303", "..");
        home.link("Documents/Mirrowdale/Korvane/Patterns/A/up", "..");
        home.folder("Documents/Mirrowdale/Korvane/Patterns/C");
        home.link("Documents/Mirrowdale/Korvane/Patterns/C/toA", "../A");
        home.link("Documents/Mirrowdale/Korvane/Patterns/gone.303", "nowhere.303");
        mkfifo((root + "/pipe.303").c_str(), 0644);
    }
};

} // namespace

TEST(PatternBrowserNames, BaseNamesAndPatternFileNames) {
    struct Case {
        const char* path;
        const char* base;
    };
    const Case bases[] = {
        {"/home/u/Patterns/Acid 1.303", "Acid 1"},
        {"/p/x.y.pat", "x.y"},
        {"/p/name", "name"},
        {"name.phptr", "name"},
        {"/p/back\\slash.303", "back\\slash"}, // "\" is part of the name on Linux
        {"/dir.d/file", "file"},
        {"", ""},
    };
    for (const Case& c : bases)
        EXPECT_EQ(getBaseName(c.path), c.base) << c.path;

    struct NameCase {
        const char* name;
        bool listed;
    };
    const NameCase names[] = {
        {"one.303", true},   {"two.pat", true},       {"three.phptr", true}, {".hidden.303", false},
        {"Bass.PAT", false}, {"Bass.303.bak", false}, {"Bass.b303", false},  {"303", false},
        {".303", false},     {"notes.txt", false},    {"a.pattern", false},  {"", false},
    };
    for (const NameCase& c : names)
        EXPECT_EQ(pb::isPatternFileName(c.name), c.listed) << c.name;

    EXPECT_EQ(pb::folderOf("/a/b/c.303"), "/a/b");
    EXPECT_EQ(pb::folderOf("/c.303"), "/");
    EXPECT_EQ(pb::folderOf("c.303"), "");
    EXPECT_EQ(pb::folderOf("/a\\b/c.303"), "/a\\b");
    EXPECT_EQ(pb::joinPath("/", "x"), "/x");
    EXPECT_EQ(pb::joinPath("/a", "x"), "/a/x");
}

TEST(PatternBrowserHome, HomeFolderAndPatternFolder) {
    struct Case {
        const char* home;
        const char* password;
        const char* expected;
    };
    const Case cases[] = {
        {"/home/u", "/root", "/home/u"},
        {"/home/u/", nullptr, "/home/u"},
        {"/", nullptr, "/"},
        {nullptr, "/home/p", "/home/p"},
        {"", "/home/p", "/home/p"}, // empty: not a folder
        {"relative", "/home/p", "/home/p"}, // would name a folder under the host's working folder
        {nullptr, nullptr, ""},
        {"", nullptr, ""},
        {nullptr, "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pb::homeFolder(c.home, c.password), c.expected)
            << (c.home ? c.home : "(unset)") << " / " << (c.password ? c.password : "(none)");

    EXPECT_EQ(pb::patternFolder("/home/u"), "/home/u/Documents/Mirrowdale/Korvane/Patterns");
    EXPECT_EQ(pb::patternFolder("/"), "/Documents/Mirrowdale/Korvane/Patterns");
    EXPECT_EQ(pb::patternFolder(""), "");

    // No folder at all: nothing to list, nothing to walk.
    EXPECT_TRUE(pb::walkTree("").empty());
    pb::PresetList list;
    list.initCurrentPresetList("");
    EXPECT_TRUE(list.m_presetList.empty());
    EXPECT_FALSE(list.nextPattern());
    EXPECT_FALSE(list.previousPattern());
}

TEST(PatternBrowserTree, ListsPatternFilesAndFoldersByName) {
    Tree t;
    EXPECT_EQ(pb::patternFolder(), t.root);
    std::vector<pb::Entry> tree;
    asOrdinaryUser([&] { tree = pb::walkTree(pb::patternFolder()); });
    // Empty and Locked (unreadable) are left out; the loops (loop, A/up,
    // A/up.303) are not followed, nor C/toA (A is listed once, as A), which
    // leaves C empty; .hidden.303, notes.txt, the look-alikes, the dangling
    // link and the pipe are not pattern files.
    EXPECT_EQ(describe(tree), "A[one.303] B[alpha.303 two.pat] back\\slash.303 three.phptr");
    ASSERT_EQ(tree.size(), 4u);
    EXPECT_EQ(tree[1].children[1].path, t.root + "/B/two.pat");
    EXPECT_EQ(getBaseName(tree[2].path), "back\\slash");
}

TEST(PatternBrowserTree, DepthIsBounded) {
    TempHome home;
    std::string deep = "Documents/Mirrowdale/Korvane/Patterns";
    for (int d = 1; d <= pb::kMaxDepth + 2; ++d) {
        deep += "/d" + std::to_string(d);
        home.file(deep + "/at" + std::to_string(d) + ".303");
    }
    const std::vector<pb::Entry> tree = pb::walkTree(home.patterns());
    ASSERT_EQ(tree.size(), 1u);
    const pb::Entry* folder = &tree[0];
    int depth = 1;
    for (;;) {
        EXPECT_EQ(folder->name, "d" + std::to_string(depth));
        ASSERT_FALSE(folder->children.empty());
        EXPECT_EQ(folder->children[0].name, "at" + std::to_string(depth) + ".303");
        if (folder->children.size() < 2)
            break;
        folder = &folder->children[1];
        ++depth;
    }
    // The folder at kMaxDepth is listed with its file; none below it.
    EXPECT_EQ(depth, pb::kMaxDepth);
}

namespace {

struct Size {
    int folders = 0;
    int entries = 0;
    std::size_t bytes = 0;
};

Size sizeOf(const std::vector<pb::Entry>& entries) {
    Size size;
    for (const pb::Entry& e : entries) {
        ++size.entries;
        size.bytes += e.name.size() + e.path.size();
        if (e.folder) {
            ++size.folders;
            const Size below = sizeOf(e.children);
            size.folders += below.folders;
            size.entries += below.entries;
            size.bytes += below.bytes;
        }
    }
    return size;
}

// Folders L01 to L12 at the top, each holding links n1 to n4 to the next:
// 4^11 ways down to L12, whose file (when asked for) is the tree's only one.
void fanOut(const TempHome& home, bool withFile) {
    const std::string top = "Documents/Mirrowdale/Korvane/Patterns/";
    auto name = [](int i) { return std::string(i < 10 ? "L0" : "L") + std::to_string(i); };
    for (int i = 1; i <= 12; ++i) {
        home.folder(top + name(i));
        if (i < 12)
            for (int l = 1; l <= 4; ++l)
                home.link(top + name(i) + "/n" + std::to_string(l), "../" + name(i + 1));
    }
    if (withFile)
        home.file(top + "L12/end.303");
}

} // namespace

TEST(PatternBrowserTree, FanOutLinksEnterEachFolderOnce) {
    for (const bool withFile : {true, false}) {
        SCOPED_TRACE(withFile ? "with a file" : "without a file");
        TempHome home;
        fanOut(home, withFile);
        const std::vector<pb::Entry> tree = pb::walkTree(home.patterns());
        pb::PresetList list;
        list.initCurrentPresetList(home.patterns());
        if (!withFile) {
            EXPECT_TRUE(tree.empty());
            EXPECT_TRUE(list.m_presetList.empty());
            continue;
        }
        // The file is reached once, down the first link of each folder; the
        // other links and the top's L02 to L12 lead to folders entered already.
        std::string expected = "end.303";
        for (int i = 11; i >= 1; --i)
            expected = "n1[" + expected + "]";
        EXPECT_EQ(describe(tree), "L01[" + expected + "]");
        EXPECT_EQ(sizeOf(tree).entries, 13); // L01, eleven links, the file
        ASSERT_EQ(list.m_presetList.size(), 1u);
        EXPECT_EQ(getBaseName(list.m_presetList[0]), "end");
    }
}

TEST(PatternBrowserTree, LinkToTheRootEndsWithinTheBounds) {
    TempHome home;
    home.file("Documents/Mirrowdale/Korvane/Patterns/a.303");
    home.file("Documents/Mirrowdale/Korvane/Patterns/zz.303");
    home.link("Documents/Mirrowdale/Korvane/Patterns/root", "/");
    const std::vector<pb::Entry> tree = pb::walkTree(home.patterns());
    const Size size = sizeOf(tree);
    EXPECT_LE(size.folders, pb::kMaxFolders);
    EXPECT_LE(size.entries, pb::kMaxEntries);
    EXPECT_LT(size.bytes, std::size_t(pb::kMaxEntries) * 2 * 4096); // two paths at most per entry
    // The pattern folder's own files are read before the walk goes down.
    ASSERT_GE(tree.size(), 2u);
    EXPECT_EQ(tree.front().name, "a.303");
    EXPECT_EQ(tree.back().name, "zz.303");

    // Nothing but the link: the first-list walk ends as well.
    TempHome bare;
    bare.folder("Documents/Mirrowdale/Korvane/Patterns");
    bare.link("Documents/Mirrowdale/Korvane/Patterns/root", "/");
    pb::PresetList list;
    list.initCurrentPresetList(bare.patterns());
    for (const std::string& path : list.m_presetList)
        EXPECT_TRUE(pb::isPatternFileName(path)) << path;
}

TEST(PatternBrowserTree, EntriesAreBounded) {
    TempHome home;
    const std::string folder = home.folder("Documents/Mirrowdale/Korvane/Patterns/Wide");
    for (int i = 0; i < pb::kMaxEntries + 100; ++i) {
        const int fd = open((folder + "/p" + std::to_string(i) + ".303").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    const std::vector<pb::Entry> tree = pb::walkTree(home.patterns());
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_LT(tree[0].children.size(), std::size_t(pb::kMaxEntries));
    EXPECT_GT(tree[0].children.size(), std::size_t(pb::kMaxEntries) / 2);
    EXPECT_LE(pb::folderFiles(folder).size(), std::size_t(pb::kMaxEntries));
}

TEST(PatternBrowserTree, UnknownEntryTypesAreLookedUp) {
    Tree t;
    const int fd = open(t.root.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    using K = pb::detail::Kind;
    struct Case {
        const char* name;
        unsigned char type;
        K kind;
    };
    const Case cases[] = {
        {"A", DT_UNKNOWN, K::Folder},
        {"three.phptr", DT_UNKNOWN, K::PatternFile},
        {"notes.txt", DT_UNKNOWN, K::Skip},
        {"loop", DT_UNKNOWN, K::Folder}, // a link to a folder (the walk's loop check comes after)
        {"gone.303", DT_UNKNOWN, K::Skip},
        {"pipe.303", DT_UNKNOWN, K::Skip},
        {"pipe.303", DT_FIFO, K::Skip},
        {".hidden.303", DT_UNKNOWN, K::Skip},
        {"missing.303", DT_UNKNOWN, K::Skip},
        {"A", DT_DIR, K::Folder},
        {"three.phptr", DT_REG, K::PatternFile},
        {"loop", DT_LNK, K::Folder},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pb::detail::classify(fd, c.name, c.type), c.kind) << c.name << " type " << int(c.type);
    close(fd);
}

TEST(PatternBrowserList, FirstListIsTheFirstFolderWithFiles) {
    Tree t;
    pb::PresetList list;
    asOrdinaryUser([&] { list.initCurrentPresetList(t.root); });
    EXPECT_EQ(list.m_presetList, std::vector<std::string>{t.root + "/A/one.303"});
    EXPECT_EQ(list.m_presetIndex, 0);
    // A single entry: forward and backward both give it.
    EXPECT_EQ(list.nextPattern(), t.root + "/A/one.303");
    EXPECT_EQ(list.previousPattern(), t.root + "/A/one.303");

    // The root's own files come first when it has the first name.
    TempHome flat;
    flat.file("Documents/Mirrowdale/Korvane/Patterns/b.pat");
    flat.file("Documents/Mirrowdale/Korvane/Patterns/a.303");
    flat.file("Documents/Mirrowdale/Korvane/Patterns/z/c.303");
    list.initCurrentPresetList(flat.patterns());
    EXPECT_EQ(list.m_presetList, (std::vector<std::string>{flat.patterns() + "/a.303", flat.patterns() + "/b.pat"}));
    // Nothing loaded yet: forward gives the second entry, backward the last.
    EXPECT_EQ(list.nextPattern(), flat.patterns() + "/b.pat");
    list.m_presetIndex = 0;
    EXPECT_EQ(list.previousPattern(), flat.patterns() + "/b.pat");
}

TEST(PatternBrowserList, ChoosingAFileWalksItsFolder) {
    Tree t;
    pb::PresetList list;
    list.populateCurrentPresetList(t.root + "/B/two.pat");
    EXPECT_EQ(list.m_presetList, (std::vector<std::string>{t.root + "/B/alpha.303", t.root + "/B/two.pat"}));
    EXPECT_EQ(list.m_presetIndex, 1);
    EXPECT_EQ(list.nextPattern(), t.root + "/B/alpha.303");
    EXPECT_EQ(list.nextPattern(), t.root + "/B/two.pat");
    EXPECT_EQ(list.previousPattern(), t.root + "/B/alpha.303");

    // The root: its own files only, the "\" name among them; no descent.
    list.populateCurrentPresetList(t.root + "/three.phptr");
    EXPECT_EQ(list.m_presetList, (std::vector<std::string>{t.root + "/back\\slash.303", t.root + "/three.phptr"}));
    EXPECT_EQ(list.m_presetIndex, 1);

    // A file that went away: its folder all the same, from the start.
    list.populateCurrentPresetList(t.root + "/B/gone.pat");
    EXPECT_EQ(list.m_presetList.size(), 2u);
    EXPECT_EQ(list.m_presetIndex, 0);
    // An unreadable folder or a path with no folder: an empty list.
    asOrdinaryUser([&] { list.populateCurrentPresetList(t.root + "/Locked/hidden away.303"); });
    EXPECT_TRUE(list.m_presetList.empty());
    list.populateCurrentPresetList("two.pat");
    EXPECT_TRUE(list.m_presetList.empty());
    EXPECT_FALSE(list.nextPattern());
}

TEST(PatternBrowserList, IndexRulesStayInsideTheList) {
    struct Case {
        int index;
        int next;
        int previous;
    };
    const Case cases[] = {
        {0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {3, 0, 2}, {7, 0, 2}, {-1, 0, 2}, {-5, 0, 2},
    };
    for (const Case& c : cases) {
        pb::PresetList list;
        list.m_presetList = {"/p/a.303", "/p/b.303", "/p/c.303"};
        list.m_presetIndex = c.index;
        EXPECT_EQ(list.nextPattern(), list.m_presetList[std::size_t(c.next)]) << c.index;
        EXPECT_EQ(list.m_presetIndex, c.next);
        list.m_presetIndex = c.index;
        EXPECT_EQ(list.previousPattern(), list.m_presetList[std::size_t(c.previous)]) << c.index;
        EXPECT_EQ(list.m_presetIndex, c.previous);
    }
}
