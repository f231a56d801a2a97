// The X11 back end: a child window of the host's window on a display
// connection of its own, used only on the UI thread. The back buffer is
// copied into a pixmap that is also the window's background, so the X server
// repaints exposed parts by itself, even for a host that never calls idle.
// Events are read without waiting, from the frame's idle.
#include "platform/gui/detail/cairo_bitmap.h"
#include "platform/gui/detail/platform_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo-xlib.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>

namespace VSTGUI::detail {

namespace {

// X errors on our connections are reported and survived; errors on the
// host's own connections go to the handler that was there before. Each of
// our connections maps to its window: BadWindow on that window means the
// server destroyed it with its parent, which is no fault of ours.
std::mutex g_errorMutex;
std::map<Display*, Window> g_ourDisplays;
std::set<Display*> g_windowsGone;
XErrorHandler g_previousHandler = nullptr;
// Set once and left set, so the handler goes in with the first display and stays after the last
// one closes.
bool g_handlerInstalled = false;
// One slot shared by all windows: a later error overwrites an earlier one.
std::string g_lastError;

int onXError(Display* display, XErrorEvent* event) {
    {
        std::lock_guard lock(g_errorMutex);
        auto it = g_ourDisplays.find(display);
        if (it == g_ourDisplays.end()) {
            if (g_previousHandler)
                return g_previousHandler(display, event);
            return 0;
        }
        if (event->error_code == BadWindow && it->second && event->resourceid == it->second) {
            g_windowsGone.insert(display);
            return 0;
        }
    }
    char text[256] = {0};
    XGetErrorText(display, event->error_code, text, sizeof text - 1);
    char line[512];
    std::snprintf(line, sizeof line, "X error %d (%s), request %d.%d, resource 0x%lx", int(event->error_code), text,
                  int(event->request_code), int(event->minor_code), event->resourceid);
    std::fprintf(stderr, "Korvane editor: %s\n", line);
    std::lock_guard lock(g_errorMutex);
    g_lastError = line;
    return 0;
}

void addDisplay(Display* display) {
    std::lock_guard lock(g_errorMutex);
    g_ourDisplays[display] = 0;
    if (!g_handlerInstalled) {
        g_previousHandler = XSetErrorHandler(onXError);
        if (g_previousHandler == onXError)
            g_previousHandler = nullptr;
        g_handlerInstalled = true;
    }
}

void setDisplayWindow(Display* display, Window window) {
    std::lock_guard lock(g_errorMutex);
    g_ourDisplays[display] = window;
}

// True once an error showed that the display's window is gone.
bool windowGone(Display* display) {
    std::lock_guard lock(g_errorMutex);
    return g_windowsGone.count(display) != 0;
}

void removeDisplay(Display* display) {
    std::lock_guard lock(g_errorMutex);
    g_ourDisplays.erase(display);
    g_windowsGone.erase(display);
}

// Returns a copy and leaves the text in place; it stays until clearLastError or the next error.
std::string takeLastError() {
    std::lock_guard lock(g_errorMutex);
    std::string e = g_lastError;
    return e;
}

void clearLastError() {
    std::lock_guard lock(g_errorMutex);
    g_lastError.clear();
}

int32_t modifiers(unsigned state) {
    int32_t m = 0;
    if (state & ShiftMask)
        m |= kShift;
    if (state & ControlMask)
        m |= kControl;
    if (state & Mod1Mask)
        m |= kAlt;
    return m;
}

// Translates the buttons X reports as held. X gives the state just before the event, so a press
// does not yet include its own button.
int32_t heldButtons(unsigned state) {
    int32_t b = 0;
    if (state & Button1Mask)
        b |= kLButton;
    if (state & Button2Mask)
        b |= kMButton;
    if (state & Button3Mask)
        b |= kRButton;
    return b;
}

// Gives 0 for buttons without a flag, among them the wheel's 4 to 7; the press and release
// handlers drop those.
int32_t buttonFlag(unsigned button) {
    switch (button) {
    case Button1:
        return kLButton;
    case Button2:
        return kMButton;
    case Button3:
        return kRButton;
    case 8:
        return kButton4;
    case 9:
        return kButton5;
    default:
        return 0;
    }
}

class X11Window final : public PlatformWindow {
public:
    ~X11Window() override {
        if (m_surface)
            cairo_surface_destroy(m_surface);
        if (m_display) {
            if (m_pixmap)
                XFreePixmap(m_display, m_pixmap);
            if (m_window) {
                // A host may destroy its window (and ours with it) just
                // before it closes the editor: look for that first.
                XSync(m_display, False);
                XEvent event;
                while (XCheckTypedWindowEvent(m_display, m_window, DestroyNotify, &event))
                    m_destroyed = true;
                if (!m_destroyed && !windowGone(m_display))
                    XDestroyWindow(m_display, m_window);
            }
            XSync(m_display, False);
            removeDisplay(m_display);
            XCloseDisplay(m_display);
        }
    }

    bool create(CFrame& frame, void* parent, std::string& error) {
        Window parentWindow = Window(reinterpret_cast<uintptr_t>(parent));
        if (!parentWindow) {
            error = "no parent window";
            return false;
        }
        m_display = XOpenDisplay(nullptr);
        if (!m_display) {
            error = "cannot open the X display";
            return false;
        }
        addDisplay(m_display);
        clearLastError();
        XWindowAttributes parentAttributes{};
        if (!XGetWindowAttributes(m_display, parentWindow, &parentAttributes)) {
            XSync(m_display, False);
            error = "the parent window cannot be used";
            std::string x = takeLastError();
            if (!x.empty())
                error += ": " + x;
            return false;
        }
        m_width = std::max(1, int(frame.getWidth()));
        m_height = std::max(1, int(frame.getHeight()));
        m_pixmap = XCreatePixmap(m_display, parentWindow, unsigned(m_width), unsigned(m_height),
                                 unsigned(parentAttributes.depth));
        XSetWindowAttributes attributes{};
        attributes.background_pixmap = m_pixmap;
        attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                                EnterWindowMask | LeaveWindowMask | StructureNotifyMask;
        m_window = XCreateWindow(m_display, parentWindow, 0, 0, unsigned(m_width), unsigned(m_height), 0,
                                 CopyFromParent, InputOutput, CopyFromParent, CWBackPixmap | CWEventMask, &attributes);
        setDisplayWindow(m_display, m_window);
        m_surface = cairo_xlib_surface_create(m_display, m_pixmap, parentAttributes.visual, m_width, m_height);
        XSync(m_display, False);
        std::string x = takeLastError();
        if (!x.empty() || !m_window || cairo_surface_status(m_surface) != CAIRO_STATUS_SUCCESS) {
            error = "cannot make the window" + (x.empty() ? std::string() : ": " + x);
            return false;
        }
        XMapWindow(m_display, m_window);
        XFlush(m_display);
        return true;
    }

    void* handle() const override { return reinterpret_cast<void*>(uintptr_t(m_window)); }

    std::string lastError() const override { return takeLastError(); }

    void present(const std::vector<CRect>& areas, CBitmap* backBuffer) override {
        if (m_destroyed || windowGone(m_display) || !m_surface || !backBuffer || !backBuffer->impl()->surface)
            return;
        cairo_t* cr = cairo_create(m_surface);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        for (const CRect& a : areas) {
            cairo_rectangle(cr, a.left, a.top, a.getWidth(), a.getHeight());
        }
        cairo_clip(cr);
        cairo_set_source_surface(cr, backBuffer->impl()->surface, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(m_surface);
        for (const CRect& a : areas)
            XClearArea(m_display, m_window, int(a.left), int(a.top), unsigned(a.getWidth()), unsigned(a.getHeight()),
                       False);
        XFlush(m_display);
    }

    void processEvents(CFrame& frame) override {
        if (!m_display)
            return;
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            handle(frame, event);
            // The editor released the frame from a handler: stop at once.
            if (frame.getNbReference() <= 1)
                return;
        }
        if (m_grabbedAway)
            checkPointerAfterGrab(frame);
    }

private:
    void handle(CFrame& frame, XEvent& event) {
        switch (event.type) {
        case ButtonPress: {
            const XButtonEvent& b = event.xbutton;
            CPoint where(b.x, b.y);
            if (b.button >= 4 && b.button <= 7) {
                CMouseWheelAxis axis = b.button <= 5 ? kMouseWheelAxisY : kMouseWheelAxisX;
                float distance = (b.button == 4 || b.button == 6) ? 1.f : -1.f;
                frame.platformWheel(where, axis, distance, CButtonState(modifiers(b.state) | heldButtons(b.state)));
                break;
            }
            int32_t flag = buttonFlag(b.button);
            if (!flag)
                break;
            int32_t state = flag | modifiers(b.state);
            if (b.button == m_lastButton && b.time - m_lastPressTime < 300 && std::abs(b.x - m_lastX) < 4 &&
                std::abs(b.y - m_lastY) < 4)
                state |= kDoubleClick;
            m_lastButton = b.button;
            m_lastPressTime = b.time;
            m_lastX = b.x;
            m_lastY = b.y;
            frame.platformMouseDown(where, CButtonState(state));
            break;
        }
        case ButtonRelease: {
            const XButtonEvent& b = event.xbutton;
            int32_t flag = buttonFlag(b.button);
            if (!flag)
                break;
            frame.platformMouseUp(CPoint(b.x, b.y), CButtonState(flag | modifiers(b.state)));
            break;
        }
        case MotionNotify: {
            // Only the latest of a run of moves counts.
            while (XCheckTypedWindowEvent(m_display, m_window, MotionNotify, &event)) {}
            const XMotionEvent& m = event.xmotion;
            frame.platformMouseMoved(CPoint(m.x, m.y), CButtonState(heldButtons(m.state) | modifiers(m.state)));
            break;
        }
        case LeaveNotify:
            // A grab taking the pointer (a window manager's click to focus,
            // its menus) is not the pointer leaving: it comes back with an
            // ungrab enter. Where the grab ends elsewhere, idle finds out.
            if (event.xcrossing.mode == NotifyGrab) {
                m_grabbedAway = true;
                break;
            }
            m_grabbedAway = false;
            frame.platformMouseExited(CButtonState(modifiers(event.xcrossing.state)));
            break;
        case EnterNotify: {
            if (event.xcrossing.mode == NotifyGrab)
                break;
            // The ungrab enter that ends a grab's leave is no entry. Its state
            // already holds the button of the click the grab replays next:
            // never a drag.
            unsigned held = event.xcrossing.state;
            if (event.xcrossing.mode == NotifyUngrab) {
                if (m_grabbedAway) {
                    m_grabbedAway = false;
                    break;
                }
                held &= ~unsigned(Button1Mask | Button2Mask | Button3Mask);
            }
            frame.platformMouseMoved(CPoint(event.xcrossing.x, event.xcrossing.y),
                                     CButtonState(heldButtons(held) | modifiers(held)));
            break;
        }
        case DestroyNotify:
            // The parent went away and took the window with it.
            if (event.xdestroywindow.window == m_window)
                m_destroyed = true;
            break;
        default:
            break;
        }
    }

    // Whether the pointer lies outside the window (or on another screen).
    bool pointerOutside() {
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned state = 0;
        if (!XQueryPointer(m_display, m_window, &root, &child, &rootX, &rootY, &x, &y, &state))
            return true;
        return x < 0 || y < 0 || x >= m_width || y >= m_height;
    }

    // A grab took the pointer and no ungrab enter brought it back: once the
    // pointer is seen outside, it has left.
    void checkPointerAfterGrab(CFrame& frame) {
        if (m_destroyed || windowGone(m_display) || !pointerOutside())
            return;
        m_grabbedAway = false;
        frame.platformMouseExited(CButtonState(0));
    }

    Display* m_display = nullptr;
    Window m_window = 0;
    Pixmap m_pixmap = 0;
    cairo_surface_t* m_surface = nullptr;
    int m_width = 0;
    int m_height = 0;
    bool m_destroyed = false;
    bool m_grabbedAway = false;
    unsigned m_lastButton = 0;
    Time m_lastPressTime = 0;
    int m_lastX = 0;
    int m_lastY = 0;
};

} // namespace

// Returns null with the reason in error when create fails; the half-made window is then destroyed
// on return, which frees what it had obtained.
std::unique_ptr<PlatformWindow> createPlatformWindow(CFrame& frame, void* parent, std::string& error) {
    auto window = std::make_unique<X11Window>();
    if (!window->create(frame, parent, error))
        return nullptr;
    return window;
}

} // namespace VSTGUI::detail
