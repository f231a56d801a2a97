/*
 * Both setters store a string and mark the view dirty, and draw centres whatever was stored last;
 * until one of them succeeds, the view shows the text made from 0.
 */
#include "editor/controls/touch_display.h"

#include "platform/text/int_to_string.h"

using namespace VSTGUI;

TouchDisplay::TouchDisplay(const CRect& size) : CView(size), m_text(intToString(0)) {}

void TouchDisplay::setText(const std::string& text) {
    m_text = text;
    setDirty(true);
}

void TouchDisplay::setValue(int i) {
    if (i < 0 || i >= int(m_texts.size()))
        return;
    m_text = m_texts[size_t(i)];
    setDirty(true);
}

void TouchDisplay::draw(CDrawContext* context) {
    context->setFont(m_font);
    context->setFontColor(m_textColour);
    context->drawString(m_text.c_str(), m_size, kCenterText, true);
}
