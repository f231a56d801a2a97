// Patterns whose every step is easy to find in the MIDI the engine sends.
#pragma once

#include "engine/korvane.h"

namespace testing_support {

// Sixteen different notes (MIDI 36 to 51), no slides, no accents: every step
// sends a note-on.
inline void writePlainLine(Korvane& k, int slot = 0) {
    Pattern* p = k.m_song->getPattern(slot);
    for (int i = 0; i < 16; ++i) {
        p->setStepNote(1 + i, i);
        p->setStepSlide(false, i);
        p->setStepAccent(false, i);
    }
}

} // namespace testing_support
