#include "editor/controls/knob.h"

#include "editor/controls/bitmap_ref.h"

#include <algorithm>
#include <cmath>

using namespace VSTGUI;

bool KnobMotion::setValue(float v) {
    if (std::isnan(v) || v < 0.f || v > 1.f || v == value)
        return false;
    position = float(range) * v;
    value = v;
    // The engine now holds v: a later click back to the old value must report.
    lastReported = v;
    return true;
}

void KnobMotion::setDefaultValue(int v) {
    if (v <= range)
        defaultValue = v;
}

void KnobMotion::reset() {
    position = defaultValue - startValue;
    value = float(position / range);
}

void KnobMotion::drag(int pixelsUp, bool fine) {
    double delta = pixelsUp;
    if (fine)
        delta *= 0.125;
    // 128 pixels cover the full range of 100: 64 pixels up from 0 gives 50, or 6.25 in fine mode.
    // Clamping the position drops any overshoot, so turning back responds at once.
    position = std::clamp(position + delta * dragStep, 0.0, double(range));
    value = float(position / range);
}

// lastReported starts at -1, outside the value range, so the first report goes out even for 0.
bool KnobMotion::takeReport() {
    bool changed = value != lastReported;
    lastReported = value;
    return changed;
}

Knob::Knob(const CRect& size, IControlListener* listener, int32_t tag, CBitmap* strip) : CControl(size, listener, tag) {
    setKnobPix(strip);
}

Knob::Knob(const Knob& other)
    : CControl(other), m_strip(other.m_strip), m_frameSize(other.m_frameSize), m_mouseY(other.m_mouseY),
      m_motion(other.m_motion) {
    retain(m_strip);
}

Knob::~Knob() {
    release(m_strip);
}

void Knob::setKnobPix(CBitmap* strip) {
    if (!strip)
        return;
    replace(m_strip, strip);
    int w = int(strip->getWidth());
    int h = int(strip->getHeight());
    int count = 1;
    if (h > w && w > 0) {
        m_frameSize = w;
        count = h / w;
    } else if (w > h && h > 0) {
        m_frameSize = h;
        count = w / h;
    } else {
        m_frameSize = w;
    }
    // A strip 64 wide and 1984 high has 31 frames, so lastFrame is 30 and position 50 shows frame
    // 15.
    m_motion.lastFrame = count - 1;
}

void Knob::setDefaultValue(float units) {
    // Checked first because converting NaN to int is undefined.
    if (std::isnan(units))
        return;
    m_motion.setDefaultValue(int(units));
}

void Knob::setValue(float value) {
    if (!m_motion.setValue(value))
        return;
    CControl::setValue(value);
    setDirty(true);
}

void Knob::report() {
    if (!m_motion.takeReport())
        return;
    CControl::setValue(m_motion.value);
    valueChanged();
}

void Knob::draw(CDrawContext* context) {
    if (m_strip)
        context->drawBitmap(m_strip, m_size, CPoint(0, double(m_motion.frame()) * m_frameSize));
    setDirty(false);
}

CMouseEventResult Knob::onMouseDown(CPoint& where, const CButtonState& buttons) {
    const bool left = buttons.getButtonState() == kLButton;
    // The drag starts before the gesture opens: a host may handle the
    // release inside beginEdit, and then the drag is over.
    if (left) {
        m_mouseY = int(where.y - m_size.top);
        m_dragging = true;
    }
    // One gesture per press: another button pressed meanwhile opens none.
    if (!isEditing())
        beginEdit();
    if (left && buttons.getModifierState() == kControl) {
        m_motion.reset();
        report();
    }
    invalid();
    return kMouseEventHandled;
}

CMouseEventResult Knob::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    // Only a drag from this knob's own press moves it: a move with the
    // button held may come before the press (a window manager replaying the
    // click that focused the window) and has no start point.
    if (!m_dragging || buttons.getButtonState() != kLButton)
        return kMouseEventHandled;
    int y = int(where.y - m_size.top);
    int delta = m_mouseY - y;
    m_mouseY = y;
    m_motion.drag(delta, buttons.getModifierState() == kShift);
    report();
    invalid();
    return kMouseEventHandled;
}

CMouseEventResult Knob::onMouseUp(CPoint&, const CButtonState&) {
    m_dragging = false;
    endEdit();
    return kMouseEventHandled;
}
