// The bitmap button of everything that is not a host parameter: it calls the
// editor through callbacks instead of a listener. Momentary, toggle or
// latched; toggles can form a radio group.
#pragma once

#include "editor/controls/button_face.h"
#include "editor/controls/radio_group.h"
#include "platform/gui/cview.h"

#include <functional>

class PushButton;

// Turning a member off only redraws it: no callback.
class ButtonGroup2 : public RadioGroup<ButtonGroup2, PushButton> {
public:
    void turnedOff(PushButton*) {}
};

class PushButton : public VSTGUI::CView {
public:
    // `index` is passed to the value and right-click callbacks.
    PushButton(const VSTGUI::CRect& size, int index);
    PushButton(const PushButton& other) = default;
    ~PushButton() override = default;

    void setNormalPix(VSTGUI::CBitmap* bitmap) { m_face.setNormal(bitmap); }
    void setPressedPix(VSTGUI::CBitmap* bitmap) { m_face.setPressed(bitmap); }
    void setActivePix(VSTGUI::CBitmap* bitmap) { m_face.setActive(bitmap); }
    void setHoverPix(VSTGUI::CBitmap* bitmap) { m_face.setHover(bitmap); }
    void setDisabledPix(VSTGUI::CBitmap* bitmap) { m_face.setDisabled(bitmap); }

    // Sets the button from outside; never calls a callback. A toggle is on
    // for any v other than 0; NaN is refused.
    virtual void setValue(float v);
    VSTGUI::CBitmap* getShownPix() const { return m_face.shown; }

    int m_index;
    bool m_on = false;
    bool m_toggle = false;
    bool m_disabled = false; // set by the radio group on its selected member
    bool m_locked = false; // set by the editor
    bool m_latched = false; // a click lights it without changing its state
    ButtonGroup2* m_group = nullptr;
    ButtonFace m_face;
    // (index, 1.0 or 0.0): a momentary button on press and release, a toggle
    // on release.
    std::function<void(int, float)> m_valueCallback;
    // (index, release point) after a right click.
    std::function<void(int, const VSTGUI::CPoint&)> m_rightClickCallback;
    // A left press that is not refused.
    std::function<void()> m_pressCallback;

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseEntered(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseExited(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;

    CLASS_METHODS(PushButton, CBaseObject)

private:
    bool refused() const { return m_disabled || m_locked; }
    void reportValue(float v) {
        if (m_valueCallback)
            m_valueCallback(m_index, v);
    }

    bool m_rightClickPending = false;
};
