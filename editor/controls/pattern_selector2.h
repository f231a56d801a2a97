// The pattern chooser: four bank tabs (A to D) over two rows of four cells,
// the eight patterns of one bank. A click asks for a pattern through the host
// parameter; the asked-for cell blinks until the engine plays it.
#pragma once

#include "platform/gui/ccontrol.h"
#include "platform/gui/cvstguitimer.h"

#include <functional>

// The selector's state apart from drawing and timing. Patterns are numbered
// 1..32 (song slots 0..31); pattern n lies in bank (n - 1) / 8.
struct PatternChoice {
    static constexpr int kRows = 2;
    static constexpr int kPatterns = 32;
    static constexpr int kBanks = 4;

    int bank = 0;
    int current = 1;
    int pending = 0; // asked for and not yet playing; 0 none
    bool awaitingConfirmation = false;
    int blinkCounter = 0;
    int blinkPeriod = 4;
    bool blinkPhase = false;

    // The pattern of a cell of the bank shown: row 1 or 2, column 0..3.
    int patternAt(int row, int column) const { return (bank * kRows + row) * 4 - 3 + column; }
    static float valueOf(int pattern) { return float(pattern - 1) / float(kRows * 16); }
    // The host's value read as the engine reads it, slot int(32 v); only
    // slots 0..31 are taken. False when refused.
    bool setValue(float v);
    // The engine plays `slot`: the pending pattern becomes current.
    bool confirm(int slot);
    // One timer tick; true when the blink phase flipped.
    bool tick();
    // Drawn lit: the current pattern, and the pending one in its lit phase.
    bool lit(int pattern) const { return pattern == current || (pending != 0 && pattern == pending && blinkPhase); }
};

class PatternSelector2 : public VSTGUI::CControl {
public:
    PatternSelector2(const VSTGUI::CRect& size, VSTGUI::IControlListener* listener, int32_t tag);
    PatternSelector2(const PatternSelector2& other);
    ~PatternSelector2() override;

    // Arrays of 32 images (pattern 1 first) and of 4 (bank A first); the
    // selector takes a reference on each.
    void setNormalPix(VSTGUI::CBitmap* const images[32]);
    void setActivePix(VSTGUI::CBitmap* const images[32]);
    void setSelectorNormalPix(VSTGUI::CBitmap* const images[4]);
    void setSelectorActivePix(VSTGUI::CBitmap* const images[4]);

    // The host parameter: the asked-for pattern blinks, its bank is shown.
    void setValue(float v) override;
    // The engine now plays song slot `slot` (0..63).
    void setIndex(int slot);
    bool isAwaitingConfirmation() const { return m_choice.awaitingConfirmation; }
    const PatternChoice& choice() const { return m_choice; }

    // (pattern 1..32, press point) on a right click on a cell, when the
    // selector has a listener.
    std::function<void(int, const VSTGUI::CPoint&)> m_rightClickCallback;

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMessageResult notify(VSTGUI::CBaseObject* sender, VSTGUI::IdStringPtr message) override;

    CLASS_METHODS(PatternSelector2, CBaseObject)

private:
    void startTimer();
    // Row 0 the tabs, rows 1 and 2 the cells; columns 0..3.
    VSTGUI::CRect cellRect(int row, int column) const;
    int cellWidth() const { return int(getWidth() * 0.25); }
    int cellHeight() const { return int(getHeight() / (PatternChoice::kRows + 1)); }
    void drawCell(VSTGUI::CDrawContext* context, const VSTGUI::CRect& r, VSTGUI::CBitmap* normal, VSTGUI::CBitmap* lit,
                  bool on) const;

    PatternChoice m_choice;
    VSTGUI::CBitmap* m_patternPix[32] = {};
    VSTGUI::CBitmap* m_patternLitPix[32] = {};
    VSTGUI::CBitmap* m_bankPix[4] = {};
    VSTGUI::CBitmap* m_bankLitPix[4] = {};
    VSTGUI::CVSTGUITimer* m_timer = nullptr;
};
