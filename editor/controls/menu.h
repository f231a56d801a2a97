// The pop-up list behind the window's right-click menus: 20-pixel rows, a
// highlight bar under the pointer, checkmarks on checked rows. A click
// reports (menu, row) to the editor.
#pragma once

#include "platform/gui/cview.h"

#include <functional>
#include <string>
#include <vector>

struct MenuItem {
    MenuItem(const std::string& text, bool checked = false) : m_text(text), m_checked(checked) {}
    std::string m_text;
    bool m_checked;
};

class Menu : public VSTGUI::CView {
public:
    // Called on any press with the row under the pointer (row 0 before any
    // move). The receiver may remove and release the menu.
    using Choose = std::function<void(Menu* menu, int row)>;

    // Loads "checkmark.png" from the resources.
    Menu(const VSTGUI::CRect& size, Choose choose);
    Menu(const Menu& other);
    ~Menu() override;

    void addItem(const MenuItem& item) { m_items.push_back(item); }
    int getItemCount() const { return int(m_items.size()); }
    const MenuItem& getItem(int row) const { return m_items[size_t(row)]; }
    int getHoverRow() const { return m_hoverRow; }
    bool isHovered() const { return m_hovered; }

    // Set by the editor on the pattern menu: the pattern's song slot.
    int m_index = 0;
    int m_rowHeight = 20;
    VSTGUI::CFontRef m_font = VSTGUI::kNormalFont;
    VSTGUI::CColor m_textColour{0, 143, 214, 254};

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseEntered(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseExited(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;

    CLASS_METHODS(Menu, CBaseObject)

private:
    Choose m_choose;
    std::vector<MenuItem> m_items;
    int m_hoverRow = 0;
    bool m_entered = false;
    bool m_hovered = false;
    VSTGUI::CBitmap* m_checkmark = nullptr;
};
