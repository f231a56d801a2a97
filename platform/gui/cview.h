// The view: a rectangle in its parent's coordinates that draws itself and
// answers the mouse. Views are made with one reference, which the container
// they are added to takes over.
#pragma once

#include "platform/gui/cbaseobject.h"
#include "platform/gui/cbitmap.h"
#include "platform/gui/cdrawcontext.h"

#include <atomic>

namespace VSTGUI {

class CFrame;
class CViewContainer;
class VSTGUIEditorInterface;

class CView : public CBaseObject {
public:
    explicit CView(const CRect& size);
    // A copy is detached (no parent, no frame), shares the background and
    // takes its own reference on it.
    CView(const CView& other);
    ~CView() override;

    // Drawing, on the UI thread. drawRect is called with the part that needs
    // drawing (the context already clipped to it and to the view); by default
    // it calls draw.
    virtual void draw(CDrawContext* context);
    virtual void drawRect(CDrawContext* context, const CRect& updateRect);

    // Mouse, with `where` in the parent's coordinates (the system of
    // getViewSize()). A press that is handled captures the mouse: moves and
    // the release then go to this view wherever the pointer is, until the
    // release. By default nothing is handled.
    virtual CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons);
    virtual CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons);
    virtual CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons);
    virtual CMouseEventResult onMouseEntered(CPoint& where, const CButtonState& buttons);
    virtual CMouseEventResult onMouseExited(CPoint& where, const CButtonState& buttons);
    // The wheel: the axis form calls the plain form for the vertical axis;
    // both answer false (not handled) by default.
    virtual bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons);
    virtual bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                         const CButtonState& buttons);
    // True when the point lies in the mouseable area.
    virtual bool hitTest(const CPoint& where, const CButtonState& buttons = CButtonState(-1));

    // Only sets a flag: safe from any thread. The frame redraws dirty views
    // at its next idle, on the UI thread, and clears the flag.
    virtual void setDirty(bool state = true);
    bool isDirty() const { return m_dirty.load(std::memory_order_acquire); }
    // Asks the frame to redraw the view (UI thread only), at the next idle.
    virtual void invalid();
    // The part of the view to redraw, in the parent's coordinates.
    virtual void invalidRect(const CRect& rect);

    // Hidden views and their children are neither drawn nor given events.
    virtual void setVisible(bool state);
    bool isVisible() const { return m_visible; }
    virtual void setTransparency(bool state) { m_transparent = state; }
    bool getTransparency() const { return m_transparent; }
    virtual void setMouseEnabled(bool state) { m_mouseEnabled = state; }
    bool getMouseEnabled() const { return m_mouseEnabled; }

    // The rectangle in the parent's coordinates. setViewSize also makes it
    // the mouseable area; invalid redraws the old and the new area.
    virtual void setViewSize(const CRect& rect, bool invalid = true);
    const CRect& getViewSize() const { return m_size; }
    CRect& getViewSize(CRect& rect) const { return rect = m_size; }
    CCoord getWidth() const { return m_size.getWidth(); }
    CCoord getHeight() const { return m_size.getHeight(); }
    // Where the kit routes the mouse to this view (parent's coordinates).
    virtual void setMouseableArea(const CRect& rect) { m_mouseableArea = rect; }
    const CRect& getMouseableArea() const { return m_mouseableArea; }
    CRect& getMouseableArea(CRect& rect) const { return rect = m_mouseableArea; }

    // The background image: drawn by containers and by the kit's controls;
    // the view holds a reference on it.
    virtual void setBackground(CBitmap* background);
    CBitmap* getBackground() const { return m_background; }

    // Tree.
    CView* getParentView() const;
    CFrame* getFrame() const { return m_frame; }
    bool isAttached() const { return m_parent != nullptr; }
    VSTGUIEditorInterface* getEditor() const;
    // Called by the container when the view is added to or removed from it.
    virtual bool attached(CView* parent);
    virtual bool removed(CView* parent);
    // Point conversions between the parent's and the frame's coordinates.
    CPoint& localToFrame(CPoint& point) const;
    CPoint& frameToLocal(CPoint& point) const;
    // The view's rectangle in the frame's coordinates.
    CRect getFrameRect() const;

    CLASS_METHODS(CView, CBaseObject)

protected:
    friend class CViewContainer;
    friend class CFrame;
    virtual void setFrameOfTree(CFrame* frame) { m_frame = frame; }

    CRect m_size;
    CRect m_mouseableArea;
    CViewContainer* m_parent = nullptr;
    CFrame* m_frame = nullptr;
    CBitmap* m_background = nullptr;
    std::atomic<bool> m_dirty{false};
    bool m_visible = true;
    bool m_transparent = false;
    bool m_mouseEnabled = true;
};

} // namespace VSTGUI
