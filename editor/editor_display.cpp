// What the window shows of the current pattern: the step columns of the
// shown bar, the bar text, the step count, the selector's confirmation and
// the pattern's name. Runs on the UI thread only.
#include "editor/controls/notebox.h"
#include "editor/controls/octave_box.h"
#include "editor/controls/pattern_selector2.h"
#include "editor/controls/push_button.h"
#include "editor/controls/spin_box.h"
#include "editor/controls/touch_display.h"
#include "editor/gravelin3_editor.h"
#include "editor/gravelin3_editor_impl.h"
#include "engine/korvane.h"
#include "engine/pattern_retire.h"

// Copies the current pattern into the views; with onlySteps it stops after the step columns and
// the bar text. View pointers may be null, hence the test before each use.
void Gravelin3Editor::refresh(bool onlySteps) {
    if (!isWindowOpen())
        return;
    // Nothing retired is freed while the window reads it.
    PatternReaderScope reading = m_effect->readPatterns();
    // Fetched once, inside the reader scope, so that all columns show the same pattern.
    Pattern* pattern = m_effect->getCurrentPattern();
    for (int i = 0; i < kColumns; ++i) {
        const std::size_t c = std::size_t(i);
        // With 16 columns, bar 2, column 3 is step 2 * 16 + 3 = 35. No pattern or no such step
        // leaves null, which locks the column below.
        const Step* step = pattern ? pattern->getStep(m_currentBar * kColumns + i) : nullptr;
        PushButton* buttons[] = {m_impl->m_gateButtons[c], m_impl->m_slideButtons[c], m_impl->m_accentButtons[c]};
        for (PushButton* b : buttons)
            if (b)
                b->m_locked = step == nullptr;
        if (m_impl->m_noteBoxes[c])
            m_impl->m_noteBoxes[c]->setLocked(step == nullptr);
        if (m_impl->m_octaveBoxes[c])
            m_impl->m_octaveBoxes[c]->setLocked(step == nullptr);
        const int note = step ? step->getNote() : 0;
        if (m_impl->m_gateButtons[c])
            m_impl->m_gateButtons[c]->setValue(note != 0 ? 1.f : 0.f);
        // A stored note is one above the cell's value, because 0 means a rest: 25 shows as note 24
        // and octave 24 / 12 = 2.
        if (note != 0) {
            if (m_impl->m_noteBoxes[c])
                m_impl->m_noteBoxes[c]->setValue(note - 1);
            if (m_impl->m_octaveBoxes[c])
                m_impl->m_octaveBoxes[c]->setValue((note - 1) / 12);
        } else {
            if (m_impl->m_noteBoxes[c])
                m_impl->m_noteBoxes[c]->clear();
            if (m_impl->m_octaveBoxes[c])
                m_impl->m_octaveBoxes[c]->clear();
        }
        if (m_impl->m_slideButtons[c])
            m_impl->m_slideButtons[c]->setValue(step && step->getSlide() ? 1.f : 0.f);
        if (m_impl->m_accentButtons[c])
            m_impl->m_accentButtons[c]->setValue(step && step->getAccent() ? 1.f : 0.f);
    }
    if (m_impl->m_barRangeDisplay)
        m_impl->m_barRangeDisplay->setValue(m_currentBar);
    if (onlySteps)
        return;
    // Maps 1 to 16 steps onto 0 to 1: 9 steps give 8 / 15.
    if (m_impl->m_stepsBox && pattern)
        m_impl->m_stepsBox->setValue(float(pattern->getNBStep() - 1) / 15.0f);
    if (m_impl->m_patternSelector && m_impl->m_patternSelector->isAwaitingConfirmation())
        m_impl->m_patternSelector->setIndex(m_effect->currentSlot());
    if (m_impl->m_patternNameDisplay) {
        // setText asks for a redraw even when the text is the same, so an unchanged name is
        // skipped; a null name leaves the old text.
        const auto name = m_effect->currentPatternName();
        if (name && *name != m_impl->m_patternNameDisplay->getText())
            m_impl->m_patternNameDisplay->setText(*name);
    }
}
