/*
 * Keeps child views in drawing order, the last one on top, and passes drawing, mouse and wheel
 * events on to them. Child rectangles are relative to the container's top left corner while m_size
 * is relative to its parent, so points and areas are shifted by m_size before they reach a child.
 * A press looks for a taker from the top down, and m_mouseDownView then sends moves and the
 * release to that same view.
 */
#include "platform/gui/cviewcontainer.h"

#include "platform/gui/cframe.h"
#include "platform/gui/detail/draw_recorder.h"

#include <algorithm>

namespace VSTGUI {

namespace {

// Results that stop a press from being offered to views further down. Whether the view also keeps
// the mouse is decided in onMouseDown.
bool takesPress(CMouseEventResult r) {
    return r == kMouseEventHandled || r == kMouseDownEventHandledButDontNeedMovedOrUpEvents ||
           r == kMouseMoveEventHandledButDontNeedMoreEvents;
}

// Views under a point, topmost first, each held by a reference until the
// list goes: a handler may remove any of them.
class HitList {
public:
    HitList(const std::vector<CView*>& children, const CPoint& where, const CButtonState& buttons) {
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            CView* v = *it;
            if (v->isVisible() && v->getMouseEnabled() && v->hitTest(where, buttons)) {
                v->remember();
                m_views.push_back(v);
            }
        }
    }
    ~HitList() {
        for (CView* v : m_views)
            v->forget();
    }
    // A copy would release the views a second time without having taken references of its own.
    HitList(const HitList&) = delete;
    HitList& operator=(const HitList&) = delete;
    const std::vector<CView*>& views() const { return m_views; }

private:
    std::vector<CView*> m_views;
};

} // namespace

CViewContainer::CViewContainer(const CRect& size) : CView(size) {}

// Children are duplicated through newCopy, and one that yields null is left out. A gesture in
// progress is not copied.
CViewContainer::CViewContainer(const CViewContainer& other) : CView(other), m_backgroundColor(other.m_backgroundColor) {
    for (CView* child : other.m_children) {
        if (CBaseObject* copy = child->newCopy())
            addView(static_cast<CView*>(copy));
    }
}

CViewContainer::~CViewContainer() {
    CViewContainer::removeAll(true);
}

// Puts the view on top. On success the caller's reference passes to the container, to be released
// by a removal with withForget set. On a refusal (null, itself, or a view that already has a
// parent) the caller keeps it.
bool CViewContainer::addView(CView* view) {
    if (!view || view == this || view->m_parent)
        return false;
    m_children.push_back(view);
    view->attached(this);
    view->invalid();
    return true;
}

bool CViewContainer::addView(CView* view, CView* before) {
    if (!view || view == this || view->m_parent)
        return false;
    // If before is null or not a child, find returns end() and the view goes on top.
    auto it = std::find(m_children.begin(), m_children.end(), before);
    m_children.insert(it, view);
    view->attached(this);
    view->invalid();
    return true;
}

bool CViewContainer::removeView(CView* view, bool withForget) {
    auto it = std::find(m_children.begin(), m_children.end(), view);
    if (it == m_children.end())
        return false;
    if (m_frame)
        m_frame->willRemoveView(view);
    forgetMouseView(view);
    view->invalid();
    m_children.erase(std::find(m_children.begin(), m_children.end(), view));
    view->removed(this);
    if (withForget)
        view->forget();
    return true;
}

bool CViewContainer::removeAll(bool withForget) {
    while (!m_children.empty()) {
        CView* view = m_children.front();
        if (m_frame)
            m_frame->willRemoveView(view);
        forgetMouseView(view);
        // The child leaves the list before removed and forget run, so code called from there no
        // longer finds it here.
        m_children.erase(m_children.begin());
        view->removed(this);
        if (withForget)
            view->forget();
    }
    m_mouseDownView = nullptr;
    return true;
}

// Needed before a child goes, because m_mouseDownView holds no reference and would be left
// dangling.
void CViewContainer::forgetMouseView(const CView* view) {
    if (m_mouseDownView == view)
        m_mouseDownView = nullptr;
}

bool CViewContainer::isChild(const CView* view, bool deep) const {
    for (CView* child : m_children) {
        if (child == view)
            return true;
        if (deep)
            if (auto* c = dynamic_cast<CViewContainer*>(child); c && c->isChild(view, true))
                return true;
    }
    return false;
}

CView* CViewContainer::getView(int32_t index) const {
    if (index < 0 || index >= int32_t(m_children.size()))
        return nullptr;
    return m_children[size_t(index)];
}

// Takes where in the container's own coordinates, unlike the mouse handlers, which take the
// parent's. With deep set, a nested container at (20, 10) is asked about (30, 15) as (10, 5), and
// is itself the answer if none of its children is hit.
CView* CViewContainer::getViewAt(const CPoint& where, bool deep) const {
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        CView* v = *it;
        if (!v->isVisible() || !v->getMouseEnabled() || !v->hitTest(where))
            continue;
        if (deep)
            if (auto* c = dynamic_cast<CViewContainer*>(v)) {
                CPoint inner = where;
                inner.offset(-c->getViewSize().left, -c->getViewSize().top);
                if (CView* found = c->getViewAt(inner, true))
                    return found;
            }
        return v;
    }
    return nullptr;
}

void CViewContainer::setBackgroundColor(const CColor& color) {
    m_backgroundColor = color;
    setDirty(true);
}

void CViewContainer::draw(CDrawContext* context) {
    drawRect(context, m_size);
}

// A bitmap wins over the colour and is drawn even when m_transparent is set. All of m_size is
// painted; the clip set in drawRect limits it.
void CViewContainer::drawBackgroundRect(CDrawContext* context, const CRect&) {
    if (m_background) {
        context->drawBitmap(m_background, m_size);
    } else if (!m_transparent) {
        context->setFillColor(m_backgroundColor);
        context->drawRect(m_size, kDrawFilled);
    }
}

// updateRect is in the parent's coordinates. For a container at (10, 20, 110, 120) and an update
// of (0, 0, 50, 50), area becomes (10, 20, 50, 50), and after the shift (0, 0, 40, 30), which can
// be compared with child rectangles.
void CViewContainer::drawRect(CDrawContext* context, const CRect& updateRect) {
    CRect area = updateRect;
    area.bound(m_size);
    if (area.isEmpty())
        return;
    context->saveGlobalState();
    context->clipTo(area);
    drawBackgroundRect(context, area);
    context->setOffset(context->getOffset() + m_size.getTopLeft());
    area.offset(-m_size.left, -m_size.top);
    DrawRecorder* recorder = context->getRecorder();
    // Children draw into a context that records nothing of theirs when the
    // container's own calls are recorded.
    context->setRecorder(nullptr);
    for (size_t i = 0; i < m_children.size(); ++i) {
        CView* child = m_children[i];
        if (!child->isVisible())
            continue;
        CRect r = child->getViewSize();
        r.bound(area);
        if (r.isEmpty())
            continue;
        context->saveGlobalState();
        context->clipTo(r);
        child->drawRect(context, r);
        context->restoreGlobalState();
    }
    context->setRecorder(recorder);
    context->restoreGlobalState();
}

CMouseEventResult CViewContainer::onMouseDown(CPoint& where, const CButtonState& buttons) {
    CPoint local = where;
    local.offset(-m_size.left, -m_size.top);
    // Another button pressed during a gesture belongs to the view that has
    // the mouse: the gesture ends with the first release, there.
    if (m_mouseDownView && m_mouseDownView != this) {
        CView* v = m_mouseDownView;
        v->remember();
        CMouseEventResult r = v->onMouseDown(local, buttons);
        v->forget();
        return r;
    }
    {
        HitList hits(m_children, local, buttons);
        for (CView* v : hits.views()) {
            if (v->m_parent != this || !v->isVisible())
                continue;
            // A fresh copy for each view, as the handler gets a reference and may change the
            // point.
            CPoint p = local;
            // Recorded before the view runs: a release that reaches the frame
            // while the handler still runs (a host answering beginEdit with
            // idle) finds it, and then the view stays released.
            m_mouseDownView = v;
            CMouseEventResult r = v->onMouseDown(p, buttons);
            const bool stillDown = m_mouseDownView == v;
            if (stillDown)
                m_mouseDownView = nullptr;
            if (takesPress(r)) {
                if (stillDown && r != kMouseDownEventHandledButDontNeedMovedOrUpEvents && v->m_parent == this &&
                    v->isVisible())
                    m_mouseDownView = v;
                return r;
            }
        }
    }
    // The frame leaves such a press unhandled instead of holding the mouse itself.
    if (m_frame == this)
        return kMouseEventNotHandled;
    // A visible container takes the press that none of its children took.
    m_mouseDownView = this;
    return kMouseEventHandled;
}

CMouseEventResult CViewContainer::onMouseUp(CPoint& where, const CButtonState& buttons) {
    CView* v = m_mouseDownView;
    // Cleared before the handler runs, so that an onMouseDown still under way sees the release,
    // and a press made inside the handler starts a new gesture.
    m_mouseDownView = nullptr;
    if (!v)
        return kMouseEventNotHandled;
    if (v == this)
        return kMouseEventHandled;
    CPoint local = where;
    local.offset(-m_size.left, -m_size.top);
    v->remember();
    CMouseEventResult r = v->onMouseUp(local, buttons);
    v->forget();
    return r;
}

// A view that holds the mouse gets the moves even outside its area. Otherwise the topmost view
// under the point gets the move, and its result is final.
CMouseEventResult CViewContainer::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    CPoint local = where;
    local.offset(-m_size.left, -m_size.top);
    if (m_mouseDownView) {
        if (m_mouseDownView == this)
            return kMouseEventHandled;
        CView* v = m_mouseDownView;
        v->remember();
        CMouseEventResult r = v->onMouseMoved(local, buttons);
        v->forget();
        return r;
    }
    HitList hits(m_children, local, buttons);
    for (CView* v : hits.views()) {
        if (v->m_parent != this || !v->isVisible())
            continue;
        CPoint p = local;
        return v->onMouseMoved(p, buttons);
    }
    return kMouseEventNotHandled;
}

// Unlike a move, a wheel turn is offered to the next view down until one returns true.
bool CViewContainer::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                             const CButtonState& buttons) {
    CPoint local = where;
    local.offset(-m_size.left, -m_size.top);
    HitList hits(m_children, local, buttons);
    for (CView* v : hits.views()) {
        if (v->m_parent != this || !v->isVisible())
            continue;
        if (v->onWheel(local, axis, distance, buttons))
            return true;
    }
    return false;
}

void CViewContainer::invalidRect(const CRect& rect) {
    CRect r = rect;
    r.bound(m_size);
    if (r.isEmpty())
        return;
    CView::invalidRect(r);
}

// Children keep their rectangles, which are relative to the container's corner, so they move with
// it unscaled.
void CViewContainer::setViewSize(const CRect& rect, bool invalidate) {
    CView::setViewSize(rect, invalidate);
}

void CViewContainer::setFrameOfTree(CFrame* frame) {
    m_frame = frame;
    for (CView* child : m_children)
        child->setFrameOfTree(frame);
}

} // namespace VSTGUI
