// The window's dialogs and the host: every parameter an import, a bank or a
// menu row sets behind the host's back reaches the host's own record, and
// the chooser runs beside the host while the window idles.
#include "editor/controls/menu.h"
#include "editor/controls/touch_display.h"
#include "tests/editor/temp_home.h"
#include "tests/editor/window/window_fixture.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fake_path.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace window_test;
using testing_support::FakePath;
using testing_support::processGone;
using testing_support::TempHome;
using VSTGUI::CPoint;

namespace {

// Window coordinates the tests click on. A left click on import or export asks for a file at once,
// while a right click on import or random brings up a menu.
constexpr CPoint kImport{311, 402};
constexpr CPoint kExport{353, 402};
constexpr CPoint kRandom{188, 402};

// Walks the view tree and keeps the last Menu it meets, or null when there is none. The callers
// use the result without a check, so they right-click first to have a menu up.
Menu* onlyMenu(Window& w) {
    Menu* found = nullptr;
    for (const kt::ViewInfo& v : w.tree())
        if (v.className == "Menu")
            found = static_cast<Menu*>(v.view);
    return found;
}

// Gives "?" when no display is found at that spot, so a comparison fails with readable text
// instead of going through a null pointer.
std::string patternName(Window& w) {
    auto* d = w.shownAt<TouchDisplay>("TouchDisplay", 86, 12);
    return d ? d->getText() : "?";
}

// What the host holds for each parameter: what it read, then what the
// plug-in told it.
struct HostRecord {
    std::array<float, kNumParams> values{};
    // The log is cleared after the values are read, so whatever was told while the window came up
    // does not count in the first follow().
    explicit HostRecord(Window& w) {
        for (int i = 0; i < kNumParams; ++i)
            values[std::size_t(i)] = w.engine->getParameter(i);
        w.host.clear();
    }
    // Takes the host's log; the indexes told.
    int follow(Window& w) {
        // Counts reports, not distinct parameters: one told twice adds two, and the later value
        // stands. Because the log is emptied at the end, a second call gives 0 unless something
        // new was told in between.
        int told = 0;
        for (const kt::LogEntry& e : w.host.log())
            if (e.kind == kt::LogEntry::kAutomate && e.index >= 0 && e.index < kNumParams) {
                values[std::size_t(e.index)] = e.value;
                ++told;
            }
        w.host.clear();
        return told;
    }
    // The parameters whose record is not the plug-in's value, as text.
    std::string wrong(Window& w) const {
        // The comparison is exact, so the host must hold the very float the engine returns. An
        // empty string means full agreement. Two values that differ past the sixth decimal are
        // still listed, though they print alike.
        std::string out;
        for (int i = 0; i < kNumParams; ++i)
            if (values[std::size_t(i)] != w.engine->getParameter(i))
                out += " " + std::to_string(i) + ": host " + std::to_string(values[std::size_t(i)]) + ", plug-in " +
                       std::to_string(w.engine->getParameter(i));
        return out;
    }
};

// Files written by an engine whose sound differs from a new one's in every
// parameter a file can hold.
struct SoundFiles {
    TempHome home;
    std::string own, text, bank;
    SoundFiles() {
        // The writing engine lives only as long as this constructor. The tests get its sound from
        // the files alone.
        auto source = testing_support::makeEngine();
        const float sound[][2] = {{kVolume, 0.4f}, {kWaveform, 1.0f}, {kCutOff, 0.3f},      {kResonance, 0.2f},
                                  {kEnvMod, 0.6f}, {kDecay, 0.25f},   {kAccent, 0.7f},      {kGroove, 0.5f},
                                  {kNbStep, 0.4f}, {kDelayOn, 1.0f},  {kDelayTime, 0.125f}, {kDistParam1, 0.8f},
                                  {kDisto, 1.0f},  {kDistSel, 0.5f},  {kSlideTime, 0.3f},   {kTuning, 0.75f}};
        // The index travels as a float beside its value, and small whole numbers survive the cast
        // back to int exactly.
        for (const auto& s : sound)
            source->setParameter(int(s[0]), s[1]);
        // The name is a marker: the chooser test looks for it in the window's display to see that
        // the pattern arrived.
        source->getCurrentPattern()->name = "from file";
        const std::string folder = home.folder("in");
        own = folder + "/a.303";
        text = folder + "/a.pat";
        bank = folder + "/a.b303";
        source->exportPattern(own.c_str());
        source->exportABL3Pattern(text.c_str());
        source->exportBank(bank.c_str());
    }
};

} // namespace

// Each case gets a fresh window, acts once, idles once and then compares the host's record with
// the engine.
TEST(HostRecord, EveryParameterAChangeSetsReachesTheHost) {
    SoundFiles files;
    struct Case {
        const char* what;
        const std::string* answer; // null: no dialog
        std::function<void(Window&)> act;
        bool bank;
    };
    // The menu rows count from 0: on the import menu, row 1 imports with parameters and row 2 is
    // the bank.
    const Case cases[] = {
        {"the import button, an own file with its sound", &files.own, [](Window& w) { w.click(kImport); }, false},
        {"the import menu with parameters, a text file's tune line", &files.text,
         [](Window& w) {
             w.rightClick(kImport);
             w.chooseRow(onlyMenu(w)->getViewSize(), 1);
         },
         false},
        {"the import menu's bank row", &files.bank,
         [](Window& w) {
             w.rightClick(kImport);
             w.chooseRow(onlyMenu(w)->getViewSize(), 2);
         },
         true},
        {"the pattern folder's load", nullptr, [&files](Window& w) { w.editor->importPattern4(files.own); }, false},
        {"the random menu's parameters row", nullptr,
         [](Window& w) {
             w.rightClick(kRandom);
             w.chooseRow(onlyMenu(w)->getViewSize(), 4);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunningWindow w;
        HostRecord record(w);
        // The prepared answer must exist before the action opens the dialog, and it lasts to the
        // end of the turn. Cases without a dialog leave it empty.
        std::optional<kt::FileSelectorAnswer> answer;
        if (c.answer)
            answer.emplace(std::vector<std::string>{*c.answer});
        c.act(w);
        w.idle();
        // An action that changed nothing would also leave the record correct, so at least one
        // report is required before the comparison means anything.
        EXPECT_GT(record.follow(w), 0) << "the host was told nothing";
        EXPECT_EQ(record.wrong(w), "");
        if (c.bank) {
            EXPECT_FLOAT_EQ(w.engine->getParameter(kTuning), 0.75f);
        }
        // Nothing told twice, nothing told later.
        w.idle(3);
        EXPECT_EQ(record.follow(w), 0);
    }
}

// The file has the right extension but unusable contents, so the refusal comes from reading it.
// Neither a report nor a changed value may follow.
TEST(HostRecord, ARefusedFileTellsTheHostNothing) {
    TempHome home;
    const std::string bad = home.folder("in") + "/bad.303";
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // import reads it.
    std::ofstream(bad) << "not a pattern";
    RunningWindow w;
    HostRecord record(w);
    kt::FileSelectorAnswer answer({bad});
    w.click(kImport);
    w.idle();
    EXPECT_EQ(record.follow(w), 0);
    EXPECT_EQ(record.wrong(w), "");
}

// The chooser beside the host: a stand-in zenity that answers after two
// seconds.
class ChooserBesideTheHost : public ::testing::Test {
protected:
    void start(const std::string& answer) {
        path.program("zenity", path.slowChooser(2, answer));
        w.click(kImport);
    }
    // Idles until the stand-in has told its pids.
    void untilStarted() {
        // Waits at least three seconds in all, 300 turns of 10 ms, before giving up. A number of 0
        // means that the pid has not been written yet.
        for (int i = 0; i < 300 && (path.number("pid") == 0 || path.number("child") == 0); ++i) {
            w.idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_GT(path.number("pid"), 0);
        ASSERT_GT(path.number("child"), 0);
    }
    SoundFiles files;
    FakePath path;
    RunningWindow w;
};

TEST_F(ChooserBesideTheHost, IdleGoesOnAndTheAnswerIsAppliedOnce) {
    using Clock = std::chrono::steady_clock;
    HostRecord record(w);
    start(files.own);
    EXPECT_TRUE(w.editor->dialogOpen());
    // Pressed again, and asked from the menus, while it is up: nothing new.
    w.click(kImport);
    // These requests must not start a second chooser. The count of "starts" lines further down
    // proves it.
    w.click(kExport);
    w.rightClick(kImport);
    w.chooseRow(onlyMenu(w)->getViewSize(), 1);

    Clock::duration longest{};
    int idles = 0;
    // The 20-second cap ends the loop if the chooser hangs, so the test fails instead of running
    // on.
    const auto started = Clock::now();
    while (w.editor->dialogOpen() && Clock::now() - started < std::chrono::seconds(20)) {
        const auto before = Clock::now();
        w.idle();
        longest = std::max(longest, Clock::now() - before);
        ++idles;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Each idle returned long before the two seconds the chooser took.
    EXPECT_LT(longest, std::chrono::milliseconds(1000));
    // A window that waited inside a single idle would give a count near one. Two seconds with 5 ms
    // pauses leave ample room above ten.
    EXPECT_GT(idles, 10);
    EXPECT_EQ(path.lines("starts").size(), 1u);
    EXPECT_EQ(patternName(w), "from file");
    EXPECT_FLOAT_EQ(w.engine->getParameter(kCutOff), 0.3f);
    EXPECT_GT(record.follow(w), 0);
    EXPECT_EQ(record.wrong(w), "");
    EXPECT_TRUE(processGone(pid_t(path.number("pid"))));

    // Applied once: a change made after it stays.
    w.engine->setParameter(kCutOff, 0.9f);
    // If the answer were applied again in one of these idles, the cut-off would fall back from 0.9
    // to the file's 0.3.
    w.idle(5);
    EXPECT_FLOAT_EQ(w.engine->getParameter(kCutOff), 0.9f);
    // And the next press opens a new dialog.
    w.click(kImport);
    EXPECT_TRUE(w.editor->dialogOpen());
}

TEST_F(ChooserBesideTheHost, ClosingWhileItIsUpEndsItAndAppliesNothing) {
    const Bytes before = chunkOf(*w.engine);
    HostRecord record(w);
    start(files.own);
    // Both pids must be known before the close, or there would be no process to check afterwards.
    untilStarted();
    const auto chooser = pid_t(path.number("pid")), child = pid_t(path.number("child"));
    w.editor->close();
    EXPECT_FALSE(w.editor->dialogOpen());
    EXPECT_TRUE(processGone(chooser));
    EXPECT_TRUE(processGone(child, false));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Opened again and idled, the editor has the chance to apply an answer left from before the
    // close. The unchanged chunk and the silent host show that it does not.
    w.editor->open(nullptr);
    w.idle(3);
    EXPECT_EQ(chunkOf(*w.engine), before);
    EXPECT_EQ(record.follow(w), 0);
}

TEST_F(ChooserBesideTheHost, ThePlugInGoingWhileItIsUpEndsIt) {
    start(files.own);
    untilStarted();
    const auto chooser = pid_t(path.number("pid"));
    // The plug-in goes without a close() first. The two raw pointers are cleared with it so that
    // they are not left dangling.
    w.effect.reset();
    w.engine = nullptr;
    w.editor = nullptr;
    EXPECT_TRUE(processGone(chooser));
}

TEST_F(ChooserBesideTheHost, ExportToo) {
    // The answer carries no extension, so the file has to appear as "mine.303".
    const std::string out = files.home.folder("out") + "/mine";
    path.program("zenity", path.slowChooser(1, out));
    w.click(kExport);
    EXPECT_TRUE(w.editor->dialogOpen());
    w.click(kExport);
    // 2000 turns of 5 ms allow at least ten seconds for a chooser that answers after one.
    for (int i = 0; i < 2000 && w.editor->dialogOpen(); ++i) {
        w.idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(path.lines("starts").size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(out + ".303"));
}

// Hostile names at the chooser, through the window.
TEST(DialogNames, AnAnswerOfTwoLinesImportsNothing) {
    SoundFiles files;
    FakePath path;
    // A file named "a.303" + newline + "x" answers as two lines, the first
    // naming a real sibling.
    path.program("zenity", "printf '%s\\n' '" + files.own + "\nx'");
    RunningWindow w;
    const Bytes before = chunkOf(*w.engine);
    w.click(kImport);
    for (int i = 0; i < 2000 && w.editor->dialogOpen(); ++i) {
        w.idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One more turn after the dialog has closed, so that an import put off to the next idle would
    // still show in the chunk.
    w.idle();
    EXPECT_FALSE(w.editor->dialogOpen());
    EXPECT_EQ(chunkOf(*w.engine), before);
}

TEST(DialogNames, APatternNameStartingWithADashReachesKdialogAsAPath) {
    FakePath path;
    // Exit status 1 with no output acts as a cancelled dialog. Only the arguments it was started
    // with matter here.
    path.program("kdialog", "exit 1");
    RunningWindow w([](Korvane& k) { k.getCurrentPattern()->name = "-rf"; });
    w.click(kExport);
    for (int i = 0; i < 2000 && w.editor->dialogOpen(); ++i) {
        w.idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const std::vector<std::string> args = path.args();
    // Stops the test here if fewer than two arguments came, since the next lines index them.
    ASSERT_GE(args.size(), 2u);
    EXPECT_EQ(args[0], "--getsavefilename");
    // Without the leading "./" the name would begin with a dash and could be read as options.
    EXPECT_EQ(args[1], "./-rf.303");
}
