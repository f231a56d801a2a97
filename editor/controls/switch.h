// A vertical switch of n positions: a knob image over a black slot,
// following the held pointer.
#pragma once

#include "platform/gui/ccontrol.h"

// The switch's position apart from drawing.
struct SwitchPosition {
    int positions = 2;
    int position = 0;
    int lastReported = -1;

    // The host's value, int((n - 1) v) kept inside the switch; false when
    // refused (NaN) or unchanged.
    bool setValue(float v);
    // The pointer `offset` pixels below the top over knobs `knobHeight` tall;
    // true when the position differs from the one last reported.
    bool point(int offset, int knobHeight);
    float value() const { return float(position) / float(positions - 1); }
};

class Switch : public VSTGUI::CControl {
public:
    // At least two positions.
    Switch(const VSTGUI::CRect& size, VSTGUI::IControlListener* listener, int32_t tag, VSTGUI::CBitmap* knob,
           int positions);
    Switch(const Switch& other);
    ~Switch() override;

    // Shows the host value; never reports.
    void setValue(float v) override;
    int getPosition() const { return m_state.position; }

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;

    CLASS_METHODS(Switch, CBaseObject)

private:
    void follow(const VSTGUI::CPoint& where);

    SwitchPosition m_state;
    VSTGUI::CBitmap* m_knob = nullptr;
    bool m_dragging = false; // a left press of this switch is down
};
