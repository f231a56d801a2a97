/*
 * Turns presses and drags into one of n positions and draws the knob there. SwitchPosition does
 * the arithmetic and remembers the position the engine last had, so a drag reports once per
 * position entered; Switch adds the drawing, the held-button state and the calls to the listener.
 * A host value comes in through setValue and leads to a repaint at most.
 */
#include "editor/controls/switch.h"

#include "editor/controls/bitmap_ref.h"

#include <algorithm>
#include <cmath>

using namespace VSTGUI;

bool SwitchPosition::setValue(float v) {
    // Converting NaN to int is undefined, and clamp would come too late.
    if (std::isnan(v))
        return false;
    // With three positions 0.5 gives int(2 * 0.5) = 1; the cast cuts down, so 0.49 still gives 0.
    int p = std::clamp(int(float(positions - 1) * v), 0, positions - 1);
    // The engine now stands at p: a click there later is no change.
    lastReported = p;
    if (p == position)
        return false;
    position = p;
    return true;
}

bool SwitchPosition::point(int offset, int knobHeight) {
    // Over knobs 12 tall, offset 30 gives 2; offset 40 gives 3, held to 2 in a three-way switch.
    int p = knobHeight > 0 ? std::clamp(offset / knobHeight, 0, positions - 1) : 0;
    position = p;
    if (p == lastReported)
        return false;
    lastReported = p;
    return true;
}

Switch::Switch(const CRect& size, IControlListener* listener, int32_t tag, CBitmap* knob, int positions)
    : CControl(size, listener, tag), m_knob(retain(knob)) {
    m_state.positions = std::max(positions, 2);
}

Switch::Switch(const Switch& other) : CControl(other), m_state(other.m_state), m_knob(retain(other.m_knob)) {}

Switch::~Switch() {
    release(m_knob);
}

void Switch::setValue(float v) {
    if (m_state.setValue(v))
        setDirty(true);
}

void Switch::follow(const CPoint& where) {
    int knobHeight = m_knob ? int(m_knob->getHeight()) : 0;
    if (!m_state.point(int(where.y - m_size.top), knobHeight))
        return;
    // The override moves only m_state, so the base is called by name to store the fraction before
    // valueChanged tells the listener.
    CControl::setValue(m_state.value());
    valueChanged();
    invalid();
}

CMouseEventResult Switch::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (buttons.getButtonState() == kLButton) {
        m_dragging = true;
        follow(where);
    }
    return kMouseEventHandled;
}

CMouseEventResult Switch::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    // Only a drag from this switch's own press: a move with the button held
    // may come before the press (a window manager replaying a click).
    if (!m_dragging || buttons.getButtonState() != kLButton)
        return kMouseEventNotHandled;
    follow(where);
    return kMouseEventHandled;
}

CMouseEventResult Switch::onMouseUp(CPoint&, const CButtonState&) {
    m_dragging = false;
    return kMouseEventHandled;
}

void Switch::draw(CDrawContext* context) {
    context->setFillColor(kBlackCColor);
    context->drawRect(CRect(m_size.left, m_size.top, m_size.right - 1, m_size.bottom - 1), kDrawFilled);
    if (m_knob) {
        CCoord l = std::trunc(m_size.left);
        CCoord t = std::trunc(m_size.top);
        CCoord kh = m_knob->getHeight();
        CCoord y = t + m_state.position * kh;
        context->drawBitmap(m_knob, CRect(l, y, l + m_size.getWidth(), y + kh));
    }
    setDirty(false);
}
