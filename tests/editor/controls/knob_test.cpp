// The knob: vertical drags of 128 px a sweep, the reset click, the host's
// value and the frame of the strip drawn.
#include "editor/controls/knob.h"
#include "tests/editor/controls/control_fixture.h"

#include <cmath>

namespace {

using namespace controls_test;

// The tune knob: big strip at (9, 166), parameter 2, default 50.
constexpr int kTag = 2;
const CRect kRect(9, 166, 73, 230);

struct KnobTest : ::testing::Test {
    Window w;
    Pix strip{greyStrip(64, 64, 101, "TB1 brighter.png")};
    Knob* knob = w.add(new Knob(kRect, w.listener(), kTag, strip));

    KnobTest() { knob->setDefaultValue(50); }
    // Press at y, moves to each y in turn, release at the last.
    void drag(int from, std::initializer_list<int> to, CButtonState mods = 0) {
        kt::mouseDown(w.f(), CPoint(40, from), CButtonState(kLButton | mods()));
        int last = from;
        for (int y : to) {
            kt::mouseMoved(w.f(), CPoint(40, y), CButtonState(kLButton | mods()));
            last = y;
        }
        kt::mouseUp(w.f(), CPoint(40, last), CButtonState(kLButton | mods()));
    }
    void ctrlClick() { kt::click(w.f(), CPoint(40, 200), CButtonState(kLButton | kControl)); }
};

TEST_F(KnobTest, DragMovesThe128PixelSweepOrAnEighthOfItWithShiftAlone) {
    struct Case {
        const char* what;
        int32_t modifiers;
        int pixelsUp;
        const char* log;
    };
    // clang-format off
    const Case cases[] = {
        {"1 px up",               0,                  1,  "begin(2) changed(2, 0.5078125) end(2)"},
        {"1 px up with Shift",    kShift,             1,  "begin(2) changed(2, 0.500976562) end(2)"},
        {"1 px down",             0,                 -1,  "begin(2) changed(2, 0.4921875) end(2)"},
        {"Shift and Ctrl: full",  kShift | kControl,  1,  "begin(2) changed(2, 0.5078125) end(2)"},
        {"no move: no report",    0,                  0,  "begin(2) end(2)"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        knob->setValue(0.5f);
        w.clearLog();
        // Shift and Ctrl on the press would reset: the modifiers join the move only.
        kt::mouseDown(w.f(), CPoint(40, 200));
        kt::mouseMoved(w.f(), CPoint(40, 200 - c.pixelsUp), CButtonState(kLButton | c.modifiers));
        kt::mouseUp(w.f(), CPoint(40, 200 - c.pixelsUp));
        EXPECT_EQ(w.logText(), c.log);
    }
}

TEST_F(KnobTest, SlowDragsAccumulateTheFractionalPosition) {
    // Eight fine pixels make one full-speed pixel: 0.78125 units in all.
    drag(200, {199, 198, 197, 196, 195, 194, 193, 192}, kShift);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.0078125f);
    EXPECT_DOUBLE_EQ(knob->getPosition(), 0.78125);
    EXPECT_EQ(knob->getFrame(), 0); // frames follow the truncated position
}

TEST_F(KnobTest, A128PixelDragFromZeroReachesOneThenReportsNothingMore) {
    kt::mouseDown(w.f(), CPoint(40, 229));
    for (int y = 228; y >= 101; --y)
        kt::mouseMoved(w.f(), CPoint(40, y), kLButton);
    int reports = 0;
    for (const auto& e : w.log())
        reports += e.kind == kt::LogEntry::kValueChanged;
    EXPECT_EQ(reports, 128);
    EXPECT_EQ(w.log().back().value, 1.0f);
    w.clearLog();
    for (int y = 100; y >= 60; y -= 10)
        kt::mouseMoved(w.f(), CPoint(40, y), kLButton);
    kt::mouseUp(w.f(), CPoint(40, 60));
    EXPECT_EQ(w.logText(), "end(2)");
    EXPECT_EQ(knob->getFrame(), 100);
    // And back down past 0: stops at 0.
    w.clearLog();
    drag(200, {400, 500});
    EXPECT_EQ(w.logText(), "begin(2) changed(2, 0) end(2)");
}

TEST_F(KnobTest, CtrlClickResetsToTheDefaultAlsoAfterTheHostMovedTheKnob) {
    ctrlClick();
    EXPECT_EQ(w.logText(), "begin(2) changed(2, 0.5) end(2)");
    w.clearLog();
    ctrlClick(); // already reported
    EXPECT_EQ(w.logText(), "begin(2) end(2)");
    // The host moves the engine to 0.8: a reset must bring it back.
    knob->setValue(0.8f);
    w.clearLog();
    ctrlClick();
    EXPECT_EQ(w.logText(), "begin(2) changed(2, 0.5) end(2)");
    EXPECT_EQ(knob->getFrame(), 50);
    EXPECT_EQ(w.greyAt(40, 200), 50);
}

TEST_F(KnobTest, PressesThatDoNotResetOnlyBracketAnEdit) {
    struct Case {
        const char* what;
        int32_t buttons;
    };
    const Case cases[] = {
        {"plain left press", kLButton},
        {"Shift and Ctrl", kLButton | kShift | kControl},
        {"right button", kRButton},
        {"right button with Ctrl", kRButton | kControl},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        knob->setValue(0.3f);
        w.clearLog();
        kt::click(w.f(), CPoint(40, 200), CButtonState(c.buttons));
        EXPECT_EQ(w.logText(), "begin(2) end(2)");
        EXPECT_FLOAT_EQ(knob->getValue(), 0.3f);
    }
    // A right-button drag moves nothing either.
    w.clearLog();
    kt::mouseDown(w.f(), CPoint(40, 200), kRButton);
    kt::mouseMoved(w.f(), CPoint(40, 150), kRButton);
    kt::mouseUp(w.f(), CPoint(40, 150), kRButton);
    EXPECT_EQ(w.logText(), "begin(2) end(2)");
}

TEST_F(KnobTest, OnlyADragFromItsOwnPressMovesTheKnob) {
    knob->setValue(0.09375f);
    w.clearLog();
    // A move with the button held before any press (a window manager's
    // replayed click), then the press and a drag 40 px up.
    kt::mouseMoved(w.f(), CPoint(40, 200), kLButton);
    kt::mouseMoved(w.f(), CPoint(40, 170), kLButton);
    drag(200, {190, 180, 170, 160});
    EXPECT_EQ(w.logText(), "begin(2) changed(2, 0.171875) changed(2, 0.25) changed(2, 0.328125) "
                           "changed(2, 0.40625) end(2)");
    // After the release, held-button moves move nothing either.
    w.clearLog();
    kt::mouseMoved(w.f(), CPoint(40, 100), kLButton);
    EXPECT_EQ(w.logText(), "");
    EXPECT_FLOAT_EQ(knob->getValue(), 0.40625f);
}

TEST_F(KnobTest, ASecondButtonDuringADragOpensNoSecondGesture) {
    knob->setValue(0.5f);
    w.clearLog();
    kt::mouseDown(w.f(), CPoint(40, 200), kLButton);
    kt::mouseDown(w.f(), CPoint(40, 200), kRButton);
    kt::mouseUp(w.f(), CPoint(40, 200), kRButton);
    kt::mouseUp(w.f(), CPoint(40, 200), kLButton);
    EXPECT_EQ(w.logText(), "begin(2) end(2)");
    EXPECT_FALSE(knob->isEditing());
}

TEST_F(KnobTest, AReleaseThatComesInsideBeginEditEndsTheDrag) {
    // A host that idles the window from its beginEdit: the release is
    // handled before the press handler returns.
    struct ReleaseOnBegin : IControlListener {
        CFrame* frame = nullptr;
        void valueChanged(CControl*) override {}
        void controlBeginEdit(CControl*) override { kt::mouseUp(frame, CPoint(140, 200)); }
    } host;
    host.frame = w.f();
    Knob* k = w.add(new Knob(CRect(109, 166, 173, 230), &host, 7, strip));
    k->setValue(0.5f);
    w.clearLog();
    kt::mouseDown(w.f(), CPoint(140, 200), kLButton);
    EXPECT_FALSE(k->isEditing());
    const std::string gesture = w.logText();
    // Later moves with the button held (a press that nothing took, dragged
    // over the knob) move nothing.
    kt::mouseMoved(w.f(), CPoint(140, 190), kLButton);
    kt::mouseMoved(w.f(), CPoint(140, 160), kLButton);
    EXPECT_EQ(w.logText(), gesture);
    EXPECT_FLOAT_EQ(k->getValue(), 0.5f);
}

TEST_F(KnobTest, SetValueShowsTheHostValueAndRefusesWhatIsOutOfRange) {
    struct Case {
        float v;
        bool taken;
        int frame;
    };
    // clang-format off
    const Case cases[] = {
        {0.53f,      true,  52},  // 100 x 0.53 in single precision is just below 53
        {0.379f,     true,  37},
        {1.0f,       true,  100},
        {0.0f,       true,  0},
        {1.5f,       false, 0},
        {-0.1f,      false, 0},
        {NAN,        false, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        knob->setValue(0.0f);
        knob->setValue(0.2f);
        knob->setValue(c.v);
        float expected = c.taken ? c.v : 0.2f;
        EXPECT_FLOAT_EQ(knob->getValue(), expected);
        EXPECT_EQ(knob->getFrame(), c.taken ? c.frame : 20);
        EXPECT_EQ(w.greyAt(40, 200), knob->getFrame());
    }
    EXPECT_EQ(w.logText(), ""); // never the listener
}

TEST(KnobStrip, FramesFollowTheStripShape) {
    struct Case {
        int w, h;
        int frames;
    };
    // clang-format off
    const Case cases[] = {
        {64, 6464, 101},  // the big strip
        {50, 5050, 101},  // the small strip
        {64, 64,   1},
        {640, 64,  10},   // wider than tall
    };
    // clang-format on
    for (const Case& c : cases) {
        Pix strip(kt::makeBitmap(c.w, c.h, [](int, int) { return kBlackCColor; }));
        Knob* k = new Knob(CRect(0, 0, 64, 64), nullptr, 0, strip);
        EXPECT_EQ(k->getFrameCount(), c.frames) << c.w << " x " << c.h;
        k->forget();
    }
}

TEST(KnobStrip, CopiesTakeTheirOwnReferenceAndAnswerTheirClassName) {
    Pix strip(greyStrip(64, 64, 101, "TB1 brighter.png"));
    Knob* k = new Knob(CRect(0, 0, 64, 64), nullptr, 3, strip);
    k->setDefaultValue(25);
    k->setDefaultValue(101); // above the range: refused
    int32_t before = strip.get()->getNbReference();
    Knob* copy = k->newCopy();
    EXPECT_EQ(strip.get()->getNbReference(), before + 1);
    EXPECT_TRUE(copy->isTypeOf("Knob"));
    EXPECT_TRUE(copy->isTypeOf("CBaseObject"));
    EXPECT_FALSE(copy->isTypeOf("CControl"));
    k->forget();
    Window w;
    w.add(copy);
    kt::click(w.f(), CPoint(10, 10), CButtonState(kLButton | kControl));
    EXPECT_FLOAT_EQ(copy->getValue(), 0.25f);
    EXPECT_EQ(w.greyAt(10, 10), 25);
}

} // namespace
