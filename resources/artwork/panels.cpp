// The window's background and the keyboard panel: dark panels with beds and
// bezels under the controls; every text the window shows is drawn by its views.
#include "resources/artwork/images.h"
#include "resources/artwork/layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace artwork {
namespace {

// Layers go on back to front: the shadow sits 1.5 lower and the face then covers all of it but a
// strip along the bottom. Draw a panel before whatever sits on it.
void panel(cairo_t* cr, const Box& b, Rgb top, Rgb bottom) {
    // Drop shadow, face, then a light top edge and a dark outline.
    roundedRect(cr, b.l, b.t + 1.5, b.w(), b.h(), 6);
    setColour(cr, rgb(0, 0, 0), 0.45);
    cairo_fill(cr);
    // The half-pixel inset centres the 1 wide outline on whole pixels when the box has whole
    // coordinates. The stroke below builds no path of its own, so it relies on fillVertical
    // leaving this one in place.
    roundedRect(cr, b.l + 0.5, b.t + 0.5, b.w() - 1, b.h() - 1, 6);
    fillVertical(cr, b.t, b.b, top, bottom);
    setColour(cr, rgb(0, 0, 0), 0.7);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    // The clip keeps the highlight inside the rounded face; restore lifts it, or it would cut off
    // everything drawn later.
    cairo_save(cr);
    roundedRect(cr, b.l + 1, b.t + 1, b.w() - 2, b.h() - 2, 5.5);
    cairo_clip(cr);
    cairo_move_to(cr, b.l + 6, b.t + 1.5);
    cairo_line_to(cr, b.r - 6, b.t + 1.5);
    setColour(cr, rgb(255, 255, 255), 0.10);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void soundPanel(cairo_t* cr, const Box& b) {
    panel(cr, b, kPanel, kPanelDark);
}

// An engraved hairline: dark line with a light one below it.
void groove(cairo_t* cr, double x0, double y0, double x1, double y1) {
    cairo_set_line_width(cr, 1.0);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    setColour(cr, rgb(0, 0, 0), 0.55);
    cairo_stroke(cr);
    // A horizontal groove gets its light line one pixel lower, any other one pixel to the right:
    // the groove at x 540.5 is lit at 541.5.
    cairo_move_to(cr, x0 + (y0 == y1 ? 0 : 1), y0 + (y0 == y1 ? 1 : 0));
    cairo_line_to(cr, x1 + (y0 == y1 ? 0 : 1), y1 + (y0 == y1 ? 1 : 0));
    setColour(cr, rgb(255, 255, 255), 0.06);
    cairo_stroke(cr);
}

void stepPanel(cairo_t* cr) {
    soundPanel(cr, kStepPanel);
    // Beats: every other group of four columns a shade lighter, so the eye finds steps 1, 5, 9 and 13.
    for (int g = 0; g < 4; ++g) {
        // Each tint is inset by 1.5 on both sides, hence the width of four pitches minus 3 and a
        // gap of 3 between groups.
        const double x = kStepX0 + g * 4 * kStepPitch + 1.5;
        roundedRect(cr, x, 248.5, 4 * kStepPitch - 3, 135, 4);
        setColour(cr, g % 2 == 0 ? rgb(255, 255, 255) : rgb(0, 0, 0), g % 2 == 0 ? 0.035 : 0.12);
        cairo_fill(cr);
    }
    // The row captions' column.
    roundedRect(cr, 574.5, 248.5, 41, 135, 4);
    setColour(cr, rgb(0, 0, 0), 0.18);
    cairo_fill(cr);
}

// Subtle grain so the large dark areas read as a matte surface, not a flat fill.
void grain(cairo_surface_t* s) {
    // Cairo must finish pending drawing before the pixels are touched directly, and be told
    // through mark_dirty afterwards. Needs an image surface with 32-bit pixels.
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    // The fixed seed makes the grain repeatable from run to run.
    std::uint32_t seed = 0x4b6f7276u;
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
        for (int x = 0; x < w; ++x) {
            // Advanced for skipped pixels too, so the noise depends only on position and surface
            // width. Unsigned arithmetic wraps by definition.
            seed = seed * 1664525u + 1013904223u;
            // The top byte modulo 7, less 3, gives -3 to 3: a byte of 200 leaves 4, so d is 1. One
            // d for all three channels changes brightness and hardly the hue.
            const int d = int((seed >> 24) % 7) - 3;
            const std::uint32_t p = row[x];
            const std::uint32_t a = p >> 24;
            // ARGB32 colour is premultiplied, so raising a channel of a translucent pixel could
            // push it above its alpha.
            if (a != 255) {
                continue;
            }
            // Unclamped, a channel of 2 with d at -3 would go negative and spill into its
            // neighbours when packed.
            auto ch = [d](std::uint32_t c) { return std::uint32_t(std::clamp(int(c) + d, 0, 255)); };
            row[x] = (a << 24) | (ch((p >> 16) & 255) << 16) | (ch((p >> 8) & 255) << 8) | ch(p & 255);
        }
    }
    cairo_surface_mark_dirty(s);
}

void background(cairo_t* cr, const Font& font) {
    setColour(cr, kGap);
    cairo_paint(cr);

    panel(cr, kTopPanel, rgb(38, 40, 46), rgb(27, 29, 33));
    // Transport cluster, sync switch bezel.
    bed(cr, 258.5, 8.5, 158, 38, 7, rgb(14, 15, 17));
    bed(cr, 438, 6, 15, 39, 3, rgb(6, 6, 7));
    // The name plate along the top row's lower edge.
    groove(cr, 86, 52.5, 612, 52.5);
    text(cr, font, 9, "ACID BASS LINE SYNTHESIZER", 88, 61.5, Align::Left, kGrey220, 0.45, 1.6);
    const std::string name = "KORVANE";
    // Measured with the same 15 and 3.0 that the text call below gets, so that the name ends at
    // 612, level with the groove; change them together.
    const double nameW = textWidth(cr, font, 15, name, 3.0);
    text(cr, font, 15, name, 612 - nameW, 61.5, Align::Left, kGrey220, 0.85, 3.0);
    // The window's two accents as a pair of slanted bars before the name.
    for (int i = 0; i < 2; ++i) {
        // The second bar starts 7 after the first and reaches 7 further at its top, so the pair
        // ends 22 - 14 = 8 before the name.
        const double x = 612 - nameW - 22 + i * 7;
        cairo_move_to(cr, x + 3, 56);
        cairo_line_to(cr, x + 7, 56);
        cairo_line_to(cr, x + 4, 67);
        cairo_line_to(cr, x, 67);
        cairo_close_path(cr);
        setColour(cr, i == 0 ? kOrange : kBlue);
        cairo_fill(cr);
    }

    soundPanel(cr, kPatternPanel);
    bed(cr, 17.5, 95.5, 86, 66, 4, rgb(14, 15, 17));
    groove(cr, 21, 118.5, 99, 118.5);

    soundPanel(cr, kDistortionPanel);
    soundPanel(cr, kDelayPanel);
    soundPanel(cr, kVoicePanel);
    groove(cr, 540.5, 176, 540.5, 236);

    stepPanel(cr);

    soundPanel(cr, kBottomPanel);
    bed(cr, 9.5, 392.5, 70, 20, 4, rgb(14, 15, 17));
    bed(cr, 6.5, 414.5, 73, 18, 3, rgb(8, 9, 11));
    groove(cr, 124.5, 395, 124.5, 430);
    groove(cr, 376.5, 395, 376.5, 430);
    groove(cr, 489.5, 395, 489.5, 430);
    bed(cr, 501.5, 392.5, 36, 18, 4, rgb(14, 15, 17));
    bed(cr, 563.5, 392.5, 36, 18, 4, rgb(14, 15, 17));
    // A vent grille where the bottom row leaves room.
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 17; ++col) {
            // Odd rows shift by 3, half the column pitch, to stagger the holes. Centres run from
            // 385 to 484, between the grooves at 376.5 and 489.5.
            const double x = 385 + col * 6 + (row % 2) * 3, y = 398 + row * 7;
            // The light disc goes first and one pixel lower, so the dark one leaves only a thin
            // lit rim below it.
            cairo_arc(cr, x, y + 1, 1.5, 0, 2 * M_PI);
            setColour(cr, rgb(255, 255, 255), 0.06);
            cairo_fill(cr);
            cairo_arc(cr, x, y, 1.5, 0, 2 * M_PI);
            setColour(cr, rgb(0, 0, 0), 0.75);
            cairo_fill(cr);
        }
    }
}

void pianoBackground(cairo_t* cr) {
    // The same step panel as the background, so the edges meet where the panel ends.
    cairo_save(cr);
    // Moves the window's coordinates so that the keyboard panel's corner becomes this image's
    // origin. kKeys is used after the restore, so it counts from the image's own corner.
    cairo_translate(cr, -kKeyboardPanel.l, -kKeyboardPanel.t);
    setColour(cr, kGap);
    cairo_paint(cr);
    soundPanel(cr, kStepPanel);
    cairo_restore(cr);
    const Box k = kKeys;
    bed(cr, k.l - 3, k.t - 4, k.w() + 6, k.h() + 6, 3, rgb(6, 6, 7));
    // Felt strip above the keys.
    cairo_rectangle(cr, k.l - 1, k.t - 3, k.w() + 2, 3);
    fillVertical(cr, k.t - 3, k.t, scale(kOrange, 0.55), scale(kOrange, 0.35));
    cairo_new_path(cr);
}

void whiteKey(cairo_t* cr, bool lit) {
    const double w = kWhiteKeyW - 1, h = kWhiteKeyH;
    // Starting 4 above the frame pushes the rounded top corners out of sight, where the clip in
    // twoFrames cuts them off. The width leaves one pixel free as the gap to the next key.
    roundedRect(cr, 0, -4, w, h + 4, 2);
    const Rgb top = lit ? rgb(255, 214, 130) : rgb(236, 234, 228);
    const Rgb bottom = lit ? rgb(255, 170, 0) : rgb(250, 249, 245);
    fillVertical(cr, 0, h, top, bottom);
    // Drops the key's outline so that the shadow rectangle is filled alone.
    cairo_new_path(cr);
    // Shadow under the felt and the rounded front lip.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, 6);
    cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, 0.35);
    cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0);
    cairo_set_source(cr, p);
    cairo_rectangle(cr, 0, 0, w, 6);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    roundedRect(cr, 0.5, h - 7, w - 1, 6.5, 2);
    setColour(cr, rgb(0, 0, 0), lit ? 0.12 : 0.07);
    cairo_fill(cr);
    cairo_move_to(cr, 1, h - 7.5);
    cairo_line_to(cr, w - 1, h - 7.5);
    setColour(cr, rgb(255, 255, 255), 0.6);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    cairo_move_to(cr, w - 0.5, 0);
    cairo_line_to(cr, w - 0.5, h - 2);
    setColour(cr, rgb(0, 0, 0), 0.18);
    cairo_stroke(cr);
}

void blackKey(cairo_t* cr, bool lit) {
    const double w = kBlackKeyW, h = kBlackKeyH;
    roundedRect(cr, 0, -3, w, h + 3, 1.5);
    setColour(cr, rgb(8, 8, 9));
    cairo_fill(cr);
    // The face ends at h - 8, which leaves the darker body showing as the key's front.
    roundedRect(cr, 1.2, -3, w - 2.4, h - 5, 1.2);
    const Rgb top = lit ? rgb(150, 90, 0) : rgb(30, 31, 34);
    const Rgb bottom = lit ? rgb(255, 160, 0) : rgb(58, 60, 65);
    fillVertical(cr, 0, h - 8, top, bottom);
    cairo_new_path(cr);
    cairo_move_to(cr, 2.5, 2);
    cairo_line_to(cr, 2.5, h - 10);
    setColour(cr, rgb(255, 255, 255), lit ? 0.3 : 0.12);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
}

// Stacks the unlit key above the lit one. The clip is needed because the keys draw from a negative
// y: without it the lit key would paint over the last rows of the unlit frame.
void twoFrames(cairo_t* cr, int frameH, int w, void (*key)(cairo_t*, bool)) {
    for (int lit = 0; lit < 2; ++lit) {
        cairo_save(cr);
        cairo_rectangle(cr, 0, lit * frameH, w, frameH);
        cairo_clip(cr);
        cairo_translate(cr, 0, lit * frameH);
        key(cr, lit == 1);
        cairo_restore(cr);
    }
}

} // namespace

void addPanels(std::vector<Image>& out) {
    // Grain comes last so that it covers the finished drawing, text included.
    out.push_back({"background.png", kWindowWidth, kWindowHeight, [](cairo_t* cr, const Font& f) {
                       background(cr, f);
                       grain(cairo_get_target(cr));
                   }});
    out.push_back(
        {"pianobackground.png", int(kKeyboardPanel.w()), int(kKeyboardPanel.h()), [](cairo_t* cr, const Font&) {
             pianoBackground(cr);
             grain(cairo_get_target(cr));
         }});
}

void addKeyboard(std::vector<Image>& out) {
    // The doubled height holds the two frames that twoFrames draws.
    out.push_back({"whitekey.png", kWhiteKeyW, 2 * kWhiteKeyH,
                   [](cairo_t* cr, const Font&) { twoFrames(cr, kWhiteKeyH, kWhiteKeyW, whiteKey); }});
    out.push_back({"blackkey.png", kBlackKeyW, 2 * kBlackKeyH,
                   [](cairo_t* cr, const Font&) { twoFrames(cr, kBlackKeyH, kBlackKeyW, blackKey); }});
}

} // namespace artwork
