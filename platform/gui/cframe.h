// The frame: the root container, the window's contents. It draws into its
// own back buffer (an image of its size, so a frame works off screen with no
// display), redraws what is dirty or invalid at idle and, once opened in a
// parent window, shows the back buffer in an X11 child window.
#pragma once

#include "platform/gui/cviewcontainer.h"
#include "platform/gui/editor_interface.h"

#include <memory>
#include <vector>

namespace VSTGUI {

namespace detail {
class PlatformWindow;
}

class CFrame : public CViewContainer {
public:
    // An off-screen frame; open() puts it in a window.
    CFrame(const CRect& size, VSTGUIEditorInterface* editor);
    // Opens at once in the parent window (an X11 window id); check
    // isOpenInWindow() for the outcome.
    CFrame(const CRect& size, void* parentWindow, VSTGUIEditorInterface* editor);
    // Closes the window and releases every view.
    ~CFrame() override;
    CFrame(const CFrame&) = delete;
    CFrame& operator=(const CFrame&) = delete;

    // Makes a child window of the parent (an X11 window id) showing the frame.
    // False when the display or the parent cannot be used, and when the frame
    // is already in a window (open while open is refused).
    bool open(void* parentWindow);
    bool isOpenInWindow() const;
    // The child window's id (null off screen).
    void* getSystemWindow() const;
    // Why the last open failed, or an X error since.
    std::string lastPlatformError() const;

    // On the UI thread: reads the window's pending events without waiting,
    // fires the timers that are due, redraws the dirty and invalid views into
    // the back buffer and shows what changed. A call made while one runs
    // (from a handler) returns at once.
    void idle();
    // Redraws now what is dirty or invalid (idle without events and timers).
    void updateNow();
    // Marks the whole frame for redrawing.
    void invalidAll();

    VSTGUIEditorInterface* getEditor() const { return m_editor; }
    // The back buffer: what the frame last drew.
    CBitmap* getBackBuffer() const { return m_backBuffer; }

    // Events in window coordinates, as the platform delivers them (also the
    // test hooks' way in). They add what the views rely on: enter and exit,
    // the capture from press to release, a reference on the view while its
    // handler runs, and a modal view that takes every event while set.
    CMouseEventResult platformMouseDown(const CPoint& where, const CButtonState& buttons);
    CMouseEventResult platformMouseUp(const CPoint& where, const CButtonState& buttons);
    CMouseEventResult platformMouseMoved(const CPoint& where, const CButtonState& buttons);
    // The pointer left the window.
    void platformMouseExited(const CButtonState& buttons);
    bool platformWheel(const CPoint& where, CMouseWheelAxis axis, float distance, const CButtonState& buttons);

    // A view (added to the frame) that takes every mouse event while set,
    // such as an open pop-up menu; null ends it.
    void setModalView(CView* view);
    CView* getModalView() const { return m_modalView; }
    // The last pointer position and buttons the frame saw.
    CPoint getCurrentMouseLocation() const { return m_mouseLocation; }
    CButtonState getCurrentMouseButtons() const { return m_mouseButtons; }
    // The innermost view under the pointer, as last tracked.
    CView* getMouseOverView() const { return m_mouseOverView; }

    void invalidRect(const CRect& rect) override;
    void setViewSize(const CRect& rect, bool invalid = true) override;
    bool removeView(CView* view, bool withForget = true) override;
    bool removeAll(bool withForget = true) override;

    CLASS_METHODS_NOCOPY(CFrame, CViewContainer)

    // Called by containers before a view leaves the tree.
    void willRemoveView(CView* view);

private:
    void collectDirty(CView* view, const CPoint& origin, bool& any);
    void render();
    void trackMouseOver(const CPoint& where, const CButtonState& buttons);
    void setMouseOver(CView* view, const CPoint& where, const CButtonState& buttons);
    void createBackBuffer();
    template <class Call>
    auto toModal(const CPoint& where, Call call);

    VSTGUIEditorInterface* m_editor;
    CBitmap* m_backBuffer = nullptr;
    std::vector<CRect> m_invalid;
    std::unique_ptr<detail::PlatformWindow> m_window;
    std::string m_platformError;
    CView* m_mouseOverView = nullptr;
    CView* m_modalView = nullptr;
    CPoint m_mouseLocation;
    CButtonState m_mouseButtons;
    bool m_inDestructor = false;
    bool m_inIdle = false;
};

} // namespace VSTGUI
