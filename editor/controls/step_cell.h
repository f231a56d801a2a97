// What the note and octave cells share: a rounded text box whose value moves
// one step per cell height dragged, or per wheel notch.
#pragma once

#include "platform/gui/cview.h"

#include <functional>
#include <string>

// The cell's value apart from drawing.
struct CellSteps {
    int value = 0;
    int minimum = 0;
    int maximum = 0;
    int lowerThreshold = 0; // drag offset at which the value drops by one
    int upperThreshold = 0; // drag offset above which it rises by one
    bool locked = false;
    bool dragging = false;

    // The pointer `d` pixels below the cell's top during a drag; at most one
    // step per call. True when the value changed.
    bool drag(int d, int height);
    // Thresholds back to the cell's own edges.
    void rearm(int height);
    // True when the value changed.
    bool wheel(float distance);
};

class StepCell : public VSTGUI::CView {
public:
    using Callback = std::function<void(int column, int value)>;

    StepCell(const VSTGUI::CRect& size, int column, int maximum);

    // Empties the text; the value stays.
    void clear();
    int getValue() const { return m_steps.value; }
    const std::string& getText() const { return m_text; }
    bool isLocked() const { return m_steps.locked; }
    // Set by the editor for steps beyond the pattern's length: drags and the
    // wheel are then ignored.
    void setLocked(bool locked) { m_steps.locked = locked; }

    int m_column;
    Callback m_callback;
    VSTGUI::CFontRef m_font = VSTGUI::kNormalFontBig;
    VSTGUI::CColor m_backgroundColour = VSTGUI::kTransparentCColor;
    VSTGUI::CColor m_frameColour = VSTGUI::kGreyCColor;
    VSTGUI::CColor m_textColour = VSTGUI::kWhiteCColor;

    void draw(VSTGUI::CDrawContext* context) override;
    // The value moves only between a press and its release, with a button
    // held: after a lost release, hover moves must not rewrite the step.
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    bool onWheel(const VSTGUI::CPoint& where, const VSTGUI::CMouseWheelAxis& axis, const float& distance,
                 const VSTGUI::CButtonState& buttons) override;
    using VSTGUI::CView::onWheel;

protected:
    // The label of a value.
    virtual std::string label(int value) const = 0;
    void show(int value);

    CellSteps m_steps;
    std::string m_text;

private:
    void changed();
};
