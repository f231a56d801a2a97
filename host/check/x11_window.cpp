#include "host/check/x11_window.h"

#include <cstdlib>
#include <dlfcn.h>

namespace korvane::host::check {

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

    ~Xlib() {
        if (library)
            dlclose(library);
    }

    template <class F>
    bool find(F& function, const char* name) {
        function = reinterpret_cast<F>(dlsym(library, name));
        return function != nullptr;
    }
};

std::unique_ptr<ParentWindow> ParentWindow::open(int width, int height, std::string& why) {
    const char* display = std::getenv("DISPLAY");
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
    if (!x->find(x->openDisplay, "XOpenDisplay") || !x->find(x->closeDisplay, "XCloseDisplay") ||
        !x->find(x->defaultRootWindow, "XDefaultRootWindow") ||
        !x->find(x->createSimpleWindow, "XCreateSimpleWindow") || !x->find(x->mapWindow, "XMapWindow") ||
        !x->find(x->destroyWindow, "XDestroyWindow") || !x->find(x->flush, "XFlush") ||
        !x->find(x->pending, "XPending") || !x->find(x->nextEvent, "XNextEvent")) {
        why = "the X library lacks a function";
        return nullptr;
    }
    std::unique_ptr<ParentWindow> window(new ParentWindow);
    window->m_display = x->openDisplay(nullptr);
    if (!window->m_display) {
        why = "cannot open the X display";
        return nullptr;
    }
    window->m_window =
        x->createSimpleWindow(window->m_display, x->defaultRootWindow(window->m_display), 0, 0,
                              unsigned(width > 0 ? width : 640), unsigned(height > 0 ? height : 480), 0, 0, 0);
    x->mapWindow(window->m_display, window->m_window);
    x->flush(window->m_display);
    window->m_x = std::move(x);
    return window;
}

ParentWindow::~ParentWindow() {
    if (!m_x)
        return;
    if (m_display) {
        if (m_window)
            m_x->destroyWindow(m_display, m_window);
        m_x->closeDisplay(m_display);
    }
}

void* ParentWindow::handle() const {
    return reinterpret_cast<void*>(m_window);
}

void ParentWindow::pump() {
    if (!m_x || !m_display)
        return;
    // An XEvent is a union of 24 longs.
    long event[24];
    while (m_x->pending(m_display) > 0)
        m_x->nextEvent(m_display, event);
    m_x->flush(m_display);
}

} // namespace korvane::host::check
