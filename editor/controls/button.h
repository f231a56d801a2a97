// The bitmap toggle of an on/off host parameter, and its radio group.
#pragma once

#include "editor/controls/button_face.h"
#include "editor/controls/radio_group.h"
#include "platform/gui/ccontrol.h"

#include <functional>

class Button;

// Turning a member off also tells its listener.
class ButtonGroup : public RadioGroup<ButtonGroup, Button> {
public:
    void turnedOff(Button* button);
};

class Button : public VSTGUI::CControl {
public:
    Button(const VSTGUI::CRect& size, VSTGUI::IControlListener* listener, int32_t tag);
    Button(const Button& other) = default;
    ~Button() override = default;

    void setNormalPix(VSTGUI::CBitmap* bitmap) { m_face.setNormal(bitmap); }
    void setPressedPix(VSTGUI::CBitmap* bitmap) { m_face.setPressed(bitmap); }
    void setActivePix(VSTGUI::CBitmap* bitmap) { m_face.setActive(bitmap); }
    void setHoverPix(VSTGUI::CBitmap* bitmap) { m_face.setHover(bitmap); }
    void setDisabledPix(VSTGUI::CBitmap* bitmap) { m_face.setDisabled(bitmap); }

    // The host parameter: a toggle is on from 0.5, as the engine switches.
    // NaN is refused. Never reports.
    void setValue(float v) override;
    bool isOn() const { return m_on; }
    VSTGUI::CBitmap* getShownPix() const { return m_face.shown; }

    bool m_on = false;
    bool m_toggle = false;
    bool m_disabled = false;
    ButtonGroup* m_group = nullptr;
    ButtonFace m_face;
    // Called with (tag, release point) after a right click, when the button
    // has a listener.
    std::function<void(int, const VSTGUI::CPoint&)> m_rightClickCallback;

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseEntered(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseExited(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;

    CLASS_METHODS(Button, CBaseObject)

private:
    bool m_rightClickPending = false;
};
