// Radio behaviour for toggle buttons: the one turned on turns the last one
// off. The group keeps no list, only the selected member.
#pragma once

// Group is the concrete group (its members point to it), Member the button
// class. Group::turnedOff(member) says what else a member turned off hears.
template <class Group, class Member>
class RadioGroup {
public:
    void addButton(Member* button) { button->m_group = static_cast<Group*>(this); }
    void removeButton(Member* button) {
        if (button == m_selected)
            m_selected = nullptr;
    }
    // Called by a member whenever it turns on or off. The old member is
    // enabled before it is set off (a disabled toggle ignores setValue), the
    // new one disabled after. The selected member turning on again stays on.
    void exclusivitor(Member* button, bool on) {
        if (!on)
            return;
        if (m_selected && m_selected != button) {
            Member* old = m_selected;
            if (m_disableSelected)
                old->m_disabled = false;
            old->setValue(0.f);
            old->setDirty(true);
            static_cast<Group*>(this)->turnedOff(old);
        }
        m_selected = button;
        if (m_disableSelected)
            button->m_disabled = true;
    }
    Member* getSelected() const { return m_selected; }

    Member* m_selected = nullptr;
    // The selected member cannot be clicked off.
    bool m_disableSelected = true;
};
