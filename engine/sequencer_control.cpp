// Sequencer state changed from outside the render loop: step times, pattern
// triggers, queued switches, step recording and the internal transport.
//
// The audio thread owns the play position (m_play). Other threads change
// only single flags and pointers and leave whole sequences of changes to the
// audio thread as requests it applies at its next block start.
#include "engine/korvane.h"
#include "engine/pattern_retire.h"

#include <algorithm>

namespace {

constexpr int kTransportPlay = 1;
constexpr int kTransportStop = 2;

constexpr int kRecordLowest = 35; // and below: a rest
constexpr int kRecordHighest = 94; // above: a rest
constexpr int kAccentVelocity = 82; // above: accented

} // namespace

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

namespace {

// Makes the slot's pattern current. An import may replace the slot at the
// same moment: look again, so the current pattern is never one that has just
// been taken out of the store.
Pattern* adoptSlot(Song& song, std::atomic<Pattern*>& current, int index) {
    Pattern* p = song.getPattern(index);
    for (;;) {
        current.store(p, std::memory_order_seq_cst);
        Pattern* again = song.getPattern(index);
        if (again == p)
            return p;
        p = again;
    }
}

} // namespace

void Korvane::triggerPattern(int index, int) {
    // Only the 32 selectable slots; a negative index would leave no current pattern.
    if (index < 0 || index > 31)
        return;
    if (!m_song)
        return;
    const bool playing =
        (m_syncType == kSyncHost && m_hostPlaying) || (m_syncType == kSyncInternal && m_internalPlaying);
    if (playing) {
        m_triggerIndex = index;
        m_switchPending = true;
        return;
    }
    PatternReaderScope reading(m_sideReaders);
    m_triggerIndex = index;
    m_currentPatternIndex = index;
    adoptSlot(*m_song, m_currentPattern, index);
    setStepLength();
    m_patternPosition = 0.0;
    m_currentStep = 0;
    m_recordStep = nullptr;
    m_switchPending = false;
    // The audio thread restarts its own position in the new pattern.
    m_restartRequested = true;
    if (m_editor)
        m_editor->updateDisplay(false);
}

Pattern* Korvane::performSwitch() {
    Pattern* p = m_song ? m_song->getPattern(m_triggerIndex) : nullptr;
    m_switchPending = false;
    if (!p)
        return m_play.pattern;
    m_currentPatternIndex = m_triggerIndex.load();
    p = adoptSlot(*m_song, m_currentPattern, m_currentPatternIndex);
    setStepLength();
    m_play.pattern = p;
    m_play.patternPosition = 0.0;
    m_play.currentStep = 0;
    m_play.recordStep = nullptr;
    m_recordStep = nullptr;
    m_play.sampleCounter = 0.0;
    if (m_editor)
        m_editor->updateDisplay(false);
    return p;
}

void Korvane::synchroPattern() {
    if (m_switchPending)
        performSwitch();
}

void Korvane::processRecordPatternNote() {
    Step* step = m_play.recordStep;
    if (!step)
        return;
    bool flagWritten = false;
    if (m_bendSlideOn && m_currentPattern.load()) {
        step->setSlide(true);
        flagWritten = true;
    }
    if (m_bendSlideOff) {
        step->setSlide(false);
        flagWritten = true;
    }

    // Held notes by press order, earliest first.
    int held[kMidiNotes];
    int order[kMidiNotes];
    int count = 0;
    for (int note = 0; note < kMidiNotes; ++note) {
        const int o = m_heldOrder[std::size_t(note)];
        if (o <= 0)
            continue;
        int j = count++;
        while (j > 0 && order[j - 1] > o) {
            order[j] = order[j - 1];
            held[j] = held[j - 1];
            --j;
        }
        order[j] = o;
        held[j] = note;
    }

    if (count > 0) {
        const int note = std::max(held[m_recordCursor % unsigned(count)], kRecordLowest);
        step->setNote(note <= kRecordHighest ? note - kRecordLowest : 0);
        step->setAccent(m_lastVelocity > kAccentVelocity);
        ++m_recordCursor;
        if (m_editor)
            m_editor->updateDisplay(false);
    } else {
        m_recordCursor = 0;
        if (flagWritten && m_editor)
            m_editor->updateDisplay(false);
    }
}

void Korvane::internalPlay() {
    if (m_syncType != kSyncInternal)
        return;
    m_internalPlaying = true;
    m_transportRequest = kTransportPlay;
}

void Korvane::internalStop() {
    if (m_syncType != kSyncInternal)
        return;
    m_internalPlaying = false;
    m_transportRequest = kTransportStop;
}

int Korvane::playingStep() const {
    return std::clamp(m_currentStep.load() - 1, 0, Pattern::kMaxSteps - 1);
}

void Korvane::publishPlayState() {
    // Each value stands for itself: release stores, no fence every block.
    constexpr auto kPublish = std::memory_order_release;
    m_patternPosition.store(m_play.patternPosition, kPublish);
    m_sampleCounter.store(m_play.sampleCounter, kPublish);
    m_currentStep.store(m_play.currentStep, kPublish);
    m_previousStep.store(m_play.previousStep, kPublish);
    m_nextStep.store(m_play.nextStep, kPublish);
}

void Korvane::applyUiRequests(double spb) {
    if (takeRequest(m_restartRequested)) {
        if (m_syncType == kSyncHost && m_hostPlaying && m_hostTime.playing && !m_voiceStopped) {
            // The host started in the meantime: follow its position.
            reposition(m_hostTime.ppq, spb, false);
        } else {
            m_play.patternPosition = 0.0;
            m_play.currentStep = 0;
            m_play.recordStep = nullptr;
            m_recordStep = nullptr;
        }
    }
    const int request = m_transportRequest.load(std::memory_order_relaxed) == 0 ? 0 : m_transportRequest.exchange(0);
    if (request == 0 || m_syncType != kSyncInternal)
        return;
    if (request == kTransportPlay) {
        m_stopRequested = false;
        m_voiceStopped = false;
        m_fadeGain = 1.0;
        m_play.sampleCounter = 0.0;
        m_play.recordStep = m_play.previousStep = m_play.nextStep = nullptr;
        m_recordStep = nullptr;
        m_play.patternPosition = 0.0;
        m_play.currentStep = 0;
    } else {
        m_stopRequested = true;
    }
}
