// The step editor's octave cell, under the note cell: "-2" to "+2".
#pragma once

#include "editor/controls/step_cell.h"

// The octave labels; the cell shows the first five.
extern const std::string g_octave[12];

class OctaveBox : public StepCell {
public:
    // Value 0..4, first "-2".
    OctaveBox(const VSTGUI::CRect& size, int column);
    // A value outside 0..4 is ignored; no callback.
    void setValue(int v);

    CLASS_METHODS(OctaveBox, CBaseObject)

protected:
    std::string label(int value) const override;
};
