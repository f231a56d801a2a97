// The editor object and its host protocol: the size before any open, the
// parameters both ways, the sync type's display, the playing bar, incoming
// notes and transport edges, and the faults the window must not have.
#include "editor/controls/button.h"
#include "editor/controls/drop_down.h"
#include "editor/controls/keyboard.h"
#include "editor/controls/knob.h"
#include "editor/controls/pattern_selector2.h"
#include "editor/controls/push_button.h"
#include "editor/controls/simple_display.h"
#include "editor/controls/spin_box.h"
#include "editor/controls/switch.h"
#include "editor/controls/touch_display.h"
#include "platform/vst2/aeffect_abi.h"
#include "tests/editor/window/window_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>

namespace {

using namespace window_test;
using VSTGUI::CColor;
using VSTGUI::CPoint;

constexpr CColor kGrey220(220, 220, 220, 255);
constexpr CColor kOrange(255, 170, 0, 255);

// Views without a parameter are found by class and top left corner, in window pixels, here and in
// the helpers below, so a move in the layout has to be followed in these numbers. This panel
// carries the piano's background and lies over the step area.
VSTGUI::CViewContainer* keyboardPanel(const Window& w) {
    return w.at<VSTGUI::CViewContainer>("CViewContainer", 0, 244);
}

PushButton* barButton(const Window& w, int bar) {
    return w.at<PushButton>("PushButton", 12 + 16 * bar, 394);
}

PushButton* playButton(const Window& w) {
    return w.at<PushButton>("PushButton", 320, 10);
}

PushButton* recordLamp(const Window& w) {
    return w.at<PushButton>("PushButton", 290, 10);
}

SpinBox* tempoBox(const Window& w) {
    return dynamic_cast<SpinBox*>(w.editor->controlOf(27));
}

std::string barText(const Window& w) {
    return w.at<TouchDisplay>("TouchDisplay", 5, 414)->getText();
}

TEST(EditorObject, TheHostIsToldOfAWindowOf621By437BeforeAnyOpen) {
    Window w({}, false);
    vst2::AEffect* effect = w.effect->getAeffect();
    EXPECT_TRUE(effect->flags & vst2::effFlagsHasEditor);
    vst2::ERect* rect = nullptr;
    // The editor hands out its rectangle by writing a pointer through the pointer argument, so the
    // local starts as null and the next check sees whether it was filled in. The answer is due
    // while no window is open.
    EXPECT_EQ(effect->dispatcher(effect, vst2::effEditGetRect, 0, 0, &rect, 0.f), 1);
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, 437);
    EXPECT_EQ(rect->right, 621);
    EXPECT_FALSE(w.editor->isWindowOpen());
    EXPECT_EQ(effect->dispatcher(effect, vst2::effEditOpen, 0, 0, nullptr, 0.f), 1);
    EXPECT_TRUE(w.editor->isWindowOpen());
    effect->dispatcher(effect, vst2::effEditClose, 0, 0, nullptr, 0.f);
    EXPECT_FALSE(w.editor->isWindowOpen());
}

// Each parameter control: where a user's gesture lands, and what the host
// then records (the control's value for that gesture).
struct Gesture {
    int index;
    enum Kind { kDragUp, kClick } kind;
    CPoint at;
    float automated;
};

TEST(EditorObject, EveryControlFollowsTheHostAndAutomatesItsParameter) {
    const int tagged[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15, 16, 17, 18, 19, 20, 21, 22, 24, 25, 26, 27, 28};
    // Host to window: every control shows what the host sets.
    Window w;
    for (int index : tagged) {
        VSTGUI::CControl* c = w.editor->controlOf(index);
        ASSERT_TRUE(c) << index;
        EXPECT_EQ(c->getTag(), index);
    }
    // 12, 13 and 23 have no control, and 29 and -1 lie just outside the numbers in use; the lookup
    // has to answer null for both sorts.
    for (int index : {12, 13, 23, 29, -1})
        EXPECT_EQ(w.editor->controlOf(index), nullptr) << index;
    w.engine->setParameter(0, 0.25f);
    w.engine->setParameter(15, 1.0f);
    w.engine->setParameter(26, 1.0f);
    w.engine->setParameter(11, 0.25f);
    // The step count maps as 1 plus 15 times the value, so 11/15 is twelve steps. In the same way
    // 0.25 is the second of the drop down's five entries, and 1.0 the last of the switch's
    // positions 0 to 2.
    w.engine->setParameter(10, 11.0f / 15.0f);
    w.idle();
    EXPECT_FLOAT_EQ(w.editor->controlOf(0)->getValue(), 0.25f);
    EXPECT_TRUE(dynamic_cast<Button*>(w.editor->controlOf(15))->isOn());
    EXPECT_EQ(dynamic_cast<Switch*>(w.editor->controlOf(26))->getPosition(), 2);
    EXPECT_EQ(dynamic_cast<DropDown*>(w.editor->controlOf(11))->getSelectedText(), "1 step");
    EXPECT_EQ(dynamic_cast<SpinBox*>(w.editor->controlOf(10))->getCount(), 12);
    // A change that came from the host must not be reported back to it as automation, though the
    // controls moved when the idle applied it.
    EXPECT_TRUE(w.host.log().empty()) << "the host's own changes came back: " << w.hostLog();
    w.engine->setParameter(26, 0.0f);
    w.idle();

    // Window to host: gestures are recorded, drags between begin and end.
    const Gesture gestures[] = {
        {0, Gesture::kDragUp, {41, 60}, 0.5f},          {3, Gesture::kDragUp, {106, 220}, 0.5f},
        {15, Gesture::kClick, {352, 85}, 0.0f},         {1, Gesture::kClick, {575, 197}, 1.0f},
        {26, Gesture::kClick, {446, 40}, 1.0f},         {27, Gesture::kClick, {578, 30}, 0.0f},
        {10, Gesture::kClick, {145, 100}, 12.f / 15.f}, {14, Gesture::kClick, {50, 145}, 5.f / 32.f},
    };
    // The rows build on the values set above. Button 15 was on, so its click gives 0. The step
    // count was 12, so the up arrow gives 13, stored as 12/15. The switch was put back to 0, so
    // its click has a change to make. The click on the pattern selector lands on slot 5 of 32,
    // counted from 0.
    for (const Gesture& g : gestures) {
        SCOPED_TRACE(g.index);
        VSTGUI::CControl* c = w.editor->controlOf(g.index);
        // The drag is relative, so both knobs start from 0, and 64 pixels upward are then worth
        // 0.5. The volume drag ends at y -4, above the window, and still has to count in full.
        if (g.index == 0 || g.index == 3)
            c->setValue(0.0f);
        if (g.index == 27) // the tempo box answers only in internal sync
            continue;
        w.host.clear();
        if (g.kind == Gesture::kDragUp)
            kt::drag(w.frame(), g.at, {g.at.x, g.at.y - 64}, 8);
        else
            kt::click(w.frame(), g.at);
        const auto& log = w.host.log();
        ASSERT_FALSE(log.empty()) << "nothing reached the host";
        int automated = 0;
        for (const kt::LogEntry& e : log)
            if (e.kind == kt::LogEntry::kAutomate) {
                EXPECT_EQ(e.index, g.index);
                ++automated;
            }
        EXPECT_GE(automated, 1);
        // A drag in eight moves may record several values on the way; the last one is what the
        // gesture settled on.
        const kt::LogEntry* last = nullptr;
        for (const kt::LogEntry& e : log)
            if (e.kind == kt::LogEntry::kAutomate)
                last = &e;
        EXPECT_NEAR(last->value, g.automated, 1e-6f);
        EXPECT_NEAR(w.engine->getParameter(g.index), g.automated, 1e-6f);
        if (g.kind == Gesture::kDragUp) {
            EXPECT_EQ(log.front().kind, kt::LogEntry::kBeginEdit) << w.hostLog();
            EXPECT_EQ(log.back().kind, kt::LogEntry::kEndEdit) << w.hostLog();
        }
    }
}

TEST(EditorObject, TheLogoMenuNeverAutomatesParameterZero) {
    Window w;
    auto* logo = w.at<VSTGUI::CControl>("COptionMenu", 210, 10);
    ASSERT_TRUE(logo);
    w.host.clear();
    w.editor->valueChanged(logo);
    EXPECT_TRUE(w.host.log().empty()) << w.hostLog();
}

TEST(EditorObject, TheSyncTypeShowsItsLabelTransportTempoBoxAndKeyboard) {
    struct Case {
        float value;
        int lit;
        bool keyboard, playLocked, tempoEnabled;
    };
    // The values go up and then down in one window, so what one sync type shows has to be undone
    // by the next. The last, 0.1, is no exact position and still counts as host sync.
    const Case cases[] = {
        {0.0f, 0, false, true, false}, {0.5f, 1, false, false, true}, {1.0f, 2, true, true, false},
        {0.5f, 1, false, false, true}, {0.1f, 0, false, true, false},
    };
    Window w;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        w.engine->setParameter(26, c.value);
        w.idle();
        EXPECT_EQ(keyboardPanel(w)->isVisible(), c.keyboard);
        EXPECT_EQ(playButton(w)->m_locked, c.playLocked);
        EXPECT_EQ(tempoBox(w)->m_enabled, c.tempoEnabled);
        for (int i = 0; i < 3; ++i) {
            auto* label = w.at<SimpleDisplay>("SimpleDisplay", 455, 2 + 14 * i);
            EXPECT_EQ(label->m_textColour, i == c.lit ? kOrange : kGrey220) << i;
        }
        if (c.value == 1.0f) {
            EXPECT_FALSE(playButton(w)->m_on) << "play stays off in midi in";
        }
    }
    // Opening in midi in shows the keyboard at once.
    Window midi([](Korvane& k) { k.setParameter(26, 1.0f); });
    // The function given to this window set the engine before the open. No idle follows, so the
    // panel has to be visible from the open itself.
    EXPECT_TRUE(keyboardPanel(midi)->isVisible());
}

TEST(EditorObject, InMidiInPlayIsLockedAndOffAndTheTempoBoxDisabled) {
    Window w;
    w.engine->setParameter(26, 0.5f);
    w.idle();
    // Starts play while internal sync still allows it, so the change to midi in has a button to
    // turn off and lock. The point is play's middle, clear of the buttons that overlap its left
    // and right edges by five pixels.
    kt::click(w.frame(), {337, 27});
    w.engine->setParameter(26, 1.0f);
    w.idle();
    EXPECT_TRUE(playButton(w)->m_locked);
    EXPECT_FALSE(playButton(w)->m_on);
    EXPECT_FALSE(tempoBox(w)->m_enabled);
    w.host.clear();
    kt::click(w.frame(), {578, 30});
    EXPECT_TRUE(w.host.log().empty()) << w.hostLog();
}

TEST(EditorObject, ThePlayingBarIsShownAndLitWhileStepEditIsOff) {
    Window w;
    EXPECT_EQ(barText(w), "steps 1 - 16");
    // From the audio thread: shown at the next idle.
    std::thread([&] { w.editor->processStep(37); }).join();
    // The thread has been joined, so this read does not race with it; the old text shows that the
    // step was only noted down, leaving the views to the idle.
    EXPECT_EQ(barText(w), "steps 1 - 16") << "applied off the UI thread";
    w.idle();
    // Step 37 counts from 0 and lies in bar 37 / 16 = 2, which shows steps 33 to 48.
    EXPECT_EQ(w.editor->currentBar(), 2);
    EXPECT_EQ(barText(w), "steps 33 - 48");
    for (int bar = 0; bar < 4; ++bar)
        EXPECT_EQ(barButton(w, bar)->m_on, bar == 2) << bar;
    // Steps run from 0 to 63. Anything outside is dropped and not clamped, so 64 leaves bar 2
    // showing and does not move on to bar 3.
    for (int ignored : {64, -1, 1000}) {
        w.editor->processStep(ignored);
        w.idle();
        EXPECT_EQ(w.editor->currentBar(), 2) << ignored;
    }
    w.editor->processStep(63);
    w.idle();
    EXPECT_EQ(barText(w), "steps 49 - 64");
}

TEST(EditorObject, TheBarShownAtOpenAndTheLitBarButtonAgree) {
    // The engine's step counts 0..64 (the next step): 64 after the last of 64.
    const std::pair<int, int> cases[] = {{0, 0}, {15, 0}, {16, 1}, {40, 2}, {63, 3}, {64, 3}, {1000, 3}, {-5, 0}};
    for (auto [step, bar] : cases) {
        // Here the position is read from the engine at open, and values out of range are clamped:
        // 1000 gives bar 3 and -5 gives bar 0. The copy in the capture is needed because a lambda
        // cannot capture a structured binding by name before C++20.
        Window w([step = step](Korvane& k) { k.m_currentStep = step; });
        SCOPED_TRACE(step);
        EXPECT_EQ(w.editor->currentBar(), bar);
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ(barButton(w, b)->m_on, b == bar) << b;
        const char* texts[] = {"steps 1 - 16", "steps 17 - 32", "steps 33 - 48", "steps 49 - 64"};
        EXPECT_EQ(barText(w), texts[bar]);
        for (int b = 0; b < 4; ++b)
            EXPECT_TRUE(barButton(w, b)->m_locked) << "step edit is off";
    }
}

TEST(EditorObject, ValuesReachTheControlsClampedAndNaNChangesNothing) {
    Window w;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto* list = dynamic_cast<DropDown*>(w.editor->controlOf(11));
    auto* knob = dynamic_cast<Knob*>(w.editor->controlOf(0));
    // Sent to the editor and not through the engine, so the limits tested are the editor's own: 7
    // becomes 1, the last entry, and -3 becomes 0.
    w.editor->setParameter(11, 7.0f);
    w.editor->setParameter(0, -3.0f);
    w.idle();
    EXPECT_EQ(list->getSelectedText(), "AUTO");
    EXPECT_EQ(knob->getValue(), 0.0f);
    w.editor->setParameter(0, 0.5f);
    // Both calls come before the idle, so the not-a-number must leave the waiting 0.5 in place and
    // not merely spare the knob.
    w.editor->setParameter(0, nan);
    w.editor->setParameter(14, 1.0f); // slot 32: not a selector cell
    w.editor->setParameter(29, 0.5f);
    w.editor->setParameter(-1, 0.5f);
    w.idle();
    EXPECT_EQ(knob->getValue(), 0.5f);
    EXPECT_FALSE(dynamic_cast<PatternSelector2*>(w.editor->controlOf(14))->isAwaitingConfirmation());
}

TEST(EditorObject, TheDistortionCaptionFollowsTheTypeWithinItsTexts) {
    const std::pair<float, const char*> atOpen[] = {{0.0f, "Dry/Wet"}, {0.3f, "SCREAM"},   {0.5f, " "},
                                                    {1.0f, "THRSLD"},  {-2.0f, "Dry/Wet"}, {7.0f, "THRSLD"}};
    for (auto [value, text] : atOpen) {
        Window w([value = value](Korvane& k) { k.setParameter(23, value); });
        EXPECT_EQ(w.at<TouchDisplay>("TouchDisplay", 277, 147)->getText(), text) << value;
    }
    Window w;
    w.engine->setParameter(23, 0.3f);
    w.idle();
    EXPECT_EQ(w.at<TouchDisplay>("TouchDisplay", 277, 147)->getText(), "SCREAM");
    w.editor->updateDistoParamText(4);
    w.editor->updateDistoParamText(-1);
    w.idle();
    EXPECT_EQ(w.at<TouchDisplay>("TouchDisplay", 277, 147)->getText(), "SCREAM");
}

TEST(EditorObject, ThePatternSelectorLightsThePlayingSlotAndBlinksOnlyForAPendingRequest) {
    // A request the engine has already settled (or dropped) does not blink.
    Window settled([](Korvane& k) {
        // Parameter 14 asks for slot 5 of 32; the two fields are then overwritten, as if the
        // request had been settled with slot 2 playing.
        k.setParameter(14, 5.0f / 32.0f);
        k.m_switchPending = false;
        k.m_currentPatternIndex = 2;
    });
    auto* selector = dynamic_cast<PatternSelector2*>(settled.editor->controlOf(14));
    EXPECT_FALSE(selector->isAwaitingConfirmation());
    // The selector counts cells from 1, the engine counts slots from 0: playing slot 2 is cell 3,
    // and requested slot 5 is cell 6.
    EXPECT_EQ(selector->choice().current, 3);
    // A pending one blinks until the engine plays it.
    Window pending([](Korvane& k) {
        k.setParameter(14, 5.0f / 32.0f);
        k.m_switchPending = true;
        k.m_currentPatternIndex = 0;
    });
    selector = dynamic_cast<PatternSelector2*>(pending.editor->controlOf(14));
    EXPECT_TRUE(selector->isAwaitingConfirmation());
    EXPECT_EQ(selector->choice().pending, 6);
    pending.engine->m_currentPatternIndex = 5;
    pending.editor->updateDisplay(false);
    pending.idle();
    EXPECT_FALSE(selector->isAwaitingConfirmation());
    EXPECT_EQ(selector->choice().current, 6);
}

TEST(EditorObject, HostTempoShowsItsWholeBeatsInHostSyncOnly) {
    Window w;
    struct Case {
        double tempo;
        int shown;
    };
    // The order matters: the three unusable tempos follow 87 and must leave it standing. Fractions
    // are cut off, not rounded, so 119.9 shows 119.
    const Case cases[] = {{119.9, 119}, {87.0, 87}, {std::nan(""), 87}, {1e9, 87}, {-5.0, 87}, {300.5, 300}};
    for (const Case& c : cases) {
        w.engine->m_hostTempo = c.tempo;
        w.idle();
        EXPECT_EQ(tempoBox(w)->getShownNumber(), c.shown) << c.tempo;
    }
    // The shown number is separate from the parameter, which stays at the internal tempo of 40 +
    // 80 = 120 while the box displays what the host plays.
    EXPECT_FLOAT_EQ(w.engine->getParameter(27), 80.0f / 260.0f) << "the box's value is not the host's tempo";
    w.host.clear();
    w.idle();
    EXPECT_TRUE(w.host.log().empty());
}

TEST(EditorObject, TheRecordLampBlinksEvery12IdlesWhileTheHostRecords) {
    Window w;
    w.engine->m_hostPlaying = true;
    w.engine->setParameter(28, 1.0f);
    std::vector<int> toggles;
    bool was = recordLamp(w)->m_on;
    for (int call = 1; call <= 40; ++call) {
        w.idle();
        if (recordLamp(w)->m_on != was)
            toggles.push_back(call);
        was = recordLamp(w)->m_on;
    }
    // The first change comes at the 13th idle and the others 12 apart. Starting dark, the lamp is
    // lit at 13, dark at 25 and lit at 37, so it is still lit after 40 idles and the switch-off
    // below has something to show.
    EXPECT_EQ(toggles, (std::vector<int>{13, 25, 37}));
    ASSERT_TRUE(recordLamp(w)->m_on);
    w.engine->setParameter(28, 0.0f);
    w.idle();
    EXPECT_FALSE(recordLamp(w)->m_on);
}

TEST(EditorObject, IncomingNotesLightKeysInMidiInOnly) {
    Window w([](Korvane& k) { k.setParameter(26, 1.0f); });
    w.idle();
    auto* keyboard = w.at<Keyboard>("Keyboard", 8, 252);
    ASSERT_TRUE(keyboard);
    w.editor->sendMidiMessage(0x90, 60, 100);
    w.idle();
    // The keyboard starts at note 36 and has seven white keys to an octave; two octaves up is
    // white key 14, counted from 0.
    const int white60 = (60 - 36) / 12 * 7; // C of the third octave
    EXPECT_TRUE(keyboard->keys().whiteLit[white60]);
    w.editor->sendMidiMessage(0x80, 60, 0);
    w.idle();
    EXPECT_FALSE(keyboard->keys().whiteLit[white60]);

    w.engine->setParameter(26, 0.0f);
    w.idle();
    // The note arrives in host sync and the type changes before the next idle. It must be dropped
    // on arrival, since a note kept for the idle would light up in midi in.
    w.editor->sendMidiMessage(0x90, 60, 100);
    w.engine->setParameter(26, 1.0f);
    w.idle();
    EXPECT_FALSE(keyboard->keys().whiteLit[white60]) << "a note from host sync";
}

// The keyboard's callbacks are bound to the engine, which takes the notes
// in midi in only.
TEST(EditorObject, TheKeyboardPlaysTheEngine) {
    Window w([](Korvane& k) { k.setParameter(26, 1.0f); });
    w.idle();
    ASSERT_TRUE(w.at<Keyboard>("Keyboard", 8, 252));
    // White keys are 17 pixels wide and the keyboard starts at 8, so key 14 begins at x 246 and
    // the click falls at 254, near its middle. At y 372 it is 120 pixels down a keyboard 128 high.
    const VSTGUI::CPoint key(8 + 17 * 14 + 8, 252 + 120); // a white key, low down: loud
    kt::mouseDown(w.frame(), key, VSTGUI::kLButton);
    kt::mouseUp(w.frame(), key, VSTGUI::kLButton);
    std::vector<std::pair<int, int>> notes; // type, note
    NoteEvent e;
    while (w.engine->m_keyboardNotes.pop(e)) {
        notes.emplace_back(e.type, e.note);
        if (e.type == kNoteEventOn) {
            EXPECT_GT(e.velocity, 100);
        }
    }
    EXPECT_EQ(notes, (std::vector<std::pair<int, int>>{{kNoteEventOn, 60}, {kNoteEventOff, 60}}));
}

TEST(EditorObject, HostTransportEdgesMovePlayAndLockTheBarButtons) {
    Window w;
    w.idle();
    w.engine->m_hostPlaying = true;
    w.editor->sendMidiMessage(0xFA, 0, 0);
    w.idle();
    EXPECT_TRUE(playButton(w)->m_on);
    w.engine->m_hostPlaying = false;
    w.editor->sendMidiMessage(0xFC, 0, 0);
    w.idle();
    EXPECT_FALSE(playButton(w)->m_on);
    for (int b = 0; b < 4; ++b)
        EXPECT_TRUE(barButton(w, b)->m_locked) << "stop keeps the lock";
    // Not in internal sync.
    w.engine->setParameter(26, 0.5f);
    w.idle();
    w.editor->sendMidiMessage(0xFA, 0, 0);
    w.idle();
    EXPECT_FALSE(playButton(w)->m_on);
}

TEST(EditorObject, ThePlayButtonStartsTheInternalClockOnlyInInternalSync) {
    Window w;
    kt::click(w.frame(), {337, 27});
    // The request stays 0 until a click gets through, then becomes 1 for play and 2 for stop. Stop
    // is clicked at x 367, clear of play's right edge at 355.
    EXPECT_EQ(w.engine->m_transportRequest.load(), 0) << "locked in host sync";
    w.engine->setParameter(26, 0.5f);
    w.idle();
    kt::click(w.frame(), {337, 27});
    EXPECT_EQ(w.engine->m_transportRequest.load(), 1);
    kt::click(w.frame(), {367, 27});
    EXPECT_EQ(w.engine->m_transportRequest.load(), 2);
    EXPECT_FALSE(playButton(w)->m_on);
}

TEST(EditorObject, TempoAndStepCountsRoundTripThroughTheWindow) {
    Window w;
    w.engine->setParameter(26, 0.5f);
    w.idle();
    SpinBox* tempo = tempoBox(w);
    for (int t = 40; t <= 300; ++t) {
        w.engine->setParameter(27, float(t - 40) / 260.0f);
        w.idle();
        ASSERT_EQ(tempo->getCount(), t);
        // The box reports its own fraction; the engine must read the same count.
        tempo->setValue(tempo->getValue());
        w.editor->valueChanged(tempo);
        // The comparison is exact. A float fraction times 260 can fall just short of the whole
        // number, and cutting it off there would lose one beat per minute.
        ASSERT_EQ(w.engine->m_internalTempo.load(), double(t));
    }
    auto* steps = dynamic_cast<SpinBox*>(w.editor->controlOf(10));
    for (int n = 1; n <= 16; ++n) {
        steps->setValue(float(n - 1) / 15.0f);
        ASSERT_EQ(steps->getCount(), n);
        w.editor->valueChanged(steps);
        ASSERT_EQ(w.engine->getCurrentPattern()->getNBStep(), n);
        w.idle();
        ASSERT_EQ(steps->getCount(), n);
    }
}

// The window's three fonts live for the process, from the first open on.
std::int64_t liveObjectsAfterAFirstOpen() {
    { Window w; }
    // Counted after the braces have destroyed that window, so the fonts are in the number and
    // nothing else of the window should be. Without this first open, the fonts would look like a
    // leak in the tests below.
    return VSTGUI::CBaseObject::liveObjects();
}

TEST(EditorObject, OpenWhileOpenClosesFirstAndCloseReleasesEveryView) {
    const auto before = liveObjectsAfterAFirstOpen();
    {
        Window w;
        // The build's own references are gone: each image is held by its views only.
        EXPECT_EQ(w.frame()->getBackground()->getNbReference(), 1);
        EXPECT_EQ(w.at("CViewContainer", 86, 12)->getBackground()->getNbReference(), 1);
        EXPECT_EQ(keyboardPanel(w)->getBackground()->getNbReference(), 1);
        const auto once = VSTGUI::CBaseObject::liveObjects();
        // A second open without a close must replace the views, not add to them; the equal count
        // shows that the first set was released.
        w.editor->open(nullptr);
        EXPECT_EQ(VSTGUI::CBaseObject::liveObjects(), once);
        w.editor->close();
        w.editor->close();
        EXPECT_FALSE(w.editor->isWindowOpen());
        // Calls while closed change nothing and keep nothing.
        w.editor->setParameter(0, 1.0f);
        w.editor->processStep(20);
        w.editor->updateDisplay(false);
        w.idle();
        w.editor->open(nullptr);
        // The calls made while closed would show here as a knob at 1 and, from step 20, as bar 20
        // / 16 = 1. Both have to come from the engine instead.
        EXPECT_EQ(dynamic_cast<Knob*>(w.editor->controlOf(0))->getValue(), w.engine->getParameter(0));
        EXPECT_EQ(w.editor->currentBar(), 0);
        // The engine goes with the window open.
    }
    EXPECT_EQ(VSTGUI::CBaseObject::liveObjects(), before);
}

TEST(EditorObject, MissingImagesGiveAnEmptyWindowNotACrashOrALeak) {
    const auto empty = std::filesystem::temp_directory_path() / "korvane-no-images";
    std::filesystem::create_directories(empty);
    const auto before = liveObjectsAfterAFirstOpen();
    {
        Window w({}, false);
        VSTGUI::setResourcesFolder(empty.string());
        ASSERT_TRUE(w.editor->open(nullptr));
        // Midi in brings up the keyboard panel, so the render and the click at 300, 300 go through
        // it without its background. The drag then moves the volume knob without its strip.
        w.engine->setParameter(26, 1.0f);
        w.idle();
        kt::renderAll(w.frame());
        kt::click(w.frame(), {300, 300});
        kt::drag(w.frame(), {41, 40}, {41, 10}, 4);
        w.editor->sendMidiMessage(0x90, 60, 100);
        w.idle();
        w.editor->close();
    }
    EXPECT_EQ(VSTGUI::CBaseObject::liveObjects(), before);
}

} // namespace
