// The rotary control: one frame of a vertical film strip, turned by dragging.
#pragma once

#include "platform/gui/ccontrol.h"

// Where the knob stands, apart from drawing: a position of `range` units,
// moved by vertical drags and by the reset click.
struct KnobMotion {
    int range = 100;
    int startValue = 0;
    double dragStep = 100.0 / 128.0;
    double position = 0.0;
    int lastFrame = 0;
    int defaultValue = 0;
    float value = 0.f;
    float lastReported = -1.f;

    int frame() const { return lastFrame * int(position) / range; }
    // The host's value. False when refused: NaN, outside 0..1, or unchanged.
    bool setValue(float v);
    void setDefaultValue(int v);
    void reset();
    // Pixels moved up; fine mode moves an eighth as far.
    void drag(int pixelsUp, bool fine);
    // True when the value differs from the one last reported; it becomes the
    // last reported value either way.
    bool takeReport();
};

class Knob : public VSTGUI::CControl {
public:
    Knob(const VSTGUI::CRect& size, VSTGUI::IControlListener* listener, int32_t tag, VSTGUI::CBitmap* strip);
    Knob(const Knob& other);
    ~Knob() override;

    // Frames from the strip's shape: taller than wide stacks square frames
    // of the width. Null is ignored.
    void setKnobPix(VSTGUI::CBitmap* strip);
    // A default above the range is refused.
    void setDefaultValue(float units) override;
    void setValue(float value) override;

    int getFrame() const { return m_motion.frame(); }
    int getFrameCount() const { return m_motion.lastFrame + 1; }
    double getPosition() const { return m_motion.position; }

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;

    CLASS_METHODS(Knob, CBaseObject)

private:
    void report();

    VSTGUI::CBitmap* m_strip = nullptr;
    int m_frameSize = 64;
    int m_mouseY = 0;
    bool m_dragging = false; // a left press of this knob is down
    KnobMotion m_motion;
};
