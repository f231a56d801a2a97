#pragma once

// The voice's resonant low-pass: a two-integrator loop run as five
// integration steps per sample, in extended precision.

#include "engine/dsp/iir.h"

// One sample through the filter held in s (s0, s1 integrators; s2 scratch).
// cutoff: any; clamped to [0.01, 0.7] (NaN gives 0.01).
// reso: any; clamped to [0, 1] (NaN gives 0).
// x: the input, not limited.
// track: key-tracking term, note frequency x 44100 / fs; >= 0.
// fs: sample rate in Hz, > 0.
// Needs initFunTab1() to have run. A non-finite result clears s and gives 0.
long double tolvik_IIR_IIRlp3pole(tbiquad& s, long double cutoff, long double reso,
                                  long double x, long double track, double fs);
