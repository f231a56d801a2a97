/*
 * Chooses one item from a list that opens by enlarging its own view. The first press resizes the
 * view to a header plus one row per item; the next press picks the row under the pointer and
 * shrinks it again. DropDownChoice holds the state that the mouse handlers write and draw reads.
 * Host values move the selection through setValue, while a pick goes out through valueChanged.
 */
#include "editor/controls/drop_down.h"

#include "editor/controls/bitmap_ref.h"

#include <algorithm>
#include <cmath>

using namespace VSTGUI;

namespace {

const CColor kItemColour(255, 166, 0, 255);
const CColor kHoverColour(0, 170, 255, 192);
const CColor kRowColour(80, 80, 92, 176);
const CColor kShade(0, 0, 0, 128);
const std::string kEmpty = "empty";

} // namespace

bool DropDownChoice::setValue(float v) {
    if (std::isnan(v))
        return false;
    // Truncates, so with five items 0.5 gives item 2, 0.99 gives int(3.96) = 3, and the last item
    // needs 1.0. For an empty list the max keeps the upper bound at 0, since clamp must not get -1
    // there.
    selected = std::clamp(int(float(count() - 1) * v), 0, std::max(count() - 1, 0));
    return true;
}

const std::string& DropDownChoice::headerText() const {
    return items.empty() ? kEmpty : items[size_t(std::clamp(selected, 0, count() - 1))];
}

DropDown::DropDown(const CRect& size, IControlListener* listener, int32_t tag)
    : CControl(size, listener, tag), m_font(kNormalFontBig), m_rowHeight(int(size.getHeight())) {}

DropDown::DropDown(const DropDown& other)
    : CControl(other), m_arrow(retain(other.m_arrow)), m_font(other.m_font), m_choice(other.m_choice),
      m_rowHeight(other.m_rowHeight), m_erasePending(other.m_erasePending) {}

DropDown::~DropDown() {
    release(m_arrow);
}

void DropDown::setArrowPix(CBitmap* arrow) {
    replace(m_arrow, arrow);
}

void DropDown::setValue(float v) {
    if (m_choice.setValue(v))
        setDirty(true);
}

// With the top at 100, rows of 20 and three items, row 1 spans 120 to 141 and row 3 spans 160 to
// 180.
CRect DropDown::rowRect(int row) const {
    CCoord l = std::trunc(m_size.left);
    CCoord t = std::trunc(m_size.top);
    CCoord w = m_size.getWidth();
    CCoord rh = m_rowHeight;
    if (row == 0)
        return CRect(l, t, l + w, t + rh);
    // One pixel taller so the outline meets the next row's, except the last.
    CCoord bottom = row == m_choice.count() ? t + (row + 1) * rh : t + (row + 1) * rh + 1;
    return CRect(l, t + row * rh, l + w, bottom);
}

int DropDown::rowAt(const CPoint& where) const {
    // Whole rows below the top: 45 pixels down with rows of 20 is row 2.
    return m_rowHeight > 0 ? int(where.y - m_size.top) / m_rowHeight : 0;
}

void DropDown::resize(int rows) {
    CRect r = m_size;
    r.bottom = r.top + rows * m_rowHeight;
    setViewSize(r, true);
    setMouseableArea(r);
}

CMouseEventResult DropDown::onMouseDown(CPoint& where, const CButtonState&) {
    if (!m_choice.open) {
        // Must be read before resize, while the view is still one row high.
        m_rowHeight = int(m_size.getHeight());
        resize(m_choice.count() + 1);
        m_choice.open = true;
        invalid();
        return kMouseEventHandled;
    }
    int row = rowAt(where);
    m_erasePending = true;
    // Marks the whole open list for repainting; after resize(1) m_size covers the header alone.
    invalid();
    resize(1);
    if (row >= 1 && row <= m_choice.count()) {
        m_choice.selected = row - 1;
        // One item has no value to report (its divisor would be 0).
        if (m_choice.count() > 1) {
            // The base version stores the value without recomputing the selection just made. It
            // runs before valueChanged so the listener finds the new value: the third of five
            // items reports 2 / 4 = 0.5.
            CControl::setValue(m_choice.valueOf(row - 1));
            valueChanged();
        }
    }
    m_choice.open = false;
    m_choice.hover = 0;
    invalid();
    return kMouseEventHandled;
}

CMouseEventResult DropDown::onMouseMoved(CPoint& where, const CButtonState&) {
    if (m_choice.open) {
        m_choice.hover = rowAt(where);
        invalid();
    }
    return kMouseEventHandled;
}

void DropDown::draw(CDrawContext* context) {
    if (m_erasePending) {
        context->setFillColor(kTransparentCColor);
        context->drawRect(m_size, kDrawFilled);
        m_erasePending = false;
    }
    context->setFillColor(kShade);
    context->drawRect(m_size, kDrawFilled);
    context->setFont(m_font);
    context->setFrameColor(kGreyCColor);
    CRect header = rowRect(0);
    context->drawRect(header, kDrawStroked);
    auto text = [&](const std::string& s, CRect r) {
        context->setFontColor(kItemColour);
        // r is a copy, so the indent does not shift the caller's rectangle.
        r.offset(4, 0);
        context->drawString(s.c_str(), r, kLeftText, true);
    };
    text(m_choice.headerText(), header);
    if (m_choice.open) {
        for (int i = 1; i <= m_choice.count(); ++i) {
            CRect r = rowRect(i);
            context->setFillColor(i == m_choice.hover ? kHoverColour : kRowColour);
            context->drawRect(r, kDrawFilled);
            context->drawRect(r, kDrawStroked);
            text(m_choice.items[size_t(i - 1)], r);
        }
    }
    // Placed from the header, not m_size, so the arrow stays on the first row while the list is
    // open.
    if (m_arrow) {
        CCoord aw = m_arrow->getWidth();
        CCoord ah = m_arrow->getHeight();
        context->drawBitmap(m_arrow, CRect(header.right - aw, header.bottom - ah, header.right, header.bottom));
    }
    setDirty(false);
}
