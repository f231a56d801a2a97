// A view holding views. Children use the container's coordinates (their
// (0, 0) is its top-left corner), draw in the order they were added (a later
// one over an earlier one) and are released with the container.
#pragma once

#include "platform/gui/cview.h"

#include <vector>

namespace VSTGUI {

class CViewContainer : public CView {
public:
    explicit CViewContainer(const CRect& size);
    // A copy holds copies of the children.
    CViewContainer(const CViewContainer& other);
    ~CViewContainer() override;

    // Takes over the caller's reference. False (and nothing taken) for null,
    // for a view that already has a parent, and for the container itself.
    virtual bool addView(CView* view);
    // Inserted below `before` (drawn before it); appended when `before` is
    // not a child.
    virtual bool addView(CView* view, CView* before);
    // Detaches the view; with forget, drops the container's reference (the
    // view is deleted unless someone else holds one). Safe from the view's
    // own mouse handler: the kit holds a reference while a handler runs, and
    // never sends a removed view another event.
    virtual bool removeView(CView* view, bool withForget = true);
    virtual bool removeAll(bool withForget = true);
    bool isChild(const CView* view, bool deep = false) const;
    int32_t getNbViews() const { return int32_t(m_children.size()); }
    CView* getView(int32_t index) const;
    // The topmost visible child whose mouseable area holds the point (the
    // container's coordinates); with deep, the innermost such view.
    CView* getViewAt(const CPoint& where, bool deep = false) const;

    // Drawn when there is no background bitmap and the container is not
    // transparent (black by default).
    void setBackgroundColor(const CColor& color);
    CColor getBackgroundColor() const { return m_backgroundColor; }

    void draw(CDrawContext* context) override;
    void drawRect(CDrawContext* context, const CRect& updateRect) override;
    // Draws the background (bitmap at the container's rectangle, source
    // offset (0, 0), or the colour).
    virtual void drawBackgroundRect(CDrawContext* context, const CRect& updateRect);

    // A press goes to the topmost visible, mouse-enabled child under the
    // pointer and falls through to the ones below while refused; a visible
    // container consumes a press inside it that no child takes.
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                 const CButtonState& buttons) override;
    using CView::onWheel;

    void invalidRect(const CRect& rect) override;
    void setViewSize(const CRect& rect, bool invalid = true) override;

    CLASS_METHODS(CViewContainer, CView)

protected:
    friend class CFrame;
    void setFrameOfTree(CFrame* frame) override;
    // Forgets the capture when the view (or one inside it) goes.
    void forgetMouseView(const CView* view);

    std::vector<CView*> m_children;
    CColor m_backgroundColor = kBlackCColor;
    // The child that took the press (or this container itself, when it
    // consumed it), until the release.
    CView* m_mouseDownView = nullptr;
};

} // namespace VSTGUI
