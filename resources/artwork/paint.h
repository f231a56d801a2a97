// Drawing helpers shared by every painter of the artwork generator: colours,
// shapes, lit surfaces and text in the bundle's own font.
#pragma once

#include <cairo.h>

#include <memory>
#include <string>

namespace artwork {

struct Rgb {
    double r, g, b;
};

constexpr Rgb rgb(int r, int g, int b) {
    return {r / 255.0, g / 255.0, b / 255.0};
}

// The window's colours.
constexpr Rgb kOrange = rgb(255, 170, 0);
constexpr Rgb kBlue = rgb(0, 170, 255);
constexpr Rgb kGrey220 = rgb(220, 220, 220);
constexpr Rgb kRed = rgb(255, 62, 48);
constexpr Rgb kPanel = rgb(42, 45, 51);
constexpr Rgb kPanelDark = rgb(33, 35, 40);
constexpr Rgb kGap = rgb(17, 18, 21);
constexpr Rgb kInk = rgb(12, 13, 15);

Rgb mix(Rgb a, Rgb b, double t);
Rgb scale(Rgb c, double k);

void setColour(cairo_t* cr, Rgb c, double alpha = 1.0);
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
// Fills the current path with a top-to-bottom gradient between y0 and y1; keeps the path.
void fillVertical(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom, double alpha = 1.0);
// A soft halo of colour c around (cx, cy): full at r0, gone at r1.
void halo(cairo_t* cr, double cx, double cy, double r0, double r1, Rgb c, double alpha);
// A recessed bed: dark inside, shadow along the top, light lip along the bottom.
void bed(cairo_t* cr, double x, double y, double w, double h, double r, Rgb inside = kInk);
// A raised body: gradient face, dark outline, highlight on the top edge.
void body(cairo_t* cr, double x, double y, double w, double h, double r, Rgb top, Rgb bottom);
// A glowing lamp face (LED pad) in colour c, brightness 0..1.
void lamp(cairo_t* cr, double x, double y, double w, double h, double r, Rgb c, double brightness);

// The bundle's bold font, loaded once from the file given on the command line.
class Font {
public:
    explicit Font(const std::string& path);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    bool ok() const { return face_ != nullptr; }
    cairo_font_face_t* face() const { return face_; }

private:
    struct Library;
    std::unique_ptr<Library> lib_;
    cairo_font_face_t* face_ = nullptr;
};

enum class Align { Left, Centre, Right };

// Text with its visual middle (half the cap height) at y; tracking adds space between letters.
void text(cairo_t* cr, const Font& font, double size, const std::string& s, double x, double y, Align align, Rgb c,
          double alpha = 1.0, double tracking = 0.0);
double textWidth(cairo_t* cr, const Font& font, double size, const std::string& s, double tracking = 0.0);

} // namespace artwork
