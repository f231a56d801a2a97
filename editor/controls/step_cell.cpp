/*
 * Lets a cell's value be changed by vertical dragging or the wheel, and reports each change with
 * the cell's column. Mouse handlers pass positions to the step logic, which says whether the value
 * moved; only then does changed() refresh the text and call back. show() and clear() serve the
 * editor and never call back.
 */
#include "editor/controls/step_cell.h"

using namespace VSTGUI;

// The value holds while d lies between the two thresholds, and each step moves that band by one
// cell height. With height 20, d = -1 steps up and the band becomes -20..0; going back to d = 0
// steps down. One call makes at most one step, however far the pointer jumped.
bool CellSteps::drag(int d, int height) {
    if (d < upperThreshold) {
        if (value >= maximum)
            return false;
        upperThreshold -= height;
        lowerThreshold -= height;
        ++value;
        return true;
    }
    if (d >= lowerThreshold && value > minimum) {
        upperThreshold += height;
        lowerThreshold += height;
        --value;
        return true;
    }
    return false;
}

void CellSteps::rearm(int height) {
    // The band covers the cell itself again, so the next drag can begin anywhere inside it without
    // a step.
    upperThreshold = 0;
    lowerThreshold = height;
}

bool CellSteps::wheel(float distance) {
    if (locked)
        return false;
    // Only the sign of the distance counts: any wheel event moves the value by one at most.
    if (distance > 0 && value < maximum) {
        ++value;
        return true;
    }
    if (distance < 0 && value > minimum) {
        --value;
        return true;
    }
    return false;
}

StepCell::StepCell(const CRect& size, int column, int maximum) : CView(size), m_column(column) {
    m_steps.maximum = maximum;
    // The text is left to the derived constructors, because label() is virtual and their versions
    // cannot be reached from here.
    m_steps.rearm(int(size.getHeight()));
}

void StepCell::show(int value) {
    m_steps.value = value;
    m_text = label(value);
    setDirty(true);
}

void StepCell::clear() {
    // Blanks only the text; the value stays, and a later drag or wheel step goes on from it.
    m_text.clear();
    setDirty(true);
}

void StepCell::changed() {
    m_text = label(m_steps.value);
    invalid();
    if (m_callback)
        m_callback(m_column, m_steps.value);
}

void StepCell::draw(CDrawContext* context) {
    CRect box(m_size.left + 1, m_size.top + 1, m_size.right - 1, m_size.bottom - 1);
    CGraphicsPath* path = context->createRoundRectGraphicsPath(box, 2.0);
    context->setDrawMode(kAntiAliasing);
    context->setFillColor(m_backgroundColour);
    context->drawGraphicsPath(path, CDrawContext::kPathFilled);
    context->setFrameColor(m_frameColour);
    context->drawGraphicsPath(path, CDrawContext::kPathStroked);
    context->setFont(m_font);
    context->setFontColor(m_textColour);
    context->drawString(m_text.c_str(), m_size, kCenterText, true);
    path->forget();
}

CMouseEventResult StepCell::onMouseDown(CPoint&, const CButtonState&) {
    m_steps.dragging = true;
    return kMouseEventHandled;
}

CMouseEventResult StepCell::onMouseUp(CPoint&, const CButtonState&) {
    m_steps.rearm(int(getHeight()));
    m_steps.dragging = false;
    return kMouseEventHandled;
}

CMouseEventResult StepCell::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    if (m_steps.locked)
        return kMouseEventNotHandled;
    // No button held: the release went elsewhere (the cell lost the mouse
    // during the drag), so the gesture is over.
    if (m_steps.dragging && buttons.getButtonState() == 0) {
        m_steps.rearm(int(getHeight()));
        m_steps.dragging = false;
    }
    if (!m_steps.dragging)
        return kMouseEventHandled;
    if (m_steps.drag(int(where.y - m_size.top), int(getHeight())))
        changed();
    return kMouseEventHandled;
}

bool StepCell::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                       const CButtonState& buttons) {
    if (m_steps.wheel(distance))
        changed();
    // The base class gets the event too, and its result is returned whether or not the value
    // changed.
    return CView::onWheel(where, axis, distance, buttons);
}
