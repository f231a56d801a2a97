// The step editor's note cell: the step's note name, C- to B-.
#pragma once

#include "editor/controls/step_cell.h"

// The note names, C- .. B-.
extern const std::string g_note[12];

class Notebox : public StepCell {
public:
    // Value 0..59 (the step note minus one), first "C-".
    Notebox(const VSTGUI::CRect& size, int column);
    // Clamped into 0..59; no callback.
    void setValue(int v);

    CLASS_METHODS(Notebox, CBaseObject)

protected:
    std::string label(int value) const override;
};
