/*
 * Works the step grid of a running window with simulated clicks, drags and wheel turns, and checks
 * that the cells shown, the engine's pattern and the saved chunk agree. Small helpers turn a
 * column number into a window point, and columnOf reads back what that column displays. Work left
 * to the audio side needs a render first, and an idle then lets the window catch up before the
 * cells are read. The last test checks the editing rules as plain functions, without a window.
 */
#include "editor/controls/notebox.h"
#include "editor/controls/octave_box.h"
#include "editor/controls/pattern_selector2.h"
#include "editor/controls/push_button.h"
#include "editor/controls/spin_box.h"
#include "editor/controls/touch_display.h"
#include "editor/step_editor.h"
#include "tests/editor/window/window_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

using namespace window_test;
using VSTGUI::CPoint;
namespace se = step_editor;

namespace {

// Column i's controls, in window coordinates.
CPoint gate(int i) {
    // Columns are 35 pixels apart, so gate(2) is {96, 365}. The helpers below use the same
    // spacing.
    return {26.0 + 35 * i, 365};
}
CPoint accent(int i) {
    return {25.0 + 35 * i, 260};
}
CPoint slide(int i) {
    return {25.0 + 35 * i, 280};
}
// dy shifts the point for the end of a drag: negative is up, so noteCell(0, -10) is {26, 299}.
CPoint noteCell(int i, int dy = 0) {
    return {26.0 + 35 * i, 309.0 + dy};
}
CPoint octaveCell(int i, int dy = 0) {
    return {26.0 + 35 * i, 336.0 + dy};
}

// What the user sees of a step, not what is stored: a rest normally shows two blank texts and the
// gate off.
struct Column {
    std::string note;
    std::string octave;
    bool gate;
    bool operator==(const Column&) const = default;
};

Column columnOf(Window& w, int i) {
    auto* n = w.shownAt<Notebox>("Notebox", 15 + 35 * i, 300);
    auto* o = w.shownAt<OctaveBox>("OctaveBox", 15 + 35 * i, 327);
    auto* g = w.shownAt<PushButton>("PushButton", 8 + 35 * i, 347);
    // A control that is not found gives "?" texts, which match no expected column, so the
    // comparison fails instead of a null pointer being read.
    if (!n || !o || !g)
        return {"?", "?", false};
    return {n->getText(), o->getText(), g->m_on};
}

// GoogleTest prints a Column through this when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Column& c) {
    return os << "{" << c.note << ", " << c.octave << ", " << c.gate << "}";
}

// A known line: steps of note 25, step 1 a rest, step 2 note 51 (+2).
void knownLine(Korvane& k) {
    Pattern* p = k.getCurrentPattern();
    for (int i = 0; i < 16; ++i) {
        p->setStepNote(25, i);
        p->setStepSlide(false, i);
        p->setStepAccent(false, i);
    }
    // Set after the loop, which would otherwise overwrite them. A note n shows name (n - 1) % 12
    // and octave (n - 1) / 12 - 2: 25 gives C- and 0, while 51 gives D- and +2.
    p->setStepNote(0, 1);
    p->setStepNote(51, 2);
}

} // namespace

// One table: each action in turn (they build on each other), the column it
// touches as the window shows it, and the step's bytes in the chunk.
TEST(StepEditing, CellsThroughTheMouseIntoThePatternAndTheChunk) {
    RunningWindow w(knownLine);
    struct Case {
        const char* action;
        std::function<void(Window&)> act;
        int column;
        Column cells;
        Bytes chunk; // note, slide, accent
    };
    // A drag in these rows moves a cell by one: a note cell from 25 to 26, an octave cell by 12,
    // from 26 to 14. On a rest the note cell moves to C# but the stored note stays 0 until the
    // gate is clicked, which then writes 1 + 0 * 12 + 1 = 2, shown as C# and -2.
    const Case cases[] = {
        {"as opened", [](Window&) {}, 0, {"C-", "0", true}, {25, 0, 0}},
        {"a rest shows blank cells", [](Window&) {}, 1, {"", "", false}, {0, 0, 0}},
        {"gate off: a rest", [](Window& x) { x.click(gate(0)); }, 0, {"", "", false}, {0, 0, 0}},
        {"gate on: the note held", [](Window& x) { x.click(gate(0)); }, 0, {"C-", "0", true}, {25, 0, 0}},
        {"note cell dragged up",
         [](Window& x) { kt::drag(x.frame(), noteCell(0), noteCell(0, -10)); },
         0,
         {"C#", "0", true},
         {26, 0, 0}},
        {"octave cell dragged down",
         [](Window& x) { kt::drag(x.frame(), octaveCell(0), octaveCell(0, 9)); },
         0,
         {"C#", "-1", true},
         {14, 0, 0}},
        {"accent", [](Window& x) { x.click(accent(0)); }, 0, {"C#", "-1", true}, {14, 0, 1}},
        {"slide", [](Window& x) { x.click(slide(0)); }, 0, {"C#", "-1", true}, {14, 1, 1}},
        {"accent off", [](Window& x) { x.click(accent(0)); }, 0, {"C#", "-1", true}, {14, 1, 0}},
        {"a rest's note cell moves alone",
         [](Window& x) { kt::drag(x.frame(), noteCell(1), noteCell(1, -10)); },
         1,
         {"C#", "", false}, // the octave cell's value (0) did not change: it stays blank
         {0, 0, 0}},
        {"its gate writes the note shown", [](Window& x) { x.click(gate(1)); }, 1, {"C#", "-2", true}, {2, 0, 0}},
        {"octave +2 cannot rise",
         [](Window& x) { kt::drag(x.frame(), octaveCell(2), octaveCell(2, -10)); },
         2,
         {"D-", "+2", true},
         {51, 0, 0}},
        {"octave +2 lowered",
         [](Window& x) { kt::drag(x.frame(), octaveCell(2), octaveCell(2, 9)); },
         2,
         {"D-", "+1", true},
         {39, 0, 0}},
        {"wheel on a note cell",
         [](Window& x) { kt::wheel(x.frame(), noteCell(2), -1.f); },
         2,
         {"C#", "+1", true},
         {38, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        c.act(w);
        // Gives the window its turn to update before the cells are read.
        w.idle();
        EXPECT_EQ(columnOf(w, c.column), c.cells);
        // The window, the chunk and the live pattern are compared separately, so an edit that
        // reaches only one or two of them is caught.
        EXPECT_EQ(slot0Step(chunkOf(*w.engine), c.column), c.chunk);
        const Step* s = w.engine->getCurrentPattern()->getStep(c.column);
        EXPECT_EQ(Bytes({std::uint8_t(s->getNote()), std::uint8_t(s->getSlide()), std::uint8_t(s->getAccent())}),
                  c.chunk);
    }
    // No automation: step edits call the engine directly.
    EXPECT_EQ(w.hostLog(), "");
}

TEST(StepEditing, ColumnsBeyondThePatternAreLocked) {
    RunningWindow w([](Korvane& k) {
        knownLine(k);
        // The parameter takes a host value, so the count of 12 is converted first.
        k.setParameter(kNbStep, se::stepsBoxValue(12));
    });
    ASSERT_EQ(w.engine->getCurrentPattern()->getNBStep(), 12);
    const Bytes before = chunkOf(*w.engine);
    // The first locked column and the last one.
    for (int i : {12, 15}) {
        EXPECT_EQ(columnOf(w, i), (Column{"", "", false})) << i;
        w.click(gate(i));
        w.click(accent(i));
        kt::drag(w.frame(), noteCell(i), noteCell(i, -10));
        EXPECT_EQ(columnOf(w, i), (Column{"", "", false})) << i;
    }
    EXPECT_EQ(chunkOf(*w.engine), before);
    // Shortening hides steps without erasing them: the storage past the length still holds note
    // 25.
    EXPECT_EQ(w.engine->getCurrentPattern()->getStorageStep(12)->getNote(), 25);
    // Column 11 is the twelfth step, the last one still open.
    EXPECT_EQ(columnOf(w, 11), (Column{"C-", "0", true}));
}

TEST(StepEditing, NoCurrentPatternLocksEveryColumn) {
    RunningWindow w([](Korvane& k) { k.m_currentPattern = nullptr; });
    for (int i : {0, 5, 15}) {
        EXPECT_EQ(columnOf(w, i), (Column{"", "", false})) << i;
        w.click(gate(i));
        kt::drag(w.frame(), noteCell(i), noteCell(i, -10));
        EXPECT_EQ(columnOf(w, i), (Column{"", "", false})) << i;
    }
    // The tools and paging find no pattern either, and do nothing.
    w.click({150, 402}); // clear
    w.click({590, 401}); // transpose up
    w.click({512, 401}); // shift left
    // These calls go straight to the editor, past the locked controls, so the setters themselves
    // have to cope with a null pattern.
    w.editor->setNote(0, 10);
    w.editor->setStep(0, 1.f);
    w.editor->setOctave(0, 3);
    EXPECT_EQ(w.engine->getCurrentPattern(), nullptr);
}

TEST(StepEditing, BarsPageWithThePlayingStepAndWithStepEdit) {
    RunningWindow w([](Korvane& k) {
        k.setParameter(kSyncType, 0.5f); // internal
        Pattern* p = k.getCurrentPattern();
        p->setNBStep(64);
        // Step i holds note i + 1 up to step 59, then the notes start again at 1. The same column
        // therefore shows another note on each bar, which tells the bars apart.
        for (int i = 0; i < 64; ++i)
            p->setStepNote(1 + i % 60, i);
    });
    auto shownBar = [&w] {
        auto* d = w.shownAt<TouchDisplay>("TouchDisplay", 5, 414);
        return d ? d->getText() : std::string("?");
    };
    auto barButton = [&w](int b) { return w.shownAt<PushButton>("PushButton", 12 + 16 * b, 394); };
    w.idle();
    EXPECT_EQ(shownBar(), "steps 1 - 16");
    EXPECT_EQ(columnOf(w, 0).note, "C-");

    // Step edit off: the bar buttons are locked.
    w.click({12 + 16 * 2 + 8, 402});
    // The click on the third bar button changed nothing.
    EXPECT_EQ(shownBar(), "steps 1 - 16");

    // Playing: the window follows the step the audio thread plays.
    w.click({337, 27}); // play
    // The click may have started playback already or may still wait as a request for the audio
    // side; both are accepted.
    ASSERT_TRUE(w.engine->m_internalPlaying.load() || w.engine->m_transportRequest.load() == 1);
    // 96200 samples are about 17.45 steps, well inside the second bar. Exactly 88200 would end
    // right on the bar's edge.
    w.render(44100 * 2 + 8000); // a step is 5512.5 samples at 120 BPM: past step 16
    w.idle();
    EXPECT_EQ(shownBar(), "steps 17 - 32");
    EXPECT_TRUE(barButton(1)->m_on);
    EXPECT_FALSE(barButton(0)->m_on);
    // Note 17 has the name index (17 - 1) % 12 = 4.
    EXPECT_EQ(columnOf(w, 0).note, g_note[16 % 12]); // step 16 holds note 17

    // Step edit on: the bar stays where the user pages it, even while playing.
    w.click({102, 402}); // edit
    w.click({12 + 16 * 3 + 8, 402});
    EXPECT_EQ(shownBar(), "steps 49 - 64");
    EXPECT_EQ(columnOf(w, 1).note, g_note[49 % 12]);
    // Eight more steps bring playback to about step 25, still in the second bar, so a window that
    // followed it would leave the fourth.
    w.render(44100);
    w.idle();
    EXPECT_EQ(shownBar(), "steps 49 - 64");
    // An edit goes to the step shown.
    w.click(gate(1));
    // Column 1 on the fourth bar is step 3 * 16 + 1 = 49, not step 1.
    EXPECT_EQ(w.engine->getCurrentPattern()->getStep(49)->getNote(), 0);

    // Stop: the play button goes out.
    w.click({367, 27});
    // The block lets the engine take up the stop, and the idle after it lets the button show that.
    w.render(512);
    w.idle();
    EXPECT_FALSE(w.shownAt<PushButton>("PushButton", 320, 10)->m_on);
}

TEST(StepEditing, TheToolsRefreshTheCells) {
    RunningWindow w(knownLine);
    // Transpose up: the note cells move with the pattern.
    w.click({589, 401});
    EXPECT_EQ(columnOf(w, 0), (Column{"C#", "0", true}));
    // Transposing down again restores the line that the shift checks below start from.
    w.click({573, 401});
    EXPECT_EQ(columnOf(w, 0), (Column{"C-", "0", true}));
    // Shift left: step 1 (a rest) comes to column 0.
    w.click({511, 401});
    EXPECT_EQ(columnOf(w, 0), (Column{"", "", false}));
    // Step 2 has followed the rest one column to the left.
    EXPECT_EQ(columnOf(w, 1), (Column{"D-", "+2", true}));
    // Shifting right undoes the shift, so the copy below takes the original line.
    w.click({527, 401});
    EXPECT_EQ(columnOf(w, 0), (Column{"C-", "0", true}));
    // Copy, clear, paste.
    w.click({228, 402});
    w.click({150, 402});
    // Clear writes note 25 everywhere, so the former rest now shows a note with its gate on.
    EXPECT_EQ(columnOf(w, 1), (Column{"C-", "0", true}));
    EXPECT_EQ(columnOf(w, 2), (Column{"C-", "0", true}));
    w.click({268, 402});
    // The rest and the +2 step are back, so the copy was not touched by the clear.
    EXPECT_EQ(columnOf(w, 1), (Column{"", "", false}));
    EXPECT_EQ(columnOf(w, 2), (Column{"D-", "+2", true}));
    // Random: at the next block, which refreshes through the mailbox.
    w.click({188, 402});
    EXPECT_TRUE(w.engine->m_randomizeRequested.load());
    w.render(512);
    w.idle();
    // The random notes can't be known beforehand, so the cells are compared with the pattern
    // itself.
    const Pattern* p = w.engine->getCurrentPattern();
    for (int i = 0; i < 16; ++i) {
        const int note = p->getStep(i)->getNote();
        const Column c = columnOf(w, i);
        EXPECT_EQ(c.gate, note != 0) << i;
        // For a rest, (0 - 1) % 12 is -1 in C++, which would index before the start of g_note.
        if (note != 0) {
            EXPECT_EQ(c.note, g_note[(note - 1) % 12]) << i;
        }
    }
    EXPECT_EQ(w.hostLog(), "");
}

TEST(StepEditing, StepsBoxNeverShortensALongerPattern) {
    RunningWindow w;
    auto* box = w.shownAt<SpinBox>("SpinBox", 120, 95);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getShownNumber(), 16);
    // "Up" at the maximum: no report.
    w.click({145, 99});
    EXPECT_EQ(w.hostLog(), "");
    // "Down" steps.
    w.click({145, 113});
    EXPECT_EQ(w.engine->getCurrentPattern()->getNBStep(), 15);
    // Starts the log afresh, so the empty log expected below speaks for the clicks at 40 steps
    // alone.
    w.host.clear();

    // A 40-step pattern from a file shows 40; no click changes its length.
    w.engine->getCurrentPattern()->setNBStep(40);
    // The length was set directly on the pattern, so the editor is told to read it again.
    w.editor->updateDisplay(false);
    w.idle();
    EXPECT_EQ(box->getShownNumber(), 40);
    // Both arrows are tried: up has nowhere to go, and down must not pull 40 into the box's own
    // range.
    for (CPoint p : {CPoint(145, 99), CPoint(145, 113)})
        w.click(p);
    EXPECT_EQ(w.engine->getCurrentPattern()->getNBStep(), 40);
    EXPECT_EQ(w.hostLog(), "");

    // Every count the box can show round-trips through the host parameter.
    for (int n = 1; n <= 16; ++n) {
        // Unlike a click on the box, the host parameter may shorten a longer pattern: the first
        // pass takes it from 40 steps to 1.
        w.engine->setParameter(kNbStep, se::stepsBoxValue(n));
        w.idle();
        EXPECT_EQ(w.engine->getCurrentPattern()->getNBStep(), n);
        EXPECT_EQ(box->getShownNumber(), n);
    }
    w.engine->getCurrentPattern()->setNBStep(64);
    w.editor->updateDisplay(false);
    w.idle();
    EXPECT_EQ(box->getShownNumber(), 64);
}

TEST(StepEditing, AWholeStateFromAnotherThreadRefreshesTheCells) {
    RunningWindow w(knownLine);
    // A second engine, used only to produce a state; other owns it and source is a plain view of
    // it.
    auto other = std::unique_ptr<vst2::AudioEffect>(createEffectInstance(w.host.callback()));
    auto* source = static_cast<Korvane*>(other.get());
    source->getCurrentPattern()->setStepNote(0, 0);
    source->getCurrentPattern()->setStepNote(60, 1);
    const Bytes state = chunkOf(*source);
    // setChunk takes a pointer to non-const bytes, hence the cast. The buffer outlives the thread,
    // which is joined before state goes out of scope.
    std::thread host([&] { w.engine->setChunk(const_cast<std::uint8_t*>(state.data()), int(state.size()), false); });
    host.join();
    // The load has finished by now; this idle, on the window's own thread, brings the new steps
    // into the cells.
    w.idle();
    EXPECT_EQ(columnOf(w, 0), (Column{"", "", false}));
    // Note 60 gives 59 % 12 = 11, a B-, and 59 / 12 - 2 = +2.
    EXPECT_EQ(columnOf(w, 1), (Column{"B-", "+2", true}));
    // The next edit writes what is shown, not what was shown before.
    w.click(gate(1));
    w.click(gate(1));
    // The first click makes a rest and the second writes the cells back, so 60 returns only if the
    // cells were refreshed by the load.
    EXPECT_EQ(w.engine->getCurrentPattern()->getStep(1)->getNote(), 60);
}

TEST(StepEditingRules, OctavesBarsAndTheStepsBox) {
    struct Case {
        int value;
        int octave;
        std::optional<int> moved;
    };
    // Values count from 0 with the octave as value / 12, and one call moves by at most one octave:
    // 50 is in octave 4, so asking for octave 0 gives 38, not 2.
    const Case cases[] = {
        {50, 3, 38}, {50, 4, 50}, {50, 0, 38}, {5, 1, 17}, {5, 0, 5}, {55, 4, 55}, {47, 4, 59}, {0, 4, 12},
    };
    for (const Case& c : cases)
        EXPECT_EQ(se::towardOctave(c.value, c.octave), c.moved) << c.value << " to " << c.octave;
    // Octave 5 would take 59 to 71, so there is no result, which differs from a value that stays
    // where it is.
    EXPECT_EQ(se::towardOctave(59, 5), std::nullopt);

    struct Bar {
        int sync;
        bool internal;
        bool host;
        bool edit;
        bool may;
    };
    // Step edit frees the bar in any case. Otherwise only the play flag that belongs to the chosen
    // sync holds it: internal sync ignores the host's flag and the reverse, and MIDI sync ignores
    // both.
    const Bar bars[] = {
        {kSyncInternal, false, true, false, true}, {kSyncInternal, true, false, false, false},
        {kSyncHost, true, false, false, true},     {kSyncHost, false, true, false, false},
        {kSyncMidi, true, true, false, true},      {kSyncHost, false, true, true, true},
        {kSyncInternal, true, false, true, true},
    };
    for (const Bar& b : bars)
        EXPECT_EQ(se::barMayChange(b.sync, b.internal, b.host, b.edit), b.may) << b.sync << b.internal << b.host;

    // The count is rounded up, so a value even slightly too high would give n + 1: for 12 steps,
    // 15 * value must be above 10 and no more than 11.
    for (int n = 1; n <= 16; ++n)
        EXPECT_EQ(int(1 + std::ceil(15.0f * se::stepsBoxValue(n))), n) << n;
}
