#pragma once

// Look-up tables of the voice: note frequencies, cutoff warp and 2^x.

#include "engine/dsp/precision.h"

inline constexpr int kNoteFreqCount = 61;
inline constexpr int kFunTab1Size = 65;
inline constexpr int kFunTab2Size = 513;

// Indexed by step note; entry 0 (a rest) is 0. The voice sounds a quarter.
extern const long double cNoteFreq[kNoteFreqCount];

// Cutoff warp at i/64: four nested quarter-wave sines, 0 to 1.
extern double funTab1[kFunTab1Size];

// 2^(i/32 - 8): 2^x for x in [-8, 8] in steps of 1/32 (single precision).
extern double funTab2[kFunTab2Size];

// Both fill their table on the first call only; later calls do nothing.
void initFunTab1();
void initFunTab2();

// note: any int; outside 0..60 gives 0 (a rest).
VoiceReal noteFrequency(int note);

// 2^x by linear interpolation in funTab2, truncating the index toward zero.
// x: any double; clamped to [-8, 8], NaN gives 2^-8.
inline double exp2FromTable(double x) {
    if (!(x >= -8.0))
        x = -8.0; // NaN lands here too
    if (x > 8.0)
        x = 8.0;
    const double p = (x + 8) * 32;
    int k = static_cast<int>(p);
    if (k > kFunTab2Size - 2)
        k = kFunTab2Size - 2;
    const double f = p - k;
    return funTab2[k] + (funTab2[k + 1] - funTab2[k]) * f;
}
