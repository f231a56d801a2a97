/*
 * Paints a text label: background first, then the text in the label's font, colour and alignment.
 * The setters store a value and mark the label dirty; draw reads that state when the label is
 * painted. Style bits can switch off the frame, the text or the whole drawing.
 */
#include "platform/gui/ctextlabel.h"

namespace VSTGUI {

CTextLabel::CTextLabel(const CRect& size, UTF8StringPtr text, CBitmap* background, const int32_t style)
    : CControl(size, nullptr, 0, background), m_text(text ? text : ""), m_style(style) {
    m_font = kSystemFont;
}

CTextLabel::CTextLabel(const CTextLabel& other)
    : CControl(other), m_text(other.m_text), m_font(other.m_font), m_fontColor(other.m_fontColor),
      m_backColor(other.m_backColor), m_frameColor(other.m_frameColor), m_align(other.m_align), m_style(other.m_style),
      m_antialias(other.m_antialias) {
    // The copy shares the font object, so it takes a reference that its own destructor gives back.
    if (m_font)
        m_font->remember();
}

CTextLabel::~CTextLabel() {
    if (m_font)
        m_font->forget();
}

void CTextLabel::setText(UTF8StringPtr text) {
    m_text = text ? text : "";
    setDirty(true);
}

void CTextLabel::setFont(CFontDesc* font) {
    // Referencing the new font before releasing the old one keeps it alive when the same font is
    // set again.
    if (font)
        font->remember();
    if (m_font)
        m_font->forget();
    m_font = font;
    setDirty(true);
}

void CTextLabel::drawText(CDrawContext* context, const std::string& text) {
    if ((m_style & kNoTextStyle) || text.empty())
        return;
    context->setFont(m_font ? m_font : kSystemFont);
    context->setFontColor(m_fontColor);
    context->drawString(text.c_str(), m_size, m_align, m_antialias);
}

void CTextLabel::draw(CDrawContext* context) {
    if (m_style & kNoDrawStyle)
        return;
    // A bitmap replaces both fill and frame; a transparent label without one gets just its text.
    if (m_background) {
        context->drawBitmap(m_background, m_size);
    } else if (!m_transparent) {
        context->setFillColor(m_backColor);
        context->drawRect(m_size, kDrawFilled);
        if (!(m_style & kNoFrame)) {
            context->setFrameColor(m_frameColor);
            context->drawRect(m_size, kDrawStroked);
        }
    }
    drawText(context, m_text);
}

} // namespace VSTGUI
