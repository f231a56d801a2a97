// The push button of the editor's own commands: momentary, toggle and
// latched, locked and disabled, in a radio group; its callbacks are the log.
#include "editor/controls/push_button.h"
#include "tests/editor/controls/control_fixture.h"

#include <cmath>

namespace {

using namespace controls_test;

// Each image is one flat grey, so a single pixel tells which one a button draws: 10 normal, 20
// pressed, 30 active. The callbacks write to one shared list, which lets a test check their order
// as well as their arguments.
struct PushButtonTest : ::testing::Test {
    Window w;
    Pix normal{greyStrip(16, 16, 1, "steps-normal.png", 10)};
    Pix pressed{greyStrip(16, 16, 1, "steps-pressed.png", 20)};
    Pix active{greyStrip(16, 16, 1, "steps-active.png", 30)};
    std::vector<std::string> calls;

    // A bar button (12 + 16i, 394)-(28 + 16i, 410).
    PushButton* make(int index, bool toggle, bool withActive = true) {
        // The index sets both the place in the bar and the number the callbacks report. Index 1
        // spans x 28 to 44, so centre() and shown() use x 36; a change to the 16 px pitch must be
        // made in all three.
        auto* b = w.add(new PushButton(CRect(12 + 16 * index, 394, 28 + 16 * index, 410), index));
        b->setNormalPix(normal);
        b->setPressedPix(pressed);
        // Leaving the active image out lets a test see what an on button falls back to.
        if (withActive)
            b->setActivePix(active);
        b->m_toggle = toggle;
        // The value is cut to an int for the log, so only whole values such as 0 and 1 can be told
        // apart here.
        b->m_valueCallback = [this](int i, float v) {
            calls.push_back("value " + std::to_string(i) + " " + std::to_string(int(v)));
        };
        b->m_pressCallback = [this] { calls.push_back("press"); };
        b->m_rightClickCallback = [this](int i, const CPoint& p) {
            calls.push_back("right " + std::to_string(i) + " at " + std::to_string(int(p.x)) + "," +
                            std::to_string(int(p.y)));
        };
        return b;
    }
    static CPoint centre(int index) { return CPoint(20 + 16 * index, 402); }
    int shown(int index) { return w.greyAt(20 + 16 * index, 402); }
    // Reading the log also empties it, so each expectation covers just the calls since the
    // previous read. A second read straight after gives an empty string.
    std::string joined() {
        std::string all;
        for (const auto& c : calls)
            all += (all.empty() ? "" : ", ") + c;
        calls.clear();
        return all;
    }
};

// The order differs by kind: a momentary button sends value 1 before the press callback and 0
// after it, while a toggle runs the press callback first and then sends its new state. The latched
// one reports 0 on both clicks yet ends lit at 30, so a click does not flip its value as it does a
// toggle's.
TEST_F(PushButtonTest, ClicksCallBackAsEachKindOfButtonSays) {
    struct Case {
        const char* what;
        bool toggle, latched, locked, disabled;
        const char* first; // calls of the first click
        const char* second; // and of the second
        int shownAfter; // after the second
    };
    // clang-format off
    const Case cases[] = {
        {"momentary",        false, false, false, false, "value 0 1, press, value 0 0", "value 0 1, press, value 0 0", 10},
        {"toggle",           true,  false, false, false, "press, value 0 1",            "press, value 0 0",            10},
        {"latched, off",     true,  true,  false, false, "press, value 0 0",            "press, value 0 0",            30},
        {"locked toggle",    true,  false, true,  false, "",                            "",                            10},
        {"disabled toggle",  true,  false, false, true,  "",                            "",                            10},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PushButton* b = make(0, c.toggle);
        b->m_latched = c.latched;
        b->m_locked = c.locked;
        b->m_disabled = c.disabled;
        kt::click(w.f(), centre(0));
        EXPECT_EQ(joined(), c.first);
        kt::click(w.f(), centre(0));
        EXPECT_EQ(joined(), c.second);
        EXPECT_EQ(shown(0), c.shownAfter);
        // The next case puts its button in the same place, so this one has to go first or shown(0)
        // could read the wrong button.
        w.f()->removeView(b, true);
    }
}

// The button covers x 28 to 44 and y 394 to 410. Moving to (300, 200) leaves it far behind, and
// the release there still turns the toggle on.
TEST_F(PushButtonTest, TheReleaseCompletesTheClickWhereverThePointerIs) {
    make(1, true);
    kt::mouseDown(w.f(), centre(1));
    EXPECT_EQ(shown(1), 20);
    kt::mouseMoved(w.f(), CPoint(300, 200), kLButton);
    kt::mouseUp(w.f(), CPoint(300, 200));
    EXPECT_EQ(joined(), "press, value 1 1");
    EXPECT_EQ(shown(1), 30);
}

TEST_F(PushButtonTest, RightClicksReachEvenALockedOrDisabledButton) {
    // Kind 0 is a plain toggle, 1 a locked one and 2 a disabled one.
    for (int kind = 0; kind < 3; ++kind) {
        PushButton* b = make(2, true);
        b->m_locked = kind == 1;
        b->m_disabled = kind == 2;
        kt::mouseDown(w.f(), centre(2), kRButton);
        // Released 3 px right and 2 px up from the press at (52, 402), so the logged 55,400 shows
        // that the callback gets the release point.
        kt::mouseUp(w.f(), CPoint(55, 400), kRButton);
        EXPECT_EQ(joined(), "right 2 at 55,400") << kind;
        EXPECT_FALSE(b->m_on);
        w.f()->removeView(b, true);
    }
}

TEST_F(PushButtonTest, TheRadioGroupKeepsOneOnWithoutCallbacksForTheOneTurnedOff) {
    ButtonGroup2 group;
    PushButton* bars[4];
    for (int i = 0; i < 4; ++i) {
        bars[i] = make(i, true);
        group.addButton(bars[i]);
    }
    // Selecting from code goes through the group as a click does, but silently.
    bars[2]->setValue(1.f);
    EXPECT_EQ(joined(), "");
    kt::click(w.f(), centre(3));
    EXPECT_EQ(joined(), "press, value 3 1");
    // The group also disables the selected member, which is why the second click on it below is
    // refused and cannot leave the group with nothing on.
    EXPECT_TRUE(bars[3]->m_on && bars[3]->m_disabled);
    EXPECT_FALSE(bars[2]->m_on || bars[2]->m_disabled);
    EXPECT_EQ(shown(2), 10);
    EXPECT_EQ(shown(3), 30);
    kt::click(w.f(), centre(3)); // selected: refused
    EXPECT_EQ(joined(), "");
    // From outside: 1.0 on another member switches over, 0.0 on the selected is ignored.
    bars[0]->setValue(1.f);
    bars[0]->setValue(0.f);
    EXPECT_TRUE(bars[0]->m_on);
    EXPECT_FALSE(bars[3]->m_on);
    EXPECT_EQ(group.getSelected(), bars[0]);
    EXPECT_EQ(joined(), "");
    // A member removed from the group while selected is forgotten.
    group.removeButton(bars[0]);
    EXPECT_EQ(group.getSelected(), nullptr);
}

// A momentary button switches at 0.5: 0.4 stays at grey 10, 0.5 shows the pressed image at 20.
TEST_F(PushButtonTest, SetValueShowsTheStateAndNeverCallsBack) {
    struct Case {
        bool toggle;
        bool withActive;
        float v;
        int grey;
    };
    // clang-format off
    const Case cases[] = {
        {false, true,  0.4f, 10}, {false, true, 0.5f, 20},
        {true,  true,  0.3f, 30}, {true,  true, 0.0f, 10},  // a toggle is on for any value but 0
        {true,  false, 1.0f, 20},                           // no active image: the pressed one
    };
    // clang-format on
    for (const Case& c : cases) {
        PushButton* b = make(0, c.toggle, c.withActive);
        b->setValue(c.v);
        EXPECT_EQ(shown(0), c.grey) << c.v;
        // NaN must leave the state alone. It compares unequal to 0, so a plain test for non-zero
        // would light the toggle that the 0.0 case left at 10.
        b->setValue(NAN);
        EXPECT_EQ(shown(0), c.grey);
        w.f()->removeView(b, true);
    }
    // The log is not read inside the loop, so this one check covers every case, NaN included.
    EXPECT_EQ(joined(), "");
}

// The value is sent after the press callback and carries the state that callback left: 0 when it
// switched the button back, 1 when the button was already on and nothing changed it.
TEST_F(PushButtonTest, ALatchedButtonLightsOnlyWhenThePressLeftItLit) {
    PushButton* play = make(0, true);
    play->m_latched = true;
    // The press callback (internalPlay) may set the button back at once.
    play->m_pressCallback = [play] { play->setValue(0.f); };
    kt::click(w.f(), centre(0));
    EXPECT_EQ(shown(0), 10);
    EXPECT_EQ(joined(), "value 0 0");
    play->setValue(1.f);
    // An empty press callback is allowed; the click still reports its value.
    play->m_pressCallback = nullptr;
    kt::click(w.f(), centre(0));
    EXPECT_EQ(joined(), "value 0 1");
    EXPECT_EQ(shown(0), 30);
}

TEST_F(PushButtonTest, CaptionsHoverAndCopies) {
    PushButton* b = make(0, true);
    b->m_face.text = "off";
    b->m_face.textOn = "on";
    b->setHoverPix(active);
    auto texts = opsOf(b, kt::DrawOp::kString);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "off");
    EXPECT_EQ(texts[0].colour, CColor(0, 80, 0, 255));
    b->setValue(1.f);
    texts = opsOf(b, kt::DrawOp::kString);
    EXPECT_EQ(texts[0].text, "on");
    EXPECT_EQ(texts[0].colour, CColor(180, 180, 180, 255));
    b->setValue(0.f);
    kt::mouseMoved(w.f(), centre(0));
    // The hover image is the same bitmap as the active one, so the pointer is compared while the
    // button is off, when only hovering can select it.
    EXPECT_EQ(b->getShownPix(), active.get()); // hover image while off
    kt::mouseMoved(w.f(), CPoint(300, 300));
    EXPECT_EQ(b->getShownPix(), normal.get());
    // Nothing at all without an image.
    auto* bare = w.add(new PushButton(CRect(300, 10, 335, 45), 0));
    // A caption alone is not enough to draw: without an image the text is left out too.
    bare->m_face.text = "x";
    EXPECT_TRUE(kt::drawnBy(bare).empty());
    int32_t before = normal.get()->getNbReference();
    PushButton* copy = b->newCopy();
    EXPECT_EQ(normal.get()->getNbReference(), before + 1);
    EXPECT_TRUE(copy->isTypeOf("PushButton"));
    // The copy was never added to the window, so the test has to release it itself.
    copy->forget();
}

} // namespace
