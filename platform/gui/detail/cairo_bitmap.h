// The cairo side of a bitmap: an ARGB32 image surface (premultiplied), or
// none for an image that did not load.
#pragma once

#include "platform/gui/cbitmap.h"

#include <cairo.h>

namespace VSTGUI {

struct CBitmap::Impl {
    cairo_surface_t* surface = nullptr;
    ~Impl() {
        if (surface)
            cairo_surface_destroy(surface);
    }
};

} // namespace VSTGUI
