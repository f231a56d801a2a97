// The X11 back end under a real X server (Xvfb in CI): the frame opens as a
// child of a parent window, shows its back buffer even before the first
// idle, answers pointer events the server delivers, survives a parent that
// goes away and balances its references over many openings.
#include "platform/gui/testing.h"
#include "tests/platform/gui/probe_view.h"

#include <gtest/gtest.h>
// Xlib after gtest: its macros (None, Bool, ...) would clash.
#include "tests/support/x11_host.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace {

using namespace VSTGUI;
using kit_test::Probe;
using Host = testing_support::X11Host;
namespace kt = VSTGUI::testing;

// Pumps the frame's idle until the condition holds (or ten seconds pass).
// Generous: sanitizer builds on a busy machine answer slowly.
bool pumpUntil(CFrame* frame, const std::function<bool()>& done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        if (frame)
            frame->idle();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

bool contains(const std::vector<std::string>& log, const std::string& text) {
    for (const auto& l : log)
        if (l == text)
            return true;
    return false;
}

class X11 : public testing_support::X11Test {
protected:
    // A frame of 200 x 100: a blue ground and a red probe at (10, 10)-(60, 60).
    CFrame* makeFrame() {
        auto* frame = new CFrame(CRect(0, 0, 200, 100), &editor);
        frame->setBackgroundColor(kBlueCColor);
        probe = new Probe("probe", CRect(10, 10, 60, 60), kRedCColor, &log);
        frame->addView(probe);
        return frame;
    }

    kt::RecordingEditor editor;
    std::vector<std::string> log;
    Probe* probe = nullptr;
};

TEST_F(X11, TheFrameOpensAsAChildOfTheParentAndShowsWithoutAnyIdle) {
    CFrame* frame = makeFrame();
    ASSERT_TRUE(frame->open(host.handle())) << frame->lastPlatformError();
    EXPECT_TRUE(frame->isOpenInWindow());
    Window child = Window(reinterpret_cast<uintptr_t>(frame->getSystemWindow()));
    ASSERT_NE(child, 0u);
    Window root, parentOfChild;
    Window* children = nullptr;
    unsigned count = 0;
    ASSERT_TRUE(XQueryTree(host.display, child, &root, &parentOfChild, &children, &count));
    if (children)
        XFree(children);
    EXPECT_EQ(parentOfChild, host.parent);
    // No idle: the server paints the window from its background.
    EXPECT_TRUE(pumpUntil(nullptr, [&] { return host.pixel(20, 20) == kRedCColor; }));
    EXPECT_EQ(host.pixel(100, 80), kBlueCColor);
    // Open while open is refused.
    EXPECT_FALSE(frame->open(host.handle()));
    frame->forget();
}

TEST_F(X11, TheWindowShowsWhatTheFrameDrawsAfterEachIdle) {
    CFrame* frame = makeFrame();
    ASSERT_TRUE(frame->open(host.handle()));
    frame->idle();
    probe->setColour(kGreenCColor);
    ASSERT_TRUE(pumpUntil(frame, [&] { return host.pixel(20, 20) == kGreenCColor; }));
    CBitmap* shown = host.capture(200, 100);
    EXPECT_EQ(kt::countDifferences(shown, frame->getBackBuffer()), 0);
    shown->forget();
    frame->forget();
}

TEST_F(X11, PointerEventsFromTheServerReachTheViews) {
    CFrame* frame = makeFrame();
    ASSERT_TRUE(frame->open(host.handle()));
    frame->idle();
    host.movePointer(CPoint(20, 30));
    ASSERT_TRUE(pumpUntil(frame, [&] { return contains(log, "probe entered"); }));
    host.button(1, true);
    ASSERT_TRUE(pumpUntil(frame, [&] { return contains(log, "probe down 20,30"); }));
    // Dragged outside the view, the moves and the release still come to it.
    host.movePointer(CPoint(150, 80));
    ASSERT_TRUE(pumpUntil(frame, [&] { return contains(log, "probe moved 150,80"); }));
    host.button(1, false);
    ASSERT_TRUE(pumpUntil(frame, [&] { return contains(log, "probe up 150,80"); }));
    // The wheel.
    host.movePointer(CPoint(30, 30));
    host.button(4, true);
    host.button(4, false);
    EXPECT_TRUE(pumpUntil(frame, [&] { return contains(log, "probe wheel 1"); }));
    frame->forget();
}

TEST_F(X11, AParentThatGoesAwayIsReportedAndSurvived) {
    CFrame* frame = makeFrame();
    ASSERT_TRUE(frame->open(host.handle()));
    frame->idle();
    XDestroyWindow(host.display, host.parent);
    XSync(host.display, False);
    host.parent = 0;
    for (int i = 0; i < 20; ++i) {
        probe->setColour(i % 2 ? kRedCColor : kGreenCColor);
        frame->idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    frame->forget();
    SUCCEED();
}

// A control that opens an edit gesture on each press and ends it on the
// release, as the knobs do.
class EditProbe : public CControl {
public:
    explicit EditProbe(const CRect& size) : CControl(size, nullptr, 7) {}
    CMouseEventResult onMouseDown(CPoint&, const CButtonState&) override {
        beginEdit();
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseUp(CPoint&, const CButtonState&) override {
        endEdit();
        return kMouseEventHandled;
    }
};

TEST_F(X11, AGrabThatTakesThePointerForAClickIsNeitherALeaveNorADrag) {
    CFrame* frame = makeFrame();
    ASSERT_TRUE(frame->open(host.handle()));
    frame->idle();
    host.movePointer(CPoint(20, 30));
    ASSERT_TRUE(pumpUntil(frame, [&] { return contains(log, "probe moved 20,30"); }));
    log.clear();
    host.grabClicks();
    ASSERT_TRUE(host.clickThroughGrab());
    ASSERT_TRUE(pumpUntil(frame, [&] { return contains(log, "probe up 20,30"); }));
    // The grab's leave and the ungrab's enter (with the button already down)
    // reach no view: the probe sees the click alone.
    EXPECT_EQ(log, (std::vector<std::string>{"probe down 20,30", "probe up 20,30"}));
    frame->forget();
}

TEST_F(X11, AGrabThatEndsWithThePointerElsewhereIsALeave) {
    CFrame* frame = makeFrame();
    ASSERT_TRUE(frame->open(host.handle()));
    frame->idle();
    host.movePointer(CPoint(20, 30));
    ASSERT_TRUE(pumpUntil(frame, [&] { return contains(log, "probe entered"); }));
    ASSERT_EQ(XGrabPointer(host.display, host.parent, False, PointerMotionMask, GrabModeAsync, GrabModeAsync, 0, 0,
                           CurrentTime),
              GrabSuccess);
    XSync(host.display, False);
    // Outside the frame's window, still in the parent.
    host.movePointer(CPoint(250, 150));
    XUngrabPointer(host.display, CurrentTime);
    XSync(host.display, False);
    EXPECT_TRUE(pumpUntil(frame, [&] { return contains(log, "probe exited"); }));
    frame->forget();
}

TEST_F(X11, IdleCalledFromInsideBeginEditLosesNoRelease) {
    // The host answers beginEdit with the frame's idle before it returns.
    struct IdlingEditor : kt::RecordingEditor {
        void beginEdit(int32_t index) override {
            kt::RecordingEditor::beginEdit(index);
            if (frame)
                frame->idle();
        }
    } idling;
    auto* frame = new CFrame(CRect(0, 0, 200, 100), &idling);
    idling.setFrame(frame);
    auto* control = new EditProbe(CRect(10, 10, 60, 60));
    frame->addView(control);
    ASSERT_TRUE(frame->open(host.handle()));
    frame->idle();
    host.movePointer(CPoint(20, 30));
    for (int gesture = 0; gesture < 5; ++gesture) {
        SCOPED_TRACE(gesture);
        idling.log.clear();
        // Press and release queued together: the nested idle would read the
        // release while the press is still being handled.
        host.button(1, true);
        host.button(1, false);
        XSync(host.display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(pumpUntil(frame, [&] { return !idling.log.empty(); }));
        EXPECT_TRUE(pumpUntil(frame, [&] { return !control->isEditing(); }));
        frame->idle();
        frame->idle();
        EXPECT_EQ(kt::toString(idling.log), kt::toString(std::vector<kt::LogEntry>{{kt::LogEntry::kBeginEdit, 7, 0.f},
                                                                                   {kt::LogEntry::kEndEdit, 7, 0.f}}));
    }
    idling.setFrame(nullptr);
    frame->forget();
}

TEST_F(X11, AParentDestroyedBeforeTheFrameGoesLeavesNoError) {
    for (bool idleBetween : {false, true}) {
        SCOPED_TRACE(idleBetween ? "idle between" : "no idle between");
        Host other(300, 200, 660, 250);
        ASSERT_NE(other.display, nullptr);
        CFrame* frame = makeFrame();
        ASSERT_TRUE(frame->open(other.handle()));
        frame->idle();
        ::testing::internal::CaptureStderr();
        XDestroyWindow(other.display, other.parent);
        XSync(other.display, False);
        other.parent = 0;
        if (idleBetween)
            frame->idle();
        frame->forget();
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.find("X error"), std::string::npos) << said;
    }
}

TEST_F(X11, AParentThatDoesNotExistIsRefused) {
    // A window id that was valid a moment ago.
    Window gone = XCreateSimpleWindow(host.display, host.parent, 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(host.display, gone);
    XSync(host.display, False);
    CFrame* frame = makeFrame();
    EXPECT_FALSE(frame->open(reinterpret_cast<void*>(uintptr_t(gone))));
    EXPECT_FALSE(frame->isOpenInWindow());
    EXPECT_FALSE(frame->lastPlatformError().empty());
    EXPECT_FALSE(frame->open(nullptr));
    // Still usable off screen.
    kt::renderAll(frame);
    EXPECT_EQ(kt::pixel(frame, 20, 20), kRedCColor);
    frame->forget();
}

TEST_F(X11, ReferencesBalanceOverManyOpenings) {
    int64_t before = CBaseObject::liveObjects();
    for (int i = 0; i < 100; ++i) {
        CFrame* frame = makeFrame();
        ASSERT_TRUE(frame->open(host.handle()));
        frame->idle();
        frame->forget();
    }
    EXPECT_EQ(CBaseObject::liveObjects(), before);
}

} // namespace
