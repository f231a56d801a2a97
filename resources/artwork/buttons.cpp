// Buttons, pads, arrows and the small pieces of the top row. Each button comes in
// three looks: off (dark), pressed (pushed in, dimly lit) and lit (on).
#include "resources/artwork/images.h"

#include <cmath>

namespace artwork {
namespace {

enum class Look { Off, Pressed, Lit };

// Lamp strength for the pads, toggles and bar buttons; transport, wave and tool buttons choose
// their own strengths for each look.
double brightness(Look l) {
    return l == Look::Lit ? 1.0 : l == Look::Pressed ? 0.45 : 0.0;
}

// Pressed swaps the order of light and dark: its first colour is the darker one, otherwise the
// first is the lighter. Off and Lit share one body, so the caller has to add whatever makes a
// button look lit.
void buttonBody(cairo_t* cr, double x, double y, double w, double h, double r, Look look) {
    if (look == Look::Pressed) {
        body(cr, x, y, w, h, r, rgb(30, 32, 36), rgb(44, 47, 53));
    } else {
        body(cr, x, y, w, h, r, rgb(70, 74, 82), rgb(38, 40, 45));
    }
}

// ---- transport (35 x 35, bodies inset by 4 so that neighbours at a 30 px pitch keep a gap)

using Glyph = void (*)(cairo_t*);

// A triangle pointing sideways: its upright base at x from y - half to y + half, its tip at (tip, y).
void pointer(cairo_t* cr, double x, double y, double half, double tip) {
    // Only builds the path; the caller strokes or fills it. A tip left of x makes the triangle
    // point left.
    cairo_move_to(cr, x, y - half);
    cairo_line_to(cr, tip, y);
    cairo_line_to(cr, x, y + half);
    cairo_close_path(cr);
}

void glyphPlay(cairo_t* cr) {
    // The centroid, not the bounding box, sits in the middle of the button: (14 + 14 + 24.5) / 3 =
    // 17.5.
    pointer(cr, 14.0, 17.5, 6.0, 24.5);
}

void glyphStop(cairo_t* cr) {
    roundedRect(cr, 12.5, 12.5, 10, 10, 1.5);
}

void glyphForward(cairo_t* cr) {
    // The first tip touches the second base: 11 + 7 = 18. Both triangles go into one path, so a
    // single fill paints them.
    for (double x : {11.0, 18.0}) {
        pointer(cr, x, 17.5, 5.0, x + 7.0);
    }
}

void glyphBackward(cairo_t* cr) {
    // Mirrors glyphForward() about the centre line: 35 - 11 = 24 and 35 - 18 = 17.
    for (double x : {24.0, 17.0}) {
        pointer(cr, x, 17.5, 5.0, x - 7.0);
    }
}

void glyphRec(cairo_t* cr) {
    // cairo_arc() adds a line from any current point to its start, so the path must be empty here.
    // In transport() the stroke before each glyph call has cleared it.
    cairo_arc(cr, 17.5, 17.5, 5.5, 0, 2 * M_PI);
}

// Paints from back to front: outer glow, body, inner glow, border, glyph. The parameter lamp is a
// colour and hides the function lamp() inside this function.
void transport(cairo_t* cr, Glyph glyph, Look look, Rgb lamp) {
    const double x = 4, y = 4, s = 27, r = 5;
    if (look == Look::Lit) {
        // Goes under the body, which then covers the middle of the glow. The outer radius 17.5
        // ends at the edge of the 35 px picture.
        halo(cr, 17.5, 17.5, 10, 17.5, lamp, 0.45);
    }
    buttonBody(cr, x, y, s, s, r, look);
    if (look == Look::Lit) {
        // The glow's radius 16 reaches past the body's half width of 13.5, so the clip holds it
        // inside. The restore lifts the clip before the border is drawn.
        cairo_save(cr);
        roundedRect(cr, x + 1, y + 1, s - 2, s - 2, r - 1);
        cairo_clip(cr);
        halo(cr, 17.5, 17.5, 0, 16, lamp, 0.35);
        cairo_restore(cr);
    }
    // The orange border.
    roundedRect(cr, x + 1.5, y + 1.5, s - 3, s - 3, r - 1);
    // The border runs at 4 + 1.5 = 5.5, so a 1 px line covers whole pixels and stays sharp.
    cairo_set_line_width(cr, 1.0);
    setColour(cr, kOrange, look == Look::Off ? 0.45 : look == Look::Pressed ? 0.8 : 1.0);
    cairo_stroke(cr);

    // Moves only the glyph, since the border is already drawn. The shift is not undone, which
    // works because main() creates a new context for each image.
    const double dy = look == Look::Pressed ? 0.5 : 0.0;
    cairo_translate(cr, 0, dy);
    // The record glyph is recognised by its function address and keeps a tint of its lamp colour
    // when off, while the others turn light grey.
    const Rgb ink = look == Look::Off ? (glyph == glyphRec ? mix(lamp, rgb(40, 20, 20), 0.55) : rgb(205, 205, 205))
                                      : mix(lamp, rgb(255, 255, 255), look == Look::Lit ? 0.25 : 0.0);
    // cairo_stroke() clears the path, so a lit glyph is built twice: once for the wide translucent
    // outline and once for the fill above it.
    if (look == Look::Lit) {
        glyph(cr);
        setColour(cr, lamp, 0.5);
        cairo_set_line_width(cr, 2.5);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
    }
    glyph(cr);
    setColour(cr, ink, look == Look::Pressed ? 0.85 : 1.0);
    cairo_fill(cr);
}

// Registers one button in its three looks: the stem "new rec" gives "new rec.png" (off), "new
// rec1.png" (pressed) and "new rec2.png" (lit).
void addTransport(std::vector<Image>& out, const std::string& stem, Glyph g, Rgb lamp) {
    const Look looks[3] = {Look::Off, Look::Pressed, Look::Lit};
    const char* suffix[3] = {".png", "1.png", "2.png"};
    for (int i = 0; i < 3; ++i) {
        // The painter runs after this loop has ended, so the lambda copies glyph, look and colour
        // instead of referring to them.
        const Look l = looks[i];
        out.push_back(
            {stem + suffix[i], 35, 35, [g, l, lamp](cairo_t* cr, const Font&) { transport(cr, g, l, lamp); }});
    }
}

// ---- square pads (16 x 16) and step toggles (36 x 36)

void pad(cairo_t* cr, Rgb c, Look look) {
    body(cr, 0, 0, 16, 16, 3, rgb(62, 65, 72), rgb(32, 34, 38));
    // Off uses grey whatever c is, so one off picture serves both colours.
    lamp(cr, 3, 3, 10, 10, 2, look == Look::Off ? rgb(120, 126, 136) : c, brightness(look));
}

void toggle(cairo_t* cr, Rgb c, Look look) {
    if (look == Look::Lit) {
        // Drawn first, so the 30 px body covers the centre and the glow shows around it, ending at
        // the picture's edge 18 px from the middle.
        halo(cr, 18, 18, 9, 18, c, 0.4);
    }
    body(cr, 3, 3, 30, 30, 5, rgb(64, 67, 74), rgb(32, 34, 38));
    lamp(cr, 7.5, 7.5, 21, 21, 3, look == Look::Off ? rgb(120, 126, 136) : c, brightness(look));
}

// ---- bar buttons (16 x 16, touching at a 16 px pitch, so the body keeps a 1 px margin)

void barButton(cairo_t* cr, Look look) {
    body(cr, 1, 1, 14, 14, 2.5, rgb(62, 65, 72), rgb(32, 34, 38));
    // Centred in height: 5.5 + 5 / 2 = 8, half of 16.
    lamp(cr, 3, 5.5, 10, 5, 1.5, look == Look::Off ? rgb(120, 126, 136) : kOrange, brightness(look));
}

// ---- small tool buttons (14 x 14): minus, plus, left, right

void smallButton(cairo_t* cr, void (*glyph)(cairo_t*), Look look) {
    buttonBody(cr, 1, 1, 12, 12, 3, look);
    const Rgb ink = look == Look::Off ? rgb(200, 200, 200) : kOrange;
    // A wide translucent stroke first, then the same path again with a thin opaque one, which
    // leaves a glow around the glyph.
    if (look == Look::Lit) {
        glyph(cr);
        setColour(cr, kOrange, 0.35);
        cairo_set_line_width(cr, 3.5);
        cairo_stroke(cr);
    }
    glyph(cr);
    setColour(cr, ink);
    cairo_set_line_width(cr, 1.6);
    // Minus and plus are bare lines without area, so the stroke alone shows them. The arrows are
    // closed triangles and need the fill as well, hence the preserved path.
    cairo_stroke_preserve(cr);
    cairo_fill(cr);
}

void glyphMinus(cairo_t* cr) {
    cairo_move_to(cr, 4.5, 7);
    cairo_line_to(cr, 9.5, 7);
}

void glyphPlus(cairo_t* cr) {
    cairo_move_to(cr, 4.5, 7);
    cairo_line_to(cr, 9.5, 7);
    // The second move starts a separate line, so no diagonal joins the two bars.
    cairo_move_to(cr, 7, 4.5);
    cairo_line_to(cr, 7, 9.5);
}

void glyphLeft(cairo_t* cr) {
    pointer(cr, 8.6, 7, 2.4, 5.2);
}

// Mirrors glyphLeft() in the 14 px picture: 14 - 8.6 = 5.4 and 14 - 5.2 = 8.8.
void glyphRight(cairo_t* cr) {
    pointer(cr, 5.4, 7, 2.4, 8.8);
}

// ---- waveform button (35 x 35)

enum class Wave { Saw, Square, Both };

// Leaves an open path for stroking. Cairo's y grows downwards, so lo (23) is the bottom of the
// wave and hi (12) the top; x1 is the middle of the button.
void wavePath(cairo_t* cr, Wave w) {
    const double x0 = 8, x1 = 17.5, x2 = 27, lo = 23, hi = 12;
    if (w == Wave::Saw) {
        // Two teeth, each rising slowly over 9.5 px and dropping straight down.
        cairo_move_to(cr, x0, lo);
        cairo_line_to(cr, x1, hi);
        cairo_line_to(cr, x1, lo);
        cairo_line_to(cr, x2, hi);
        cairo_line_to(cr, x2, lo);
    } else if (w == Wave::Square) {
        // One cycle, high in the left half and low in the right, with a rising edge at each end.
        cairo_move_to(cr, x0, lo);
        cairo_line_to(cr, x0, hi);
        cairo_line_to(cr, x1, hi);
        cairo_line_to(cr, x1, lo);
        cairo_line_to(cr, x2, lo);
        cairo_line_to(cr, x2, hi);
    } else {
        // One tooth on the left, then the low half and rising edge of a square on the right; they
        // meet at (17.5, 23).
        cairo_move_to(cr, x0, lo);
        cairo_line_to(cr, x1, hi);
        cairo_line_to(cr, x1, lo);
        cairo_line_to(cr, x2, lo);
        cairo_line_to(cr, x2, hi);
    }
}

// Follows the layering of transport(), but without a glow outside the body, which nearly fills the
// picture.
void waveButton(cairo_t* cr, Wave w, Look look) {
    buttonBody(cr, 1, 1, 33, 33, 5, look);
    if (look == Look::Lit) {
        // Without the clip the glow, 18 px in radius, would spill over the body's edge at the
        // sides.
        cairo_save(cr);
        roundedRect(cr, 2, 2, 31, 31, 4);
        cairo_clip(cr);
        halo(cr, 17.5, 17.5, 0, 18, kOrange, 0.3);
        cairo_restore(cr);
    }
    roundedRect(cr, 2.5, 2.5, 30, 30, 4);
    cairo_set_line_width(cr, 1.0);
    setColour(cr, kOrange, look == Look::Off ? 0.45 : look == Look::Pressed ? 0.8 : 1.0);
    cairo_stroke(cr);
    // Rounds the corners and open ends of the wave. Both settings stay in force for the glow
    // stroke and the line above it.
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    if (look == Look::Lit) {
        // Built again below, because the glow's stroke uses up the path.
        wavePath(cr, w);
        setColour(cr, kOrange, 0.35);
        cairo_set_line_width(cr, 4.5);
        cairo_stroke(cr);
    }
    wavePath(cr, w);
    setColour(cr, look == Look::Off       ? rgb(210, 210, 210)
                  : look == Look::Pressed ? scale(kOrange, 0.8)
                                          : mix(kOrange, rgb(255, 255, 255), 0.2));
    cairo_set_line_width(cr, 1.8);
    cairo_stroke(cr);
}

// ---- the rest of the top row

void switchCap(cairo_t* cr) {
    roundedRect(cr, 1, 1, 10, 10, 2);
    // The dark outline is stroked along the same path, so the path has to survive this gradient
    // fill.
    fillVertical(cr, 1, 11, rgb(196, 200, 208), rgb(104, 108, 116));
    setColour(cr, rgb(0, 0, 0), 0.8);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    // Two faint grooves, each 2.5 px away from the orange mark at y = 6.
    for (double y : {3.5, 8.5}) {
        cairo_move_to(cr, 3, y);
        cairo_line_to(cr, 9, y);
        setColour(cr, rgb(0, 0, 0), 0.3);
        cairo_stroke(cr);
    }
    cairo_move_to(cr, 2.5, 6);
    cairo_line_to(cr, 9.5, 6);
    cairo_set_line_width(cr, 2.0);
    setColour(cr, kOrange);
    cairo_stroke(cr);
}

// Pictures follow where the boxes draw them: "...up" at the bottom (pointing down), "...down" at the top.
void arrow(cairo_t* cr, double cx, double cy, double w, double h, bool up) {
    // The factor s flips the triangle. With up false, cy = 4.5 and h = 4 the base lies at 2.5 and
    // the tip at 6.5, pointing down; with up true the tip lies above the base.
    const double s = up ? -1 : 1;
    cairo_move_to(cr, cx - w / 2, cy - s * h / 2);
    cairo_line_to(cr, cx + w / 2, cy - s * h / 2);
    cairo_line_to(cr, cx, cy + s * h / 2);
    cairo_close_path(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    setColour(cr, rgb(200, 200, 200));
    cairo_set_line_width(cr, 0.8);
    // The thin stroke with round joins softens the corners and makes the arrow slightly larger
    // than w by h.
    cairo_stroke_preserve(cr);
    cairo_fill(cr);
}

void checkmark(cairo_t* cr) {
    cairo_move_to(cr, 2.5, 6.5);
    cairo_line_to(cr, 5.0, 9.0);
    cairo_line_to(cr, 9.5, 3.0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, 2.0);
    setColour(cr, kOrange);
    cairo_stroke(cr);
}

void logo(cairo_t* cr, const Font& font) {
    // The tile's centre is 15.5 in both directions; placing the dark halo 1 px lower makes it read
    // as a shadow.
    halo(cr, 15.5, 16.5, 11, 15.5, rgb(0, 0, 0), 0.6);
    roundedRect(cr, 1.5, 1.5, 28, 28, 6);
    fillVertical(cr, 1.5, 29.5, rgb(255, 196, 72), rgb(230, 134, 0));
    setColour(cr, rgb(90, 50, 0), 0.9);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    // A gloss over the top 12 of the tile's 28 px. It comes before the letter so that it does not
    // pale it.
    roundedRect(cr, 2.5, 2.5, 26, 12, 5);
    setColour(cr, rgb(255, 255, 255), 0.16);
    cairo_fill(cr);
    text(cr, font, 23, "K", 15.8, 15.8, Align::Centre, rgb(30, 22, 10));
}

void piano(cairo_t* cr) {
    // Seven keys ending just left of the record button.
    const double x0 = 13, y0 = 2.5, kw = 5, kh = 13;
    // The dark backing spans 7 * 5 + 2 = 37 px, from x = 12 to 49.
    roundedRect(cr, x0 - 1, y0 - 1, 7 * kw + 2, kh + 2, 1.5);
    setColour(cr, rgb(0, 0, 0), 0.8);
    cairo_fill(cr);
    for (int i = 0; i < 7; ++i) {
        // Each key is 4 px wide in a 5 px slot, so the backing shows through as a 1 px gap.
        cairo_rectangle(cr, x0 + i * kw + 0.5, y0, kw - 1, kh);
        setColour(cr, rgb(214, 214, 210));
        cairo_fill(cr);
    }
    // A black key straddles the left edge of white key i: for i = 1 it runs from 16.3 to 19.7.
    // Leaving out 0 and 3 gives the groups of two and three found from C to B.
    for (int i : {1, 2, 4, 5, 6}) {
        cairo_rectangle(cr, x0 + i * kw - 1.7, y0, 3.4, kh * 0.6);
        setColour(cr, rgb(18, 18, 20));
        cairo_fill(cr);
    }
}

void patternDisplay(cairo_t* cr) {
    bed(cr, 0.5, 0.5, 110, 32, 5, rgb(8, 9, 11));
    roundedRect(cr, 0.5, 0.5, 110, 32, 5);
    setColour(cr, rgb(0, 0, 0), 0.9);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    // A faint warm glow of the display and a reflection on the glass.
    cairo_save(cr);
    roundedRect(cr, 1.5, 1.5, 108, 30, 4);
    cairo_clip(cr);
    cairo_pattern_t* p = cairo_pattern_create_radial(55.5, 20, 2, 55.5, 20, 60);
    // Both stops have the same colour and only the opacity falls, to 0 at radius 60, so
    // cairo_paint() leaves no visible rim.
    cairo_pattern_add_color_stop_rgba(p, 0, kOrange.r, kOrange.g, kOrange.b, 0.10);
    cairo_pattern_add_color_stop_rgba(p, 1, kOrange.r, kOrange.g, kOrange.b, 0.0);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    // The context holds its own reference to the source pattern, so this one can be dropped at
    // once.
    cairo_pattern_destroy(p);
    cairo_move_to(cr, 1.5, 1.5);
    cairo_line_to(cr, 109.5, 1.5);
    cairo_line_to(cr, 109.5, 9);
    // The lower edge of the reflection sags from y = 9 on the right to 15 on the left. The clip
    // trims it to the rounded glass.
    cairo_curve_to(cr, 70, 13, 40, 13, 1.5, 15);
    cairo_close_path(cr);
    setColour(cr, rgb(255, 255, 255), 0.04);
    cairo_fill(cr);
    cairo_restore(cr);
}

} // namespace

// The names serve as file names and as keys of the surface map in main(), so each must be unique.
void addButtons(std::vector<Image>& out) {
    addTransport(out, "backward orange border", glyphBackward, kOrange);
    addTransport(out, "new rec", glyphRec, kRed);
    addTransport(out, "play orange border", glyphPlay, kOrange);
    addTransport(out, "stop orange border", glyphStop, kOrange);
    addTransport(out, "forward orange border", glyphForward, kOrange);

    // Adapts painters that need no font to the signature of Image::paint. The inner lambda copies
    // f because it is called after addButtons() has returned.
    auto add = [&out](const std::string& name, int w, int h, std::function<void(cairo_t*)> f) {
        out.push_back({name, w, h, [f](cairo_t* cr, const Font&) { f(cr); }});
    };
    add("push blue serum like.png", 16, 16, [](cairo_t* cr) { pad(cr, kBlue, Look::Off); });
    add("push blue serum like1.png", 16, 16, [](cairo_t* cr) { pad(cr, kBlue, Look::Pressed); });
    add("push blue serum like2.png", 16, 16, [](cairo_t* cr) { pad(cr, kBlue, Look::Lit); });
    // Orange has no off picture of its own, here or among the toggles, since the off look ignores
    // the colour.
    add("push orange serum like1.png", 16, 16, [](cairo_t* cr) { pad(cr, kOrange, Look::Pressed); });
    add("push orange serum like2.png", 16, 16, [](cairo_t* cr) { pad(cr, kOrange, Look::Lit); });

    add("bluetoggle 3.png", 36, 36, [](cairo_t* cr) { toggle(cr, kBlue, Look::Off); });
    add("bluetoggle 4.png", 36, 36, [](cairo_t* cr) { toggle(cr, kBlue, Look::Pressed); });
    add("bluetoggle 5.png", 36, 36, [](cairo_t* cr) { toggle(cr, kBlue, Look::Lit); });
    add("orangetoggle 2.png", 36, 36, [](cairo_t* cr) { toggle(cr, kOrange, Look::Pressed); });
    add("orangetoggle 3.png", 36, 36, [](cairo_t* cr) { toggle(cr, kOrange, Look::Lit); });

    add("steps-normal.png", 16, 16, [](cairo_t* cr) { barButton(cr, Look::Off); });
    add("steps-pressed.png", 16, 16, [](cairo_t* cr) { barButton(cr, Look::Pressed); });
    add("steps-active.png", 16, 16, [](cairo_t* cr) { barButton(cr, Look::Lit); });

    // The numbering differs from the transport buttons: here the name without a number is the lit
    // look, there it is the off look.
    add("moins1.png", 14, 14, [](cairo_t* cr) { smallButton(cr, glyphMinus, Look::Off); });
    add("moins2.png", 14, 14, [](cairo_t* cr) { smallButton(cr, glyphMinus, Look::Pressed); });
    add("moins.png", 14, 14, [](cairo_t* cr) { smallButton(cr, glyphMinus, Look::Lit); });
    add("plus1.png", 14, 14, [](cairo_t* cr) { smallButton(cr, glyphPlus, Look::Off); });
    add("plus2.png", 14, 14, [](cairo_t* cr) { smallButton(cr, glyphPlus, Look::Pressed); });
    add("plus.png", 14, 14, [](cairo_t* cr) { smallButton(cr, glyphPlus, Look::Lit); });
    add("arrowleftnormal.png", 14, 14, [](cairo_t* cr) { smallButton(cr, glyphLeft, Look::Off); });
    add("arrowleftpressed.png", 14, 14, [](cairo_t* cr) { smallButton(cr, glyphLeft, Look::Pressed); });
    add("arrowrightnormal.png", 14, 14, [](cairo_t* cr) { smallButton(cr, glyphRight, Look::Off); });
    add("arrowrightpressed.png", 14, 14, [](cairo_t* cr) { smallButton(cr, glyphRight, Look::Pressed); });

    // Each wave shape is registered in a single look, so shape and look change together.
    add("Sawtooth border.png", 35, 35, [](cairo_t* cr) { waveButton(cr, Wave::Saw, Look::Off); });
    add("orange border1.png", 35, 35, [](cairo_t* cr) { waveButton(cr, Wave::Both, Look::Pressed); });
    add("square orange border.fw.png", 35, 35, [](cairo_t* cr) { waveButton(cr, Wave::Square, Look::Lit); });

    add("switch1.png", 12, 12, switchCap);
    add("arrowup.png", 12, 12, [](cairo_t* cr) { arrow(cr, 5.5, 4.5, 7, 4, false); });
    add("arrowdown.png", 12, 12, [](cairo_t* cr) { arrow(cr, 5.5, 7.5, 7, 4, true); });
    add("smallarrowup.png", 10, 10, [](cairo_t* cr) { arrow(cr, 4.5, 4.0, 6, 3.5, false); });
    add("smallarrowdown.png", 10, 10, [](cairo_t* cr) { arrow(cr, 4.5, 6.0, 6, 3.5, true); });
    add("checkmark.png", 12, 12, checkmark);
    add("piano2.png", 51, 18, piano);
    add("patterndisplay.png", 111, 34, patternDisplay);
    // Added directly because logo() needs the font, which add() does not pass on. The picture is
    // 31 x 31 whatever its name says.
    out.push_back({"LOGO KV 41x41 orange.png", 31, 31, logo});
}

} // namespace artwork
