// Sequencer operations that run outside the render loop.
#include "editor/gravelin3_editor.h"
#include "engine/korvane.h"

// Steps lie a quarter beat apart, and odd ones shift by the groove: with 0.05, steps 0 to 3 start
// at 0, 0.30, 0.50 and 0.80.
void Korvane::setStepLength() {
    m_stepLength = 0.25;
    Pattern* p = m_currentPattern.load();
    if (!p)
        return;
    const double groove = m_grooveOffset;
    const int n = p->getNBStep();
    for (int i = 0; i < n; ++i)
        p->setStepTimeStart(0.25 * i + ((i & 1) ? groove : 0.0), i);
}

void Korvane::triggerPattern(int index, int) {
    // Only the 32 selectable slots; a negative index would leave no current pattern.
    if (index < 0 || index > 31)
        return;
    if (!m_song)
        return;
    const bool playing = (m_syncType == kSyncHost && m_hostPlaying) ||
                         (m_syncType == kSyncInternal && m_internalPlaying);
    if (playing) {
        // Stored before the flag: performSwitch reads the index once the flag is seen, and would
        // otherwise find the old one.
        m_triggerIndex = index;
        m_switchPending = true;
        return;
    }
    m_triggerIndex = index;
    m_currentPatternIndex = index;
    m_currentPattern = m_song->getPattern(index);
    // Works on m_currentPattern, so the new pattern has to be stored first.
    setStepLength();
    m_patternPosition = 0.0;
    m_currentStep = 0;
    m_recordStep = nullptr;
    m_switchPending = false;
    if (m_editor)
        m_editor->updateDisplay(false);
}
