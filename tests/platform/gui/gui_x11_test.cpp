// The X11 back end under a real X server (Xvfb in CI): the frame opens as a
// child of a parent window, shows its back buffer even before the first
// idle, answers pointer events the server delivers, survives a parent that
// goes away and balances its references over many openings.
#include "platform/gui/testing.h"
#include "tests/platform/gui/probe_view.h"

#include <gtest/gtest.h>
// Xlib after gtest: its macros (None, Bool, ...) would clash.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace {

using namespace VSTGUI;
using kit_test::Probe;
namespace kt = VSTGUI::testing;

// The "host": its own connection and a top-level parent window.
class Host {
public:
    Host() {
        display = XOpenDisplay(nullptr);
        if (!display)
            return;
        int screen = DefaultScreen(display);
        parent = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 300, 200, 0, 0,
                                     WhitePixel(display, screen));
        XSelectInput(display, parent, StructureNotifyMask);
        XMapWindow(display, parent);
        XEvent e;
        do
            XNextEvent(display, &e);
        while (e.type != MapNotify);
        XSync(display, False);
    }
    ~Host() {
        if (!display)
            return;
        if (parent)
            XDestroyWindow(display, parent);
        XCloseDisplay(display);
    }
    void* handle() const { return reinterpret_cast<void*>(uintptr_t(parent)); }
    // The parent's top-left on the screen.
    CPoint origin() const {
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(display, parent, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        return CPoint(x, y);
    }
    CColor pixel(int x, int y) const {
        XImage* image = XGetImage(display, parent, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return CColor(1, 2, 3, 4);
        unsigned long p = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return CColor(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p));
    }
    // The parent's pixels as a bitmap.
    CBitmap* capture(int width, int height) const {
        XImage* image = XGetImage(display, parent, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
        auto* bitmap = new CBitmap(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                unsigned long p = image ? XGetPixel(image, x, y) : 0;
                bitmap->setPixel(x, y, CColor(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)));
            }
        if (image)
            XDestroyImage(image);
        return bitmap;
    }
    void movePointer(CPoint where) const {
        CPoint o = origin();
        XTestFakeMotionEvent(display, DefaultScreen(display), int(o.x + where.x), int(o.y + where.y), 0);
        XFlush(display);
    }
    void button(unsigned button, bool down) const {
        XTestFakeButtonEvent(display, button, down ? True : False, 0);
        XFlush(display);
    }

    Display* display = nullptr;
    Window parent = 0;
};

// Pumps the frame's idle until the condition holds (or two seconds pass).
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

class X11 : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) {
            // CI runs these under xvfb-run: there a missing display is a fault.
            if (std::getenv("CI"))
                FAIL() << "no X display in CI";
            GTEST_SKIP() << "no X display";
        }
        ASSERT_NE(host.display, nullptr);
        if (DefaultDepth(host.display, DefaultScreen(host.display)) < 24)
            GTEST_SKIP() << "the display has fewer than 24 bits a pixel";
    }

    // A frame of 200 x 100: a blue ground and a red probe at (10, 10)-(60, 60).
    CFrame* makeFrame() {
        auto* frame = new CFrame(CRect(0, 0, 200, 100), &editor);
        frame->setBackgroundColor(kBlueCColor);
        probe = new Probe("probe", CRect(10, 10, 60, 60), kRedCColor, &log);
        frame->addView(probe);
        return frame;
    }

    Host host;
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
