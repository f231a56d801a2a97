// The window's fonts: the bundle's two font files registered under the
// family names the layout asks for, and the three fonts the views share.
#pragma once

namespace VSTGUI {
class CFontDesc;
}

namespace editor_fonts {

// The family every text of the window is drawn in.
inline constexpr const char* kFamily = "Tw Cen MT Condensed Extra Bold";

// Registers TCCEB.TTF (as kFamily) and TCCM.TTF from the Resources folder,
// once per process. A file that cannot be read is skipped: its texts then
// draw in the system's substitute.
void registerBundleFonts();

// Made on first use and kept for the process: 11, 14 and 12 pixels.
VSTGUI::CFontDesc* labelFont();
VSTGUI::CFontDesc* displayFont();
VSTGUI::CFontDesc* cellFont();

} // namespace editor_fonts
