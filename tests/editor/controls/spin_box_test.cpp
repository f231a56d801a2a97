// The spin box: halves step by one, a held press repeats on the timer clock,
// Ctrl-click sets the default, the host's fraction turns back into a count.
#include "editor/controls/spin_box.h"
#include "tests/editor/controls/control_fixture.h"

#include <cmath>

namespace {

using namespace controls_test;

// The tempo box (parameter 27) and the steps box (parameter 10).
const CRect kTempoRect(548, 24, 608, 48);
const CRect kStepsRect(120, 95, 171, 116);

struct SpinBoxTest : ::testing::Test {
    kt::TestClock clock; // before the boxes: their timers run on it
    Window w;
    Pix up{greyStrip(12, 12, 1, "arrowup.png", 10)};
    Pix down{greyStrip(12, 12, 1, "arrowdown.png", 20)};

    SpinBox* tempoBox(int bpm = 120) {
        auto* box = w.add(new SpinBox(kTempoRect, w.listener(), 27, nullptr));
        box->setMinimum(40);
        box->setMaximum(300);
        box->setDefaultValue(120);
        box->setUpPix(up);
        box->setDownPix(down);
        box->setValue(float(bpm - 40) / 260.f);
        return box;
    }
    SpinBox* stepsBox(int steps = 16) {
        auto* box = w.add(new SpinBox(kStepsRect, w.listener(), 10, nullptr));
        box->setMinimum(1);
        box->setMaximum(16);
        box->setDefaultValue(16);
        box->setValue(float(steps - 1) / 15.f);
        return box;
    }
    // Upper half of the steps box (its middle line is y 105).
    void pressUp(CButtonState b = kLButton) { kt::mouseDown(w.f(), CPoint(130, 100), b); }
    void release() { kt::mouseUp(w.f(), CPoint(130, 100)); }
};

TEST_F(SpinBoxTest, TheHostFractionShowsEveryCountOfBothBoxes) {
    SpinBox* tempo = tempoBox();
    for (int bpm = 40; bpm <= 300; ++bpm) {
        tempo->setValue(float(bpm - 40) / 260.f);
        ASSERT_EQ(tempo->getCount(), bpm);
        ASSERT_EQ(tempo->getText(), std::to_string(bpm));
    }
    // A pattern longer than 16 steps shows its own length.
    SpinBox* steps = stepsBox();
    for (int n = 1; n <= 64; ++n) {
        steps->setValue(float(n - 1) / 15.f);
        ASSERT_EQ(steps->getCount(), n);
        ASSERT_EQ(steps->getShownNumber(), n);
    }
    EXPECT_EQ(w.logText(), "");
}

TEST_F(SpinBoxTest, TheUpperHalfWithItsMiddleLineStepsUpTheLowerHalfDown) {
    struct Case {
        int y;
        const char* log;
        int count;
    };
    // clang-format off
    const Case cases[] = {
        {25, "changed(27, 0.311538458)", 121},
        {36, "changed(27, 0.311538458)", 121},  // the middle line: offset 12 of 24
        {37, "changed(27, 0.303846151)", 119},
        {47, "changed(27, 0.303846151)", 119},
    };
    // clang-format on
    SpinBox* box = tempoBox();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        box->setValue(80.f / 260.f);
        w.clearLog();
        kt::click(w.f(), CPoint(560, c.y));
        EXPECT_EQ(w.logText(), c.log);
        EXPECT_EQ(box->getCount(), c.count);
        EXPECT_EQ(box->getText(), std::to_string(c.count));
    }
}

TEST_F(SpinBoxTest, AHeldPressRepeatsAt300MsThenEvery100AndEvery20From2700) {
    SpinBox* box = tempoBox(40);
    kt::mouseDown(w.f(), CPoint(560, 30));
    EXPECT_EQ(box->getCount(), 41);
    struct Step {
        uint32_t advance;
        int count;
    };
    // clang-format off
    const Step steps[] = {
        {299, 41}, {1, 42},          // 300 ms
        {99, 42},  {1, 43},          // 400 ms
        {2200, 65},                  // 2600 ms
        {100, 66},                   // 2700 ms: the last 100 ms tick
        {20, 67}, {20, 68}, {100, 73},
    };
    // clang-format on
    for (const Step& s : steps) {
        clock.advance(s.advance);
        EXPECT_EQ(box->getCount(), s.count) << "at " << clock.now() << " ms";
    }
    release();
    clock.advance(1000);
    EXPECT_EQ(box->getCount(), 73);
}

TEST_F(SpinBoxTest, RepeatingPastALimitReportsItOnceMoreThenStops) {
    SpinBox* box = stepsBox(15);
    pressUp();
    EXPECT_EQ(w.logText(), "changed(10, 1)");
    clock.advance(300);
    EXPECT_EQ(w.logText(), "changed(10, 1) changed(10, 1)");
    clock.advance(3000);
    EXPECT_EQ(w.logText(), "changed(10, 1) changed(10, 1)");
    release();
    EXPECT_EQ(box->getCount(), 16);
}

TEST_F(SpinBoxTest, QuickClicksStepOnceEachAndNoPressInheritsAnEarlierSchedule) {
    SpinBox* box = tempoBox(100);
    // Two clicks within 200 ms: two steps, no repeat, and no timer left
    // running for the next press to inherit.
    kt::click(w.f(), CPoint(560, 30));
    EXPECT_FALSE(box->isRepeating());
    clock.advance(100);
    kt::click(w.f(), CPoint(560, 30));
    clock.advance(2000);
    EXPECT_EQ(box->getCount(), 102);
    // A press held past the start delay, released; then a second hold. Its
    // repeat must run on its own schedule: 20 ms ticks only 2.7 s after it.
    kt::mouseDown(w.f(), CPoint(560, 30));
    clock.advance(1000); // 103 at once, then 300, 400 .. 1000 ms: 8 ticks
    release();
    EXPECT_EQ(box->getCount(), 111);
    EXPECT_FALSE(box->isRepeating());
    kt::mouseDown(w.f(), CPoint(560, 30));
    clock.advance(2000); // 112 at once, then 300 .. 2000 ms: 18 ticks
    release();
    EXPECT_EQ(box->getCount(), 130);
}

TEST_F(SpinBoxTest, CtrlClickSetsTheDefaultWithoutRepeatingOtherModifiersStep) {
    struct Case {
        const char* what;
        int32_t buttons;
        int count;
        bool repeats;
    };
    // clang-format off
    const Case cases[] = {
        {"Ctrl-click",          kLButton | kControl,          120, false},
        {"Shift-click",         kLButton | kShift,            201, true},
        {"right click",         kRButton,                     201, true},
        {"Ctrl and Shift",      kLButton | kControl | kShift, 201, true},
    };
    // clang-format on
    SpinBox* box = tempoBox();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        box->setValue(160.f / 260.f);
        w.clearLog();
        kt::mouseDown(w.f(), CPoint(560, 30), CButtonState(c.buttons));
        EXPECT_EQ(box->getCount(), c.count);
        clock.advance(300);
        EXPECT_EQ(box->getCount(), c.repeats ? c.count + 1 : c.count);
        kt::mouseUp(w.f(), CPoint(560, 30), CButtonState(c.buttons));
        EXPECT_FALSE(box->isPressed());
    }
}

TEST_F(SpinBoxTest, WhileItShowsALongerPatternAPlainClickDoesNothing) {
    // 20 steps in a 1..16 box: a step would report 16 and cut the pattern.
    SpinBox* box = stepsBox(20);
    for (int y : {100, 112}) {
        kt::mouseDown(w.f(), CPoint(130, y));
        clock.advance(500);
        kt::mouseUp(w.f(), CPoint(130, y));
    }
    EXPECT_EQ(w.logText(), "");
    EXPECT_EQ(box->getCount(), 20);
    EXPECT_EQ(box->getText(), "20");
    // The reset gesture still asks for the default on purpose.
    kt::click(w.f(), CPoint(130, 100), CButtonState(kLButton | kControl));
    EXPECT_EQ(w.logText(), "changed(10, 1)");
    EXPECT_EQ(box->getCount(), 16);
}

TEST_F(SpinBoxTest, ADisabledBoxRefusesTheMouseAndTheValueButShowsANumber) {
    SpinBox* box = tempoBox();
    box->m_enabled = false;
    box->setValue(0.f);
    EXPECT_EQ(box->getCount(), 120);
    EXPECT_EQ(kt::mouseDown(w.f(), CPoint(560, 30)), kMouseEventNotHandled);
    kt::mouseUp(w.f(), CPoint(560, 30));
    box->setDisplayValue(133);
    EXPECT_EQ(box->getText(), "133");
    EXPECT_EQ(box->getCount(), 120);
    box->m_enabled = true;
    box->setValue(NAN);
    EXPECT_EQ(box->getCount(), 120);
    EXPECT_EQ(w.logText(), "");
}

TEST_F(SpinBoxTest, ArrowsSitInTheRightCornersOverTheNumber) {
    SpinBox* box = tempoBox(128);
    auto bitmaps = opsOf(box, kt::DrawOp::kBitmap);
    ASSERT_EQ(bitmaps.size(), 2u);
    EXPECT_EQ(bitmaps[0].bitmap, "arrowup.png");
    EXPECT_EQ(rectText(bitmaps[0].rect), "(596,36)-(608,48)");
    EXPECT_EQ(bitmaps[1].bitmap, "arrowdown.png");
    EXPECT_EQ(rectText(bitmaps[1].rect), "(596,24)-(608,36)");
    auto texts = opsOf(box, kt::DrawOp::kString);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "128");
    EXPECT_EQ(texts[0].colour, CColor(255, 166, 0, 255));
    EXPECT_EQ(w.greyAt(600, 40), 10);
    EXPECT_EQ(w.greyAt(600, 28), 20);
}

TEST_F(SpinBoxTest, ACopyHasTimersOfItsOwn) {
    SpinBox* box = stepsBox(3);
    SpinBox* copy = box->newCopy();
    EXPECT_TRUE(copy->isTypeOf("SpinBox"));
    EXPECT_EQ(copy->getCount(), 3);
    box->removed(nullptr);
    w.frame()->removeView(box, true); // the original goes; the copy's timers still work
    copy->setListener(w.listener());
    w.add(copy);
    pressUp();
    clock.advance(300);
    release();
    EXPECT_EQ(copy->getCount(), 5);
}

} // namespace
