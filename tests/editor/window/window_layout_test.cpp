// The window as the layout gives it: every view in the order it is made
// (and drawn), with its class, rectangle, tag, images, text, font and
// colour, read back from the opened window.
#include "editor/controls/button.h"
#include "editor/controls/drop_down.h"
#include "editor/controls/keyboard.h"
#include "editor/controls/knob.h"
#include "editor/controls/notebox.h"
#include "editor/controls/octave_box.h"
#include "editor/controls/pattern_selector2.h"
#include "editor/controls/push_button.h"
#include "editor/controls/spin_box.h"
#include "editor/controls/switch.h"
#include "editor/controls/touch_display.h"
#include "tests/editor/window/window_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace window_test;
using VSTGUI::CColor;

constexpr CColor kNone(0, 0, 0, 0);
constexpr CColor kGrey220(220, 220, 220, 255);
constexpr CColor kGrey210(210, 210, 210, 255);
constexpr CColor kOrange(255, 170, 0, 255);
constexpr CColor kBlue(0, 170, 255, 255);
// Close to kOrange but not equal, 166 of green against 170. The tempo box's row alone uses it, and
// kOrange would fail there.
constexpr CColor kTempoOrange(255, 166, 0, 255);
constexpr const char* kFamily = "Tw Cen MT Condensed Extra Bold";

// One view, or `count` views `pitch` pixels apart. Rectangles in window
// pixels; tag -1: not a parameter control; images: normal, pressed, active
// (a knob's strip, a panel's background); text nullptr: not checked; font
// size 0: none; colour kNone: not checked.
struct Want {
    const char* className;
    int left, top, right, bottom;
    // Parameter 0 is a real tag, the volume knob's, so absence has to be negative.
    int tag;
    // The three names are judged together. When one of them is given, a nullptr among the others
    // means that no image is expected there and compares as an empty name; when all three are
    // nullptr the images are not looked at. The row for arrowleftnormal.png therefore also demands
    // that this button has no active face.
    const char* normal;
    const char* pressed;
    const char* active;
    const char* text;
    // The size, and with it the family, is checked only on a view that shows text, so the
    // Notebox's row can give 12 whether or not its cells are empty.
    int fontSize;
    CColor colour;
    // Copies differ in x alone and must follow one another in the tree. With left 17, right 33,
    // count 16 and pitch 35, copy 0 spans 17 to 33 and copy 15, moved by 525, spans 542 to 558.
    int count = 1;
    int pitch = 0;
};

// Recognised by comparing pointers, not characters, so a row has to use this constant itself
// rather than a literal with the same character.
constexpr const char* kAny = "*"; // an image checked elsewhere
constexpr const char* kSmall = "TB1 brighter small.png";
constexpr const char* kBig = "TB1 brighter.png";
constexpr const char* kPad = "push blue serum like.png";
constexpr const char* kPadDim = "push blue serum like1.png";
constexpr const char* kPadLit = "push blue serum like2.png";

// clang-format off
const Want kWindow[] = {
    {"Knob", 16, 16, 66, 66, 0, kSmall, nullptr, nullptr, nullptr, 0, kNone},
    {"CViewContainer", 86, 12, 197, 46, -1, "patterndisplay.png", nullptr, nullptr, nullptr, 0, kNone},
    {"TouchDisplay", 86, 12, 197, 46, -1, nullptr, nullptr, nullptr, "pattern 1", 14, kOrange},
    {"COptionMenu", 210, 10, 241, 41, -1, "LOGO KV 41x41 orange.png", nullptr, nullptr, nullptr, 0, kNone},
    {"PushButton", 380, 10, 415, 45, -1, "forward orange border.png", "forward orange border1.png", "forward orange border2.png", nullptr, 0, kNone},
    {"PushButton", 350, 10, 385, 45, -1, "stop orange border.png", "stop orange border1.png", "stop orange border2.png", nullptr, 0, kNone},
    {"PushButton", 320, 10, 355, 45, -1, "play orange border.png", "play orange border1.png", "play orange border2.png", nullptr, 0, kNone},
    {"PushButton", 260, 10, 295, 45, -1, "backward orange border.png", "backward orange border1.png", "backward orange border2.png", nullptr, 0, kNone},
    {"PushButton", 290, 10, 325, 45, -1, "new rec.png", "new rec1.png", "new rec2.png", nullptr, 0, kNone},
    {"Switch", 440, 8, 452, 44, 26, "switch1.png", nullptr, nullptr, nullptr, 0, kNone},
    // Six pixels wider than the layout's 40: the bundle's face needs them.
    {"SimpleDisplay", 455, 2, 501, 18, -1, nullptr, nullptr, nullptr, "host sync", 11, kGrey210},
    {"SimpleDisplay", 455, 16, 501, 32, -1, nullptr, nullptr, nullptr, "internal", 11, kGrey210},
    {"SimpleDisplay", 455, 30, 501, 46, -1, nullptr, nullptr, nullptr, "midi in", 11, kGrey210},
    {"SpinBox", 548, 24, 608, 48, 27, "arrowup.png", "arrowdown.png", nullptr, "120", 14, kTempoOrange},
    {"CTextLabel", 19, 2, 65, 22, -1, nullptr, nullptr, nullptr, "VOLUME", 11, kGrey220},
    {"CTextLabel", 554, 2, 604, 21, -1, nullptr, nullptr, nullptr, "TEMPO", 11, kGrey220},
    {"PatternSelector2", 20, 98, 100, 158, 14, nullptr, nullptr, nullptr, nullptr, 0, kNone},
    {"CTextLabel", 20, 76, 111, 96, -1, nullptr, nullptr, nullptr, "PATTERNS", 11, kGrey220},
    {"CTextLabel", 130, 76, 161, 96, -1, nullptr, nullptr, nullptr, "STEPS", 11, kGrey220},
    {"SpinBox", 120, 95, 171, 116, 10, "smallarrowup.png", "smallarrowdown.png", nullptr, "16", 11, kNone},
    {"CTextLabel", 120, 118, 171, 136, -1, "piano2.png", nullptr, nullptr, "", 0, kNone},
    {"Button", 170, 119, 186, 135, 28, kPad, kPadDim, kPadLit, nullptr, 0, kNone},
    {"Knob", 274, 93, 324, 142, 25, kSmall, nullptr, nullptr, nullptr, 0, kNone},
    {"Knob", 206, 93, 256, 143, 24, kSmall, nullptr, nullptr, nullptr, 0, kNone},
    {"Button", 222, 77, 238, 93, 22, kPad, kPadDim, kPadLit, nullptr, 0, kNone},
    {"CTextLabel", 238, 76, 299, 96, -1, nullptr, nullptr, nullptr, "DISTORSION", 11, kGrey220},
    {"CTextLabel", 216, 147, 247, 167, -1, nullptr, nullptr, nullptr, "DRIVE", 11, kGrey220},
    {"TouchDisplay", 277, 147, 319, 167, -1, nullptr, nullptr, nullptr, "Dry/Wet", 11, kGrey220},
    {"Knob", 410, 93, 460, 143, 18, kSmall, nullptr, nullptr, nullptr, 0, kNone},
    {"Knob", 343, 93, 393, 143, 19, kSmall, nullptr, nullptr, nullptr, 0, kNone},
    {"Knob", 473, 93, 523, 143, 20, kSmall, nullptr, nullptr, nullptr, 0, kNone},
    {"Knob", 534, 93, 584, 143, 21, kSmall, nullptr, nullptr, nullptr, 0, kNone},
    {"Button", 537, 77, 553, 93, 16, kPad, kPadDim, kPadLit, nullptr, 0, kNone},
    {"Button", 344, 77, 360, 93, 15, kPad, kPadDim, kPadLit, nullptr, 0, kNone},
    {"Button", 424, 77, 440, 93, 17, kPad, kPadDim, kPadLit, nullptr, 0, kNone},
    {"CTextLabel", 360, 76, 391, 96, -1, nullptr, nullptr, nullptr, "DELAY", 11, kGrey220},
    {"CTextLabel", 441, 76, 502, 96, -1, nullptr, nullptr, nullptr, "PING PONG", 11, kGrey220},
    {"CTextLabel", 554, 76, 585, 96, -1, nullptr, nullptr, nullptr, "SYNC", 11, kGrey220},
    {"CTextLabel", 420, 147, 451, 167, -1, nullptr, nullptr, nullptr, "TIME", 11, kGrey220},
    {"CTextLabel", 359, 147, 380, 167, -1, nullptr, nullptr, nullptr, "VOL", 11, kGrey220},
    {"CTextLabel", 472, 147, 523, 167, -1, nullptr, nullptr, nullptr, "FEEDBACK", 11, kGrey220},
    {"CTextLabel", 544, 147, 575, 167, -1, nullptr, nullptr, nullptr, "FILTER", 11, kGrey220},
    {"Knob", 9, 166, 73, 230, 2, kBig, nullptr, nullptr, nullptr, 0, kNone},
    {"Knob", 74, 166, 138, 230, 3, kBig, nullptr, nullptr, nullptr, 0, kNone},
    {"Knob", 138, 166, 202, 230, 4, kBig, nullptr, nullptr, nullptr, 0, kNone},
    {"Knob", 201, 166, 265, 230, 5, kBig, nullptr, nullptr, nullptr, 0, kNone},
    {"Knob", 269, 166, 333, 230, 6, kBig, nullptr, nullptr, nullptr, 0, kNone},
    {"Knob", 338, 166, 402, 230, 7, kBig, nullptr, nullptr, nullptr, 0, kNone},
    {"Knob", 405, 166, 469, 230, 8, kBig, nullptr, nullptr, nullptr, 0, kNone},
    {"Knob", 467, 166, 531, 230, 9, kBig, nullptr, nullptr, nullptr, 0, kNone},
    {"Button", 558, 180, 593, 215, 1, "Sawtooth border.png", "orange border1.png", "square orange border.fw.png", nullptr, 0, kNone},
    {"CTextLabel", 28, 219, 60, 239, -1, nullptr, nullptr, nullptr, "TUNE", 11, kGrey220},
    {"CTextLabel", 86, 219, 127, 239, -1, nullptr, nullptr, nullptr, "CUT OFF", 11, kGrey220},
    {"CTextLabel", 161, 219, 182, 239, -1, nullptr, nullptr, nullptr, "RES", 11, kGrey220},
    {"CTextLabel", 216, 219, 252, 239, -1, nullptr, nullptr, nullptr, "M ENV", 11, kGrey220},
    {"CTextLabel", 286, 219, 317, 239, -1, nullptr, nullptr, nullptr, "DECAY", 11, kGrey220},
    {"CTextLabel", 350, 219, 391, 239, -1, nullptr, nullptr, nullptr, "ACCENT", 11, kGrey220},
    {"CTextLabel", 422, 219, 453, 239, -1, nullptr, nullptr, nullptr, "GATE", 11, kGrey220},
    {"CTextLabel", 479, 219, 520, 239, -1, nullptr, nullptr, nullptr, "GROOVE", 11, kGrey220},
    {"CTextLabel", 550, 219, 611, 239, -1, nullptr, nullptr, nullptr, "WAVEFORM", 11, kGrey220},
    {"PushButton", 17, 272, 33, 288, -1, kPad, kPadDim, kPadLit, nullptr, 0, kNone, 16, 35},
    {"PushButton", 17, 252, 33, 268, -1, kPad, "push orange serum like1.png", "push orange serum like2.png", nullptr, 0, kNone, 16, 35},
    {"Notebox", 15, 300, 37, 318, -1, nullptr, nullptr, nullptr, nullptr, 12, kOrange, 16, 35},
    {"OctaveBox", 15, 327, 37, 345, -1, nullptr, nullptr, nullptr, nullptr, 12, kBlue, 16, 35},
    // Gate buttons: checked column by column below.
    {"PushButton", 8, 347, 44, 383, -1, "bluetoggle 3.png", kAny, kAny, nullptr, 0, kNone, 16, 35},
    {"CTextLabel", 579, 250, 620, 270, -1, nullptr, nullptr, nullptr, "Accent", 11, kOrange},
    {"CTextLabel", 582, 270, 613, 290, -1, nullptr, nullptr, nullptr, "Slide", 11, kBlue},
    {"CTextLabel", 583, 298, 614, 318, -1, nullptr, nullptr, nullptr, "Note", 11, kOrange},
    {"CTextLabel", 579, 325, 620, 345, -1, nullptr, nullptr, nullptr, "Octave", 11, kBlue},
    {"CTextLabel", 578, 353, 619, 373, -1, nullptr, nullptr, nullptr, "On/Off", 11, kGrey220},
    {"PushButton", 142, 394, 158, 410, -1, kPad, kPadLit, nullptr, nullptr, 0, kNone},
    {"PushButton", 180, 394, 196, 410, -1, kPad, kPadLit, nullptr, nullptr, 0, kNone},
    {"PushButton", 220, 394, 236, 410, -1, kPad, kPadLit, nullptr, nullptr, 0, kNone},
    {"PushButton", 260, 394, 276, 410, -1, kPad, kPadLit, nullptr, nullptr, 0, kNone},
    {"PushButton", 303, 394, 319, 410, -1, kPad, kPadLit, nullptr, nullptr, 0, kNone},
    {"PushButton", 345, 394, 361, 410, -1, kPad, kPadLit, nullptr, nullptr, 0, kNone},
    {"CTextLabel", 135, 412, 166, 432, -1, nullptr, nullptr, nullptr, "clear", 11, kGrey220},
    {"CTextLabel", 169, 412, 211, 432, -1, nullptr, nullptr, nullptr, "random", 11, kGrey220},
    {"CTextLabel", 216, 412, 242, 432, -1, nullptr, nullptr, nullptr, "copy", 11, kGrey220},
    {"CTextLabel", 254, 412, 285, 432, -1, nullptr, nullptr, nullptr, "paste", 11, kGrey220},
    {"CTextLabel", 294, 412, 331, 432, -1, nullptr, nullptr, nullptr, "import", 11, kGrey220},
    {"CTextLabel", 336, 412, 373, 432, -1, nullptr, nullptr, nullptr, "export", 11, kGrey220},
    {"PushButton", 12, 394, 28, 410, -1, "steps-normal.png", "steps-pressed.png", "steps-active.png", nullptr, 0, kNone, 4, 16},
    {"TouchDisplay", 5, 414, 80, 433, -1, nullptr, nullptr, nullptr, "steps 1 - 16", 11, kGrey220},
    {"PushButton", 94, 394, 110, 410, -1, kPad, "push orange serum like1.png", "push orange serum like2.png", nullptr, 0, kNone},
    {"CTextLabel", 88, 413, 114, 432, -1, nullptr, nullptr, nullptr, "edit", 11, kGrey220},
    {"PushButton", 566, 394, 580, 408, -1, "moins1.png", "moins2.png", "moins.png", nullptr, 0, kNone},
    {"PushButton", 582, 394, 596, 408, -1, "plus1.png", "plus2.png", "plus.png", nullptr, 0, kNone},
    {"CTextLabel", 555, 412, 616, 432, -1, nullptr, nullptr, nullptr, "transpose", 11, kGrey220},
    {"PushButton", 504, 394, 518, 408, -1, "arrowleftnormal.png", "arrowleftpressed.png", nullptr, nullptr, 0, kNone},
    {"PushButton", 520, 394, 534, 408, -1, "arrowrightnormal.png", "arrowrightpressed.png", nullptr, nullptr, 0, kNone},
    {"CTextLabel", 492, 413, 549, 433, -1, nullptr, nullptr, nullptr, "step shift", 11, kGrey220},
    {"CViewContainer", 0, 244, 622, 385, -1, "pianobackground.png", nullptr, nullptr, nullptr, 0, kNone},
    {"Keyboard", 8, 252, 616, 380, -1, nullptr, nullptr, nullptr, nullptr, 0, kNone},
    {"DropDown", 120, 138, 186, 159, 11, "arrowup.png", nullptr, nullptr, "AUTO", 11, kNone},
};
// clang-format on

std::string name(const VSTGUI::CBitmap* b) {
    // A null bitmap gives an empty name, the same as a null string in the overload below, so a
    // missing image and a row's nullptr compare equal. The argument must have a type: a bare
    // nullptr would fit both overloads and not compile.
    return b ? b->getResourceName() : std::string();
}

std::string name(const char* n) {
    return n ? n : "";
}

// The images a view holds: a button's three faces, a knob's strip, a
// switch's knob, a spin box's arrows, or the background.
std::vector<std::string> imagesOf(VSTGUI::CView* view, const kt::ViewInfo& info) {
    // The faces are read from the button's fields, not from what it drew, so all three can be
    // compared whatever state the button is in. Like every path through this function, this one
    // returns three names, because the caller indexes 0 to 2 without asking for the size.
    if (auto* b = dynamic_cast<PushButton*>(view))
        return {name(b->m_face.normal), name(b->m_face.pressed), name(b->m_face.active)};
    if (auto* b = dynamic_cast<Button*>(view))
        return {name(b->m_face.normal), name(b->m_face.pressed), name(b->m_face.active)};
    if (auto* d = dynamic_cast<DropDown*>(view))
        return {name(d->m_arrow), "", ""};
    // Reached by the panels, the labels and the logo menu. A knob, switch or spin box passes this
    // line only when it has no background; with one, the background would be reported in place of
    // what it draws.
    if (view->getBackground())
        return {name(view->getBackground()), "", ""};
    // Knob, switch and spin box: what they draw, in order.
    std::vector<std::string> drawn = info.bitmaps();
    // Pads a short list with empty names, so that the indexing below stays in range even for a
    // view that drew nothing, and cuts a long one to its first three entries.
    drawn.resize(3);
    if (dynamic_cast<Knob*>(view) || dynamic_cast<Switch*>(view))
        drawn[1] = drawn[2] = "";
    // The table's order is up, then down. A box that drew smallarrowdown.png first and
    // smallarrowup.png second has the two swapped, and one that drew up first is left as it is.
    if (dynamic_cast<SpinBox*>(view)) {
        // Drawn bottom-right (up) then top-right (down), in either order.
        if (drawn[0] == "arrowdown.png" || drawn[0] == "smallarrowdown.png")
            std::swap(drawn[0], drawn[1]);
        drawn[2] = "";
    }
    return drawn;
}

TEST(WindowLayout, EveryViewStandsWhereTheLayoutSaysWithItsImagesTextsFontsAndColours) {
    Window w;
    // The whole window is drawn before the tree is taken, as imagesOf judges knobs, the switch and
    // the spin boxes by the bitmaps they drew. The tree is a single snapshot that serves the whole
    // loop.
    kt::renderAll(w.frame());
    const auto tree = w.tree();
    // Index into the flat tree. It runs on across rows and copies, which makes the order of the
    // views part of the test: the row for sixteen gate buttons uses up sixteen entries before the
    // next row is read. A row inserted or removed shifts all the rows after it.
    std::size_t at = 0;
    for (const Want& want : kWindow) {
        for (int i = 0; i < want.count; ++i, ++at) {
            // Fatal, unlike the checks that follow, because the next line indexes the tree.
            ASSERT_LT(at, tree.size()) << "the window has fewer views than the layout";
            const kt::ViewInfo& v = tree[at];
            const int dx = i * want.pitch;
            SCOPED_TRACE(std::string(want.className) + " at " + std::to_string(want.left + dx) + "," +
                         std::to_string(want.top) + " (view " + std::to_string(at) + ")");
            EXPECT_EQ(v.className, want.className);
            EXPECT_EQ(int(v.rect.left), want.left + dx);
            EXPECT_EQ(int(v.rect.top), want.top);
            EXPECT_EQ(int(v.rect.right), want.right + dx);
            EXPECT_EQ(int(v.rect.bottom), want.bottom);
            if (want.tag >= 0) {
                EXPECT_TRUE(v.isControl);
                EXPECT_EQ(v.tag, want.tag);
                // Both directions are checked: the view carries the tag, and asking the editor for
                // that tag leads back to this very view.
                EXPECT_EQ(w.editor->controlOf(want.tag), v.view) << "the control of parameter " << want.tag;
                // The editor has to be the listener, since that is how a gesture on the control
                // reaches it as a valueChanged call.
                EXPECT_EQ(static_cast<VSTGUI::CControl*>(v.view)->getListener(), w.editor);
            }
            if (want.normal || want.pressed || want.active) {
                const auto images = imagesOf(v.view, v);
                const char* wanted[] = {want.normal, want.pressed, want.active};
                for (int k = 0; k < 3; ++k) {
                    if (wanted[k] != kAny) {
                        EXPECT_EQ(images[std::size_t(k)], name(wanted[k])) << "image " << k;
                    }
                }
            }
            if (want.text) {
                EXPECT_EQ(v.text(), want.text);
            }
            if (want.fontSize && !v.text().empty()) {
                EXPECT_EQ(v.fontName(), kFamily);
                EXPECT_EQ(int(v.fontSize()), want.fontSize);
            }
            if (want.colour != kNone && !v.text().empty()) {
                EXPECT_EQ(v.textColour(), want.colour);
            }
        }
    }
    // The loop stops when the table ends, so views added after the last listed one would go unseen
    // without this count.
    EXPECT_EQ(at, tree.size()) << "the window has views the layout does not list";
}

// The table lists all sixteen gate buttons in one row and marks their pressed and active faces as
// kAny, because these differ by column; they are settled here. The normal face is the same for
// every column and stays in the table.
TEST(WindowLayout, GateButtonsLightBlueOnTheBeatAndOrangeBetween) {
    Window w;
    for (int i = 0; i < 16; ++i) {
        auto* gate = w.at<PushButton>("PushButton", 8 + 35 * i, 347);
        ASSERT_TRUE(gate) << i;
        // Columns 0, 4, 8 and 12 are the beats and get the blue faces; the twelve others get the
        // orange ones.
        const bool beat = i % 4 == 0;
        EXPECT_EQ(name(gate->m_face.active), beat ? "bluetoggle 5.png" : "orangetoggle 3.png") << i;
        EXPECT_EQ(name(gate->m_face.pressed), beat ? "bluetoggle 4.png" : "orangetoggle 2.png") << i;
        EXPECT_TRUE(gate->m_toggle);
    }
}

TEST(WindowLayout, TheFrameShowsTheBackgroundAndEveryCellItsFontAndColours) {
    Window w;
    // The frame is not one of the views in the tree, whose first row is the volume knob, so its
    // background has to be checked apart from the table.
    EXPECT_EQ(name(w.frame()->getBackground()), "background.png");
    for (int i = 0; i < 16; ++i) {
        auto* note = w.at<Notebox>("Notebox", 15 + 35 * i, 300);
        auto* octave = w.at<OctaveBox>("OctaveBox", 15 + 35 * i, 327);
        ASSERT_TRUE(note && octave) << i;
        // Both classes derive from StepCell, and the casts give the two pointers the common type
        // that the braced list needs, so one loop covers the members they share.
        for (StepCell* cell : {static_cast<StepCell*>(note), static_cast<StepCell*>(octave)}) {
            // Read from the member rather than from drawn text: the table skips font and colour on
            // a view without text, while here an empty cell is checked as well.
            EXPECT_EQ(cell->m_font->getName(), kFamily);
            EXPECT_EQ(int(cell->m_font->getSize()), 12);
            EXPECT_EQ(cell->m_backgroundColour, VSTGUI::kBlackCColor);
        }
        EXPECT_EQ(note->m_textColour, kOrange);
        EXPECT_EQ(octave->m_textColour, kBlue);
    }
}

TEST(WindowLayout, FlagsOfTheTransportAndToolButtons) {
    Window w;
    // An idle is where the editor brings its controls up to date, so the flags are read after one.
    w.idle();
    // The corner finds the button and the three flags are what it should hold. The five transport
    // buttons come first, then clear, edit, and the left button of the transpose and step shift
    // pairs.
    struct Case {
        int left, top;
        bool toggle, latched, locked;
    };
    const Case cases[] = {
        {380, 10, false, false, false}, {350, 10, false, false, false},  {320, 10, true, true, true},
        {260, 10, false, false, false}, {290, 10, true, false, true},    {142, 394, false, false, false},
        {94, 394, true, false, false},  {566, 394, false, false, false}, {504, 394, false, false, false},
    };
    for (const Case& c : cases) {
        auto* b = w.at<PushButton>("PushButton", c.left, c.top);
        ASSERT_TRUE(b) << c.left << "," << c.top;
        EXPECT_EQ(b->m_toggle, c.toggle) << c.left << "," << c.top;
        EXPECT_EQ(b->m_latched, c.latched) << c.left << "," << c.top;
        // Play is locked by host sync, where the window starts.
        EXPECT_EQ(b->m_locked, c.locked) << c.left << "," << c.top;
    }
    // The record lamp calls nothing, whatever happens to it.
    auto* lamp = w.at<PushButton>("PushButton", 290, 10);
    EXPECT_FALSE(lamp->m_pressCallback || lamp->m_valueCallback || lamp->m_rightClickCallback);
    EXPECT_TRUE(w.at<PushButton>("PushButton", 320, 10)->m_pressCallback);
    EXPECT_TRUE(w.at<PushButton>("PushButton", 350, 10)->m_pressCallback);
}

TEST(WindowLayout, KnobDefaultsAndSpinBoxRanges) {
    Window w;
    const std::pair<int, float> defaults[] = {{0, 100}, {25, 50}, {24, 50}, {18, 50}, {19, 40},
                                              {20, 30}, {21, 50}, {2, 50},  {3, 25},  {4, 100},
                                              {5, 50},  {6, 50},  {7, 100}, {8, 50},  {9, 0}};
    // The position is in percent. Each knob is first sent to the far end, at least half the range
    // from its default, so a reset that did nothing would be noticed. Knob 3 starts at 1 and must
    // come back to 0.25; knob 0 starts at 0 and must reach 1.
    for (auto [tag, position] : defaults) {
        auto* knob = dynamic_cast<Knob*>(w.editor->controlOf(tag));
        ASSERT_TRUE(knob) << tag;
        // The reset gesture goes to the default.
        knob->setValue(position >= 50 ? 0.f : 1.f);
        const VSTGUI::CRect r = knob->getViewSize();
        // Control with the left button is the reset gesture. The point is five pixels inside the
        // knob's own rectangle, so it follows the knob if the layout moves it.
        kt::click(w.frame(), {r.left + 5, r.top + 5}, VSTGUI::CButtonState(VSTGUI::kLButton | VSTGUI::kControl));
        EXPECT_FLOAT_EQ(knob->getValue(), position / 100.f) << tag;
    }
    auto* tempo = dynamic_cast<SpinBox*>(w.editor->controlOf(27));
    auto* steps = dynamic_cast<SpinBox*>(w.editor->controlOf(10));
    ASSERT_TRUE(tempo && steps);
    // The window starts in host sync, where the tempo box is disabled. Setting the field by hand
    // spares the test a change of sync type.
    tempo->m_enabled = true;
    tempo->setValue(0.f);
    // The two ends fix the range: the count is 40 plus 260 times the value, so 0 gives 40 and 1
    // gives 300.
    EXPECT_EQ(tempo->getCount(), 40);
    tempo->setValue(1.f);
    EXPECT_EQ(tempo->getCount(), 300);
    steps->setValue(0.f);
    EXPECT_EQ(steps->getCount(), 1);
    auto* list = dynamic_cast<DropDown*>(w.editor->controlOf(11));
    ASSERT_TRUE(list);
    const char* items[] = {"Free", "1 step", "1 beat", "1 BAR", "AUTO"};
    for (int k = 0; k < 5; ++k) {
        // Five entries share four equal intervals, from 0 for Free to 1 for AUTO; 0.25 selects 1
        // step and 0.75 selects 1 BAR.
        list->setValue(float(k) / 4.f);
        EXPECT_EQ(list->getSelectedText(), items[k]);
    }
}

// An install without its Resources folder (or with an empty one): the window
// says so and names the folder, and stderr hears of it once per folder.
TEST(WindowLayout, WithoutItsImagesTheWindowSaysWhereItLooked) {
    const std::string empty = ::testing::TempDir() + "korvane-empty-resources";
    std::filesystem::create_directories(empty);
    struct Case {
        std::string folder;
        const char* says;
        const char* logs;
    };
    for (const Case& c : {Case{::testing::TempDir() + "korvane-no-such-folder/Resources",
                               "Korvane cannot find its Resources folder:", "no Resources folder at"},
                          Case{empty, "Korvane cannot find its images in its Resources folder:",
                               "no images in the Resources folder"}}) {
        SCOPED_TRACE(c.folder);
        // Built without opening, so the folder can be changed before the first open looks for
        // images.
        Window w({}, false);
        VSTGUI::setResourcesFolder(c.folder);
        ::testing::internal::CaptureStderr();
        // Opened twice on the same folder, because the message on stderr is due once per folder:
        // the second open must show the notice again and log nothing more. On the first pass
        // nothing is open yet, and close has to accept that.
        for (int i = 0; i < 2; ++i) {
            w.editor->close();
            ASSERT_TRUE(w.editor->open(nullptr));
            w.idle();
        }
        const std::string said = ::testing::internal::GetCapturedStderr();
        // The notice's lines, over every other view.
        const std::vector<kt::ViewInfo> tree = w.tree();
        // Guards the subtraction below: the size is unsigned, and with fewer than three views it
        // would wrap round to a huge index.
        ASSERT_GE(tree.size(), 3u);
        std::vector<std::string> shown;
        for (std::size_t i = tree.size() - 3; i < tree.size(); ++i) {
            EXPECT_EQ(tree[i].className, "CTextLabel");
            EXPECT_EQ(tree[i].depth, 0);
            shown.push_back(tree[i].text());
        }
        EXPECT_EQ(shown, (std::vector<std::string>{
                             c.says, c.folder, "Reinstall the plug-in with its Resources folder beside Korvane.so."}));
        // The whole captured output is compared, not searched, so a second copy of the line from
        // the second open would fail here.
        EXPECT_EQ(said, std::string("Korvane: ") + c.logs + " " + c.folder +
                            "; the window shows no images (reinstall the plug-in)\n");
        if (const char* out = std::getenv("KORVANE_NOTICE_SHOT"))
            kt::writePNG(w.frame(), out);
    }
}

// With them, no notice.
TEST(WindowLayout, WithItsImagesTheWindowShowsNoNotice) {
    Window w;
    // Both headlines of the notice begin with the words searched for, so one search per view
    // covers the missing and the empty folder.
    for (const kt::ViewInfo& v : w.tree())
        EXPECT_EQ(v.text().find("Korvane cannot find"), std::string::npos);
}

} // namespace
