// Developer previews of the artwork: a contact sheet of every image and mock-ups of the
// window with the images placed at their views' rectangles and the labels drawn over them.
#pragma once

#include "resources/artwork/paint.h"

#include <cairo.h>

#include <map>
#include <string>

namespace artwork {

using Surfaces = std::map<std::string, cairo_surface_t*>;

bool writeContactSheet(const Surfaces& images, const Font& font, const std::string& path);
bool writeMockup(const Surfaces& images, const Font& font, bool keyboard, const std::string& path);

} // namespace artwork
