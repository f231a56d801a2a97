// Option menus: a control that opens a pop-up list of items (with sub-menus)
// when clicked and reports the chosen item to its listener.
#pragma once

#include "platform/gui/ctextlabel.h"

#include <string>
#include <vector>

namespace VSTGUI {

class COptionMenu;

class CMenuItem : public CBaseObject {
public:
    enum Flags { kNoFlags = 0, kDisabled = 1 << 0, kChecked = 1 << 1, kSeparator = 1 << 3, kTitle = 1 << 4 };

    // The item holds a reference on the sub-menu.
    explicit CMenuItem(UTF8StringPtr title, COptionMenu* submenu = nullptr, int32_t flags = kNoFlags);
    CMenuItem(UTF8StringPtr title, int32_t tag);
    ~CMenuItem() override;
    CMenuItem(const CMenuItem&) = delete;
    CMenuItem& operator=(const CMenuItem&) = delete;

    const std::string& getTitle() const { return m_title; }
    virtual void setTitle(UTF8StringPtr title) { m_title = title ? title : ""; }
    COptionMenu* getSubmenu() const { return m_submenu; }
    virtual void setSubmenu(COptionMenu* submenu);
    int32_t getTag() const { return m_tag; }
    void setTag(int32_t tag) { m_tag = tag; }
    bool isEnabled() const { return !(m_flags & kDisabled); }
    void setEnabled(bool state);
    bool isChecked() const { return (m_flags & kChecked) != 0; }
    void setChecked(bool state);
    bool isSeparator() const { return (m_flags & kSeparator) != 0; }
    bool isTitle() const { return (m_flags & kTitle) != 0; }

    CLASS_METHODS_NOCOPY(CMenuItem, CBaseObject)

private:
    std::string m_title;
    COptionMenu* m_submenu = nullptr;
    int32_t m_flags = kNoFlags;
    int32_t m_tag = -1;
};

class COptionMenu : public CTextLabel {
public:
    // The background is drawn while closed, bgWhenClick while the list is
    // open (each held by a reference).
    COptionMenu(const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background = nullptr,
                CBitmap* bgWhenClick = nullptr, const int32_t style = 0);
    // A menu to fill and hang below another as a sub-menu.
    COptionMenu();
    ~COptionMenu() override;
    COptionMenu(const COptionMenu&) = delete;
    COptionMenu& operator=(const COptionMenu&) = delete;

    // Takes over the caller's reference on the item; index -1 appends.
    // Returns the item (null, the item released, for a bad index).
    virtual CMenuItem* addEntry(CMenuItem* item, int32_t index = -1);
    // A new item titled `title` holding the sub-menu: the item takes its own
    // reference on the sub-menu, so the caller still forgets its one.
    virtual CMenuItem* addEntry(COptionMenu* submenu, UTF8StringPtr title);
    virtual CMenuItem* addEntry(UTF8StringPtr title, int32_t index = -1, int32_t itemFlags = CMenuItem::kNoFlags);
    virtual CMenuItem* addSeparator();
    virtual bool removeEntry(int32_t index);
    virtual bool removeAllEntry();
    int32_t getNbEntries() const { return int32_t(m_items.size()); }
    CMenuItem* getEntry(int32_t index) const;
    const std::vector<CMenuItem*>& getItems() const { return m_items; }

    // The chosen entry of this menu (null before any choice).
    CMenuItem* getCurrent() const { return getEntry(m_currentIndex); }
    int32_t getCurrentIndex() const { return m_currentIndex; }
    virtual bool setCurrent(int32_t index, bool countSeparator = true);
    // The menu (this one or a sub-menu at any depth) in which the last choice
    // was made, and the chosen index in it; null before any choice.
    COptionMenu* getLastItemMenu(int32_t& indexInMenu) const;
    COptionMenu* getLastItemMenu() const;

    // Opens the pop-up list; false when the menu is not in a frame.
    virtual bool popup();
    // The path of indexes (top level first) chosen as if by the user: sets the
    // current entries and the last item menu, the value (the top-level index)
    // and calls the listener. False for a path that names no enabled item.
    bool choose(const std::vector<int32_t>& path);
    bool isPopupOpen() const { return m_popupOpen; }

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;

    CLASS_METHODS_NOCOPY(COptionMenu, CTextLabel)

private:
    friend class OptionMenuPopup;
    void popupClosed() { m_popupOpen = false; }

    std::vector<CMenuItem*> m_items;
    int32_t m_currentIndex = -1;
    COptionMenu* m_lastMenu = nullptr;
    int32_t m_lastIndex = -1;
    CBitmap* m_bgWhenClick = nullptr;
    bool m_popupOpen = false;
};

} // namespace VSTGUI
