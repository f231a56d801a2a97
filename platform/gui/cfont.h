// Font descriptions and the kit's fonts. A description names a family, a
// size in pixels and a style; the face behind it is found when text is drawn
// (registered font files first, then the system's fonts through fontconfig).
#pragma once

#include "platform/gui/cbaseobject.h"

#include <string>

namespace VSTGUI {

class CFontDesc : public CBaseObject {
public:
    explicit CFontDesc(UTF8StringPtr name = "", const CCoord& size = 0, const int32_t style = 0);
    // A copy is an ordinary, counted font.
    CFontDesc(const CFontDesc& other);
    ~CFontDesc() override = default;

    const std::string& getName() const { return m_name; }
    CCoord getSize() const { return m_size; }
    int32_t getStyle() const { return m_style; }
    void setName(UTF8StringPtr name) { m_name = name ? name : ""; }
    void setSize(CCoord size) { m_size = size; }
    void setStyle(int32_t style) { m_style = style; }

    void forget() override;
    void remember() override;

    CLASS_METHODS(CFontDesc, CBaseObject)

    // The kit's own fonts live for the whole process: their references are
    // not counted.
    static CFontDesc* makeImmortal(CFontDesc* font);

private:
    std::string m_name;
    CCoord m_size;
    int32_t m_style;
    bool m_immortal = false;
};

using CFontRef = CFontDesc*;

// The kit's fonts: "System" and "Arial" stand for the system's sans-serif
// family. Sizes 12, 18, 14, 12, 11, 10, 9 and 12 pixels.
extern const CFontRef kSystemFont;
extern const CFontRef kNormalFontVeryBig;
extern const CFontRef kNormalFontBig;
extern const CFontRef kNormalFont;
extern const CFontRef kNormalFontSmall;
extern const CFontRef kNormalFontSmaller;
extern const CFontRef kNormalFontVerySmall;
extern const CFontRef kSymbolFont;

// Makes the font file usable for this process (a fontconfig application
// font and a FreeType face). Text asked for in the file's own family, or in
// `familyAlias` when given, is drawn with it. False when the file cannot be
// read as a font.
bool registerFontFile(const std::string& path, const std::string& familyAlias = {});

} // namespace VSTGUI
