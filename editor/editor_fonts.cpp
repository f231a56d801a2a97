#include "editor/editor_fonts.h"

#include "platform/gui/cbitmap.h"
#include "platform/gui/cfont.h"

#include <mutex>

namespace editor_fonts {

namespace {

// Holds the process's reference and drops it when the library goes.
struct SharedFont {
    explicit SharedFont(int size) : font(new VSTGUI::CFontDesc(kFamily, size, 0)) {}
    ~SharedFont() { font->forget(); }
    SharedFont(const SharedFont&) = delete;
    SharedFont& operator=(const SharedFont&) = delete;
    VSTGUI::CFontDesc* font;
};

} // namespace

void registerBundleFonts() {
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string folder = VSTGUI::getResourcesFolder();
        // The files carry their own family name; the window asks for these.
        VSTGUI::registerFontFile(folder + "/TCCEB.TTF", kFamily);
        VSTGUI::registerFontFile(folder + "/TCCM.TTF", "Tw Cen MT Condensed");
    });
}

VSTGUI::CFontDesc* labelFont() {
    static SharedFont font(11);
    return font.font;
}

VSTGUI::CFontDesc* displayFont() {
    static SharedFont font(14);
    return font.font;
}

VSTGUI::CFontDesc* cellFont() {
    static SharedFont font(12);
    return font.font;
}

} // namespace editor_fonts
