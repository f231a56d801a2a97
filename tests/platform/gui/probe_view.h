// A view for the kit's tests: fills its rectangle with one colour, logs the
// events it gets and answers presses as told.
#pragma once

#include "platform/gui/vstgui.h"

#include <functional>
#include <string>
#include <vector>

namespace kit_test {

using namespace VSTGUI;

class Probe : public CView {
public:
    // The log is borrowed and must outlive the probe, since every event appends to it. The press
    // answer also decides what the wheel handler returns; releases, moves, entering and leaving
    // are reported as handled whatever it is.
    Probe(const std::string& name, const CRect& size, CColor colour, std::vector<std::string>* log,
          CMouseEventResult pressAnswer = kMouseEventHandled)
        : CView(size), m_name(name), m_colour(colour), m_log(log), m_answer(pressAnswer) {}

    void draw(CDrawContext* context) override {
        ++draws;
        context->setFillColor(m_colour);
        context->drawRect(getViewSize(), kDrawFilled);
    }
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState&) override {
        // The press is logged before the callback runs, so entries made by the callback come after
        // it. The answer is read last.
        note("down", where);
        if (onDown)
            onDown();
        return m_answer;
    }
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState&) override {
        note("up", where);
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState&) override {
        note("moved", where);
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseEntered(CPoint&, const CButtonState&) override {
        m_log->push_back(m_name + " entered");
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseExited(CPoint&, const CButtonState&) override {
        m_log->push_back(m_name + " exited");
        return kMouseEventHandled;
    }
    bool onWheel(const CPoint&, const CMouseWheelAxis&, const float& distance, const CButtonState&) override {
        // The distance is cut to a whole number, so 1.0 is logged as 1 and 0.5 as 0.
        m_log->push_back(m_name + " wheel " + std::to_string(int(distance)));
        return m_answer != kMouseEventNotHandled;
    }

    CLASS_METHODS(Probe, CView)

    void setColour(CColor colour) {
        // Only stores the colour and raises the dirty flag; the pixels change when the frame next
        // redraws the view.
        m_colour = colour;
        setDirty(true);
    }

    // Counts calls of draw, so tests compare it before and after a step instead of expecting an
    // absolute number.
    int draws = 0;
    std::function<void()> onDown;

private:
    void note(const char* what, const CPoint& where) {
        // Coordinates are cut towards zero, so (20.7, 30.2) is logged as 20,30.
        m_log->push_back(m_name + " " + what + " " + std::to_string(int(where.x)) + "," + std::to_string(int(where.y)));
    }
    std::string m_name;
    CColor m_colour;
    std::vector<std::string>* m_log;
    CMouseEventResult m_answer;
};

} // namespace kit_test
