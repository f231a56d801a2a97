/*
 * Keeps a view's rectangle, background and visibility, and links it to its parent and frame. The
 * rectangle is in the parent's coordinates, so invalidation and point conversion climb the parent
 * chain and add up the top left corners. attached sets parent and frame and removed clears them;
 * without a parent, invalidation does nothing. The mouse handlers here decline their events, for
 * derived classes to override.
 */
#include "platform/gui/cview.h"

#include "platform/gui/cframe.h"

namespace VSTGUI {

CView::CView(const CRect& size) : m_size(size), m_mouseableArea(size) {}

CView::CView(const CView& other)
    : CBaseObject(other), m_size(other.m_size), m_mouseableArea(other.m_mouseableArea),
      m_background(other.m_background), m_visible(other.m_visible), m_transparent(other.m_transparent),
      m_mouseEnabled(other.m_mouseEnabled) {
    if (m_background)
        m_background->remember();
}

CView::~CView() {
    if (m_background)
        m_background->forget();
}

void CView::draw(CDrawContext* context) {
    if (m_background)
        context->drawBitmap(m_background, m_size);
}

// The update rectangle is ignored and the whole view drawn; the clip that a container sets
// beforehand limits what reaches the bitmap.
void CView::drawRect(CDrawContext* context, const CRect&) {
    draw(context);
}

CMouseEventResult CView::onMouseDown(CPoint&, const CButtonState&) {
    return kMouseEventNotImplemented;
}

CMouseEventResult CView::onMouseUp(CPoint&, const CButtonState&) {
    return kMouseEventNotImplemented;
}

CMouseEventResult CView::onMouseMoved(CPoint&, const CButtonState&) {
    return kMouseEventNotImplemented;
}

CMouseEventResult CView::onMouseEntered(CPoint&, const CButtonState&) {
    return kMouseEventNotImplemented;
}

CMouseEventResult CView::onMouseExited(CPoint&, const CButtonState&) {
    return kMouseEventNotImplemented;
}

bool CView::onWheel(const CPoint&, const float&, const CButtonState&) {
    return false;
}

bool CView::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                    const CButtonState& buttons) {
    // Vertical moves go on to the overload without an axis, so a view that needs just those
    // overrides that one alone.
    if (axis == kMouseWheelAxisY)
        return onWheel(where, distance, buttons);
    return false;
}

bool CView::hitTest(const CPoint& where, const CButtonState&) {
    return m_mouseableArea.pointInside(where);
}

void CView::setDirty(bool state) {
    m_dirty.store(state, std::memory_order_release);
}

void CView::invalid() {
    invalidRect(m_size);
}

void CView::invalidRect(const CRect& rect) {
    if (!m_visible || !m_parent)
        return;
    // Translates into the space the parent's own rectangle lives in: (10, 10, 30, 30) under a
    // parent at (100, 50) becomes (110, 60, 130, 80).
    CRect r = rect;
    r.offset(m_parent->getViewSize().left, m_parent->getViewSize().top);
    m_parent->invalidRect(r);
}

void CView::setVisible(bool state) {
    if (m_visible == state)
        return;
    if (!state && m_frame)
        m_frame->willRemoveView(this);
    m_visible = state;
    if (m_parent) {
        // Asks the parent directly, because invalidRect returns early for a hidden view and the
        // area it leaves would not be repainted.
        CRect r = m_size;
        r.offset(m_parent->getViewSize().left, m_parent->getViewSize().top);
        m_parent->invalidRect(r);
    }
}

void CView::setViewSize(const CRect& rect, bool invalidate) {
    // Invalidates the old area here and the new one after the change, so both are repainted.
    if (invalidate)
        invalid();
    m_size = rect;
    // A mouse area that differed from the view's rectangle is lost here and has to be set again
    // after a resize.
    m_mouseableArea = rect;
    if (invalidate)
        invalid();
}

void CView::setBackground(CBitmap* background) {
    if (background)
        background->remember();
    if (m_background)
        m_background->forget();
    m_background = background;
    setDirty(true);
}

CView* CView::getParentView() const {
    return m_parent;
}

VSTGUIEditorInterface* CView::getEditor() const {
    return m_frame ? m_frame->getEditor() : nullptr;
}

bool CView::attached(CView* parent) {
    // The cast is unchecked: parent must be null or really a CViewContainer.
    m_parent = static_cast<CViewContainer*>(parent);
    setFrameOfTree(parent ? parent->getFrame() : nullptr);
    return true;
}

bool CView::removed(CView*) {
    m_parent = nullptr;
    setFrameOfTree(nullptr);
    return true;
}

CPoint& CView::localToFrame(CPoint& point) const {
    // Stops at the topmost view, whose own corner is not added. A view at (5, 5) in a container at
    // (100, 50) directly below the top gives (105, 55).
    for (const CView* a = m_parent; a && a->m_parent; a = a->m_parent)
        point.offset(a->m_size.left, a->m_size.top);
    return point;
}

CPoint& CView::frameToLocal(CPoint& point) const {
    for (const CView* a = m_parent; a && a->m_parent; a = a->m_parent)
        point.offset(-a->m_size.left, -a->m_size.top);
    return point;
}

CRect CView::getFrameRect() const {
    CPoint origin = m_size.getTopLeft();
    localToFrame(origin);
    return CRect(origin, m_size.getSize());
}

} // namespace VSTGUI
