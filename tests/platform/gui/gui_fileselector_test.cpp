// The file selector: answered through the test hook, cancelled without a
// chooser, the desktop chooser started without a shell with its answer read
// back, and the dialog run beside the host while the frame idles.
#include "platform/gui/detail/chooser.h"
#include "platform/gui/testing.h"
#include "tests/support/fake_path.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using namespace VSTGUI;
namespace kt = VSTGUI::testing;
namespace fs = std::filesystem;

using testing_support::FakePath;
using testing_support::processGone;

TEST(FileSelector, TheHookAnswersAndSeesTheRequest) {
    kt::OffscreenWindow window(10, 10);
    // While this object is in scope it replies in place of a real chooser, and it records what was
    // asked. Two paths are offered on purpose.
    kt::FileSelectorAnswer answer({"/tmp/a.303", "/tmp/b.303"});
    CNewFileSelector* selector = CNewFileSelector::create(window.frame(), CNewFileSelector::kSelectFile);
    ASSERT_NE(selector, nullptr);
    selector->setTitle("Import acid pattern");
    selector->setAllowMultiFileSelection(false);
    // One file was asked for: two answers are none.
    EXPECT_FALSE(selector->runModal());
    EXPECT_EQ(selector->getNumSelectedFiles(), 0u);
    // An index past the end gives a null pointer, so callers have to look at the count first.
    EXPECT_EQ(selector->getSelectedFile(0), nullptr);
    EXPECT_EQ(answer.asked(), 1);
    EXPECT_EQ(answer.lastTitle(), "Import acid pattern");
    EXPECT_EQ(answer.lastStyle(), CNewFileSelector::kSelectFile);
    selector->forget();
}

// Shows also that a selector works without a frame and that the suggested name is part of the
// request the hook sees.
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
    // No program is put in here, so neither zenity nor kdialog can be found, whatever is installed
    // on the machine.
    FakePath path;
    CNewFileSelector* selector = CNewFileSelector::create(nullptr);
    EXPECT_FALSE(selector->runModal());
    EXPECT_EQ(selector->getNumSelectedFiles(), 0u);
    selector->forget();
}

TEST(FileSelector, ZenityGetsItsArgumentsAsTheyStandAndItsAnswerIsRead) {
    FakePath path;
    // The quotes belong to the script; what it prints is a bare path with a space, which must come
    // back unsplit.
    path.program("zenity", "echo '/home/u/My Patterns/acid 1.303'");
    CNewFileSelector* selector = CNewFileSelector::create(nullptr, CNewFileSelector::kSelectFile);
    // Shell syntax in a title stays text: there is no shell.
    selector->setTitle("Import $(touch pwned) `id` acid pattern");
    EXPECT_TRUE(selector->runModal());
    ASSERT_EQ(selector->getNumSelectedFiles(), 1u);
    EXPECT_STREQ(selector->getSelectedFile(0), "/home/u/My Patterns/acid 1.303");
    // The whole title arrives as one argument with its dollar sign and backquotes intact.
    EXPECT_EQ(path.args(),
              (std::vector<std::string>{"--file-selection", "--title=Import $(touch pwned) `id` acid pattern"}));
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists(path.folder / "pwned"));
    selector->forget();
}

TEST(FileSelector, ACancelledChooserChoosesNothing) {
    FakePath path;
    // The exit status outweighs the output: a path printed by a chooser that then fails is
    // dropped.
    path.program("zenity", "echo '/should/not/count'; exit 1");
    CNewFileSelector* selector = CNewFileSelector::create(nullptr);
    EXPECT_FALSE(selector->runModal());
    EXPECT_EQ(selector->getNumSelectedFiles(), 0u);
    selector->forget();
}

TEST(FileSelector, KdialogIsTheSecondChoice) {
    FakePath path;
    // With zenity missing from the search path the selector turns to kdialog.
    path.program("kdialog", "echo /tmp/out.b303");
    CNewFileSelector* selector = CNewFileSelector::create(nullptr, CNewFileSelector::kSelectSaveFile);
    selector->setTitle("Export bank");
    selector->setInitialDirectory("/tmp");
    selector->setDefaultSaveName("bank");
    selector->setDefaultExtension(CFileExtension("Bank", "b303"));
    EXPECT_TRUE(selector->runModal());
    EXPECT_STREQ(selector->getSelectedFile(0), "/tmp/out.b303");
    // Folder, name and default extension are joined into the start path: /tmp, bank and b303 make
    // /tmp/bank.b303. The filter puts the pattern before its label, the reverse of zenity's order.
    EXPECT_EQ(path.args(), (std::vector<std::string>{"--getsavefilename", "/tmp/bank.b303", "*.b303|Bank", "--title",
                                                     "Export bank"}));
    selector->forget();
}

TEST(FileSelector, ZenityArgumentsForSavingWithFilters) {
    CNewFileSelector* selector = CNewFileSelector::create(nullptr, CNewFileSelector::kSelectSaveFile);
    selector->setTitle("Export");
    selector->setInitialDirectory("/home/u");
    selector->setDefaultSaveName("acid.303");
    selector->addFileExtension(CFileExtension("Pattern", "303"));
    // Looks at the list directly, without starting a program. The folder and the name become one
    // --filename, and the added filter is followed by one that admits every file. Asking before
    // overwriting belongs to saving; the request for opening shown earlier has no such option.
    EXPECT_EQ(detail::zenityArguments(*selector),
              (std::vector<std::string>{"--file-selection", "--title=Export", "--save", "--confirm-overwrite",
                                        "--filename=/home/u/acid.303", "--file-filter=Pattern | *.303",
                                        "--file-filter=* | *"}));
    selector->forget();
}

TEST(FileSelector, SeveralFilesWhenAllowed) {
    FakePath path;
    // The doubled backslash leaves \n for the script's printf, which turns it into two lines.
    path.program("zenity", "printf '/a.pat\\n/b.pat\\n'");
    CNewFileSelector* selector = CNewFileSelector::create(nullptr);
    selector->setAllowMultiFileSelection(true);
    EXPECT_TRUE(selector->runModal());
    ASSERT_EQ(selector->getNumSelectedFiles(), 2u);
    EXPECT_STREQ(selector->getSelectedFile(1), "/b.pat");
    // Comes right after --file-selection.
    EXPECT_EQ(path.args()[1], "--multiple");
    selector->forget();
}

// For a single file one newline at the end is removed, and if another remains the answer is void:
// "/a/b.303\n\n" still holds one and yields nothing. For several files the text is split at
// newlines and empty lines are skipped. A carriage return is kept, because it may be part of a
// file name.
TEST(FileSelector, OneFileAskedForIsOneLineOrNothing) {
    struct Case {
        const char* output;
        bool multiple;
        std::vector<std::string> paths;
    };
    const Case cases[] = {
        {"/a/b.303\n", false, {"/a/b.303"}},
        {"/a/b.303", false, {"/a/b.303"}},
        // A name holding a newline: its first line names another file.
        {"/a/b.303\nc.303\n", false, {}},
        {"/a/b.303\n\n", false, {}},
        {"\n", false, {}},
        {"", false, {}},
        {"/a/b.303\r\n", false, {"/a/b.303\r"}},
        {"/a.pat\n/b.pat\n", true, {"/a.pat", "/b.pat"}},
        {"/a.pat\n\n/b.pat", true, {"/a.pat", "/b.pat"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(detail::parseAnswer(c.output, c.multiple), c.paths);
    }
}

TEST(FileSelector, AChosenNameWithANewlineChoosesNothing) {
    FakePath path;
    // The file dir/acid really exists. Code that took only the first line of the answer would hand
    // back a valid path to a file the user did not choose.
    fs::create_directories(path.folder / "dir");
    std::ofstream(path.folder / "dir" / "acid") << "x";
    // The newline stands inside the script's single quotes, so the output is one name spread over
    // two lines.
    path.program("zenity", "printf '%s\\n' '" + (path.folder / "dir" / "acid").string() + "\nnext.303'");
    CNewFileSelector* selector = CNewFileSelector::create(nullptr);
    EXPECT_FALSE(selector->runModal());
    EXPECT_EQ(selector->getNumSelectedFiles(), 0u);
    selector->forget();
}

// A name that begins with a dash would be read by kdialog as an option. Without a start folder
// each name gets ./ in front, including the harmless plain.303, so the argument can no longer
// begin with a dash.
TEST(FileSelector, ASuggestedNameNeverReachesKdialogAsAnOption) {
    const char* names[] = {"-rf.303", "--help.303", "-", "--", "plain.303"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // One per name, so that the recorded arguments are those of this run.
        FakePath path;
        path.program("kdialog", "exit 1");
        CNewFileSelector* selector = CNewFileSelector::create(nullptr, CNewFileSelector::kSelectSaveFile);
        selector->setDefaultSaveName(name);
        selector->runModal();
        const std::vector<std::string> args = path.args();
        ASSERT_GE(args.size(), 2u);
        EXPECT_EQ(args[0], "--getsavefilename");
        EXPECT_EQ(args[1], std::string("./") + name);
        selector->forget();
    }
    // An absolute start path stays as it is.
    CNewFileSelector* selector = CNewFileSelector::create(nullptr, CNewFileSelector::kSelectSaveFile);
    selector->setInitialDirectory("/tmp");
    selector->setDefaultSaveName("-x.303");
    // The folder puts a slash in front, and the dash in the name is no longer the first character.
    EXPECT_EQ(detail::kdialogArguments(*selector)[1], "/tmp/-x.303");
    selector->forget();
}

// A stand-in chooser that answers after two seconds: the frame idles
// meanwhile and the answer arrives once.
class SlowChooser : public ::testing::Test {
protected:
    // Installed before each test of this class. The script also leaves its process ids behind,
    // which the tests read with path.number().
    void SetUp() override { path.program("zenity", path.slowChooser(2, "/tmp/chosen.303")); }
    FakePath path;
};

TEST_F(SlowChooser, IdleGoesOnAndTheAnswerArrivesOnce) {
    using Clock = std::chrono::steady_clock;
    kt::OffscreenWindow window(10, 10);
    CNewFileSelector* selector = CNewFileSelector::create(window.frame(), CNewFileSelector::kSelectFile);
    // The callback adds 1 and that of the refused second start would add 100, so a final 1 rules
    // out both a repeat and a wrong callback.
    int calls = 0;
    std::string chosen;
    const auto started = Clock::now();
    ASSERT_TRUE(selector->run([&](CNewFileSelector* s) {
        ++calls;
        // Reads the path only when there is exactly one; assigning a null pointer to the string
        // would be undefined.
        chosen = s->getNumSelectedFiles() == 1 ? s->getSelectedFile(0) : "";
    }));
    // The creator's reference may go: the running dialog keeps its own.
    selector->remember();
    selector->forget();
    EXPECT_TRUE(selector->isRunning());
    // A second start while it runs starts nothing.
    EXPECT_FALSE(selector->run([&](CNewFileSelector*) { calls += 100; }));

    // Idle never waits for the chooser: every call returns long before the
    // two seconds it takes, and the dialog is still up after the first.
    Clock::duration longest{};
    int idles = 0;
    // The answer is delivered from idle, so the loop has to keep calling it. The limit of 20
    // seconds ends the test if no answer ever comes.
    while (calls == 0 && Clock::now() - started < std::chrono::seconds(20)) {
        const auto before = Clock::now();
        kt::idle(window.frame());
        longest = std::max(longest, Clock::now() - before);
        if (++idles == 1) {
            EXPECT_TRUE(selector->isRunning());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Half the time the chooser takes: an idle that waited for it would exceed this, while a slow
    // machine still has room.
    EXPECT_LT(longest, std::chrono::milliseconds(1000));
    // With 5 ms of sleep a round there is time for some hundreds in two seconds; 10 is a low bound
    // that a loaded machine can meet.
    EXPECT_GT(idles, 10);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(chosen, "/tmp/chosen.303");
    kt::idle(window.frame(), 5);
    EXPECT_EQ(calls, 1);
    // Delivering the answer is not all: the chooser's process must not linger either.
    EXPECT_TRUE(processGone(pid_t(path.number("pid"))));
    selector->forget();
}

TEST_F(SlowChooser, TheWindowClosingEndsTheChooserAndAppliesNothing) {
    kt::OffscreenWindow window(10, 10);
    CNewFileSelector* selector = CNewFileSelector::create(window.frame(), CNewFileSelector::kSelectFile);
    int calls = 0;
    ASSERT_TRUE(selector->run([&](CNewFileSelector*) { ++calls; }));
    // From here on the running dialog holds the only reference, so the pointer must not be used
    // any more.
    selector->forget();
    // Until the stand-in has told its pids.
    for (int i = 0; i < 200 && (path.number("pid") == 0 || path.number("child") == 0); ++i) {
        kt::idle(window.frame());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Read before the window closes. The script starts a child of its own, and ending the script
    // alone would leave that one running.
    const auto chooser = pid_t(path.number("pid")), child = pid_t(path.number("child"));
    // Zero means that no id was written, and the checks after the close would prove nothing.
    ASSERT_GT(chooser, 0);
    ASSERT_GT(child, 0);
    window.close();
    EXPECT_TRUE(processGone(chooser));
    EXPECT_TRUE(processGone(child, false));
    // Leaves a moment in which a late answer could still arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(calls, 0);
}

TEST_F(SlowChooser, ACancelledDialogCallsNobody) {
    kt::OffscreenWindow window(10, 10);
    CNewFileSelector* selector = CNewFileSelector::create(window.frame(), CNewFileSelector::kSelectFile);
    int calls = 0;
    ASSERT_TRUE(selector->run([&](CNewFileSelector*) { ++calls; }));
    // Takes effect at once, without an idle round in between; the rounds that follow must not
    // bring the callback after all.
    selector->cancel();
    EXPECT_FALSE(selector->isRunning());
    kt::idle(window.frame(), 3);
    EXPECT_EQ(calls, 0);
    selector->forget();
}

TEST(FileSelector, AHostThatIgnoresChildrenStillGetsTheAnswer) {
    // With SIGCHLD ignored the chooser is reaped for the host and its status
    // is lost; its output still counts.
    FakePath path;
    path.program("zenity", "echo /tmp/kept.303");
    // The braces zero the whole structure, flags and mask included, before the handler is set.
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGCHLD, &ignore, &old);
    CNewFileSelector* selector = CNewFileSelector::create(nullptr);
    // Kept in a variable so that the old signal handling is restored before a failing check can
    // leave the test; otherwise every later test in the process would run with SIGCHLD ignored.
    const bool chosen = selector->runModal();
    sigaction(SIGCHLD, &old, nullptr);
    EXPECT_TRUE(chosen);
    ASSERT_EQ(selector->getNumSelectedFiles(), 1u);
    EXPECT_STREQ(selector->getSelectedFile(0), "/tmp/kept.303");
    selector->forget();
}

TEST(FileSelector, RunWithoutAChooserStartsNothing) {
    FakePath path;
    CNewFileSelector* selector = CNewFileSelector::create(nullptr);
    bool called = false;
    // The return value is the only sign of failure: the callback is not called to report it.
    EXPECT_FALSE(selector->run([&](CNewFileSelector*) { called = true; }));
    EXPECT_FALSE(selector->isRunning());
    EXPECT_FALSE(called);
    selector->forget();
}

TEST(FileSelector, TheHookAnswersARunAtOnce) {
    kt::FileSelectorAnswer answer({"/tmp/a.303"});
    CNewFileSelector* selector = CNewFileSelector::create(nullptr);
    std::vector<std::string> seen;
    // With the hook set the callback runs inside run() itself, before it returns. That is why no
    // idle is needed here and no frame either, and why the dialog is already over afterwards.
    EXPECT_TRUE(selector->run([&](CNewFileSelector* s) { seen.push_back(s->getSelectedFile(0)); }));
    EXPECT_EQ(seen, std::vector<std::string>{"/tmp/a.303"});
    EXPECT_FALSE(selector->isRunning());
    selector->forget();
}

} // namespace
