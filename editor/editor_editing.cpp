// Editing in the window: the step columns, bar paging, step edit and the
// pattern tools of the bottom row. UI thread only.
#include "editor/controls/notebox.h"
#include "editor/controls/octave_box.h"
#include "editor/controls/pattern_selector2.h"
#include "editor/controls/push_button.h"
#include "editor/gravelin3_editor.h"
#include "editor/gravelin3_editor_impl.h"
#include "editor/step_editor.h"
#include "engine/korvane.h"

#include <algorithm>

namespace se = step_editor;

bool Gravelin3Editor::columnReady(int column) const {
    if (!isWindowOpen() || column < 0 || column >= kColumns)
        return false;
    const std::size_t c = std::size_t(column);
    return m_impl->m_noteBoxes[c] && m_impl->m_octaveBoxes[c] && m_impl->m_gateButtons[c];
}

void Gravelin3Editor::setAccent(int column, float value) {
    if (isWindowOpen() && column >= 0 && column < kColumns)
        se::writeAccent(*m_effect, se::stepOf(m_currentBar, column), value != 0.f);
}

void Gravelin3Editor::setSlide(int column, float value) {
    if (isWindowOpen() && column >= 0 && column < kColumns)
        se::writeSlide(*m_effect, se::stepOf(m_currentBar, column), value != 0.f);
}

void Gravelin3Editor::setNote(int column, int note) {
    if (!columnReady(column))
        return;
    const std::size_t c = std::size_t(column);
    // A rest keeps its cells' values: the gate writes them when it opens.
    if (m_impl->m_gateButtons[c]->m_on)
        se::writeNote(*m_effect, se::stepOf(m_currentBar, column), note + 1);
    if (se::octaveOf(note) != m_impl->m_octaveBoxes[c]->getValue())
        m_impl->m_octaveBoxes[c]->setValue(se::octaveOf(note));
}

void Gravelin3Editor::setOctave(int column, int octave) {
    if (!columnReady(column))
        return;
    const std::size_t c = std::size_t(column);
    const int value = m_impl->m_noteBoxes[c]->getValue();
    const std::optional<int> moved = se::towardOctave(value, octave);
    // The octave cell always shows the note cell's octave, also when the
    // note could not move or moved by one of several octaves asked.
    m_impl->m_octaveBoxes[c]->setValue(se::octaveOf(moved.value_or(value)));
    if (!moved)
        return;
    m_impl->m_noteBoxes[c]->setValue(*moved);
    if (m_impl->m_gateButtons[c]->m_on)
        se::writeNote(*m_effect, se::stepOf(m_currentBar, column), *moved + 1);
}

void Gravelin3Editor::setStep(int column, float value) {
    if (!columnReady(column))
        return;
    const std::size_t c = std::size_t(column);
    const int step = se::stepOf(m_currentBar, column);
    if (value != 0.f) {
        se::writeNote(*m_effect, step, m_impl->m_noteBoxes[c]->getValue() + 1);
        // Their texts come back.
        m_impl->m_octaveBoxes[c]->setValue(m_impl->m_octaveBoxes[c]->getValue());
        m_impl->m_noteBoxes[c]->setValue(m_impl->m_noteBoxes[c]->getValue());
    } else {
        m_impl->m_noteBoxes[c]->clear();
        m_impl->m_octaveBoxes[c]->clear();
        se::writeNote(*m_effect, step, 0);
    }
}

void Gravelin3Editor::switchBar(int bar, float value) {
    if (!isWindowOpen() || value == 0.f || bar < 0 || bar >= kBars)
        return;
    if (!se::barMayChange(m_effect->syncType(), m_effect->internalPlaying(), m_effect->hostPlaying(), m_stepEdit)) {
        // The group has lit the clicked button: light the shown bar's again.
        if (PushButton* shown = m_impl->m_barButtons[std::size_t(m_currentBar)])
            shown->setValue(1.f);
        return;
    }
    m_currentBar = bar;
    updateDisplay(false);
}

void Gravelin3Editor::setStepEditable(int, float value) {
    m_stepEdit = value != 0.f;
    lockBarButtons(!m_stepEdit);
}

void Gravelin3Editor::patternClear() {
    m_effect->PatternClear();
    updateDisplay(false);
}

void Gravelin3Editor::patternRandom() {
    // Carried out at the next block start, which refreshes the window.
    m_effect->PatternRandom1(-1);
}

void Gravelin3Editor::patternCopy() {
    m_effect->PatternCopy(-1);
}

void Gravelin3Editor::patternPaste() {
    m_effect->PatternPaste(-1);
    updateDisplay(false);
}

void Gravelin3Editor::transposeDown() {
    m_effect->patternTransposeDown();
    updateDisplay(true);
}

void Gravelin3Editor::transposeUp() {
    m_effect->patternTransposeUp();
    updateDisplay(true);
}

void Gravelin3Editor::shiftStepLeft() {
    m_effect->patternShiftLeft(); // refreshes the window itself
}

void Gravelin3Editor::shiftStepRight() {
    m_effect->patternShiftRight();
}

void Gravelin3Editor::confirmPatternSwitch(int slot) {
    // With the transport stopped the engine switched at once; the selector
    // would otherwise wait for a switch that has already happened.
    if (m_impl->m_patternSelector && m_effect->currentSlot() == slot)
        m_impl->m_patternSelector->setIndex(slot);
}
