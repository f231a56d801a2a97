/*
 * Builds one PNG that shows the artwork images side by side for a look by eye. The images are
 * first turned into tiles, then given positions row by row, and only then drawn, because the
 * sheet's height is known only after the layout. Positions and tiles are matched by index. The
 * surfaces in the map are borrowed and not destroyed here.
 */
#include "resources/artwork/preview.h"

#include <cmath>
#include <vector>

namespace artwork {
namespace {

// Draws part of an image 1:1 into a rectangle, source offset (0, sy), as the kit's drawBitmap does.
void blit(cairo_t* cr, cairo_surface_t* s, double x, double y, double w, double h, double sy = 0) {
    if (s == nullptr) {
        return;
    }
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    // Shifting the source up by sy brings the wanted frame under the clipped rectangle.
    cairo_set_source_surface(cr, s, x, y - sy);
    cairo_paint(cr);
    cairo_restore(cr);
}

} // namespace

bool writeContactSheet(const Surfaces& images, const Font& font, const std::string& path) {
    // Every image but the two panels at twice its size on a mid-dark ground, named below;
    // knob strips as five of their frames.
    const double zoom = 2, pad = 10, width = 1600, caption = 12;
    struct Tile {
        std::string name;
        cairo_surface_t* s;
        double w, h;
        int frames;
    };
    std::vector<Tile> tiles;
    for (const auto& [name, s] : images) {
        if (name == "background.png" || name == "pianobackground.png") {
            continue;
        }
        const double w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
        // A strip's frames are squares as wide as the image, so its tile is five widths by one.
        const bool strip = h > 4 * w && name.rfind("TB1", 0) == 0;
        tiles.push_back({name, s, strip ? 5 * w : w, strip ? w : h, strip ? 5 : 1});
    }
    // Lay out in rows.
    double x = pad, y = pad, rowH = 0;
    std::vector<std::pair<double, double>> at;
    for (const auto& t : tiles) {
        // At least 70 wide, to leave the caption room under small images.
        const double tw = std::max(t.w * zoom, 70.0);
        if (x + tw > width - pad) {
            x = pad;
            y += rowH + caption + pad;
            rowH = 0;
        }
        at.emplace_back(x, y);
        x += tw + pad;
        rowH = std::max(rowH, t.h * zoom);
    }
    // The last row never wrapped, so its height is added here.
    const double height = y + rowH + caption + pad;
    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width), int(height));
    cairo_t* cr = cairo_create(sheet);
    setColour(cr, rgb(48, 50, 56));
    cairo_paint(cr);
    for (size_t i = 0; i < tiles.size(); ++i) {
        const Tile& t = tiles[i];
        const double tx = at[i].first, ty = at[i].second;
        cairo_save(cr);
        cairo_translate(cr, tx, ty);
        cairo_scale(cr, zoom, zoom);
        if (t.frames == 5) {
            for (int f = 0; f < 5; ++f) {
                const double side = t.h;
                // Shows frames 0, 25, 50, 75 and 100, which takes a strip of at least 101 frames
                // to fill.
                blit(cr, t.s, f * side, 0, side, side, (f * 25) * side);
            }
        } else {
            cairo_set_source_surface(cr, t.s, 0, 0);
            // Nearest keeps the enlarged pixels sharp for inspection.
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
            cairo_paint(cr);
        }
        cairo_restore(cr);
        text(cr, font, 9, t.name, tx, ty + t.h * zoom + 7, Align::Left, kGrey220, 0.8);
    }
    cairo_destroy(cr);
    const bool ok = cairo_surface_write_to_png(sheet, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(sheet);
    return ok;
}

} // namespace artwork
