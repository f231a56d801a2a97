// The pattern selector's cells (numbers 1 to 32, lit orange) and bank tabs (A to D, lit blue).
#include "resources/artwork/images.h"

namespace artwork {
namespace {

// Fills the 16 x 16 image. When lit, a darkened c makes the rim and the lamp covers the middle,
// inset by 1, with dark lettering on top. When unlit, c is not used, so a number cell and a bank
// tab then differ by their label alone.
void cell(cairo_t* cr, const Font& font, const std::string& label, Rgb c, bool lit) {
    if (lit) {
        body(cr, 0, 0, 16, 16, 3, scale(c, 0.5), scale(c, 0.35));
        lamp(cr, 1, 1, 14, 14, 2.5, c, 1.0);
        text(cr, font, 10, label, 8, 8, Align::Centre, rgb(26, 18, 4));
    } else {
        body(cr, 0, 0, 16, 16, 3, rgb(56, 59, 65), rgb(34, 36, 40));
        text(cr, font, 10, label, 8, 8, Align::Centre, rgb(176, 178, 182));
    }
}

} // namespace

void addSelector(std::vector<Image>& out) {
    for (int state = 1; state <= 2; ++state) {
        for (int n = 1; n <= 32; ++n) {
            const std::string label = std::to_string(n);
            // Label and state are captured by value, since both are gone once the loops end. For n
            // = 7 and state = 2 the name is "Pat7 State 2.png".
            out.push_back({"Pat" + label + " State " + std::to_string(state) + ".png", 16, 16,
                           [label, state](cairo_t* cr, const Font& f) { cell(cr, f, label, kOrange, state == 2); }});
        }
    }
    for (int state = 1; state <= 2; ++state) {
        for (char bank = 'A'; bank <= 'D'; ++bank) {
            const std::string label(1, bank);
            out.push_back({"PAT " + label + " STATE " + std::to_string(state) + ".png", 16, 16,
                           [label, state](cairo_t* cr, const Font& f) { cell(cr, f, label, kBlue, state == 2); }});
        }
    }
}

} // namespace artwork
