// Font faces for the cairo back end.
#pragma once

#include "platform/gui/cfont.h"

#include <cairo.h>

namespace VSTGUI::detail {

// The face for a family and style; owned by the kit's cache (do not destroy).
cairo_font_face_t* fontFace(const std::string& family, int32_t style);

} // namespace VSTGUI::detail
