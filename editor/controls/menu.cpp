/*
 * Paints a popup list on a rounded panel and hands the chosen row to a callback. Mouse moves set
 * m_hoverRow and m_hovered, from which draw places the highlight. A press passes on the row of the
 * last move, not one computed from its own position. The menu hides itself when the pointer leaves
 * after having entered and moved.
 */
#include "editor/controls/menu.h"

#include "editor/controls/bitmap_ref.h"

#include <algorithm>
#include <cmath>

using namespace VSTGUI;

// The checkmark starts with the reference from new, which the destructor releases.
Menu::Menu(const CRect& size, Choose choose)
    : CView(size), m_choose(std::move(choose)), m_checkmark(new CBitmap(CResourceDescription("checkmark.png"))) {}

Menu::Menu(const Menu& other)
    : CView(other), m_index(other.m_index), m_rowHeight(other.m_rowHeight), m_font(other.m_font),
      m_textColour(other.m_textColour), m_choose(other.m_choose), m_items(other.m_items), m_hoverRow(other.m_hoverRow),
      m_entered(other.m_entered), m_hovered(other.m_hovered), m_checkmark(retain(other.m_checkmark)) {}

Menu::~Menu() {
    release(m_checkmark);
}

void Menu::draw(CDrawContext* context) {
    CCoord l = std::trunc(m_size.left);
    CCoord t = std::trunc(m_size.top);
    CCoord r = std::trunc(m_size.right);
    int n = getItemCount();
    int h = m_rowHeight;
    // The extra height makes room for rows shifted down by 2 pixels: with three rows of 18 the
    // last highlight ends at t + 56, inside the edge at t + 57.
    CGraphicsPath* path = context->createRoundRectGraphicsPath(CRect(l + 1, t + 1, r - 1, t + n * h + 3), 4.0);
    context->setDrawMode(kAntiAliasing);
    context->setFillColor(CColor(0, 0, 0, 128));
    context->drawGraphicsPath(path, CDrawContext::kPathFilled);
    context->setFillColor(CColor(80, 80, 92, 176));
    context->drawGraphicsPath(path, CDrawContext::kPathFilled);
    context->setFrameColor(kBlackCColor);
    context->drawGraphicsPath(path, CDrawContext::kPathStroked);
    // Painted before the captions so that it lies beneath them. The count is tested because
    // m_hoverRow is 0 for an empty menu too.
    if (m_hovered && n != 0) {
        CCoord y = t + m_hoverRow * h + 2;
        context->setFillColor(CColor(0, 143, 214, 254));
        context->drawRect(CRect(l + 2, y, r - 2, y + h), kDrawFilled);
    }
    context->setFontColor(m_textColour);
    context->setFont(m_font);
    for (int i = 0; i < n; ++i) {
        CCoord y = t + i * h;
        context->drawString(m_items[size_t(i)].m_text.c_str(), CRect(l + 20, y + 2, r, y + h + 2), kLeftText, true);
        if (m_items[size_t(i)].m_checked)
            context->drawBitmap(m_checkmark, CRect(l + 4, y + 4, l + 16, y + 16));
    }
    path->forget();
}

CMouseEventResult Menu::onMouseMoved(CPoint& where, const CButtonState&) {
    int n = getItemCount();
    int row = m_rowHeight > 0 ? (int(where.y) - int(m_size.top)) / m_rowHeight : 0;
    // With rows of 18, a pointer 40 pixels down is on row 2. The clamp keeps the strip below the
    // last row on that row, and the max avoids an upper bound of -1 when there are no items.
    m_hoverRow = std::clamp(row, 0, std::max(n - 1, 0));
    m_hovered = true;
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult Menu::onMouseDown(CPoint&, const CButtonState&) {
    // The receiver removes and releases the menu: nothing of it is used after.
    if (m_choose)
        m_choose(this, m_hoverRow);
    return kMouseEventHandled;
}

CMouseEventResult Menu::onMouseUp(CPoint&, const CButtonState& buttons) {
    if (buttons.getButtonState() == kLButton)
        setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult Menu::onMouseEntered(CPoint&, const CButtonState&) {
    m_entered = true;
    return kMouseEventHandled;
}

CMouseEventResult Menu::onMouseExited(CPoint&, const CButtonState&) {
    // m_hovered is set by a move, so an exit before any move leaves the menu visible. Clearing
    // both flags means a menu shown again starts without a highlight.
    if (m_entered && m_hovered) {
        m_entered = false;
        m_hovered = false;
        setVisible(false);
    }
    return kMouseEventHandled;
}
