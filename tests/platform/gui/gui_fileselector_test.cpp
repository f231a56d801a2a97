// The file selector: answered through the test hook, cancelled without a
// chooser, and the desktop chooser started without a shell with its answer
// read back.
#include "platform/gui/detail/chooser.h"
#include "platform/gui/testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace VSTGUI;
namespace kt = VSTGUI::testing;
namespace fs = std::filesystem;

// PATH set to one folder for the test's life.
class FakePath {
public:
    // The folder name joins the process id with a counter, so test programs running side by side,
    // and several objects in one program, get separate folders. PATH then names this folder alone,
    // which hides choosers installed on the machine.
    FakePath() {
        folder = fs::temp_directory_path() / ("kit-path-" + std::to_string(getpid()) + "-" + std::to_string(++s_count));
        fs::create_directories(folder);
        // The old value is copied into a string because setenv may invalidate the pointer that
        // getenv returned.
        if (const char* p = std::getenv("PATH"))
            saved = p;
        setenv("PATH", folder.c_str(), 1);
    }
    // PATH is put back before the folder goes, so it does not name a deleted folder.
    ~FakePath() {
        setenv("PATH", saved.c_str(), 1);
        fs::remove_all(folder);
    }
    // A program that writes its arguments, one a line, to args.txt and then
    // runs `body`.
    void program(const std::string& name, const std::string& body) {
        fs::path file = folder / name;
        std::ofstream out(file);
        // Quoting "$@" keeps an argument with spaces in one piece, and the full path to args.txt
        // makes the script independent of its working directory. The shell is named by its
        // absolute path, since PATH leads nowhere but to the test's folder; for the same reason
        // `body` should keep to shell built-ins. The script ends with the status of `body`.
        out << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << (folder / "args.txt").string()
            << "'\n"
            << body << "\n";
        // Closed before anyone runs it: the text must be flushed, and Linux refuses to execute a
        // file that is still open for writing.
        out.close();
        fs::permissions(file, fs::perms::owner_all);
    }
    // Gives an empty list when no program has run. An argument containing a line break would come
    // back as two entries, so the tests avoid those.
    std::vector<std::string> args() const {
        std::ifstream in(folder / "args.txt");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    fs::path folder;
    std::string saved;
    static inline int s_count = 0;
};

// While the answer object lives, runModal takes its files from it and starts no chooser. The
// object also records the request, so title and style can be checked afterwards.
TEST(FileSelector, TheHookAnswersAndSeesTheRequest) {
    kt::OffscreenWindow window(10, 10);
    kt::FileSelectorAnswer answer({"/tmp/a.303", "/tmp/b.303"});
    CNewFileSelector* selector = CNewFileSelector::create(window.frame(), CNewFileSelector::kSelectFile);
    ASSERT_NE(selector, nullptr);
    selector->setTitle("Import acid pattern");
    selector->setAllowMultiFileSelection(false);
    EXPECT_TRUE(selector->runModal());
    // One file only, as asked.
    ASSERT_EQ(selector->getNumSelectedFiles(), 1u);
    EXPECT_STREQ(selector->getSelectedFile(0), "/tmp/a.303");
    // An index past the end gives null instead of failing; with one file, index 1 is the first
    // such index.
    EXPECT_EQ(selector->getSelectedFile(1), nullptr);
    EXPECT_EQ(answer.asked(), 1);
    EXPECT_EQ(answer.lastTitle(), "Import acid pattern");
    EXPECT_EQ(answer.lastStyle(), CNewFileSelector::kSelectFile);
    // The selector from create belongs to the caller, who has to release it once the chosen paths,
    // which are read through it, are no longer needed.
    selector->forget();
}

// An answer without files makes runModal return false, the same result as a user pressing cancel.
// The request is recorded all the same. No frame is needed here, so the selector is made with
// null.
TEST(FileSelector, AnEmptyAnswerIsCancelled) {
    kt::FileSelectorAnswer answer(std::vector<std::string>{});
    CNewFileSelector* selector = CNewFileSelector::create(nullptr, CNewFileSelector::kSelectSaveFile);
    selector->setDefaultSaveName("pattern.303");
    EXPECT_FALSE(selector->runModal());
    EXPECT_EQ(selector->getNumSelectedFiles(), 0u);
    EXPECT_EQ(answer.lastStyle(), CNewFileSelector::kSelectSaveFile);
    EXPECT_EQ(answer.lastDefaultSaveName(), "pattern.303");
    selector->forget();
}

TEST(FileSelector, WithoutAChooserInstalledItReportsCancelled) {
    // The folder stays empty, so neither zenity nor kdialog can be found.
    FakePath path;
    CNewFileSelector* selector = CNewFileSelector::create(nullptr);
    EXPECT_FALSE(selector->runModal());
    EXPECT_EQ(selector->getNumSelectedFiles(), 0u);
    selector->forget();
}

TEST(FileSelector, ZenityGetsItsArgumentsAsTheyStandAndItsAnswerIsRead) {
    FakePath path;
    // The path has spaces in two places, so reading the answer has to split at line ends and not
    // at blanks.
    path.program("zenity", "echo '/home/u/My Patterns/acid 1.303'");
    CNewFileSelector* selector = CNewFileSelector::create(nullptr, CNewFileSelector::kSelectFile);
    // Shell syntax in a title stays text: there is no shell.
    selector->setTitle("Import $(touch pwned) `id` acid pattern");
    EXPECT_TRUE(selector->runModal());
    ASSERT_EQ(selector->getNumSelectedFiles(), 1u);
    EXPECT_STREQ(selector->getSelectedFile(0), "/home/u/My Patterns/acid 1.303");
    // The whole list is compared, so the title must arrive as a single argument with its
    // characters unchanged, and an open request without filters must add no further options.
    EXPECT_EQ(path.args(),
              (std::vector<std::string>{"--file-selection", "--title=Import $(touch pwned) `id` acid pattern"}));
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists(path.folder / "pwned"));
    selector->forget();
}

// The exit status outweighs the output: the script prints a path but ends with 1, and the path is
// dropped.
TEST(FileSelector, ACancelledChooserChoosesNothing) {
    FakePath path;
    path.program("zenity", "echo '/should/not/count'; exit 1");
    CNewFileSelector* selector = CNewFileSelector::create(nullptr);
    EXPECT_FALSE(selector->runModal());
    EXPECT_EQ(selector->getNumSelectedFiles(), 0u);
    selector->forget();
}

// Just kdialog is placed in the folder, so the search for zenity fails first and the selector
// moves on.
TEST(FileSelector, KdialogIsTheSecondChoice) {
    FakePath path;
    path.program("kdialog", "echo /tmp/out.b303");
    CNewFileSelector* selector = CNewFileSelector::create(nullptr, CNewFileSelector::kSelectSaveFile);
    selector->setTitle("Export bank");
    selector->setInitialDirectory("/tmp");
    selector->setDefaultSaveName("bank");
    selector->setDefaultExtension(CFileExtension("Bank", "b303"));
    EXPECT_TRUE(selector->runModal());
    EXPECT_STREQ(selector->getSelectedFile(0), "/tmp/out.b303");
    // Directory, name and default extension are joined: "/tmp", "bank" and "b303" give
    // "/tmp/bank.b303". The extension also becomes the filter, with the pattern before its
    // description, the reverse of zenity's order.
    EXPECT_EQ(path.args(), (std::vector<std::string>{"--getsavefilename", "/tmp/bank.b303", "*.b303|Bank", "--title",
                                                     "Export bank"}));
    selector->forget();
}

// Builds the argument list without starting a program, so no fake PATH is needed.
TEST(FileSelector, ZenityArgumentsForSavingWithFilters) {
    CNewFileSelector* selector = CNewFileSelector::create(nullptr, CNewFileSelector::kSelectSaveFile);
    selector->setTitle("Export");
    selector->setInitialDirectory("/home/u");
    selector->setDefaultSaveName("acid.303");
    selector->addFileExtension(CFileExtension("Pattern", "303"));
    // The name already ends in .303 and is passed on as it is, joined to the directory. A filter
    // for all files follows the requested one, so the user is not confined to the given extension.
    EXPECT_EQ(detail::zenityArguments(*selector),
              (std::vector<std::string>{"--file-selection", "--title=Export", "--save", "--confirm-overwrite",
                                        "--filename=/home/u/acid.303", "--file-filter=Pattern | *.303",
                                        "--file-filter=* | *"}));
    selector->forget();
}

TEST(FileSelector, SeveralFilesWhenAllowed) {
    FakePath path;
    // The doubled backslashes leave \n for the script's printf, which turns them into line breaks;
    // the two lines are read as two files.
    path.program("zenity", "printf '/a.pat\\n/b.pat\\n'");
    CNewFileSelector* selector = CNewFileSelector::create(nullptr);
    selector->setAllowMultiFileSelection(true);
    EXPECT_TRUE(selector->runModal());
    ASSERT_EQ(selector->getNumSelectedFiles(), 2u);
    EXPECT_STREQ(selector->getSelectedFile(1), "/b.pat");
    // No title was set, so "--multiple" comes straight after "--file-selection", at index 1.
    EXPECT_EQ(path.args()[1], "--multiple");
    selector->forget();
}

} // namespace
