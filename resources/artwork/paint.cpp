/*
 * Draws the shared shapes, lit surfaces and text on a cairo context owned by the caller.
 * roundedRect only adds an outline to the current path, and the fill, stroke or clip after it uses
 * that path, so anything left over becomes part of the next shape. Colour, line width and font
 * stay set on the context afterwards. Font ties a FreeType face to a cairo face, which useFont
 * selects before text is measured or drawn.
 */
#include "resources/artwork/paint.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>

namespace artwork {

// t is not clamped: 0 gives a, 1 gives b, and values outside that range run past them.
Rgb mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb scale(Rgb c, double k) {
    return {std::fmin(1.0, c.r * k), std::fmin(1.0, c.g * k), std::fmin(1.0, c.b * k)};
}

void setColour(cairo_t* cr, Rgb c, double alpha) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

// Goes clockwise from the top right corner, with cairo joining the arcs by straight sides. The new
// sub-path prevents a line from an earlier current point. r is used as given, so it must not
// exceed half the shorter side.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    const double k = M_PI / 180.0;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -90 * k, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, 90 * k);
    cairo_arc(cr, x + r, y + h - r, r, 90 * k, 180 * k);
    cairo_arc(cr, x + r, y + r, r, 180 * k, 270 * k);
    cairo_close_path(cr);
}

// Callers that do not stroke or clip the kept path must drop it with cairo_new_path. The context
// holds its own reference to the pattern, so ours can go at once.
void fillVertical(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom, double alpha) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, alpha);
    cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, alpha);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
}

void halo(cairo_t* cr, double cx, double cy, double r0, double r1, Rgb c, double alpha) {
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, r0, cx, cy, r1);
    cairo_pattern_add_color_stop_rgba(p, 0, c.r, c.g, c.b, alpha);
    cairo_pattern_add_color_stop_rgba(p, 0.45, c.r, c.g, c.b, alpha * 0.35);
    cairo_pattern_add_color_stop_rgba(p, 1, c.r, c.g, c.b, 0);
    cairo_set_source(cr, p);
    cairo_arc(cr, cx, cy, r1, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

void bed(cairo_t* cr, double x, double y, double w, double h, double r, Rgb inside) {
    // Light lip one pixel below, then the dark well, then a shadow falling from its top edge.
    roundedRect(cr, x, y + 1, w, h, r);
    setColour(cr, rgb(255, 255, 255), 0.07);
    cairo_fill(cr);
    roundedRect(cr, x, y, w, h, r);
    setColour(cr, inside);
    cairo_fill_preserve(cr);
    cairo_save(cr);
    cairo_clip(cr);
    // The shadow is 6 deep but at most half the height: a bed 18 high gets 6, one 8 high gets 4.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + std::fmin(6.0, h * 0.5));
    cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, 0.55);
    cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
    cairo_restore(cr);
}

void body(cairo_t* cr, double x, double y, double w, double h, double r, Rgb top, Rgb bottom) {
    // With whole coordinates, the half-pixel inset puts the one-pixel outline exactly on a row or
    // column of pixels.
    roundedRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, r);
    fillVertical(cr, y, y + h, top, bottom);
    setColour(cr, rgb(0, 0, 0), 0.85);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    // The top edge catches the light.
    cairo_save(cr);
    roundedRect(cr, x + 1, y + 1, w - 2, h - 2, std::fmax(0.0, r - 0.5));
    cairo_clip(cr);
    cairo_move_to(cr, x + r, y + 1.5);
    cairo_line_to(cr, x + w - r, y + 1.5);
    setColour(cr, rgb(255, 255, 255), 0.16);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void lamp(cairo_t* cr, double x, double y, double w, double h, double r, Rgb c, double brightness) {
    const Rgb dark = mix(rgb(20, 22, 25), c, 0.12);
    const Rgb face = mix(dark, c, brightness);
    roundedRect(cr, x, y, w, h, r);
    fillVertical(cr, y, y + h, mix(face, rgb(255, 255, 255), 0.25 * brightness), scale(face, 0.78));
    // fillVertical kept the outline; without this it would be stroked again together with the rim
    // below.
    cairo_new_path(cr);
    if (brightness > 0.05) {
        // Hot centre: the lamp glows from inside.
        cairo_save(cr);
        roundedRect(cr, x, y, w, h, r);
        cairo_clip(cr);
        // The halo reaches past the nearer edges, so the clip shapes it: a 16 by 16 lamp gets a
        // radius of 9.6 against a half width of 8.
        halo(cr, x + w / 2, y + h / 2, 0, std::fmax(w, h) * 0.6, mix(c, rgb(255, 255, 255), 0.55), 0.55 * brightness);
        cairo_restore(cr);
    }
    if (brightness > 0.05) {
        roundedRect(cr, x + 1.5, y + 1.5, w - 3, h - 3, std::fmax(0.0, r - 1));
        setColour(cr, mix(c, rgb(255, 255, 255), 0.6), 0.45 * brightness);
        cairo_set_line_width(cr, 1.0);
        cairo_stroke(cr);
    }
    // Glass: a thin dark rim and a soft reflection on the upper half.
    roundedRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, std::fmax(0.0, r - 0.5));
    setColour(cr, rgb(0, 0, 0), 0.6);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    roundedRect(cr, x + 1.5, y + 1.5, w - 3, (h - 3) * 0.45, std::fmax(0.0, r - 1));
    setColour(cr, rgb(255, 255, 255), 0.05 + 0.12 * brightness);
    cairo_fill(cr);
}

struct Font::Library {
    FT_Library ft = nullptr;
    FT_Face face = nullptr;
};

// cairo tells user data apart by the key's address, so its content does not matter.
static const cairo_user_data_key_t kFaceKey{};

// Each early return leaves face_ null, which is what ok() reports, and leaves lib_ holding just
// what the destructor still has to free.
Font::Font(const std::string& path) : lib_(std::make_unique<Library>()) {
    if (FT_Init_FreeType(&lib_->ft) != 0) {
        lib_->ft = nullptr;
        return;
    }
    if (FT_New_Face(lib_->ft, path.c_str(), 0, &lib_->face) != 0) {
        std::fprintf(stderr, "korvane-artwork: cannot read the font %s\n", path.c_str());
        lib_->face = nullptr;
        return;
    }
    face_ = cairo_ft_font_face_create_for_ft_face(lib_->face, 0);
    // cairo's caches may hold the face past our last use; it releases the FreeType face itself.
    cairo_font_face_set_user_data(face_, &kFaceKey, lib_->face, [](void* f) { FT_Done_Face(static_cast<FT_Face>(f)); });
}

// The order matters: dropping our reference and clearing cairo's caches lets the callback free the
// FreeType face while its library still exists. Calling FT_Done_Face here as well would free it
// twice. Contexts and surfaces that used the font must be gone by now.
Font::~Font() {
    if (face_ != nullptr) {
        cairo_font_face_destroy(face_);
        cairo_debug_reset_static_data();
    } else if (lib_->face != nullptr) {
        FT_Done_Face(lib_->face);
    }
    if (lib_->ft != nullptr) {
        FT_Done_FreeType(lib_->ft);
    }
}

static void useFont(cairo_t* cr, const Font& font, double size) {
    cairo_set_font_face(cr, font.face());
    cairo_set_font_size(cr, size);
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_SLIGHT);
    // Unrounded advances keep the measured width and the letter positions in proportion at
    // fractional sizes.
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, o);
    cairo_font_options_destroy(o);
}

double textWidth(cairo_t* cr, const Font& font, double size, const std::string& s, double tracking) {
    useFont(cr, font, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    // There is one gap fewer than bytes: 7 letters with tracking 3 add 18. The empty case is
    // separate because size() - 1 would wrap round.
    return e.x_advance + tracking * (s.empty() ? 0.0 : double(s.size() - 1));
}

void text(cairo_t* cr, const Font& font, double size, const std::string& s, double x, double y, Align align, Rgb c,
          double alpha, double tracking) {
    const double w = textWidth(cr, font, size, s, tracking);
    useFont(cr, font, size);
    cairo_text_extents_t cap;
    cairo_text_extents(cr, "H", &cap);
    double left = x;
    if (align == Align::Centre) {
        left = x - w / 2;
    } else if (align == Align::Right) {
        left = x - w;
    }
    // y_bearing is negative for a letter above the baseline: with -8 the baseline lies 4 below y,
    // which centres the capitals on y.
    const double baseline = y - cap.y_bearing / 2;
    setColour(cr, c, alpha);
    if (tracking == 0.0) {
        cairo_move_to(cr, left, baseline);
        cairo_show_text(cr, s.c_str());
        return;
    }
    // cairo_show_text has no letter spacing, so each byte is drawn as its own string; tracked text
    // therefore has to be ASCII.
    for (char ch : s) {
        const char one[2] = {ch, 0};
        cairo_move_to(cr, left, baseline);
        cairo_show_text(cr, one);
        cairo_text_extents_t e;
        cairo_text_extents(cr, one, &e);
        left += e.x_advance + tracking;
    }
}

} // namespace artwork
