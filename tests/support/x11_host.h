// A host's side of an X display for the window tests: its own connection,
// a top-level window to parent a frame or an editor, the real pointer driven
// through XTest, and what a window manager does around a click. Include it
// after gtest: Xlib's macros (None, Bool, ...) would clash.
#pragma once

#include "platform/gui/cbitmap.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

namespace testing_support {

class X11Host {
public:
    // A mapped top-level window at (x, y) of the screen; a window manager is
    // asked to keep it there.
    explicit X11Host(int width = 300, int height = 200, int x = 0, int y = 0) {
        display = XOpenDisplay(nullptr);
        if (!display)
            return;
        int screen = DefaultScreen(display);
        parent = XCreateSimpleWindow(display, RootWindow(display, screen), x, y, unsigned(width), unsigned(height), 0,
                                     0, WhitePixel(display, screen));
        XSizeHints hints{};
        hints.flags = USPosition | PPosition;
        hints.x = x;
        hints.y = y;
        XSetWMNormalHints(display, parent, &hints);
        XSelectInput(display, parent, StructureNotifyMask);
        XMapWindow(display, parent);
        XSync(display, False);
        // Bounded: a window manager may drop the request, and a test that
        // hangs tells nothing.
        mapped = waitForEvent(MapNotify);
    }
    ~X11Host() {
        if (!display)
            return;
        if (parent)
            XDestroyWindow(display, parent);
        XCloseDisplay(display);
    }
    X11Host(const X11Host&) = delete;
    X11Host& operator=(const X11Host&) = delete;

    void* handle() const { return reinterpret_cast<void*>(uintptr_t(parent)); }
    // The parent's top-left on the screen.
    VSTGUI::CPoint origin() const {
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(display, parent, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        return VSTGUI::CPoint(x, y);
    }
    VSTGUI::CColor pixel(int x, int y) const {
        XImage* image = XGetImage(display, parent, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return VSTGUI::CColor(1, 2, 3, 4);
        unsigned long p = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return VSTGUI::CColor(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p));
    }
    // The parent's pixels as a bitmap.
    VSTGUI::CBitmap* capture(int width, int height) const { return grab(parent, width, height); }
    // The screen's from its top left corner, window manager's frames and all.
    VSTGUI::CBitmap* captureScreen(int width, int height) const {
        return grab(DefaultRootWindow(display), width, height);
    }
    // The pointer to that point of the parent.
    void movePointer(VSTGUI::CPoint where) const {
        VSTGUI::CPoint o = origin();
        XTestFakeMotionEvent(display, DefaultScreen(display), int(o.x + where.x), int(o.y + where.y), 0);
        XSync(display, False);
    }
    void button(unsigned button, bool down) const {
        XTestFakeButtonEvent(display, button, down ? True : False, 0);
        XSync(display, False);
    }
    void click(unsigned which = 1) const {
        button(which, true);
        button(which, false);
    }

    // Whether a window manager runs on the display (it names itself on the
    // root window).
    bool windowManagerRuns() const {
        Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
        if (check == 0)
            return false;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                        &format, &count, &after, &data) == Success &&
                     count == 1;
        if (data)
            XFree(data);
        return found;
    }
    // Takes the first button on the parent as a click-to-focus window
    // manager does: a passive grab whose presses the host replays. Under a
    // window manager its own grab is there already.
    void grabClicks() {
        if (windowManagerRuns())
            return;
        XGrabButton(display, Button1, AnyModifier, parent, False, ButtonPressMask, GrabModeSync, GrabModeAsync, 0, 0);
        XSync(display, False);
        m_grabbing = true;
    }
    // The left button pressed through that grab: the press is taken, then
    // replayed to the window under the pointer, as a window manager
    // focusing the window does. False when the grab saw no press.
    bool pressThroughGrab() const {
        button(1, true);
        if (!m_grabbing)
            return true;
        bool pressed = waitForEvent(ButtonPress);
        XAllowEvents(display, ReplayPointer, CurrentTime);
        XSync(display, False);
        return pressed;
    }
    bool clickThroughGrab() const {
        bool pressed = pressThroughGrab();
        button(1, false);
        return pressed;
    }

    Display* display = nullptr;
    Window parent = 0;
    bool mapped = false;

private:
    // Reads the host's events until one of that type (or ten seconds pass).
    bool waitForEvent(int type) const {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        XEvent e;
        while (std::chrono::steady_clock::now() < end) {
            while (XPending(display) > 0) {
                XNextEvent(display, &e);
                if (e.type == type)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    VSTGUI::CBitmap* grab(Window from, int width, int height) const {
        XImage* image = XGetImage(display, from, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
        auto* bitmap = new VSTGUI::CBitmap(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                unsigned long p = image ? XGetPixel(image, x, y) : 0;
                bitmap->setPixel(x, y, VSTGUI::CColor(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)));
            }
        if (image)
            XDestroyImage(image);
        return bitmap;
    }

    bool m_grabbing = false;
};

// A test on the display through a host window of that size and place (by
// default clear of the 640 x 480 window at the screen's top left corner
// that the validator's tests open meanwhile). CI runs these
// under xvfb-run, where a missing display is a fault, and a second time
// under a window manager (KORVANE_WINDOW_MANAGER set), where a missing
// manager is one.
class X11Test : public ::testing::Test {
protected:
    explicit X11Test(int width = 300, int height = 200, int x = 660, int y = 0) : host(width, height, x, y) {}
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) {
            if (std::getenv("CI"))
                FAIL() << "no X display in CI";
            GTEST_SKIP() << "no X display";
        }
        ASSERT_NE(host.display, nullptr);
        ASSERT_TRUE(host.mapped) << "the host's window was not shown within 10 s";
        if (DefaultDepth(host.display, DefaultScreen(host.display)) < 24)
            GTEST_SKIP() << "the display has fewer than 24 bits a pixel";
        if (std::getenv("KORVANE_WINDOW_MANAGER")) {
            ASSERT_TRUE(host.windowManagerRuns()) << "KORVANE_WINDOW_MANAGER is set, but no window manager runs";
        }
    }

    X11Host host;
};

} // namespace testing_support
