/*
 * Shows a step's note as text: values wrap every twelve onto the names, so 0 and 12 both read "C-"
 * and the octave is not shown.
 */
#include "editor/controls/notebox.h"

#include <algorithm>

// clang-format off
const std::string g_note[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
// clang-format on

Notebox::Notebox(const VSTGUI::CRect& size, int column) : StepCell(size, column, 59) {
    m_text = label(0);
}

void Notebox::setValue(int v) {
    show(std::clamp(v, m_steps.minimum, m_steps.maximum));
}

std::string Notebox::label(int value) const {
    return g_note[value % 12];
}
