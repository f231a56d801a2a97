/*
 * Draws one line of text with no background of its own; when no font is set, the context's current
 * font is used.
 */
#include "editor/controls/simple_display.h"

using namespace VSTGUI;

SimpleDisplay::SimpleDisplay(const CRect& size, CView* control) : CView(size), m_control(control) {
    setTransparency(true);
}

void SimpleDisplay::setText(const std::string& text) {
    m_text = text;
    setDirty(true);
}

void SimpleDisplay::draw(CDrawContext* context) {
    context->setFontColor(m_textColour);
    if (m_font)
        context->setFont(m_font);
    context->drawString(m_text.c_str(), m_size, kLeftText, true);
}
