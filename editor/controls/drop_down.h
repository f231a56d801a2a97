// The list chooser: one row showing the chosen item, opening downwards into
// one row per item with the row under the pointer highlighted.
#pragma once

#include "platform/gui/ccontrol.h"

#include <string>
#include <vector>

// The list's choice apart from drawing.
struct DropDownChoice {
    std::vector<std::string> items;
    int selected = 0;
    bool open = false;
    int hover = 0; // row under the pointer while open: 0 the header, 1.. the items

    int count() const { return int(items.size()); }
    // The host's value, int((count - 1) v) kept on an item; false for NaN.
    bool setValue(float v);
    // What the header shows.
    const std::string& headerText() const;
    // The value item k reports: k / (count - 1).
    float valueOf(int item) const { return float(item) / float(count() - 1); }
};

class DropDown : public VSTGUI::CControl {
public:
    DropDown(const VSTGUI::CRect& size, VSTGUI::IControlListener* listener, int32_t tag);
    DropDown(const DropDown& other);
    ~DropDown() override;

    void addItem(const std::string& text) { m_choice.items.push_back(text); }
    // Shows the host value; never reports.
    void setValue(float v) override;
    int getSelected() const { return m_choice.selected; }
    const std::string& getSelectedText() const { return m_choice.headerText(); }
    bool isOpen() const { return m_choice.open; }
    int getHover() const { return m_choice.hover; }

    // Takes a reference; null is ignored.
    void setArrowPix(VSTGUI::CBitmap* arrow);

    // The arrow image, drawn at the header's bottom-right corner; the list
    // holds a reference on it and releases it when it goes.
    VSTGUI::CBitmap* m_arrow = nullptr;
    VSTGUI::CFontRef m_font;

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;

    CLASS_METHODS(DropDown, CBaseObject)

private:
    // Rows of the open list: 0 the header, 1..count the items.
    VSTGUI::CRect rowRect(int row) const;
    int rowAt(const VSTGUI::CPoint& where) const;
    void resize(int rows);

    DropDownChoice m_choice;
    int m_rowHeight;
    bool m_erasePending = false;
};
