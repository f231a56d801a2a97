// Host rates below 22050 Hz: the voice renders at 44100 Hz into a mono
// buffer that processReplacing takes down to the host rate. Until that
// renderer plays, these blocks are silent and owe no notes.
#include "engine/korvane.h"

#include <algorithm>

void Korvane::processGravelin2(float* out, int n, double) {
    if (m_randomizeRequested.exchange(false))
        randomizeCurrentPattern();
    resetPendingNote();
    std::fill(out, out + n, 0.0f);
}

void Korvane::processTest2(float* out, int n, double) {
    std::fill(out, out + n, 0.0f);
}
