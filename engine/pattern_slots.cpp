// Handing whole patterns to the slots. A replaced pattern may be the one the
// audio thread is playing, so it is retired rather than freed.
#include "engine/korvane.h"

bool Korvane::patternInUse(const Pattern* pattern) const {
    if (pattern == m_currentPattern.load(std::memory_order_seq_cst))
        return true;
    for (int i = 0; i < Song::kSlots; ++i)
        if (m_song->getPattern(i) == pattern)
            return true;
    return false;
}

void Korvane::reclaimPatterns() {
    std::lock_guard lock(m_patternLock);
    if (!m_song)
        return;
    m_retired.reclaim(m_audioEpoch, m_sideReaders, [this](const Pattern* p) { return patternInUse(p); });
}

std::size_t Korvane::retiredPatternCount() {
    std::lock_guard lock(m_patternLock);
    reclaimPatterns();
    return m_retired.size();
}

std::optional<std::string> Korvane::currentPatternName() {
    std::lock_guard lock(m_patternLock);
    if (const Pattern* p = m_currentPattern.load())
        return p->name;
    return std::nullopt;
}

Pattern* Korvane::targetPattern(int slot) {
    if (slot == -1)
        return m_currentPattern.load();
    return m_song ? m_song->getPattern(slot) : nullptr;
}

void Korvane::placePattern(Pattern* pattern, int slot) {
    std::lock_guard lock(m_patternLock);
    if (!pattern)
        return;
    const int current = m_currentPatternIndex;
    if (slot == -1)
        slot = current;
    if (!m_song || slot < 0 || slot >= Song::kSlots) {
        delete pattern;
        return;
    }
    Pattern* old = m_song->setPattern(slot, pattern);
    if (old == pattern)
        return; // already there
    if (slot == current) {
        // The audio thread may have switched away meanwhile; then the slot
        // alone changes.
        Pattern* expected = old;
        m_currentPattern.compare_exchange_strong(expected, pattern, std::memory_order_seq_cst);
        m_recordStep = nullptr;
    }
    m_retired.retire(old);
    reclaimPatterns();
}
