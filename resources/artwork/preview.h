// A developer preview of the artwork: a contact sheet of every image. The window itself,
// with the images at their places, is what `korvane-host shot` writes.
#pragma once

#include "resources/artwork/paint.h"

#include <cairo.h>

#include <map>
#include <string>

namespace artwork {

using Surfaces = std::map<std::string, cairo_surface_t*>;

bool writeContactSheet(const Surfaces& images, const Font& font, const std::string& path);

} // namespace artwork
