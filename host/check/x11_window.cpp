/*
 * Opens a plain X window for a plug-in's editor to sit in, reads back its pixels and sends pointer
 * events to the windows inside it. Xlib's functions are looked up at run time, so on a machine
 * without the library or a display, open returns null and a reason. After a successful open the
 * other methods work through that function table and the display connection, both of which last as
 * long as the window object. The methods click and move find the child window under a point with
 * childAt, send it events and then wait for the server.
 */
#include "host/check/x11_window.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <dlfcn.h>

namespace korvane::host::check {

// The function table and the libraries behind it. The pointers are valid only while the library is
// loaded, so this object has to outlive every call made through them.
struct ParentWindow::Xlib {
    void* library = nullptr;
    void* (*openDisplay)(const char*) = nullptr;
    int (*closeDisplay)(void*) = nullptr;
    unsigned long (*defaultRootWindow)(void*) = nullptr;
    unsigned long (*createSimpleWindow)(void*, unsigned long, int, int, unsigned, unsigned, unsigned, unsigned long,
                                        unsigned long) = nullptr;
    int (*mapWindow)(void*, unsigned long) = nullptr;
    int (*destroyWindow)(void*, unsigned long) = nullptr;
    int (*flush)(void*) = nullptr;
    int (*pending)(void*) = nullptr;
    int (*nextEvent)(void*, void*) = nullptr;
    int (*sync)(void*, int) = nullptr;
    XImage* (*getImage)(void*, unsigned long, int, int, unsigned, unsigned, unsigned long, int) = nullptr;
    int (*queryTree)(void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned*) = nullptr;
    int (*getGeometry)(void*, unsigned long, unsigned long*, int*, int*, unsigned*, unsigned*, unsigned*,
                       unsigned*) = nullptr;
    int (*sendEvent)(void*, unsigned long, int, long, XEvent*) = nullptr;
    int (*xfree)(void*) = nullptr;
    // Composite, where the server and the machine have it.
    void* composite = nullptr;

    // Composite is built on Xlib, so it is released first.
    ~Xlib() {
        if (composite)
            dlclose(composite);
        if (library)
            dlclose(library);
    }

    // The window's contents kept off the screen, so that what it shows can
    // be read whatever covers it: another program's window, or another
    // editor's on the same spot. Without the extension the screen is read.
    void keepContents(void* display, unsigned long window) {
        composite = dlopen("libXcomposite.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!composite)
            return;
        auto* query = reinterpret_cast<int (*)(void*, int*, int*)>(dlsym(composite, "XCompositeQueryExtension"));
        auto* redirect =
            reinterpret_cast<void (*)(void*, unsigned long, int)>(dlsym(composite, "XCompositeRedirectWindow"));
        int event = 0, error = 0;
        constexpr int kRedirectAutomatic = 0; // still drawn on the screen by the server
        // The server is asked first, because the client library can be present while the server
        // lacks the extension. If either function or the extension is missing, the window stays as
        // it was.
        if (query && redirect && query(display, &event, &error))
            redirect(display, window, kRedirectAutomatic);
    }

    // The field passed in sets the type of the cast, so the compiler cannot notice a name that
    // does not fit its field's signature. The return value is false when the library lacks the
    // name.
    template <class F>
    bool find(F& function, const char* name) {
        function = reinterpret_cast<F>(dlsym(library, name));
        return function != nullptr;
    }
};

std::unique_ptr<ParentWindow> ParentWindow::open(int width, int height, std::string& why) {
    const char* display = std::getenv("DISPLAY");
    // An empty DISPLAY is treated like an unset one.
    if (!display || !*display) {
        why = "no X display";
        return nullptr;
    }
    auto x = std::make_unique<Xlib>();
    x->library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x->library) {
        why = "no X library";
        return nullptr;
    }
    // One missing function is enough to give up, so later code can call any pointer of the table
    // without testing it.
    if (!x->find(x->openDisplay, "XOpenDisplay") || !x->find(x->closeDisplay, "XCloseDisplay") ||
        !x->find(x->defaultRootWindow, "XDefaultRootWindow") ||
        !x->find(x->createSimpleWindow, "XCreateSimpleWindow") || !x->find(x->mapWindow, "XMapWindow") ||
        !x->find(x->destroyWindow, "XDestroyWindow") || !x->find(x->flush, "XFlush") ||
        !x->find(x->pending, "XPending") || !x->find(x->nextEvent, "XNextEvent") || !x->find(x->sync, "XSync") ||
        !x->find(x->getImage, "XGetImage") || !x->find(x->queryTree, "XQueryTree") ||
        !x->find(x->getGeometry, "XGetGeometry") || !x->find(x->sendEvent, "XSendEvent") ||
        !x->find(x->xfree, "XFree")) {
        why = "the X library lacks a function";
        return nullptr;
    }
    std::unique_ptr<ParentWindow> window(new ParentWindow);
    window->m_display = x->openDisplay(nullptr);
    if (!window->m_display) {
        why = "cannot open the X display";
        return nullptr;
    }
    // X refuses a window with a side of zero, so a width or height that is not positive falls back
    // to 640 or 480.
    window->m_window =
        x->createSimpleWindow(window->m_display, x->defaultRootWindow(window->m_display), 0, 0,
                              unsigned(width > 0 ? width : 640), unsigned(height > 0 ? height : 480), 0, 0, 0);
    // Redirected before it is mapped, so its contents are kept from the first time it shows. Xlib
    // buffers requests, hence the flush at the end.
    x->keepContents(window->m_display, window->m_window);
    x->mapWindow(window->m_display, window->m_window);
    x->flush(window->m_display);
    // Handed over last. Until then m_x is null and the destructor does nothing, which suits the
    // early return when no display opens.
    window->m_x = std::move(x);
    return window;
}

ParentWindow::~ParentWindow() {
    if (!m_x)
        return;
    if (m_display) {
        // The window goes before the connection it belongs to. The libraries are unloaded after
        // this body, when m_x itself is destroyed.
        if (m_window)
            m_x->destroyWindow(m_display, m_window);
        m_x->closeDisplay(m_display);
    }
}

void* ParentWindow::handle() const {
    // The window's X id in the shape of a pointer, not an address: it must never be dereferenced.
    return reinterpret_cast<void*>(m_window);
}

void ParentWindow::pump() {
    if (!m_x || !m_display)
        return;
    // An XEvent is a union of 24 longs.
    long event[24];
    // XNextEvent blocks on an empty queue, so it is called only while events are pending. The
    // events are read and dropped, which keeps the queue from growing.
    while (m_x->pending(m_display) > 0)
        m_x->nextEvent(m_display, event);
    m_x->flush(m_display);
}

void ParentWindow::sync() {
    // Waits until the server has handled every request sent on this connection. The 0 keeps queued
    // events in place for pump.
    if (m_x && m_display)
        m_x->sync(m_display, 0);
}

std::vector<std::uint32_t> ParentWindow::capture(int width, int height) {
    std::vector<std::uint32_t> pixels;
    if (!m_x || !m_display || width <= 0 || height <= 0)
        return pixels;
    sync();
    XImage* image = m_x->getImage(m_display, m_window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        return pixels;
    // TrueColor images of 24 or 32 bits a pixel, as Xvfb and desktops give.
    if (image->bits_per_pixel == 32 && image->width == width && image->height == height) {
        pixels.resize(std::size_t(width) * std::size_t(height));
        for (int y = 0; y < height; ++y) {
            // Rows are found by bytes_per_line, as a row may be padded beyond its pixels.
            const auto* row =
                reinterpret_cast<const std::uint32_t*>(image->data + std::ptrdiff_t(y) * image->bytes_per_line);
            // The top byte carries no colour and may hold anything, so it is set to opaque:
            // 0x00336699 becomes 0xFF336699, and equal colours compare equal.
            for (int x = 0; x < width; ++x)
                pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] = 0xFF000000u | (row[x] & 0xFFFFFFu);
        }
    }
    // Frees the pixels with the image. It goes through the image's own function pointer, so it
    // needs no entry in the table.
    image->f.destroy_image(image);
    return pixels;
}

std::optional<ParentWindow::Target> ParentWindow::childAt(int x, int y) {
    if (!m_x || !m_display)
        return std::nullopt;
    unsigned long parent = 0;
    unsigned long* children = nullptr;
    unsigned count = 0;
    Target target;
    if (!m_x->queryTree(m_display, m_window, &target.root, &parent, &children, &count))
        return std::nullopt;
    // XQueryTree lists children from bottom to top, so going backwards finds the topmost one
    // first. With three children i takes 2, 1 and 0; with none the body never runs.
    for (unsigned i = count; i-- > 0 && !target.window;) {
        unsigned long r = 0;
        int cx = 0, cy = 0;
        unsigned w = 0, h = 0, border = 0, depth = 0;
        // The right and bottom edges are outside. For a child at 10,20 of size 100 by 50 the point
        // 15,25 becomes 5,5 within it, while x = 110 misses.
        if (m_x->getGeometry(m_display, children[i], &r, &cx, &cy, &w, &h, &border, &depth) && x >= cx && y >= cy &&
            x < cx + int(w) && y < cy + int(h)) {
            target.window = children[i];
            target.x = x - cx;
            target.y = y - cy;
        }
    }
    // The list belongs to the caller of XQueryTree and is null when there are no children.
    if (children)
        m_x->xfree(children);
    if (!target.window)
        return std::nullopt;
    return target;
}

namespace {

// The fields a button and a motion event share, aimed at the target's point.
template <class PointerEvent, class Target>
void aim(PointerEvent& e, int type, void* display, const Target& target) {
    e.type = type;
    e.display = static_cast<Display*>(display);
    e.window = target.window;
    e.root = target.root;
    e.x = target.x;
    e.y = target.y;
    e.same_screen = True;
}

} // namespace

// Sends a press and a release to the same point. Any button other than 3 is sent as button 1, and
// false means that no child lies under the point.
bool ParentWindow::click(int x, int y, int button) {
    const std::optional<Target> target = childAt(x, y);
    if (!target)
        return false;
    const unsigned mask = button == 3 ? Button3Mask : Button1Mask;
    for (int type : {ButtonPress, ButtonRelease}) {
        XEvent event{};
        XButtonEvent& b = event.xbutton;
        aim(b, type, m_display, *target);
        b.button = button == 3 ? Button3 : Button1;
        // In X the state tells what was held just before the event: nothing for the press, the
        // button itself for the release.
        b.state = type == ButtonRelease ? mask : 0;
        // True lets the event pass up to parent windows when no client has selected it on the
        // target.
        m_x->sendEvent(m_display, target->window, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask,
                       &event);
    }
    sync();
    return true;
}

bool ParentWindow::move(int x, int y) {
    const std::optional<Target> target = childAt(x, y);
    if (!target)
        return false;
    // The state stays zero, so the receiver sees a pointer moving with no button held.
    XEvent event{};
    aim(event.xmotion, MotionNotify, m_display, *target);
    m_x->sendEvent(m_display, target->window, True, PointerMotionMask, &event);
    sync();
    return true;
}

} // namespace korvane::host::check
