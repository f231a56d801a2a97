/*
 * Draws the bank tabs and pattern cells and keeps the asked-for pattern apart from the playing
 * one. A click or a host value sets the pending pattern; setIndex later confirms it and makes it
 * current. Until then a timer, running for the control's whole life, flips the blink phase that
 * decides how the pending cell is drawn. Only the shown bank's cells are drawn or hit, so the bank
 * enters every conversion from cell to pattern.
 */
#include "editor/controls/pattern_selector2.h"

#include "editor/controls/bitmap_ref.h"

#include <cmath>

using namespace VSTGUI;

// Example: 0.5 scales to 16, so pattern 17 becomes pending and bank (17 - 1) / 8 = 2 is shown. A
// refused value leaves the whole state as it was.
bool PatternChoice::setValue(float v) {
    if (std::isnan(v))
        return false;
    float scaled = float(kPatterns) * v;
    // 1.0 names slot 32, which the engine ignores: it would blink for ever.
    if (!(scaled >= 0.f && scaled < float(kPatterns)))
        return false;
    int n = int(scaled) + 1;
    pending = n;
    bank = (n - 1) / 8;
    awaitingConfirmation = true;
    return true;
}

// Slots count from 0 and patterns from 1, so slot 16 confirms pending pattern 17. A report for
// another slot, or with nothing pending, changes nothing.
bool PatternChoice::confirm(int slot) {
    if (pending == 0 || slot + 1 != pending)
        return false;
    current = pending;
    pending = 0;
    awaitingConfirmation = false;
    return true;
}

// With a period of 4 the first flip comes on the fifth call and later ones on every fourth,
// because the counter is lowered by the period and then raised in the same call.
bool PatternChoice::tick() {
    bool flipped = false;
    if (blinkCounter - blinkPeriod >= 0) {
        blinkCounter -= blinkPeriod;
        blinkPhase = !blinkPhase;
        flipped = true;
    }
    ++blinkCounter;
    return flipped;
}

PatternSelector2::PatternSelector2(const CRect& size, IControlListener* listener, int32_t tag)
    : CControl(size, listener, tag) {
    startTimer();
}

// The copy takes its own reference on each bitmap, since both destructors release theirs, and
// starts its own timer, since a timer notifies only the object it was made for.
PatternSelector2::PatternSelector2(const PatternSelector2& other)
    : CControl(other), m_rightClickCallback(other.m_rightClickCallback), m_choice(other.m_choice) {
    for (int i = 0; i < 32; ++i) {
        m_patternPix[i] = retain(other.m_patternPix[i]);
        m_patternLitPix[i] = retain(other.m_patternLitPix[i]);
    }
    for (int i = 0; i < 4; ++i) {
        m_bankPix[i] = retain(other.m_bankPix[i]);
        m_bankLitPix[i] = retain(other.m_bankLitPix[i]);
    }
    startTimer();
}

PatternSelector2::~PatternSelector2() {
    m_timer->stop();
    m_timer->forget();
    for (CBitmap*& b : m_patternPix)
        release(b);
    for (CBitmap*& b : m_patternLitPix)
        release(b);
    for (CBitmap*& b : m_bankPix)
        release(b);
    for (CBitmap*& b : m_bankLitPix)
        release(b);
}

void PatternSelector2::startTimer() {
    // Created stopped; the 100 ms given here is replaced by 20 ms before the start, so the blink
    // phase flips about every 80 ms.
    m_timer = new CVSTGUITimer(this, 100, false);
    m_timer->setFireTime(20);
    m_timer->start();
}

void PatternSelector2::setNormalPix(CBitmap* const images[32]) {
    for (int i = 0; i < 32; ++i)
        replace(m_patternPix[i], images[i]);
}

void PatternSelector2::setActivePix(CBitmap* const images[32]) {
    for (int i = 0; i < 32; ++i)
        replace(m_patternLitPix[i], images[i]);
}

void PatternSelector2::setSelectorNormalPix(CBitmap* const images[4]) {
    for (int i = 0; i < 4; ++i)
        replace(m_bankPix[i], images[i]);
}

void PatternSelector2::setSelectorActivePix(CBitmap* const images[4]) {
    for (int i = 0; i < 4; ++i)
        replace(m_bankLitPix[i], images[i]);
}

void PatternSelector2::setValue(float v) {
    if (!m_choice.setValue(v))
        return;
    // Stores the value without valueChanged(), so a value coming from the host is not reported
    // back to it.
    CControl::setValue(v);
    setDirty(true);
}

void PatternSelector2::setIndex(int slot) {
    if (m_choice.confirm(slot))
        setDirty(true);
}

CMessageResult PatternSelector2::notify(CBaseObject* sender, IdStringPtr message) {
    if (sender == m_timer && message == CVSTGUITimer::kMsgTimer && m_choice.tick())
        invalid();
    return kMessageUnknown;
}

CRect PatternSelector2::cellRect(int row, int column) const {
    CCoord l = std::trunc(m_size.left);
    CCoord t = std::trunc(m_size.top);
    int cw = cellWidth();
    int ch = cellHeight();
    // Cells are inset by 2 pixels on each side: with a cell width of 30, column 1 spans 32 to 58
    // from the left edge.
    return CRect(l + column * cw + 2, t + row * ch + 2, l + (column + 1) * cw - 2, t + (row + 1) * ch - 2);
}

void PatternSelector2::drawCell(CDrawContext* context, const CRect& r, CBitmap* normal, CBitmap* lit, bool on) const {
    if (normal)
        context->drawBitmap(normal, r);
    else
        context->drawRect(r, kDrawStroked);
    // The lit image goes over the normal one, so both are drawn for a lit cell.
    if (on && lit)
        context->drawBitmap(lit, r);
}

void PatternSelector2::draw(CDrawContext* context) {
    context->setFrameColor(kGreenCColor);
    for (int c = 0; c < PatternChoice::kBanks; ++c)
        drawCell(context, cellRect(0, c), m_bankPix[c], m_bankLitPix[c], c == m_choice.bank);
    for (int row = 1; row <= PatternChoice::kRows; ++row)
        for (int c = 0; c < 4; ++c) {
            // Example: bank 2, row 1, column 0 gives (2 * 2 + 1) * 4 - 3 = 17, whose images sit at
            // index 16.
            int n = m_choice.patternAt(row, c);
            drawCell(context, cellRect(row, c), m_patternPix[n - 1], m_patternLitPix[n - 1], m_choice.lit(n));
        }
    setDirty(false);
}

CMouseEventResult PatternSelector2::onMouseDown(CPoint& where, const CButtonState& buttons) {
    int cw = cellWidth();
    int ch = cellHeight();
    // Guards the divisions below against a control too small to have whole-pixel cells.
    if (cw <= 0 || ch <= 0)
        return kMouseEventHandled;
    int column = int(where.x - m_size.left) / cw;
    int row = int(where.y - m_size.top) / ch;
    // Outside the grid (a size that does not divide evenly): no cell.
    bool inGrid = column >= 0 && column < 4 && row >= 0 && row <= PatternChoice::kRows;
    if (buttons.getButtonState() == kLButton) {
        if (!inGrid)
            return kMouseEventHandled;
        if (row == 0) {
            // A tab only changes which bank is shown; no pattern is requested and the listener
            // hears nothing.
            m_choice.bank = column;
            invalid();
            return kMouseEventHandled;
        }
        int n = m_choice.patternAt(row, column);
        m_choice.pending = n;
        // The base setter is called directly, so this class's setValue does not run and pending
        // has to be set by hand above. Pattern 17 is sent as 16 / 32 = 0.5, which setValue reads
        // back as 17.
        CControl::setValue(PatternChoice::valueOf(n));
        valueChanged();
        invalid();
    } else if (buttons.getButtonState() == kRButton) {
        if (!inGrid || row == 0)
            return kMouseEventNotHandled;
        if (getListener() && m_rightClickCallback)
            m_rightClickCallback(m_choice.patternAt(row, column), where);
    }
    return kMouseEventHandled;
}
