/*
 * Turns mouse clicks into callbacks and keeps the button's state and face in step. A left press
 * only changes the face, plus a report of 1.0 from a momentary button; a toggle changes state on
 * release. Turning on goes through the radio group, which switches the previous member off through
 * its setValue.
 */
#include "editor/controls/push_button.h"

#include <cmath>

using namespace VSTGUI;

PushButton::PushButton(const CRect& size, int index) : CView(size), m_index(index) {}

void PushButton::setValue(float v) {
    if (std::isnan(v))
        return;
    if (!m_toggle) {
        m_face.showMomentary(v);
        setDirty(true);
        return;
    }
    if (m_disabled)
        return;
    m_on = v != 0.f;
    m_face.showState(m_on);
    // Switching off the old member re-enters the group with on = false, which returns at once, so
    // the calls do not loop.
    if (m_group)
        m_group->exclusivitor(this, m_on);
    setDirty(true);
}

void PushButton::draw(CDrawContext* context) {
    m_face.draw(context, m_size, m_on);
}

CMouseEventResult PushButton::onMouseDown(CPoint&, const CButtonState& buttons) {
    if (buttons.getButtonState() == kLButton) {
        if (refused())
            return kMouseEventNotHandled;
        m_face.showPressed();
        if (!m_toggle)
            reportValue(1.f);
        invalid();
        if (m_pressCallback)
            m_pressCallback();
    } else if (buttons.getButtonState() == kRButton) {
        // A right press is only remembered here; the callback waits for the release. The refusal
        // test covers the left button alone, so a locked or disabled button still takes right
        // clicks.
        m_rightClickPending = true;
    }
    return kMouseEventHandled;
}

CMouseEventResult PushButton::onMouseUp(CPoint& where, const CButtonState& buttons) {
    if (buttons.getButtonState() == kLButton) {
        if (refused())
            return kMouseEventNotHandled;
        if (!m_toggle) {
            m_face.showNormal();
            reportValue(0.f);
        } else if (!m_latched) {
            m_on = !m_on;
            m_face.showState(m_on);
            // The group runs before the report, so the previous member is already off when the
            // callback hears 1.0.
            if (m_group)
                m_group->exclusivitor(this, m_on);
            reportValue(m_on ? 1.f : 0.f);
        } else {
            // The press callback may already have set the button back.
            if (m_face.shown != m_face.normal)
                m_face.showState(true);
            reportValue(m_on ? 1.f : 0.f);
        }
        invalid();
    }
    if (m_rightClickPending && m_rightClickCallback)
        m_rightClickCallback(m_index, where);
    m_rightClickPending = false;
    return kMouseEventHandled;
}

CMouseEventResult PushButton::onMouseEntered(CPoint&, const CButtonState&) {
    return m_face.hovered(this, true, m_disabled, m_on);
}

CMouseEventResult PushButton::onMouseExited(CPoint&, const CButtonState&) {
    return m_face.hovered(this, false, m_disabled, m_on);
}
