// A transparent, left-aligned text label (the sync-mode captions).
#pragma once

#include "platform/gui/cview.h"

#include <string>

class SimpleDisplay : public VSTGUI::CView {
public:
    // The control is stored and never used.
    SimpleDisplay(const VSTGUI::CRect& size, VSTGUI::CView* control = nullptr);
    ~SimpleDisplay() override = default;

    void setText(const std::string& text);
    const std::string& getText() const { return m_text; }

    // The layout and the editor's sync display set these directly.
    VSTGUI::CColor m_textColour = VSTGUI::kWhiteCColor;
    VSTGUI::CFontRef m_font = nullptr;

    void draw(VSTGUI::CDrawContext* context) override;

    CLASS_METHODS(SimpleDisplay, CBaseObject)

private:
    std::string m_text;
    VSTGUI::CView* m_control;
};
