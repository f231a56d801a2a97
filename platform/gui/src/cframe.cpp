/*
 * Sits at the root of the view tree, passes window events to the views and redraws what changed.
 * An idle pass handles queued events, due timers and ended file dialogs, then renders. Dirty flags
 * and invalid rectangles gather in m_invalid, which rendering merges, draws into the back buffer
 * and presents to the window. Mouse events go to the modal view while there is one, otherwise down
 * the container tree. Handlers may remove views or release the frame itself, hence the held
 * references and the pointers cleared on removal.
 */
#include "platform/gui/cframe.h"

#include "platform/gui/cvstguitimer.h"
#include "platform/gui/detail/chooser.h"
#include "platform/gui/detail/platform_window.h"

namespace VSTGUI {

namespace {

// Whether `view` is `root` or lies inside it.
bool isWithin(const CView* view, const CView* root) {
    for (const CView* v = view; v; v = v->getParentView())
        if (v == root)
            return true;
    return false;
}

// Overlapping rectangles merged; many small ones become their union.
std::vector<CRect> mergeAreas(std::vector<CRect> areas) {
    // The scan restarts after each merge, since a grown rectangle may reach one already passed.
    // With spans 0-10, 20-30 and 5-25, the first and third give 0-25, which then overlaps 20-30
    // and becomes 0-30.
    bool merged = true;
    while (merged) {
        merged = false;
        for (size_t i = 0; i < areas.size() && !merged; ++i)
            for (size_t j = i + 1; j < areas.size(); ++j)
                if (areas[i].rectOverlap(areas[j])) {
                    areas[i].unite(areas[j]);
                    areas.erase(areas.begin() + std::ptrdiff_t(j));
                    merged = true;
                    break;
                }
    }
    // Each area costs a walk of the view tree in render(), so beyond 24 one larger area is drawn
    // instead.
    if (areas.size() > 24) {
        CRect all;
        for (const auto& r : areas)
            all.unite(r);
        areas.assign(1, all);
    }
    return areas;
}

// Holds a reference for a scope.
class Hold {
public:
    explicit Hold(CBaseObject* object) : m_object(object) {
        if (m_object)
            m_object->remember();
    }
    ~Hold() {
        if (m_object)
            m_object->forget();
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    CBaseObject* m_object;
};

// Raises a flag for a scope.
class InIdle {
public:
    explicit InIdle(bool& flag) : m_flag(flag) { m_flag = true; }
    ~InIdle() { m_flag = false; }
    InIdle(const InIdle&) = delete;
    InIdle& operator=(const InIdle&) = delete;

private:
    bool& m_flag;
};

} // namespace

// Only the width and height of the size count: a rectangle from (10, 20) to (110, 70) gives a
// frame from (0, 0) to (100, 50).
CFrame::CFrame(const CRect& size, VSTGUIEditorInterface* editor)
    : CViewContainer(CRect(0, 0, size.getWidth(), size.getHeight())), m_editor(editor) {
    m_frame = this;
    createBackBuffer();
    invalidAll();
}

CFrame::CFrame(const CRect& size, void* parentWindow, VSTGUIEditorInterface* editor) : CFrame(size, editor) {
    if (parentWindow)
        open(parentWindow);
}

CFrame::~CFrame() {
    m_inDestructor = true;
    // A dialog of this window answers nobody now.
    detail::cancelFileSelectors(this);
    // The window goes first, while the views and the back buffer still exist.
    m_window.reset();
    m_modalView = nullptr;
    m_mouseOverView = nullptr;
    // The children are removed here, while the frame's own members are still alive; the base
    // destructor runs after they are gone.
    CViewContainer::removeAll(true);
    if (m_backBuffer)
        m_backBuffer->forget();
}

// The new bitmap holds nothing of the old picture, so a caller must invalidate the whole frame
// afterwards.
void CFrame::createBackBuffer() {
    if (m_backBuffer)
        m_backBuffer->forget();
    m_backBuffer = new CBitmap(m_size.getWidth(), m_size.getHeight());
}

bool CFrame::open(void* parentWindow) {
    if (m_window) {
        m_platformError = "the frame is already in a window";
        return false;
    }
    m_platformError.clear();
    m_window = detail::createPlatformWindow(*this, parentWindow, m_platformError);
    if (!m_window)
        return false;
    // The first picture is ready before the host's first idle.
    invalidAll();
    render();
    return true;
}

bool CFrame::isOpenInWindow() const {
    return m_window != nullptr;
}

void* CFrame::getSystemWindow() const {
    return m_window ? m_window->handle() : nullptr;
}

std::string CFrame::lastPlatformError() const {
    if (m_window) {
        std::string e = m_window->lastError();
        if (!e.empty())
            return e;
    }
    return m_platformError;
}

void CFrame::idle() {
    // A host may call idle from inside a handler (its beginEdit callback):
    // the events still queued wait for the outer idle, in their order.
    if (m_inDestructor || m_inIdle)
        return;
    // The order of these two matters: the flag is lowered before the hold is released, and that
    // release may destroy the frame the flag lives in.
    Hold hold(this);
    InIdle inIdle(m_inIdle);
    if (m_window)
        m_window->processEvents(*this);
    // Only the hold is left: the editor released the frame from a handler.
    if (getNbReference() <= 1)
        return;
    CVSTGUITimer::fireDueTimers();
    if (getNbReference() <= 1)
        return;
    detail::pollFileSelectors();
    if (getNbReference() <= 1)
        return;
    render();
}

void CFrame::updateNow() {
    render();
}

void CFrame::invalidAll() {
    m_invalid.assign(1, m_size);
}

// The part outside the frame is cut off, and a rectangle wholly outside adds nothing.
void CFrame::invalidRect(const CRect& rect) {
    CRect r = rect;
    r.makeIntegral();
    r.bound(m_size);
    if (!r.isEmpty())
        m_invalid.push_back(r);
}

void CFrame::setViewSize(const CRect& rect, bool invalidate) {
    CViewContainer::setViewSize(CRect(0, 0, rect.getWidth(), rect.getHeight()), invalidate);
    createBackBuffer();
    invalidAll();
}

// The origin is the parent's top left corner in frame coordinates: a child at (5, 5) in a parent
// at (10, 20) is invalidated at (15, 25). A hidden view is skipped with all it contains and keeps
// its dirty flag for when it is shown.
void CFrame::collectDirty(CView* view, const CPoint& origin, bool& any) {
    if (!view->isVisible())
        return;
    // Reading and clearing in one step loses no mark set from another thread: it is either seen
    // now or left for the next pass.
    if (view->m_dirty.exchange(false, std::memory_order_acq_rel)) {
        CRect r = view->getViewSize();
        r.offset(origin);
        invalidRect(r);
        any = true;
    }
    if (auto* c = dynamic_cast<CViewContainer*>(view)) {
        CPoint inner = origin + c->getViewSize().getTopLeft();
        for (CView* child : c->m_children)
            collectDirty(child, inner, any);
    }
}

void CFrame::render() {
    bool any = false;
    m_dirty.store(false, std::memory_order_release);
    for (CView* child : m_children)
        collectDirty(child, CPoint(0, 0), any);
    if (m_invalid.empty())
        return;
    // The list is taken and emptied before drawing, so an area invalidated while drawing waits for
    // the next render. The clear is needed because a moved-from vector has no specified content.
    std::vector<CRect> areas = mergeAreas(std::move(m_invalid));
    m_invalid.clear();
    {
        // The block ends the context before the buffer is handed to the window.
        CDrawContext context(m_backBuffer);
        for (const CRect& area : areas) {
            context.saveGlobalState();
            context.clipTo(area);
            context.clearRect(area);
            drawRect(&context, area);
            context.restoreGlobalState();
        }
    }
    if (m_window)
        m_window->present(areas, m_backBuffer);
}

// Must run while the view still has its parent, as the loop climbs from there. It clears whatever
// points at the view or into it, so no later event reaches a removed view.
void CFrame::willRemoveView(CView* view) {
    if (m_mouseOverView && isWithin(m_mouseOverView, view))
        m_mouseOverView = nullptr;
    if (m_modalView && isWithin(m_modalView, view))
        m_modalView = nullptr;
    // Every container on the way down to the view lets go of its capture.
    const CView* below = view;
    for (CViewContainer* a = view->m_parent; a; below = a, a = a->m_parent)
        a->forgetMouseView(below);
    if (auto* c = dynamic_cast<CViewContainer*>(view))
        c->m_mouseDownView = nullptr;
}

bool CFrame::removeView(CView* view, bool withForget) {
    return CViewContainer::removeView(view, withForget);
}

bool CFrame::removeAll(bool withForget) {
    return CViewContainer::removeAll(withForget);
}

void CFrame::setModalView(CView* view) {
    m_modalView = view;
    if (!view)
        return;
    setMouseOver(nullptr, m_mouseLocation, m_mouseButtons);
    // The release now goes to the modal view: no press stays captured.
    for (CViewContainer* c = this; c;) {
        CView* down = c->m_mouseDownView;
        c->m_mouseDownView = nullptr;
        c = down == c ? nullptr : dynamic_cast<CViewContainer*>(down);
    }
}

void CFrame::setMouseOver(CView* view, const CPoint& where, const CButtonState& buttons) {
    CView* old = m_mouseOverView;
    if (old == view)
        return;
    // Set before the handlers run, so a nested call from one of them starts from the new state.
    m_mouseOverView = view;
    if (old) {
        Hold hold(old);
        CPoint p = where;
        old->frameToLocal(p);
        old->onMouseExited(p, buttons);
    }
    // The exit handler may have moved the hover on or removed the new view. The pointer is
    // compared first because removal clears it, and only then is the view itself used.
    if (view && m_mouseOverView == view && view->isAttached()) {
        Hold hold(view);
        CPoint p = where;
        view->frameToLocal(p);
        view->onMouseEntered(p, buttons);
    }
}

void CFrame::trackMouseOver(const CPoint& where, const CButtonState& buttons) {
    setMouseOver(getViewAt(where, true), where, buttons);
}

// Needs a modal view to be set. The view is held because its handler may remove it, as an open
// menu list does when it closes; the point is passed in the view's own coordinates.
template <class Call>
auto CFrame::toModal(const CPoint& where, Call call) {
    CView* v = m_modalView;
    Hold holdView(v);
    CPoint p = where;
    v->frameToLocal(p);
    return call(v, p);
}

CMouseEventResult CFrame::platformMouseDown(const CPoint& where, const CButtonState& buttons) {
    Hold hold(this);
    m_mouseLocation = where;
    m_mouseButtons = buttons;
    if (m_modalView)
        return toModal(where, [&](CView* v, CPoint& p) { return v->onMouseDown(p, buttons); });
    // While a press is captured the hover stays where it was; platformMouseUp() brings it up to
    // date after the release.
    if (!m_mouseDownView)
        trackMouseOver(where, buttons);
    CPoint p = where;
    return CViewContainer::onMouseDown(p, buttons);
}

CMouseEventResult CFrame::platformMouseUp(const CPoint& where, const CButtonState& buttons) {
    Hold hold(this);
    m_mouseLocation = where;
    // After a release no button counts as pressed, so only the modifier keys are kept.
    m_mouseButtons = CButtonState(buttons.getModifierState());
    if (m_modalView)
        return toModal(where, [&](CView* v, CPoint& p) { return v->onMouseUp(p, buttons); });
    CPoint p = where;
    CMouseEventResult r = CViewContainer::onMouseUp(p, buttons);
    trackMouseOver(where, m_mouseButtons);
    return r;
}

CMouseEventResult CFrame::platformMouseMoved(const CPoint& where, const CButtonState& buttons) {
    Hold hold(this);
    m_mouseLocation = where;
    m_mouseButtons = buttons;
    if (m_modalView)
        return toModal(where, [&](CView* v, CPoint& p) { return v->onMouseMoved(p, buttons); });
    if (!m_mouseDownView)
        trackMouseOver(where, buttons);
    CPoint p = where;
    return CViewContainer::onMouseMoved(p, buttons);
}

void CFrame::platformMouseExited(const CButtonState& buttons) {
    Hold hold(this);
    if (!m_mouseDownView && !m_modalView)
        setMouseOver(nullptr, m_mouseLocation, buttons);
}

bool CFrame::platformWheel(const CPoint& where, CMouseWheelAxis axis, float distance, const CButtonState& buttons) {
    Hold hold(this);
    m_mouseLocation = where;
    if (m_modalView)
        return toModal(where, [&](CView* v, CPoint& p) { return v->onWheel(p, axis, distance, buttons); });
    return CViewContainer::onWheel(where, axis, distance, buttons);
}

} // namespace VSTGUI
