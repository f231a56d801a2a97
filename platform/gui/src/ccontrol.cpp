/*
 * Keeps a control's value within its range and reports changes and edit gestures to the listener
 * and the editor. Setting a value tells nobody; callers follow it with valueChanged(). Gestures
 * nest, and only the outermost begin and end are reported.
 */
#include "platform/gui/ccontrol.h"

#include "platform/gui/cframe.h"

#include <algorithm>

namespace VSTGUI {

CControl::CControl(const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background)
    : CView(size), m_listener(listener), m_tag(tag) {
    if (background)
        setBackground(background);
}

CControl::CControl(const CControl& other)
    : CView(other), m_listener(other.m_listener), m_tag(other.m_tag), m_value(other.getValue()),
      m_oldValue(other.m_oldValue), m_min(other.m_min), m_max(other.m_max), m_default(other.m_default) {}

CControl::~CControl() = default;

void CControl::setValue(float value) {
    // The range may be given backwards, and std::clamp requires its lower bound first.
    float lo = std::min(m_min, m_max);
    float hi = std::max(m_min, m_max);
    m_value.store(std::clamp(value, lo, hi), std::memory_order_relaxed);
}

void CControl::setValueNormalized(float normalized) {
    // Also works for a reversed range: with m_min 1 and m_max 0, an input of 0.25 gives 0.75.
    setValue(m_min + std::clamp(normalized, 0.f, 1.f) * (m_max - m_min));
}

float CControl::getValueNormalized() const {
    // An empty range would divide by zero below.
    if (m_max == m_min)
        return 0.f;
    return (getValue() - m_min) / (m_max - m_min);
}

void CControl::bounceValue() {
    setValue(getValue());
}

void CControl::valueChanged() {
    if (m_listener)
        m_listener->valueChanged(this);
}

void CControl::beginEdit() {
    if (m_editing++ > 0)
        return;
    if (m_listener)
        m_listener->controlBeginEdit(this);
    if (VSTGUIEditorInterface* editor = getEditor())
        editor->beginEdit(m_tag);
}

void CControl::endEdit() {
    // An end without a begin is ignored, so the count cannot go negative.
    if (m_editing == 0 || --m_editing > 0)
        return;
    if (m_listener)
        m_listener->controlEndEdit(this);
    if (VSTGUIEditorInterface* editor = getEditor())
        editor->endEdit(m_tag);
}

bool CControl::removed(CView* parent) {
    // A gesture still open when the control leaves (the window closes during
    // a drag) is ended, so the host is never left inside an edit.
    if (m_editing > 0) {
        // However deep the nesting was, a count of 1 makes the single endEdit() below the
        // outermost one, which reports the end.
        m_editing = 1;
        endEdit();
    }
    return CView::removed(parent);
}

void CControl::draw(CDrawContext* context) {
    if (m_background)
        context->drawBitmap(m_background, m_size);
}

} // namespace VSTGUI
