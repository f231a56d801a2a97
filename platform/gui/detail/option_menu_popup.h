// The open list of an option menu: a view over the whole frame, modal while
// open, showing the menu and the sub-menus the pointer opened, one column
// each. A click on an item chooses it; a click outside closes the list.
#pragma once

#include "platform/gui/coptionmenu.h"

#include <vector>

namespace VSTGUI {

class OptionMenuPopup : public CView {
public:
    static constexpr CCoord kRowHeight = 18;
    static constexpr CCoord kPadding = 2;

    // `anchor`: the menu's rectangle in frame coordinates.
    OptionMenuPopup(COptionMenu* root, const CRect& frameSize, const CRect& anchor);
    ~OptionMenuPopup() override;
    OptionMenuPopup(const OptionMenuPopup&) = delete;
    OptionMenuPopup& operator=(const OptionMenuPopup&) = delete;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                 const CButtonState& buttons) override;

    size_t levelCount() const { return m_levels.size(); }
    // The item's row in frame coordinates, after scrolling it into view;
    // empty when there is no such row.
    CRect revealItem(size_t level, int32_t index);
    // Closes without a choice.
    void close();

    CLASS_METHODS_NOCOPY(OptionMenuPopup, CView)

private:
    struct Level {
        COptionMenu* menu = nullptr;
        CRect rect;
        int32_t hover = -1;
        int32_t scroll = 0;
        int32_t visibleRows = 0;
    };
    void openLevel(COptionMenu* menu, CCoord x, CCoord y, CCoord leftAlternative);
    bool hit(const CPoint& where, size_t& level, int32_t& index) const;
    CRect rowRect(const Level& level, int32_t index) const;
    bool choosable(const Level& level, int32_t index) const;
    void hoverAt(const CPoint& where);
    void commit(size_t level, int32_t index);

    COptionMenu* m_root;
    std::vector<Level> m_levels;
    bool m_pressInside = false;
    bool m_moved = false;
};

} // namespace VSTGUI
