// The integer field with up and down arrows, stepped by clicks on its upper
// or lower half and repeating while the button is held.
#pragma once

#include "platform/gui/ccontrol.h"
#include "platform/gui/cvstguitimer.h"

#include <string>

// The box's number apart from drawing and timing.
struct SpinCount {
    int minimum = 0;
    int maximum = 64;
    int value = 0;
    int defaultValue = 0;
    int step = 0; // direction of the auto-repeat: +1, -1 or 0

    float fraction() const { return float(value - minimum) / float(maximum - minimum); }
    // The host's fraction back to a count (not clamped: a 64-step pattern
    // shows 64 in a box of 1..16).
    void setFraction(float v);
    // A press on the upper (true) or lower half: one step, clamped.
    void press(bool upper);
    // One repeat tick. False when the stepping has ended (nothing to report).
    bool repeat();
};

class SpinBox : public VSTGUI::CControl {
public:
    // The bitmap is not used.
    SpinBox(const VSTGUI::CRect& size, VSTGUI::IControlListener* listener, int32_t tag,
            VSTGUI::CBitmap* background = nullptr);
    SpinBox(const SpinBox& other);
    ~SpinBox() override;

    void setMinimum(int v) { m_count.minimum = v; }
    void setMaximum(int v) { m_count.maximum = v; }
    // Clamped to the range as it is now: set the range first.
    void setDefaultValue(float v) override;
    void setUpPix(VSTGUI::CBitmap* bitmap);
    void setDownPix(VSTGUI::CBitmap* bitmap);
    // The host parameter: ignored while disabled or NaN; never reports.
    void setValue(float v) override;
    // A number to show (the host tempo) without touching the value.
    void setDisplayValue(int n);

    int getCount() const { return m_count.value; }
    int getShownNumber() const { return m_shown; }
    const std::string& getText() const { return m_text; }
    bool isPressed() const { return m_pressed; }
    // Any of the three repeat timers runs.
    bool isRepeating() const {
        return m_repeatTimer->isRunning() || m_startTimer->isRunning() || m_speedUpTimer->isRunning();
    }

    // The editor switches it with the sync mode.
    bool m_enabled = true;
    VSTGUI::CColor m_textColour{255, 166, 0, 255};
    VSTGUI::CFontRef m_font;

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMessageResult notify(VSTGUI::CBaseObject* sender, VSTGUI::IdStringPtr message) override;

    CLASS_METHODS(SpinBox, CBaseObject)

private:
    void makeTimers();
    void report();
    void showNumber(int n);

    SpinCount m_count;
    int m_shown = 0;
    std::string m_text = "0";
    VSTGUI::CVSTGUITimer* m_repeatTimer = nullptr;
    VSTGUI::CVSTGUITimer* m_startTimer = nullptr;
    VSTGUI::CVSTGUITimer* m_speedUpTimer = nullptr;
    bool m_pressed = false;
    VSTGUI::CBitmap* m_upPix = nullptr;
    VSTGUI::CBitmap* m_downPix = nullptr;
};
