/*
 * Shows the current entry of a menu and, on a press, opens the list as a modal view that covers
 * the whole frame. The list keeps one level for each open menu, parents first, and hovering over a
 * row closes deeper levels or opens its submenu. Releasing on a choosable row turns the rows
 * hovered on the way into a path of indices; the list closes, and the root menu applies the path
 * and tells its listener. Items and menus are reference counted.
 */
#include "platform/gui/coptionmenu.h"

#include "platform/gui/cframe.h"
#include "platform/gui/detail/option_menu_popup.h"
#include "platform/gui/detail/text.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace VSTGUI {

namespace {

// The title as it fits the width: whole when it does, else cut at a
// character and ended with an ellipsis.
std::string fitTitle(CDrawContext& context, const std::string& title, CCoord width) {
    // Repaired first, because the cuts below rely on every character having a proper start byte.
    std::string text = detail::validUtf8(title);
    if (context.getStringWidth(text.c_str()) <= width)
        return text;
    static constexpr char kEllipsis[] = "\xE2\x80\xA6";
    std::vector<std::size_t> cuts; // character starts after the first
    // Bytes of the form 10xxxxxx continue a character and are no place to cut. In "aéb", stored as
    // 61 C3 A9 62, the cuts are 1 and 3.
    for (std::size_t i = 1; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            cuts.push_back(i);
    const auto fits = [&](std::size_t cut) {
        return context.getStringWidth((text.substr(0, cut) + kEllipsis).c_str()) <= width;
    };
    // The longest start that fits; widths grow with the length.
    std::size_t lo = 0, hi = cuts.size();
    // At the end lo is the number of cuts that fit. With three cuts of which two fit, mid 1 fits
    // and gives lo = 2, then mid 2 fails and gives hi = 2, so cuts[1] is used.
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (fits(cuts[mid]))
            lo = mid + 1;
        else
            hi = mid;
    }
    // When not even one character fits, the ellipsis stands alone, whatever its width.
    return (lo == 0 ? std::string() : text.substr(0, cuts[lo - 1])) + kEllipsis;
}

} // namespace

CMenuItem::CMenuItem(UTF8StringPtr title, COptionMenu* submenu, int32_t flags)
    : m_title(title ? title : ""), m_flags(flags) {
    setSubmenu(submenu);
}

CMenuItem::CMenuItem(UTF8StringPtr title, int32_t tag) : m_title(title ? title : ""), m_tag(tag) {}

CMenuItem::~CMenuItem() {
    if (m_submenu)
        m_submenu->forget();
}

void CMenuItem::setSubmenu(COptionMenu* submenu) {
    // The new submenu is referenced before the old one is released, so setting the same one again
    // cannot destroy it.
    if (submenu)
        submenu->remember();
    if (m_submenu)
        m_submenu->forget();
    m_submenu = submenu;
}

void CMenuItem::setEnabled(bool state) {
    m_flags = state ? (m_flags & ~kDisabled) : (m_flags | kDisabled);
}

void CMenuItem::setChecked(bool state) {
    m_flags = state ? (m_flags | kChecked) : (m_flags & ~kChecked);
}

COptionMenu::COptionMenu(const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background,
                         CBitmap* bgWhenClick, const int32_t style)
    : CTextLabel(size, nullptr, background, style), m_bgWhenClick(bgWhenClick) {
    m_listener = listener;
    m_tag = tag;
    if (m_bgWhenClick)
        m_bgWhenClick->remember();
}

COptionMenu::COptionMenu() : CTextLabel(CRect(0, 0, 0, 0)) {}

COptionMenu::~COptionMenu() {
    removeAllEntry();
    if (m_bgWhenClick)
        m_bgWhenClick->forget();
}

// Takes over the caller's reference: none is added here, yet removal releases one. A negative
// index, or one at or past the end, appends.
CMenuItem* COptionMenu::addEntry(CMenuItem* item, int32_t index) {
    if (!item)
        return nullptr;
    if (index < 0 || index >= int32_t(m_items.size()))
        m_items.push_back(item);
    else
        m_items.insert(m_items.begin() + index, item);
    // The control's value is an entry index, so its maximum is the last index: 2 for three
    // entries, and 0 for an empty menu.
    m_max = float(std::max<int32_t>(0, int32_t(m_items.size()) - 1));
    return item;
}

// The new item takes its own reference to the submenu; the caller still has to release the one it
// holds.
CMenuItem* COptionMenu::addEntry(COptionMenu* submenu, UTF8StringPtr title) {
    return addEntry(new CMenuItem(title, submenu));
}

CMenuItem* COptionMenu::addEntry(UTF8StringPtr title, int32_t index, int32_t itemFlags) {
    // A title of just "-" makes the entry a separator, which choose() refuses.
    if (title && std::strcmp(title, "-") == 0)
        itemFlags |= CMenuItem::kSeparator;
    return addEntry(new CMenuItem(title, nullptr, itemFlags), index);
}

CMenuItem* COptionMenu::addSeparator() {
    return addEntry(new CMenuItem("", nullptr, CMenuItem::kSeparator));
}

bool COptionMenu::removeEntry(int32_t index) {
    if (index < 0 || index >= int32_t(m_items.size()))
        return false;
    CMenuItem* item = m_items[size_t(index)];
    m_items.erase(m_items.begin() + index);
    item->forget();
    if (m_currentIndex >= int32_t(m_items.size()))
        m_currentIndex = -1;
    // The last choice may lie in a submenu that went with the item, so it is dropped.
    m_lastMenu = nullptr;
    m_lastIndex = -1;
    m_max = float(std::max<int32_t>(0, int32_t(m_items.size()) - 1));
    return true;
}

bool COptionMenu::removeAllEntry() {
    for (CMenuItem* item : m_items)
        item->forget();
    m_items.clear();
    m_currentIndex = -1;
    m_lastMenu = nullptr;
    m_lastIndex = -1;
    m_max = 0;
    return true;
}

CMenuItem* COptionMenu::getEntry(int32_t index) const {
    if (index < 0 || index >= int32_t(m_items.size()))
        return nullptr;
    return m_items[size_t(index)];
}

bool COptionMenu::setCurrent(int32_t index, bool) {
    if (index < 0 || index >= int32_t(m_items.size()))
        return false;
    m_currentIndex = index;
    setValue(float(index));
    setDirty(true);
    return true;
}

// The index is -1 as long as nothing has been chosen, and again after an entry is removed.
COptionMenu* COptionMenu::getLastItemMenu(int32_t& indexInMenu) const {
    indexInMenu = m_lastMenu ? m_lastIndex : -1;
    return m_lastMenu;
}

COptionMenu* COptionMenu::getLastItemMenu() const {
    return m_lastMenu;
}

// Only one list can be open at a time, and none without a frame. The list view has the size of the
// frame so that presses beside the visible rows reach it too and can close it.
bool COptionMenu::popup() {
    if (!m_frame || m_popupOpen)
        return false;
    auto* list = new OptionMenuPopup(this, m_frame->getViewSize(), getFrameRect());
    m_popupOpen = true;
    m_frame->addView(list);
    m_frame->setModalView(list);
    setDirty(true);
    return true;
}

// The path names one entry per level: {2, 0} is the first entry in the submenu of the third. The
// whole path is checked before anything changes, so a refused one leaves every menu as it was.
bool COptionMenu::choose(const std::vector<int32_t>& path) {
    if (path.empty())
        return false;
    COptionMenu* menu = this;
    std::vector<COptionMenu*> menus;
    for (size_t i = 0; i < path.size(); ++i) {
        CMenuItem* item = menu->getEntry(path[i]);
        if (!item || !item->isEnabled() || item->isSeparator() || item->isTitle())
            return false;
        menus.push_back(menu);
        // Each entry before the last must lead to a submenu, and the last must not have one.
        if (i + 1 < path.size()) {
            menu = item->getSubmenu();
            if (!menu)
                return false;
        } else if (item->getSubmenu()) {
            return false;
        }
    }
    // Each menu along the path makes its entry current, not only the one that holds the final
    // choice.
    for (size_t i = 0; i < menus.size(); ++i)
        menus[i]->setCurrent(path[i]);
    m_lastMenu = menus.back();
    m_lastIndex = path.back();
    // The listener hears of the choice; an option menu is no parameter, so
    // there is no edit gesture.
    remember();
    // The reference taken above keeps the menu alive if the listener releases it.
    valueChanged();
    forget();
    return true;
}

void COptionMenu::draw(CDrawContext* context) {
    // The click image is used only while the list is open; an image of either kind replaces the
    // filled background and the frame.
    CBitmap* image = m_popupOpen && m_bgWhenClick ? m_bgWhenClick : m_background;
    if (image) {
        context->drawBitmap(image, m_size);
    } else if (!m_transparent && !(m_style & kNoDrawStyle)) {
        context->setFillColor(m_backColor);
        context->drawRect(m_size, kDrawFilled);
        if (!(m_style & kNoFrame)) {
            context->setFrameColor(m_frameColor);
            context->drawRect(m_size, kDrawStroked);
        }
    }
    if (CMenuItem* item = getCurrent())
        drawText(context, item->getTitle());
}

CMouseEventResult COptionMenu::onMouseDown(CPoint&, const CButtonState& buttons) {
    if (!buttons.isLeftButton() && !buttons.isRightButton())
        return kMouseEventNotHandled;
    popup();
    // The open list is modal and receives the moves and the release, so this view must not capture
    // the press.
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

// The open list.

OptionMenuPopup::OptionMenuPopup(COptionMenu* root, const CRect& frameSize, const CRect& anchor)
    : CView(frameSize), m_root(root) {
    // Keeps the root menu alive while its list is open; the destructor gives the reference back.
    m_root->remember();
    setTransparency(true);
    openLevel(root, anchor.left, anchor.bottom, anchor.left);
    // openLevel() pushes a list up when it would cross the bottom edge, so a top above the
    // anchor's bottom shows a lack of room. In a window 300 high, with the menu at 250-270 and a
    // list of 100, the top comes out as 200 and is then moved to 150. A list too tall for that
    // place stays where it was and overlaps the menu.
    if (!m_levels.empty() && m_levels[0].rect.top < anchor.bottom && anchor.top - m_levels[0].rect.getHeight() >= 0) {
        // No room below the menu: open above it.
        CCoord h = m_levels[0].rect.getHeight();
        m_levels[0].rect.moveTo(m_levels[0].rect.left, anchor.top - h);
    }
}

OptionMenuPopup::~OptionMenuPopup() {
    m_root->popupClosed();
    m_root->setDirty(true);
    m_root->forget();
}

void OptionMenuPopup::openLevel(COptionMenu* menu, CCoord x, CCoord y, CCoord leftAlternative) {
    // The small bitmap only gives a context for measuring text outside a draw call, with the same
    // font as draw() uses.
    CBitmap scratch(1, 1);
    CDrawContext measure(&scratch);
    measure.setFont(kNormalFont);
    const CRect& area = m_size;
    // No level wider than half the window: long titles are cut instead.
    const CCoord widest = std::max<CCoord>(80, std::floor(area.getWidth() / 2));
    CCoord width = 80;
    // The extra 40 has to cover the insets of 18 and 16 that draw() takes from a row, besides the
    // padding. In a window 600 wide, a title of 350 asks for 390 and is held to 300.
    for (CMenuItem* item : menu->getItems())
        width = std::max(width, std::ceil(measure.getStringWidth(item->getTitle().c_str())) + 40);
    width = std::min(width, widest);
    int32_t rows = menu->getNbEntries();
    // At least one row is shown however low the window is; entries that do not fit are reached by
    // scrolling.
    int32_t fit = std::max<int32_t>(1, int32_t((area.getHeight() - 2 * kPadding) / kRowHeight));
    Level level;
    level.menu = menu;
    level.visibleRows = std::min(rows, fit);
    CCoord height = level.visibleRows * kRowHeight + 2 * kPadding;
    // A level that would cross the right edge ends at leftAlternative instead: a root list 120
    // wide at x = 550 in a window of 600 goes to 430. It never starts left of the window.
    if (x + width > area.right)
        x = std::max(area.left, leftAlternative - width);
    if (y + height > area.bottom)
        y = std::max(area.top, area.bottom - height);
    level.rect = CRect(x, y, x + width, y + height);
    m_levels.push_back(level);
}

// Rows scrolled out of view get an empty rectangle.
CRect OptionMenuPopup::rowRect(const Level& level, int32_t index) const {
    int32_t row = index - level.scroll;
    if (row < 0 || row >= level.visibleRows)
        return CRect();
    CCoord top = level.rect.top + kPadding + row * kRowHeight;
    return CRect(level.rect.left + kPadding, top, level.rect.right - kPadding, top + kRowHeight);
}

bool OptionMenuPopup::choosable(const Level& level, int32_t index) const {
    CMenuItem* item = level.menu->getEntry(index);
    return item && item->isEnabled() && !item->isSeparator() && !item->isTitle();
}

bool OptionMenuPopup::hit(const CPoint& where, size_t& level, int32_t& index) const {
    // Searched from the deepest level up, because a submenu lies over the edge of its parent.
    for (size_t i = m_levels.size(); i-- > 0;) {
        const Level& l = m_levels[i];
        if (!l.rect.pointInside(where))
            continue;
        level = i;
        index = -1;
        CCoord y = where.y - l.rect.top - kPadding;
        // The conversion to a row truncates towards zero, so without this test a point in the
        // padding just above would count as the first row. On the padding the level is hit but the
        // index stays -1.
        if (y >= 0) {
            int32_t row = int32_t(y / kRowHeight);
            if (row < l.visibleRows && l.scroll + row < l.menu->getNbEntries())
                index = l.scroll + row;
        }
        return true;
    }
    return false;
}

void OptionMenuPopup::hoverAt(const CPoint& where) {
    size_t level = 0;
    int32_t index = -1;
    // Outside the lists the open levels stay as they are, so the pointer may leave them without
    // closing anything.
    if (!hit(where, level, index))
        return;
    Level& l = m_levels[level];
    // Staying on a row whose submenu is open must not close and reopen that submenu, which would
    // lose the levels below it.
    if (l.hover == index && m_levels.size() > level + 1)
        return;
    m_levels.resize(level + 1);
    m_levels[level].hover = index;
    if (index >= 0 && choosable(m_levels[level], index))
        if (COptionMenu* sub = m_levels[level].menu->getEntry(index)->getSubmenu()) {
            CRect row = rowRect(m_levels[level], index);
            CRect parent = m_levels[level].rect;
            // Starting one padding higher puts the submenu's first row level with the row that
            // opened it. The call may reallocate m_levels, so references into it must not be used
            // afterwards.
            openLevel(sub, parent.right - kPadding, row.top - kPadding, parent.left + kPadding);
        }
    invalid();
}

CRect OptionMenuPopup::revealItem(size_t level, int32_t index) {
    if (level >= m_levels.size())
        return CRect();
    Level& l = m_levels[level];
    if (index < 0 || index >= l.menu->getNbEntries())
        return CRect();
    // Scrolls no further than needed: with 5 visible rows and scroll 0, index 7 gives scroll 3,
    // which shows entries 3 to 7.
    if (index < l.scroll)
        l.scroll = index;
    else if (index >= l.scroll + l.visibleRows)
        l.scroll = index - l.visibleRows + 1;
    invalid();
    return rowRect(l, index);
}

void OptionMenuPopup::draw(CDrawContext* context) {
    context->setDrawMode(kAliasing);
    context->setFont(kNormalFont);
    // Parents are drawn first, so that submenus appear on top of them.
    for (const Level& l : m_levels) {
        context->setFillColor(CColor(48, 48, 54, 245));
        context->drawRect(l.rect, kDrawFilled);
        context->setFrameColor(kGreyCColor);
        context->drawRect(l.rect, kDrawStroked);
        for (int32_t i = l.scroll; i < l.scroll + l.visibleRows && i < l.menu->getNbEntries(); ++i) {
            CMenuItem* item = l.menu->getEntry(i);
            CRect row = rowRect(l, i);
            if (item->isSeparator()) {
                context->setFrameColor(kGreyCColor);
                CCoord y = std::floor((row.top + row.bottom) / 2);
                context->drawLine(CPoint(row.left + 4, y), CPoint(row.right - 4, y));
                continue;
            }
            // Entries that cannot be chosen get no highlight, even though the hover index may
            // point at them.
            bool hover = i == l.hover && choosable(l, i);
            if (hover) {
                context->setFillColor(CColor(0, 143, 214, 255));
                context->drawRect(row, kDrawFilled);
            }
            context->setFontColor(item->isEnabled() ? kWhiteCColor : kGreyCColor);
            CRect text = row;
            text.left += 18;
            text.right -= 16;
            context->drawString(fitTitle(*context, item->getTitle(), text.getWidth()).c_str(), text, kLeftText, true);
            // Smoothing is on only for the check mark and the arrow; it is switched off again at
            // the end of each row for the straight edges of the next.
            context->setDrawMode(kAntiAliasing);
            context->setFillColor(item->isEnabled() ? kWhiteCColor : kGreyCColor);
            if (item->isChecked())
                context->drawEllipse(CRect(row.left + 6, row.top + 6, row.left + 12, row.top + 12), kDrawFilled);
            if (item->getSubmenu()) {
                CGraphicsPath* arrow = context->createGraphicsPath();
                CCoord cy = (row.top + row.bottom) / 2;
                arrow->beginSubpath(CPoint(row.right - 10, cy - 4));
                arrow->addLine(CPoint(row.right - 5, cy));
                arrow->addLine(CPoint(row.right - 10, cy + 4));
                arrow->closeSubpath();
                context->drawGraphicsPath(arrow, CDrawContext::kPathFilled);
                arrow->forget();
            }
            context->setDrawMode(kAliasing);
        }
    }
}

// Ends the modal state and then gives up the frame's reference, which may destroy this view;
// callers should use no members afterwards.
void OptionMenuPopup::close() {
    if (CFrame* frame = getFrame()) {
        if (frame->getModalView() == this)
            frame->setModalView(nullptr);
        frame->removeView(this, true);
    }
}

void OptionMenuPopup::commit(size_t level, int32_t index) {
    // The path holds the hovered row of every level above, then the chosen one: row 2 in the first
    // list and index 1 in its submenu give {2, 1}.
    std::vector<int32_t> path;
    for (size_t i = 0; i < level; ++i)
        path.push_back(m_levels[i].hover);
    path.push_back(index);
    // Kept in a local with a reference of its own, since close() may destroy this view along with
    // its hold on the root. Closing first also means that the listener runs without this list as
    // the modal view.
    COptionMenu* root = m_root;
    root->remember();
    close();
    root->choose(path);
    root->forget();
}

CMouseEventResult OptionMenuPopup::onMouseDown(CPoint& where, const CButtonState&) {
    size_t level = 0;
    int32_t index = -1;
    if (!hit(where, level, index)) {
        close();
        return kMouseEventHandled;
    }
    hoverAt(where);
    m_pressInside = true;
    return kMouseEventHandled;
}

CMouseEventResult OptionMenuPopup::onMouseUp(CPoint& where, const CButtonState&) {
    // The release of the click that opened the list must not choose a row that happens to lie
    // under the pointer. It counts only after a press inside the list or a move.
    bool act = m_pressInside || m_moved;
    m_pressInside = false;
    size_t level = 0;
    int32_t index = -1;
    // hit() fills in level and index, so it has to come before the tests that use them. A row with
    // a submenu is not committed and the list stays open.
    if (act && hit(where, level, index) && index >= 0 && choosable(m_levels[level], index) &&
        !m_levels[level].menu->getEntry(index)->getSubmenu())
        commit(level, index);
    return kMouseEventHandled;
}

CMouseEventResult OptionMenuPopup::onMouseMoved(CPoint& where, const CButtonState&) {
    // After a move, the release of the press that opened the list chooses too.
    m_moved = true;
    hoverAt(where);
    return kMouseEventHandled;
}

bool OptionMenuPopup::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                              const CButtonState&) {
    size_t level = 0;
    int32_t index = -1;
    if (axis != kMouseWheelAxisY || !hit(where, level, index))
        return false;
    Level& l = m_levels[level];
    int32_t most = std::max(0, l.menu->getNbEntries() - l.visibleRows);
    // One row per wheel event, whatever the distance. With 10 entries and 6 visible rows, the
    // scroll stays between 0 and 4.
    l.scroll = std::clamp(l.scroll + (distance > 0 ? -1 : 1), 0, most);
    // Deeper levels are closed because the row they were opened beside has moved.
    m_levels.resize(level + 1);
    invalid();
    return true;
}

} // namespace VSTGUI
