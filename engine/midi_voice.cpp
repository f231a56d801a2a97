// The MIDI-driven voice (sync type "midi in"). Until it plays, its blocks
// are silent.
#include "engine/korvane.h"

#include <algorithm>

void Korvane::processTest(float**, float** outputs, int n) {
    std::fill(outputs[0], outputs[0] + n, 0.0f);
    std::fill(outputs[1], outputs[1] + n, 0.0f);
}
