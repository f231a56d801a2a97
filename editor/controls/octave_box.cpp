/*
 * Shows a step's octave as text; an out-of-range value is dropped whole, so the old label and
 * value stay.
 */
#include "editor/controls/octave_box.h"

const std::string g_octave[12] = {"-2", "-1", "0", "+1", "+2", "+3"};

OctaveBox::OctaveBox(const VSTGUI::CRect& size, int column) : StepCell(size, column, 4) {
    m_text = label(0);
}

void OctaveBox::setValue(int v) {
    if (v >= m_steps.minimum && v <= m_steps.maximum)
        show(v);
}

std::string OctaveBox::label(int value) const {
    return g_octave[value];
}
