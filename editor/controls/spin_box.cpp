/*
 * Steps an integer by mouse press and timer, and converts it to and from the fraction that the
 * host parameter holds. SpinCount does the arithmetic, while SpinBox adds the mouse, three timers,
 * text and drawing. A press steps once, reports and arms the start timer. That timer starts the
 * repeat timer and the speed-up timer, and each repeat tick steps and reports again until the
 * button is released. Values from the host go the other way, through setValue, which updates count
 * and text without notifying the listener.
 */
#include "editor/controls/spin_box.h"

#include "editor/controls/bitmap_ref.h"
#include "platform/text/int_to_string.h"

#include <algorithm>
#include <cmath>

using namespace VSTGUI;

void SpinCount::setFraction(float v) {
    // Rounds up to a whole step: in a range of 0..64, 0.51 gives 32.64 and so 33. A fraction above
    // 1 passes the maximum: in 1..16, 4.2 gives 1 + 63 = 64.
    value = int(float(minimum) + std::ceil(float(maximum - minimum) * v));
}

void SpinCount::press(bool upper) {
    // The direction outlives the press, because repeat() steps by it on later ticks.
    step = upper ? 1 : -1;
    value = std::clamp(value + step, minimum, maximum);
}

bool SpinCount::repeat() {
    if (step == 0)
        return false;
    // At a maximum of 16, the tick that reaches 17 is set back to 16, clears the step and still
    // returns true. The next tick returns false.
    value += step;
    if (value < minimum) {
        value = minimum;
        step = 0;
    } else if (value > maximum) {
        value = maximum;
        step = 0;
    }
    return true;
}

SpinBox::SpinBox(const CRect& size, IControlListener* listener, int32_t tag, CBitmap*)
    : CControl(size, listener, tag), m_font(kNormalFontBig) {
    makeTimers();
}

SpinBox::SpinBox(const SpinBox& other)
    : CControl(other), m_enabled(other.m_enabled), m_textColour(other.m_textColour), m_font(other.m_font),
      m_count(other.m_count), m_shown(other.m_shown), m_text(other.m_text), m_upPix(retain(other.m_upPix)),
      m_downPix(retain(other.m_downPix)) {
    // A copy made during a press must not go on stepping; it also gets its own timers, since each
    // timer notifies the box it was built with.
    m_count.step = 0;
    makeTimers();
}

SpinBox::~SpinBox() {
    for (CVSTGUITimer* t : {m_repeatTimer, m_startTimer, m_speedUpTimer}) {
        // Stopped before the reference is dropped, so that no tick reaches a box being destroyed.
        t->stop();
        t->forget();
    }
    release(m_upPix);
    release(m_downPix);
}

void SpinBox::makeTimers() {
    // The 100 ms given here is provisional: each timer gets its real interval just before it is
    // started.
    m_repeatTimer = new CVSTGUITimer(this, 100, false);
    m_startTimer = new CVSTGUITimer(this, 100, false);
    m_speedUpTimer = new CVSTGUITimer(this, 100, false);
}

void SpinBox::setDefaultValue(float v) {
    if (!std::isnan(v))
        m_count.defaultValue = std::clamp(int(v), m_count.minimum, m_count.maximum);
}

void SpinBox::setUpPix(CBitmap* bitmap) {
    replace(m_upPix, bitmap);
}

void SpinBox::setDownPix(CBitmap* bitmap) {
    replace(m_downPix, bitmap);
}

void SpinBox::setValue(float v) {
    if (!m_enabled || std::isnan(v))
        return;
    m_count.setFraction(v);
    CControl::setValue(v);
    showNumber(m_count.value);
}

void SpinBox::setDisplayValue(int n) {
    // The count stays as it was: with a count of 8 and 120 on show, a click up gives 9.
    showNumber(n);
}

void SpinBox::showNumber(int n) {
    m_shown = n;
    m_text = intToString(n);
    setDirty(true);
}

void SpinBox::report() {
    // The range must not be empty, as fraction() divides by its width. In 1..16 a count of 4 is
    // reported as 3 / 15 = 0.2.
    CControl::setValue(m_count.fraction());
    valueChanged();
    m_text = intToString(m_count.value);
}

CMouseEventResult SpinBox::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!m_enabled)
        return kMouseEventNotHandled;
    // The reset click arms no timer, so holding the button does not repeat.
    if (buttons.getButtonState() == kLButton && buttons.getModifierState() == kControl) {
        m_count.value = m_count.defaultValue;
        report();
        setDirty(true);
        m_pressed = true;
        return kMouseEventHandled;
    }
    // A pattern longer than the box's range (up to 64 steps in a box of
    // 1..16): any step would report the maximum and cut the pattern.
    if (m_count.value > m_count.maximum)
        return kMouseEventHandled;
    int y = int(where.y - m_size.top);
    // The middle row counts as up: at a height of 25, half is 12 and y = 12 still steps up.
    int half = int(m_size.getHeight() * 0.5);
    // "Up" at the top of the range would only report the maximum again.
    if (y <= half && m_count.value >= m_count.maximum)
        return kMouseEventHandled;
    m_count.press(y <= half);
    report();
    setDirty(true);
    m_pressed = true;
    // Holding for 200 ms starts the repeat; a shorter click steps once.
    m_startTimer->setFireTime(200);
    m_startTimer->start();
    return kMouseEventHandled;
}

CMouseEventResult SpinBox::onMouseUp(CPoint&, const CButtonState&) {
    m_count.step = 0;
    m_pressed = false;
    // All three: a quick second press must not inherit this one's schedule.
    m_repeatTimer->stop();
    m_startTimer->stop();
    m_speedUpTimer->stop();
    return kMouseEventHandled;
}

CMessageResult SpinBox::notify(CBaseObject* sender, IdStringPtr message) {
    if (message != CVSTGUITimer::kMsgTimer)
        return kMessageUnknown;
    if (sender == m_startTimer) {
        // Timers fire periodically, so this one stops itself to act only once.
        m_startTimer->stop();
        if (m_pressed) {
            m_repeatTimer->setFireTime(100);
            m_repeatTimer->start();
            // Runs beside the repeat timer: after 2.5 seconds of repeating every 100 ms, the
            // interval drops to 20 ms.
            m_speedUpTimer->setFireTime(2500);
            m_speedUpTimer->start();
        }
    } else if (sender == m_repeatTimer) {
        if (m_count.repeat()) {
            report();
            invalid();
        }
    } else if (sender == m_speedUpTimer) {
        m_speedUpTimer->stop();
        if (m_pressed)
            m_repeatTimer->setFireTime(20);
    }
    return kMessageUnknown;
}

void SpinBox::draw(CDrawContext* context) {
    CRect box = m_size;
    // Leaves room for the outline, which is stroked along the edge of this rectangle.
    box.inset(1, 1);
    CGraphicsPath* path = context->createRoundRectGraphicsPath(box, 4);
    context->setDrawMode(kAntiAliasing);
    context->setFillColor(kBlackCColor);
    context->drawGraphicsPath(path, CDrawContext::kPathFilled);
    context->setFrameColor(kGreyCColor);
    context->drawGraphicsPath(path, CDrawContext::kPathStroked);
    context->setFont(m_font);
    context->setFontColor(m_textColour);
    context->drawString(m_text.c_str(), m_size, kCenterText, true);
    CCoord l = std::trunc(m_size.left);
    CCoord t = std::trunc(m_size.top);
    CCoord w = m_size.getWidth();
    CCoord h = m_size.getHeight();
    if (m_upPix) {
        CCoord uw = m_upPix->getWidth();
        CCoord uh = m_upPix->getHeight();
        context->drawBitmap(m_upPix, CRect(l + w - uw, t + h - uh, l + w, t + h));
    }
    if (m_downPix) {
        CCoord dw = m_downPix->getWidth();
        CCoord dh = m_downPix->getHeight();
        context->drawBitmap(m_downPix, CRect(l + w - dw, t, l + w, t + dh));
    }
    // The path was created for this call and is owned here, so it is released once drawn.
    path->forget();
    setDirty(false);
}
