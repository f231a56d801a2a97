// Event routing of the kit: which view a press, a move, a release and the
// wheel reach, and what happens to views that hide or remove themselves.
#include "platform/gui/testing.h"
#include "tests/platform/gui/probe_view.h"

#include <gtest/gtest.h>

namespace {

using namespace VSTGUI;
using kit_test::Probe;
namespace kt = VSTGUI::testing;

// Gives each test a fresh 200 x 100 window and an empty log. Probes write what reaches them into
// the log in order of arrival, so one string comparison checks the receivers, their order and the
// coordinates at once.
struct Fixture : ::testing::Test {
    kt::OffscreenWindow window{200, 100};
    std::vector<std::string> log;

    // A view added later lies above the earlier ones. `answer` is what the probe returns for a
    // press and for the wheel; the returned pointer is only for the test to reach the view, which
    // the window holds.
    Probe* add(const std::string& name, CRect r, CMouseEventResult answer = kMouseEventHandled) {
        return window.add(new Probe(name, r, kRedCColor, &log, answer));
    }
    std::string joined() const {
        std::string all;
        for (const auto& l : log)
            all += (all.empty() ? "" : "; ") + l;
        return all;
    }
    // Leaves out enter, exit, move and release entries, for tests that care only about who was
    // pressed.
    std::string presses() const {
        std::string all;
        for (const auto& l : log)
            if (l.find(" down ") != std::string::npos)
                all += (all.empty() ? "" : "; ") + l;
        return all;
    }
};

using Routing = Fixture;

// The point 15,15 lies in both views. Each refusal passes the press to the next view below, and a
// hidden view is not asked at all. Positions are in frame coordinates: the upper view starts at
// 10,10 and still sees 15,15, not 5,5.
TEST_F(Routing, PressGoesToTheTopmostViewAndFallsThroughWhenRefused) {
    struct Case {
        CMouseEventResult upperAnswer;
        bool upperVisible;
        const char* presses;
    };
    // clang-format off
    const Case cases[] = {
        {kMouseEventHandled,        true,  "upper down 15,15"},
        {kMouseEventNotHandled,     true,  "upper down 15,15; lower down 15,15"},
        {kMouseEventNotImplemented, true,  "upper down 15,15; lower down 15,15"},
        {kMouseEventHandled,        false, "lower down 15,15"},
    };
    // clang-format on
    for (const Case& c : cases) {
        // A window per case, since a handled press would leave its view holding the mouse for the
        // next one.
        kt::OffscreenWindow w(200, 100);
        std::vector<std::string> events;
        w.add(new Probe("lower", CRect(0, 0, 50, 50), kRedCColor, &events));
        auto* upper = w.add(new Probe("upper", CRect(10, 10, 60, 60), kBlueCColor, &events, c.upperAnswer));
        upper->setVisible(c.upperVisible);
        kt::mouseDown(w.frame(), CPoint(15, 15));
        std::string got;
        for (const auto& e : events)
            if (e.find(" down ") != std::string::npos)
                got += (got.empty() ? "" : "; ") + e;
        EXPECT_EQ(got, c.presses) << "answer " << c.upperAnswer << " visible " << c.upperVisible;
    }
}

TEST_F(Routing, AVisibleContainerConsumesPressesInsideIt) {
    add("below", CRect(0, 0, 200, 100));
    // The child's rectangle counts from the panel's corner: 10 to 30 inside a panel at 20,20 is 30
    // to 50 in the frame. A press at 35,35 therefore reaches the child as 15,15.
    auto* panel = window.add(new CViewContainer(CRect(20, 20, 120, 80)));
    auto* inner = new Probe("inner", CRect(10, 10, 30, 30), kGreenCColor, &log);
    panel->addView(inner);

    // Inside the panel, on its child: the child, in the panel's coordinates.
    kt::click(window.frame(), CPoint(35, 35));
    // Inside the panel, off the child: nobody below hears of it.
    kt::click(window.frame(), CPoint(100, 70));
    EXPECT_EQ(presses(), "inner down 15,15");
    // A hidden panel passes presses through.
    panel->setVisible(false);
    // The view below sits directly in the frame at 0,0, so its coordinates are those of the
    // window.
    kt::click(window.frame(), CPoint(100, 70));
    EXPECT_EQ(presses(), "inner down 15,15; below down 100,70");
}

TEST_F(Routing, AfterAHandledPressMovesAndTheReleaseGoToThatViewWhereverThePointerIs) {
    add("a", CRect(0, 0, 50, 50));
    add("b", CRect(100, 0, 150, 50));
    kt::mouseDown(window.frame(), CPoint(10, 10));
    kt::mouseMoved(window.frame(), CPoint(120, 20), kLButton);
    // Outside the 200 x 100 window, and passed on unclipped.
    kt::mouseMoved(window.frame(), CPoint(300, -40), kLButton);
    kt::mouseUp(window.frame(), CPoint(125, 25));
    // After the release moves reach the view under the pointer again.
    kt::mouseMoved(window.frame(), CPoint(120, 20));
    // Although the pointer is over b from the first move on, a's exit and b's entry wait until the
    // release has ended the gesture.
    EXPECT_EQ(joined(), "a entered; a down 10,10; a moved 120,20; a moved 300,-40; a up 125,25; a exited; "
                        "b entered; b moved 120,20");
}

TEST_F(Routing, APressThatWantsNoMoreEventsGetsNeitherMovesNorTheRelease) {
    // The press counts as taken, yet the view does not get hold of the mouse. The move and the
    // release lie at 60,60, outside its 50 x 50, so only a capture could have brought them here.
    add("a", CRect(0, 0, 50, 50), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    kt::mouseDown(window.frame(), CPoint(10, 10));
    kt::mouseMoved(window.frame(), CPoint(60, 60), kLButton);
    kt::mouseUp(window.frame(), CPoint(60, 60));
    EXPECT_EQ(presses(), "a down 10,10");
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](auto& l) { return l.find(" up ") != std::string::npos; }), 0);
}

TEST_F(Routing, AViewThatRemovesAndReleasesItselfInItsPressHandlerIsNeverUsedAgain) {
    // Taken after the fixture has built its window, so only the two probes count: two are added,
    // the menu goes, and one more than before remains.
    int64_t before = CBaseObject::liveObjects();
    add("under", CRect(0, 0, 200, 100));
    Probe* menu = add("menu", CRect(10, 10, 60, 60));
    CFrame* frame = window.frame();
    menu->onDown = [frame, menu] { frame->removeView(menu, true); };
    // The answer of the handler must survive the view that gave it.
    EXPECT_EQ(kt::mouseDown(frame, CPoint(20, 20)), kMouseEventHandled);
    // The view is gone (AddressSanitizer would see any later use); the
    // release and the moves find no captured view.
    kt::mouseMoved(frame, CPoint(25, 25), kLButton);
    kt::mouseUp(frame, CPoint(25, 25));
    EXPECT_EQ(frame->getNbViews(), 1);
    EXPECT_EQ(CBaseObject::liveObjects(), before + 1);
    // An idle round would bring out any reference to the removed view that the frame still kept.
    kt::idle(frame);
}

TEST_F(Routing, AViewHiddenDuringADragGetsNoFurtherEvents) {
    Probe* a = add("a", CRect(0, 0, 50, 50));
    kt::mouseDown(window.frame(), CPoint(10, 10));
    a->setVisible(false);
    kt::mouseMoved(window.frame(), CPoint(12, 12), kLButton);
    kt::mouseUp(window.frame(), CPoint(12, 12));
    // Hiding drops the capture silently: there is no release and not even an exit for the hidden
    // view.
    EXPECT_EQ(joined(), "a entered; a down 10,10");
}

// Only one view at a time counts as entered. The point 60,30 is still inside the back view's
// rectangle, but the front one covers it, so the back one is exited first. The move to 61,31 stays
// in the same view and brings no second entry.
TEST_F(Routing, EnterAndExitFollowTheInnermostViewUnderThePointer) {
    add("back", CRect(0, 0, 200, 100));
    add("front", CRect(50, 20, 100, 60));
    kt::mouseMoved(window.frame(), CPoint(10, 10));
    kt::mouseMoved(window.frame(), CPoint(60, 30));
    kt::mouseMoved(window.frame(), CPoint(61, 31));
    kt::mouseExitedWindow(window.frame());
    EXPECT_EQ(joined(), "back entered; back moved 10,10; back exited; front entered; front moved 60,30; "
                        "front moved 61,31; front exited");
}

TEST_F(Routing, TheWheelGoesToTheViewUnderThePointerAndFallsThroughWhenRefused) {
    add("lower", CRect(0, 0, 100, 100));
    add("upper", CRect(0, 0, 50, 50), kMouseEventNotHandled);
    EXPECT_TRUE(kt::wheel(window.frame(), CPoint(10, 10), 1.f));
    EXPECT_TRUE(kt::wheel(window.frame(), CPoint(70, 10), -1.f));
    // Neither view reaches x = 150, and the caller learns that nobody used the wheel.
    EXPECT_FALSE(kt::wheel(window.frame(), CPoint(150, 10), 1.f));
    EXPECT_EQ(joined(), "upper wheel 1; lower wheel 1; lower wheel -1");
}

TEST_F(Routing, TheMouseableAreaDecidesWhereAViewIsHit) {
    Probe* grow = add("grow", CRect(10, 10, 40, 20));
    kt::click(window.frame(), CPoint(15, 50));
    // The view itself ends at y = 20. The first click at y = 50 misses it and leaves no entry;
    // after the area is stretched to 80 the same click hits, so the single press in the log is the
    // second one.
    grow->setMouseableArea(CRect(10, 10, 40, 80));
    kt::click(window.frame(), CPoint(15, 50));
    EXPECT_EQ(presses(), "grow down 15,50");
}

TEST_F(Routing, TheFrameReportsAPressNoViewTookAsNotHandled) {
    add("a", CRect(0, 0, 10, 10));
    EXPECT_EQ(kt::mouseDown(window.frame(), CPoint(100, 50)), kMouseEventNotHandled);
}

TEST_F(Routing, ASecondPressDuringAGestureGoesToTheViewThatHasTheMouse) {
    add("a", CRect(0, 0, 50, 50));
    add("b", CRect(100, 0, 150, 50));
    kt::mouseDown(window.frame(), CPoint(10, 10));
    kt::mouseMoved(window.frame(), CPoint(120, 20), kLButton);
    // The pointer is over b, but a is still captured by the left button and gets this press too.
    kt::mouseDown(window.frame(), CPoint(120, 20), kRButton);
    kt::mouseUp(window.frame(), CPoint(120, 20), kRButton);
    kt::mouseUp(window.frame(), CPoint(120, 20), kLButton);
    EXPECT_EQ(presses(), "a down 10,10; a down 120,20");
    // Two buttons are released and the log holds one release for a: the gesture ends once, not
    // once per button.
    EXPECT_EQ(std::count(log.begin(), log.end(), "a up 120,20"), 1);
}

TEST_F(Routing, AReleaseThatArrivesWhileThePressIsHandledEndsTheGesture) {
    // A host that idles from inside the press handler can deliver the
    // release before the handler returns.
    Probe* a = add("a", CRect(0, 0, 50, 50));
    a->onDown = [&] { kt::mouseUp(window.frame(), CPoint(10, 10)); };
    kt::mouseDown(window.frame(), CPoint(10, 10));
    // Cleared so that the later click does not deliver a release from inside its own press again.
    a->onDown = nullptr;
    // The handler's answer says handled, which would normally capture the view. As the release has
    // already come, no capture may be set afterwards: a gets an exit here and no move, even with
    // the button reported as down.
    kt::mouseMoved(window.frame(), CPoint(120, 20), kLButton);
    EXPECT_EQ(joined(), "a entered; a down 10,10; a up 10,10; a exited");
    // The next press is routed afresh.
    kt::click(window.frame(), CPoint(20, 20));
    EXPECT_EQ(presses(), "a down 10,10; a down 20,20");
}

TEST_F(Routing, AModalViewSetDuringAPressTakesTheReleaseAndLeavesNoCapture) {
    Probe* a = add("a", CRect(0, 0, 50, 50));
    Probe* modal = add("modal", CRect(100, 0, 150, 50));
    // Two claims on the mouse meet: a handles the press, and during it the modal view takes over.
    a->onDown = [&] { window.frame()->setModalView(modal); };
    kt::mouseDown(window.frame(), CPoint(10, 10));
    a->onDown = nullptr;
    kt::mouseUp(window.frame(), CPoint(10, 10));
    window.frame()->setModalView(nullptr);
    // Drops what was logged under the modal view, so the last check sees only the click that
    // follows.
    log.clear();
    // With modality over, this is an ordinary press at 120,20. A capture left behind for a would
    // draw it away from the view under the pointer.
    kt::click(window.frame(), CPoint(120, 20));
    EXPECT_EQ(presses(), "modal down 120,20");
}

} // namespace
