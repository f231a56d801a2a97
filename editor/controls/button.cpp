/*
 * Runs a bitmap button either as a toggle or as a momentary control. A left press on a toggle only
 * changes the image and the state flips on release, while a momentary button reports 1 on press
 * and 0 on release. Host values come in through setValue, which updates state and image without
 * calling valueChanged itself. On both routes a toggle passes its new state to its group.
 */
#include "editor/controls/button.h"

#include <cmath>

using namespace VSTGUI;

void ButtonGroup::turnedOff(Button* button) {
    button->valueChanged();
}

Button::Button(const CRect& size, IControlListener* listener, int32_t tag) : CControl(size, listener, tag) {}

void Button::setValue(float v) {
    if (std::isnan(v))
        return;
    CControl::setValue(v);
    if (!m_toggle) {
        // m_on is left alone here: a momentary button has no lasting state, only an image that
        // follows the value.
        m_face.showMomentary(v);
        setDirty(true);
        return;
    }
    if (m_disabled)
        return;
    m_on = v >= 0.5f;
    m_face.showState(m_on);
    if (m_group)
        m_group->exclusivitor(this, m_on);
    setDirty(true);
}

void Button::draw(CDrawContext* context) {
    m_face.draw(context, m_size, m_on);
    setDirty(false);
}

CMouseEventResult Button::onMouseDown(CPoint&, const CButtonState& buttons) {
    if (buttons.getButtonState() == kLButton) {
        if (m_disabled)
            return kMouseEventNotHandled;
        m_face.showPressed();
        if (!m_toggle) {
            CControl::setValue(1.f);
            valueChanged();
        }
    }
    // Before the gesture opens: a host may handle the release inside
    // beginEdit.
    if (buttons.getButtonState() == kRButton)
        m_rightClickPending = true;
    // One gesture per press: another button pressed meanwhile opens none.
    if (!isEditing())
        beginEdit();
    invalid();
    return kMouseEventHandled;
}

CMouseEventResult Button::onMouseUp(CPoint& where, const CButtonState& buttons) {
    if (buttons.getButtonState() == kLButton) {
        if (m_disabled)
            return kMouseEventNotHandled;
        if (m_toggle) {
            m_on = !m_on;
            m_face.showState(m_on);
            if (m_group)
                m_group->exclusivitor(this, m_on);
            // The base setter, because Button::setValue would run the group's exclusion a second
            // time.
            CControl::setValue(m_on ? 1.f : 0.f);
        } else {
            m_face.showNormal();
            CControl::setValue(0.f);
        }
        valueChanged();
    }
    // Outside the left-button branch, since onMouseDown opens a gesture for the other buttons too.
    endEdit();
    invalid();
    // Comes after endEdit, so the callback runs with the edit gesture already closed.
    if (m_rightClickPending && getListener() && m_rightClickCallback)
        m_rightClickCallback(getTag(), where);
    m_rightClickPending = false;
    return kMouseEventHandled;
}

CMouseEventResult Button::onMouseEntered(CPoint&, const CButtonState&) {
    return m_face.hovered(this, true, m_disabled, m_on);
}

CMouseEventResult Button::onMouseExited(CPoint&, const CButtonState&) {
    return m_face.hovered(this, false, m_disabled, m_on);
}
