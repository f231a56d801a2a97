#pragma once

// Look-up tables of the voice: note frequencies, cutoff warp and 2^x.

#include "engine/dsp/lanes.h"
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
// x: any double, or Lanes of them; clamped to [-8, 8], NaN gives 2^-8.
template <class X>
inline X exp2FromTable(X x) {
    const X lo = splat<X>(-8.0);
    const X hi = splat<X>(8.0);
    x = x >= lo ? x : lo; // NaN lands here too
    x = x > hi ? hi : x;
    const X p = (x + 8) * 32;
    const auto k = intAtMost(truncToInt(p), kFunTab2Size - 2);
    const X f = p - intToReal(k);
    const X t0 = tableAt(funTab2, k);
    return t0 + (tableAt(funTab2, k + 1) - t0) * f;
}
