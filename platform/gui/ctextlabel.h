// A text label: a control showing a text (and its background bitmap, when
// it has one) in its font and font colour.
#pragma once

#include "platform/gui/ccontrol.h"
#include "platform/gui/cfont.h"

#include <string>

namespace VSTGUI {

// Style flags of labels and option menus.
enum CParamDisplayStyle : int32_t {
    k3DIn = 1 << 0,
    k3DOut = 1 << 1,
    kPopupStyle = 1 << 2,
    kCheckStyle = 1 << 3,
    kShadowText = 1 << 4,
    kNoTextStyle = 1 << 10,
    kNoDrawStyle = 1 << 11,
    kRoundRectStyle = 1 << 12,
    kNoFrame = 1 << 14,
};

class CTextLabel : public CControl {
public:
    CTextLabel(const CRect& size, UTF8StringPtr text = nullptr, CBitmap* background = nullptr, const int32_t style = 0);
    CTextLabel(const CTextLabel& other);
    ~CTextLabel() override;

    virtual void setText(UTF8StringPtr text);
    const std::string& getText() const { return m_text; }

    // Holds a reference on the font.
    virtual void setFont(CFontDesc* font);
    CFontDesc* getFont() const { return m_font; }
    virtual void setFontColor(const CColor& color) { m_fontColor = color; }
    CColor getFontColor() const { return m_fontColor; }
    virtual void setBackColor(const CColor& color) { m_backColor = color; }
    CColor getBackColor() const { return m_backColor; }
    virtual void setFrameColor(const CColor& color) { m_frameColor = color; }
    CColor getFrameColor() const { return m_frameColor; }
    virtual void setHoriAlign(CHoriTxtAlign align) { m_align = align; }
    CHoriTxtAlign getHoriAlign() const { return m_align; }
    virtual void setStyle(int32_t style) { m_style = style; }
    int32_t getStyle() const { return m_style; }
    virtual void setAntialias(bool state) { m_antialias = state; }
    bool getAntialias() const { return m_antialias; }

    // The background bitmap when set; otherwise, unless transparent, the back
    // colour and (without kNoFrame) a frame; then the text unless
    // kNoTextStyle, centred by default.
    void draw(CDrawContext* context) override;

    CLASS_METHODS(CTextLabel, CControl)

protected:
    void drawText(CDrawContext* context, const std::string& text);

    std::string m_text;
    CFontDesc* m_font = nullptr;
    CColor m_fontColor = kWhiteCColor;
    CColor m_backColor = kBlackCColor;
    CColor m_frameColor = kBlackCColor;
    CHoriTxtAlign m_align = kCenterText;
    int32_t m_style;
    bool m_antialias = true;
};

} // namespace VSTGUI
