#include "engine/dsp/voice_tables.h"

#include <cmath>

// Entry 0 is a rest; entry i is 440 x 2^((i - 22) / 12) to three decimals.
// clang-format off
const long double cNoteFreq[kNoteFreqCount] = {
    0.0L, 130.813L, 138.591L, 146.832L, 155.563L, 164.814L,
    174.614L, 184.997L, 195.998L, 207.652L, 220.000L, 233.082L,
    246.942L, 261.626L, 277.183L, 293.665L, 311.127L, 329.628L,
    349.228L, 369.994L, 391.995L, 415.305L, 440.000L, 466.164L,
    493.883L, 523.251L, 554.365L, 587.330L, 622.254L, 659.255L,
    698.456L, 739.989L, 783.991L, 830.609L, 880.000L, 932.328L,
    987.767L, 1046.502L, 1108.731L, 1174.659L, 1244.508L, 1318.510L,
    1396.913L, 1479.978L, 1567.982L, 1661.219L, 1760.000L, 1864.655L,
    1975.533L, 2093.005L, 2217.461L, 2349.318L, 2489.016L, 2637.020L,
    2793.826L, 2959.955L, 3135.963L, 3322.438L, 3520.000L, 3729.310L,
    3951.066L,
};
// clang-format on

double funTab1[kFunTab1Size];
double funTab2[kFunTab2Size];

namespace {
void fillFunTab1() {
    const long double h = 1.5707963265L;
    for (int i = 0; i < kFunTab1Size; ++i) {
        const double x = i * 0.015625;
        funTab1[i] = static_cast<double>(sinl(h * sinl(h * sinl(h * sinl(h * x)))));
    }
}

void fillFunTab2() {
    for (int i = 0; i < kFunTab2Size; ++i)
        funTab2[i] = exp2f(static_cast<float>(i * 0.03125 - 8));
}
} // namespace

// Filled once per process: later engines reuse the tables while other
// engines' audio threads may already read them.
void initFunTab1() {
    static const bool filled = (fillFunTab1(), true);
    (void)filled;
}

void initFunTab2() {
    static const bool filled = (fillFunTab2(), true);
    (void)filled;
}

VoiceReal noteFrequency(int note) {
    if (note < 0 || note >= kNoteFreqCount)
        return 0;
    return cNoteFreq[note];
}
