// The sync switch: three positions under a 12-px knob that follows the held
// pointer, each change reported once; the host value shown without a report.
#include "editor/controls/switch.h"
#include "tests/editor/controls/control_fixture.h"

#include <cmath>

namespace {

using namespace controls_test;

const CRect kRect(440, 8, 452, 44);

struct SwitchTest : ::testing::Test {
    Window w;
    Pix knob{greyStrip(12, 12, 1, "switch1.png", 40)};
    Switch* sw = w.add(new Switch(kRect, w.listener(), 26, knob, 3));

    // The position the knob is drawn at, from the pixels.
    int drawnPosition() {
        for (int p = 0; p < 3; ++p)
            if (w.greyAt(446, 8 + 12 * p + 6) == 40)
                return p;
        return -1;
    }
};

TEST_F(SwitchTest, TheKnobFollowsTheHeldPointerReportingEachPositionOnce) {
    struct Step {
        int y;
        const char* log; // reports so far
        int position;
    };
    // clang-format off
    const Step steps[] = {
        {9,  "changed(26, 0)",                                    0},  // the press
        {15, "changed(26, 0)",                                    0},
        {21, "changed(26, 0) changed(26, 0.5)",                   1},
        {33, "changed(26, 0) changed(26, 0.5) changed(26, 1)",    2},
        {90, "changed(26, 0) changed(26, 0.5) changed(26, 1)",    2},  // below the switch
        {0,  "changed(26, 0) changed(26, 0.5) changed(26, 1) changed(26, 0)", 0},  // above it
    };
    // clang-format on
    bool first = true;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.y);
        if (first)
            kt::mouseDown(w.f(), CPoint(446, s.y));
        else
            kt::mouseMoved(w.f(), CPoint(446, s.y), kLButton);
        first = false;
        EXPECT_EQ(w.logText(), s.log);
        EXPECT_EQ(sw->getPosition(), s.position);
        EXPECT_EQ(drawnPosition(), s.position); // the mouse path moves the knob itself
    }
    kt::mouseUp(w.f(), CPoint(446, 0));
    // Moves without the button do nothing.
    kt::mouseMoved(w.f(), CPoint(446, 40));
    EXPECT_EQ(sw->getPosition(), 0);
}

TEST_F(SwitchTest, AHeldButtonMovesItOnlyAfterItsOwnPress) {
    // Moves with the button held but no press here (a window manager's
    // replayed click, a drag from elsewhere) leave it where it is.
    kt::mouseMoved(w.f(), CPoint(446, 40), kLButton);
    EXPECT_EQ(w.logText(), "");
    EXPECT_EQ(sw->getPosition(), 0);
    kt::drag(w.f(), CPoint(446, 12), CPoint(446, 40));
    EXPECT_EQ(w.logText(), "changed(26, 0) changed(26, 1)");
    w.clearLog();
    kt::mouseMoved(w.f(), CPoint(446, 12), kLButton);
    EXPECT_EQ(w.logText(), "");
    EXPECT_EQ(sw->getPosition(), 2);
}

TEST_F(SwitchTest, TheHostValueShowsAPositionAndCountsAsReported) {
    struct Case {
        float v;
        int position;
    };
    // clang-format off
    const Case cases[] = {
        {0.4f, 0}, {0.5f, 1}, {0.99f, 1}, {1.0f, 2}, {0.0f, 0},
        {1.7f, 2}, {-0.5f, 0},  // kept on the switch
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        sw->setValue(c.v);
        EXPECT_EQ(sw->getPosition(), c.position);
        EXPECT_EQ(drawnPosition(), c.position);
    }
    sw->setValue(NAN);
    EXPECT_EQ(sw->getPosition(), 0);
    EXPECT_EQ(w.logText(), "");
    // The engine stands where the host put it: a press there is no change,
    // a press on the old position is.
    sw->setValue(0.5f);
    kt::click(w.f(), CPoint(446, 21));
    EXPECT_EQ(w.logText(), "");
    kt::click(w.f(), CPoint(446, 9));
    EXPECT_EQ(w.logText(), "changed(26, 0)");
}

TEST_F(SwitchTest, OtherButtonsDoNothingAndTheSlotIsBlack) {
    kt::click(w.f(), CPoint(446, 40), kRButton);
    kt::click(w.f(), CPoint(446, 40), CButtonState(kLButton | kRButton));
    EXPECT_EQ(w.logText(), "");
    auto rects = opsOf(sw, kt::DrawOp::kRect);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rectText(rects[0].rect), "(440,8)-(451,43)");
    EXPECT_EQ(rects[0].colour, kBlackCColor);
    EXPECT_TRUE(sw->isTypeOf("Switch"));
    Switch* copy = sw->newCopy();
    EXPECT_EQ(copy->getPosition(), sw->getPosition());
    copy->forget();
}

} // namespace
