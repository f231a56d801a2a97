// The two knob film strips: a dark cap with a light face and pointer over a
// scale with a value arc that fills from the minimum to the knob's position.
#include "resources/artwork/images.h"

#include <cmath>

namespace artwork {
namespace {

struct KnobStyle {
    double size;
    double cx, cy;
    double tickInner, tickOuter;
    double track;
    double skirt, face;
    Rgb arc;
};

constexpr double kSweep = 270.0;
constexpr double kDeg = M_PI / 180.0;

// t = 0 at 7:30, 1 at 4:30, clockwise through 12 o'clock.
double angleOf(double t) {
    return (-135.0 + kSweep * t - 90.0) * kDeg;
}

void paintKnob(cairo_t* cr, const KnobStyle& k, double t) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Scale ticks, longer at the ends and the middle.
    for (int i = 0; i <= 10; ++i) {
        const double a = angleOf(i / 10.0);
        const bool major = i == 0 || i == 5 || i == 10;
        const double r0 = major ? k.tickInner - 0.5 : k.tickInner + 0.5;
        cairo_move_to(cr, k.cx + r0 * std::cos(a), k.cy + r0 * std::sin(a));
        cairo_line_to(cr, k.cx + k.tickOuter * std::cos(a), k.cy + k.tickOuter * std::sin(a));
        cairo_set_line_width(cr, major ? 1.4 : 1.0);
        setColour(cr, kGrey220, major ? 0.75 : 0.4);
        cairo_stroke(cr);
    }
    // Track, then the value arc with a soft glow.
    const double a0 = angleOf(0), a = angleOf(t), a1 = angleOf(1);
    cairo_set_line_width(cr, 3.6);
    cairo_arc(cr, k.cx, k.cy, k.track, a0, a1);
    setColour(cr, rgb(0, 0, 0), 0.75);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 1.2);
    cairo_arc(cr, k.cx, k.cy, k.track, a0, a1);
    setColour(cr, rgb(255, 255, 255), 0.07);
    cairo_stroke(cr);
    if (t > 0.0) {
        cairo_set_line_width(cr, 6.0);
        cairo_arc(cr, k.cx, k.cy, k.track, a0, a);
        setColour(cr, k.arc, 0.18);
        cairo_stroke(cr);
        cairo_set_line_width(cr, 2.6);
        cairo_arc(cr, k.cx, k.cy, k.track, a0, a);
        setColour(cr, k.arc);
        cairo_stroke(cr);
    } else {
        cairo_set_line_width(cr, 2.6);
        cairo_arc(cr, k.cx, k.cy, k.track, a0, a0 + 0.001);
        setColour(cr, k.arc, 0.8);
        cairo_stroke(cr);
    }

    // Shadow under the cap.
    halo(cr, k.cx, k.cy + k.size * 0.04, k.skirt * 0.9, k.skirt * 1.22, rgb(0, 0, 0), 0.7);

    // Skirt: dark, lit from above, with knurls that turn with the knob.
    cairo_arc(cr, k.cx, k.cy, k.skirt, 0, 2 * M_PI);
    fillVertical(cr, k.cy - k.skirt, k.cy + k.skirt, rgb(78, 82, 90), rgb(22, 23, 26));
    setColour(cr, rgb(0, 0, 0), 0.9);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    const int knurls = 30;
    cairo_set_line_width(cr, 1.0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    for (int i = 0; i < knurls; ++i) {
        const double b = a + 2 * M_PI * i / knurls;
        cairo_move_to(cr, k.cx + (k.face + 1.2) * std::cos(b), k.cy + (k.face + 1.2) * std::sin(b));
        cairo_line_to(cr, k.cx + (k.skirt - 0.8) * std::cos(b), k.cy + (k.skirt - 0.8) * std::sin(b));
        setColour(cr, rgb(0, 0, 0), 0.35);
        cairo_stroke(cr);
    }
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);

    // Face: a slightly domed light metal.
    cairo_arc(cr, k.cx, k.cy, k.face, 0, 2 * M_PI);
    cairo_pattern_t* p = cairo_pattern_create_radial(k.cx - k.face * 0.35, k.cy - k.face * 0.45, k.face * 0.1, k.cx,
                                                     k.cy, k.face * 1.05);
    cairo_pattern_add_color_stop_rgb(p, 0, 0.50, 0.52, 0.56);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.20, 0.21, 0.24);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    cairo_set_line_width(cr, 1.0);
    setColour(cr, rgb(255, 255, 255), 0.18);
    cairo_stroke(cr);

    // Pointer.
    const double r0 = k.face * 0.28, r1 = k.skirt - 1.5;
    cairo_set_line_width(cr, k.size > 55 ? 3.0 : 2.6);
    cairo_move_to(cr, k.cx + r0 * std::cos(a), k.cy + r0 * std::sin(a));
    cairo_line_to(cr, k.cx + r1 * std::cos(a), k.cy + r1 * std::sin(a));
    setColour(cr, rgb(0, 0, 0), 0.5);
    cairo_stroke(cr);
    cairo_set_line_width(cr, k.size > 55 ? 1.8 : 1.6);
    cairo_move_to(cr, k.cx + r0 * std::cos(a), k.cy + r0 * std::sin(a));
    cairo_line_to(cr, k.cx + r1 * std::cos(a), k.cy + r1 * std::sin(a));
    setColour(cr, rgb(245, 245, 245));
    cairo_stroke(cr);
}

void paintStrip(cairo_t* cr, const KnobStyle& k) {
    for (int f = 0; f < kKnobFrames; ++f) {
        cairo_save(cr);
        cairo_rectangle(cr, 0, f * k.size, k.size, k.size);
        cairo_clip(cr);
        cairo_translate(cr, 0, f * k.size);
        paintKnob(cr, k, f / double(kKnobFrames - 1));
        cairo_restore(cr);
    }
}

} // namespace

void addKnobs(std::vector<Image>& out) {
    // The big knob's bottom edge is left clear: its caption is drawn over the frame.
    const KnobStyle big{kBigKnob, 32, 32, 26.0, 28.5, 23.0, 18.5, 14.5, kOrange};
    // One row short of square in one place (the second distortion knob): nothing on the last row.
    const KnobStyle small{kSmallKnob, 25, 24.5, 20.5, 23.0, 18.5, 14.5, 11.0, kOrange};
    out.push_back({"TB1 brighter.png", kBigKnob, kBigKnob * kKnobFrames,
                   [big](cairo_t* cr, const Font&) { paintStrip(cr, big); }});
    out.push_back({"TB1 brighter small.png", kSmallKnob, kSmallKnob * kKnobFrames,
                   [small](cairo_t* cr, const Font&) { paintStrip(cr, small); }});
}

} // namespace artwork
