/*
 * Composes finished images into two kinds of PNG: a mock-up of the whole window, with or without
 * the keyboard, and a contact sheet of the single images. Images are looked up by name with find
 * and copied by blit, which clips to a rectangle and can start at a lower row to pick one frame of
 * a strip. Mock bundles the context, images and font for drawWindow, which paints strictly from
 * back to front. Both writers create their own surface and free it, and return whether the PNG was
 * saved; the images stay with the caller.
 */
#include "resources/artwork/preview.h"
#include "resources/artwork/layout.h"

#include <cmath>
#include <vector>

namespace artwork {
namespace {

// Gives null for an unknown name; blit then draws nothing, so a missing image shows up as an empty
// spot.
cairo_surface_t* find(const Surfaces& images, const std::string& name) {
    auto it = images.find(name);
    return it == images.end() ? nullptr : it->second;
}

// Draws part of an image 1:1 into a rectangle, source offset (0, sy), as the kit's drawBitmap does.
void blit(cairo_t* cr, cairo_surface_t* s, double x, double y, double w, double h, double sy = 0) {
    if (s == nullptr) {
        return;
    }
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    // Moving the source up by sy brings row sy of the image to y, and the clip hides the frames
    // above and below. With y 16 and sy 4000 the image's top lies at -3984.
    cairo_set_source_surface(cr, s, x, y - sy);
    cairo_paint(cr);
    cairo_restore(cr);
}

// Takes edges where blit takes a size. The image is not scaled to fit: a larger one is cropped at
// the right and bottom, a smaller one leaves the rest untouched.
void place(cairo_t* cr, const Surfaces& images, const std::string& name, double l, double t, double r, double b) {
    blit(cr, find(images, name), l, t, r - l, b - t);
}

// Filled by position in drawWindow, so the order of the fields matters. It holds references only
// and must not outlive the images and the font.
struct Mock {
    cairo_t* cr;
    const Surfaces& images;
    const Font& font;

    void image(const std::string& name, double l, double t, double r, double b) { place(cr, images, name, l, t, r, b); }

    void knob(const std::string& strip, double l, double t, double w, double h, int frame) {
        // Frames are squares as wide as the strip, so the offset uses w even when h differs: the
        // knob drawn 50 by 49 at frame 35 starts at row 1750 and merely loses its last row.
        blit(cr, find(images, strip), l, t, w, h, frame * w);
    }

    // Only the centre of the box counts: text too long for it runs over both sides evenly and is
    // neither clipped nor shrunk.
    void label(const std::string& s, double l, double t, double r, double b, Rgb c = kGrey220, double size = 11) {
        text(cr, font, size, s, (l + r) / 2, (t + b) / 2, Align::Centre, c);
    }

    void leftLabel(const std::string& s, double l, double t, double b, Rgb c) {
        text(cr, font, 11, s, l, (t + b) / 2, Align::Left, c);
    }

    void box(double l, double t, double r, double b, double radius, Rgb fill, double alpha, Rgb frame) {
        // The inset of one keeps the whole frame line inside the given edges. alpha applies to the
        // fill alone; the frame is opaque.
        roundedRect(cr, l + 1, t + 1, r - l - 2, b - t - 2, radius);
        setColour(cr, fill, alpha);
        cairo_fill_preserve(cr);
        setColour(cr, frame);
        cairo_set_line_width(cr, 1.0);
        cairo_stroke(cr);
    }

    void spinBox(double l, double t, double r, double b, const std::string& v, double size, const std::string& up,
                 const std::string& down) {
        box(l, t, r, b, 4, rgb(0, 0, 0), 1.0, rgb(127, 127, 127));
        label(v, l, t, r, b, rgb(255, 166, 0), size);
        cairo_surface_t* u = find(images, up);
        cairo_surface_t* d = find(images, down);
        // Both arrows must be among the images, because their sizes are read here before blit can
        // skip a missing one. up goes to the bottom right corner and down to the top right one,
        // each at its own size.
        const double uw = cairo_image_surface_get_width(u), uh = cairo_image_surface_get_height(u);
        const double dw = cairo_image_surface_get_width(d), dh = cairo_image_surface_get_height(d);
        blit(cr, u, r - uw, b - uh, uw, uh);
        blit(cr, d, r - dw, t, dw, dh);
    }
};

// The keyboard flag changes the play and record images and the sync position, and lays the piano
// over the step editor. Values, lit buttons and knob frames are fixed samples.
void drawWindow(cairo_t* cr, const Surfaces& images, const Font& font, bool keyboard) {
    Mock m{cr, images, font};
    const std::string big = "TB1 brighter.png", small = "TB1 brighter small.png";
    m.image("background.png", 0, 0, kWindowW, kWindowH);

    m.knob(small, 16, 16, 50, 50, 80);
    m.image("patterndisplay.png", 86, 12, 197, 46);
    m.label("Zudoroza", 86, 12, 197, 46, kOrange, 14);
    m.image("LOGO KV 41x41 orange.png", 210, 10, 241, 41);
    m.image("forward orange border.png", 380, 10, 415, 45);
    m.image("stop orange border.png", 350, 10, 385, 45);
    m.image(keyboard ? "play orange border.png" : "play orange border2.png", 320, 10, 355, 45);
    m.image("backward orange border.png", 260, 10, 295, 45);
    m.image(keyboard ? "new rec.png" : "new rec2.png", 290, 10, 325, 45);
    cairo_rectangle(cr, 440, 8, 11, 35);
    setColour(cr, rgb(0, 0, 0));
    cairo_fill(cr);
    const int syncPos = keyboard ? 2 : 1;
    // The switch moves in steps of 12 while the captions beside it are 14 apart. Position 2 puts
    // it at 32 to 44 and colours the third caption orange.
    m.image("switch1.png", 440, 8 + 12 * syncPos, 452, 20 + 12 * syncPos);
    const char* sync[3] = {"host sync", "internal", "midi in"};
    for (int i = 0; i < 3; ++i) {
        m.leftLabel(sync[i], 455, 2 + 14 * i, 18 + 14 * i, i == syncPos ? kOrange : kGrey220);
    }
    m.spinBox(548, 24, 608, 48, "120", 14, "arrowup.png", "arrowdown.png");
    m.label("VOLUME", 19, 2, 65, 22);
    m.label("TEMPO", 554, 2, 604, 21);

    // Pattern selector: bank A shown, pattern 3 playing.
    for (int c = 0; c < 4; ++c) {
        const double x = 20 + c * 20 + 2;
        const std::string bank(1, char('A' + c));
        m.image("PAT " + bank + " STATE 1.png", x, 100, x + 16, 116);
        if (c == 0) {
            m.image("PAT A STATE 2.png", x, 100, x + 16, 116);
        }
        for (int r = 1; r <= 2; ++r) {
            // Numbers run along each row: r 1 gives 1 to 4 and r 2 gives 5 to 8. Pattern 3 is r 1,
            // c 2, at x 62 and y 120, and its second state is drawn over the first.
            const int n = r * 4 - 3 + c;
            const double y = 98 + r * 20 + 2;
            m.image("Pat" + std::to_string(n) + " State 1.png", x, y, x + 16, y + 16);
            if (n == 3) {
                m.image("Pat3 State 2.png", x, y, x + 16, y + 16);
            }
        }
    }
    m.label("PATTERNS", 20, 76, 111, 96);
    m.label("STEPS", 130, 76, 161, 96);
    m.spinBox(120, 95, 171, 116, "16", 11, "smallarrowup.png", "smallarrowdown.png");
    m.image("piano2.png", 120, 118, 171, 136);
    m.image("push blue serum like.png", 170, 119, 186, 135);

    m.knob(small, 274, 93, 50, 49, 35);
    m.knob(small, 206, 93, 50, 50, 70);
    m.image("push blue serum like2.png", 222, 77, 238, 93);
    m.label("DISTORSION", 238, 76, 299, 96);
    m.label("DRIVE", 216, 147, 247, 167);
    m.label("Dry/Wet", 277, 147, 319, 167);

    m.knob(small, 410, 93, 50, 50, 50);
    m.knob(small, 343, 93, 50, 50, 40);
    m.knob(small, 473, 93, 50, 50, 30);
    m.knob(small, 534, 93, 50, 50, 50);
    m.image("push blue serum like.png", 537, 77, 553, 93);
    m.image("push blue serum like2.png", 344, 77, 360, 93);
    m.image("push blue serum like.png", 424, 77, 440, 93);
    m.label("DELAY", 360, 76, 391, 96);
    m.label("PING PONG", 441, 76, 502, 96);
    m.label("SYNC", 554, 76, 585, 96);
    m.label("TIME", 420, 147, 451, 167);
    m.label("VOL", 359, 147, 380, 167);
    m.label("FEEDBACK", 472, 147, 523, 167);
    m.label("FILTER", 544, 147, 575, 167);

    // The knobs are not evenly spaced, so each has its own left edge; bigFrame holds the frame
    // shown at the same index.
    const double bigX[8] = {9, 74, 138, 201, 269, 338, 405, 467};
    const int bigFrame[8] = {50, 25, 100, 50, 50, 100, 50, 0};
    for (int i = 0; i < 8; ++i) {
        m.knob(big, bigX[i], 166, 64, 64, bigFrame[i]);
    }
    m.image("Sawtooth border.png", 558, 180, 593, 215);
    // One caption more than there are knobs: the ninth belongs to the waveform image. The three
    // arrays share an index and must keep the same length.
    const char* caps[9] = {"TUNE", "CUT OFF", "RES", "M ENV", "DECAY", "ACCENT", "GATE", "GROOVE", "WAVEFORM"};
    const double capL[9] = {28, 86, 161, 216, 286, 350, 422, 479, 550};
    const double capR[9] = {60, 127, 182, 252, 317, 391, 453, 520, 611};
    for (int i = 0; i < 9; ++i) {
        m.label(caps[i], capL[i], 219, capR[i], 239);
    }

    // Step editor: a little acid line.
    const char* notes[16] = {"C-", "C-", "D#", "C-", "G-", "C-", "A#", "C-",
                             "F-", "C-", "D#", "G-", "C-", "C-", "A#", "C-"};
    const char* octaves[16] = {"0", "+1", "0", "0", "-1", "0", "0", "+1", "0", "0", "+1", "0", "0", "-1", "0", "+1"};
    for (int i = 0; i < 16; ++i) {
        // Steps are 35 apart, and every part of a step adds x to its place in the first column.
        const double x = 35.0 * i;
        // Chosen so that the combinations appear: accents fall on each third index from 0, index 9
        // has accent and slide together, and 5 and 11 are off.
        const bool slide = i == 2 || i == 9 || i == 14, accent = i % 3 == 0, gate = i != 5 && i != 11;
        m.image(slide ? "push blue serum like2.png" : "push blue serum like.png", 17 + x, 272, 33 + x, 288);
        m.image(accent ? "push orange serum like2.png" : "push blue serum like.png", 17 + x, 252, 33 + x, 268);
        m.box(15 + x, 300, 37 + x, 318, 2, rgb(0, 0, 0), 1.0, rgb(127, 127, 127));
        m.box(15 + x, 327, 37 + x, 345, 2, rgb(0, 0, 0), 1.0, rgb(127, 127, 127));
        // A step that is off keeps its two boxes but leaves them empty.
        if (gate) {
            m.label(notes[i], 15 + x, 300, 37 + x, 318, kOrange, 12);
            m.label(octaves[i], 15 + x, 327, 37 + x, 345, kBlue, 12);
        }
        // Active steps at 0, 4, 8 and 12 get the blue toggle, which marks the beats; a step that
        // is off shows the same image wherever it is.
        const std::string on = i % 4 == 0 ? "bluetoggle 5.png" : "orangetoggle 3.png";
        m.image(gate ? on : "bluetoggle 3.png", 8 + x, 347, 44 + x, 383);
    }
    m.label("Accent", 579, 250, 620, 270, kOrange);
    m.label("Slide", 582, 270, 613, 290, kBlue);
    m.label("Note", 583, 298, 614, 318, kOrange);
    m.label("Octave", 579, 325, 620, 345, kBlue);
    m.label("On/Off", 578, 353, 619, 373);

    const double toolX[6] = {142, 180, 220, 260, 303, 345};
    for (int i = 0; i < 6; ++i) {
        m.image(i == 1 ? "push blue serum like2.png" : "push blue serum like.png", toolX[i], 394, toolX[i] + 16, 410);
    }
    const char* tools[6] = {"clear", "random", "copy", "paste", "import", "export"};
    const double toolL[6] = {135, 169, 216, 254, 294, 336}, toolR[6] = {166, 211, 242, 285, 331, 373};
    for (int i = 0; i < 6; ++i) {
        m.label(tools[i], toolL[i], 412, toolR[i], 432);
    }
    for (int i = 0; i < 4; ++i) {
        // The first of the four is active, in keeping with the caption "steps 1 - 16" below.
        m.image(i == 0 ? "steps-active.png" : "steps-normal.png", 12 + 16 * i, 394, 28 + 16 * i, 410);
    }
    m.label("steps 1 - 16", 5, 414, 80, 433);
    m.image("push orange serum like2.png", 94, 394, 110, 410);
    m.label("edit", 88, 413, 114, 432);
    m.image("moins1.png", 566, 394, 580, 408);
    m.image("plus1.png", 582, 394, 596, 408);
    m.label("transpose", 555, 412, 616, 432);
    m.image("arrowleftnormal.png", 504, 394, 518, 408);
    m.image("arrowrightpressed.png", 520, 394, 534, 408);
    m.label("step shift", 492, 413, 549, 433);

    if (keyboard) {
        // Covers the step editor drawn above, so this block has to come after it. The positions
        // here are plain numbers and do not follow kKeyboardPanel or kKeys; a change to the layout
        // must be repeated here.
        m.image("pianobackground.png", 0, 244, 622, 385);
        cairo_surface_t* white = find(images, "whitekey.png");
        cairo_surface_t* black = find(images, "blackkey.png");
        const double kx = 8, ky = 252;
        const int litWhite = 9, litBlack = 14;
        for (int w = 0; w < 35; ++w) {
            // The lit frame is the lower half of the image, so the offset is one key height.
            blit(cr, white, kx + w * kWhiteKeyW, ky, kWhiteKeyW, kWhiteKeyH, w == litWhite ? kWhiteKeyH : 0);
        }
        int count = 35;
        // Black keys overlap two white ones and need this second pass after all the white keys are
        // down. w is the white key to the left.
        for (int w = 0; w < 34; ++w) {
            // Within an octave of seven white keys from C, nothing sits between E and F (2) or
            // between B and C (6).
            if (w % 7 == 2 || w % 7 == 6) {
                continue;
            }
            // count goes up only for keys drawn, from 35 to 56, so the loop ends after 22 black
            // keys: five in each of the first four octaves and two in the last.
            if (count > 56) {
                break;
            }
            // Centred on the boundary between white keys w and w + 1.
            blit(cr, black, kx + (w + 1) * kWhiteKeyW - kBlackKeyW / 2, ky, kBlackKeyW, kBlackKeyH,
                 w == litBlack ? kBlackKeyH : 0);
            ++count;
        }
    }

    // The drop-down, made last; shown closed.
    m.box(120, 138, 186, 159, 0, rgb(0, 0, 0), 0.5, rgb(127, 127, 127));
    m.leftLabel("1 BAR", 124, 138, 159, rgb(255, 166, 0));
    place(cr, images, "arrowup.png", 174, 147, 186, 159);
}

} // namespace

bool writeMockup(const Surfaces& images, const Font& font, bool keyboard, const std::string& path) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWindowW, kWindowH);
    cairo_t* cr = cairo_create(s);
    drawWindow(cr, images, font, keyboard);
    cairo_destroy(cr);
    // Also false when the surface could not be created, since cairo carries that error through to
    // the write. The result is taken before the surface is destroyed.
    const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

// Works in passes: collect the tiles, place them, then draw. The height of the sheet is known only
// after placing, and the surface needs it when it is created.
bool writeContactSheet(const Surfaces& images, const Font& font, const std::string& path) {
    // Every image but the two panels at twice its size on a mid-dark ground, named below;
    // knob strips as five of their frames.
    const double zoom = 2, pad = 10, width = 1600, caption = 12;
    // w and h are the size as drawn before zooming, which for a strip is five frames side by side
    // and not the size of s.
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
        // rfind with position 0 tests for a prefix. A strip 50 wide and more than 200 high becomes
        // a tile of 250 by 50.
        const bool strip = h > 4 * w && name.rfind("TB1", 0) == 0;
        tiles.push_back({name, s, strip ? 5 * w : w, strip ? w : h, strip ? 5 : 1});
    }
    // Lay out in rows.
    double x = pad, y = pad, rowH = 0;
    std::vector<std::pair<double, double>> at;
    for (const auto& t : tiles) {
        // Narrow images still take 70, which leaves some room for the name below them.
        const double tw = std::max(t.w * zoom, 70.0);
        // A tile of five 50-pixel frames is 500 wide when zoomed, so three fit in a row, at 10,
        // 520 and 1030; the fourth would start at 1540 and wraps.
        if (x + tw > width - pad) {
            x = pad;
            y += rowH + caption + pad;
            rowH = 0;
        }
        // Entries match tiles by index, which the drawing loop relies on.
        at.emplace_back(x, y);
        x += tw + pad;
        rowH = std::max(rowH, t.h * zoom);
    }
    // Adds the last row, which no wrap has closed. Without any tiles the sheet is still 32 high.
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
                // Shows frames 0, 25, 50, 75 and 100, so a strip needs at least 101 frames to fill
                // the tile. Positions are in image pixels, as the scale above does the zooming.
                blit(cr, t.s, f * side, 0, side, side, (f * 25) * side);
            }
        } else {
            cairo_set_source_surface(cr, t.s, 0, 0);
            // The filter belongs to the pattern made by cairo_set_source_surface, so it must be
            // set after that call. Nearest keeps each pixel a sharp 2 by 2 block.
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
            cairo_paint(cr);
        }
        cairo_restore(cr);
        // Drawn after the restore, so the name is not zoomed and its position is in sheet pixels,
        // centred 7 below the image within the caption band of 12.
        text(cr, font, 9, t.name, tx, ty + t.h * zoom + 7, Align::Left, kGrey220, 0.8);
    }
    cairo_destroy(cr);
    const bool ok = cairo_surface_write_to_png(sheet, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(sheet);
    return ok;
}

} // namespace artwork
