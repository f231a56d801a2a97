// A plain text view for the window's changing captions: a text set directly
// or one of a list chosen by index.
#pragma once

#include "platform/gui/cview.h"

#include <string>
#include <vector>

class TouchDisplay : public VSTGUI::CView {
public:
    explicit TouchDisplay(const VSTGUI::CRect& size);
    ~TouchDisplay() override = default;

    void setText(const std::string& text);
    // texts[i]; an index outside the list changes nothing.
    void setValue(int i);
    const std::string& getText() const { return m_text; }

    // The choices for setValue; the layout fills it.
    std::vector<std::string> m_texts;
    VSTGUI::CFontRef m_font = VSTGUI::kNormalFont;
    VSTGUI::CColor m_textColour = VSTGUI::kWhiteCColor;

    void draw(VSTGUI::CDrawContext* context) override;

    CLASS_METHODS(TouchDisplay, CBaseObject)

private:
    std::string m_text;
};
