#pragma once

// The voice's resonant low-pass: a two-integrator loop run as five
// integration steps per sample, in extended precision.

#include "engine/dsp/iir.h"
#include "engine/dsp/voice_tables.h"

// What the filter takes from the sample rate, worked out once per block.
struct VoiceFilterRate {
    double u = 1;       // 44100 / fs, 1 above 1.2 (below 36750 Hz)
    double invFs = 1.0 / 44100;
    bool unit() const { return u == 1.0; }
};

// fs: sample rate in Hz, > 0 (0 or non-finite makes the filter's result non-finite).
inline VoiceFilterRate tolvik_rate(double fs)
{
    VoiceFilterRate rate;
    rate.u = 44100 / fs;
    if (rate.u > 1.2)
        rate.u = 1.0;
    rate.invFs = 1 / fs;
    return rate;
}

// One sample through the filter held in s, without the state checks: a
// caller that uses this keeps s finite and clear of tiny values itself.
// Arguments as for tolvik_IIR_IIRlp3pole. UnitRate: rate.u is 1 (44100 Hz,
// or below 36750 Hz), where the rate factor drops out exactly.
template <bool UnitRate>
inline long double tolvik_IIR_IIRlp3poleCore(tbiquad& s, long double cutoff, long double reso, long double x,
                                             long double track, const VoiceFilterRate& rate)
{
    long double f = cutoff;
    if (!(f >= 0.01f))
        f = 0.01f;
    if (f > 0.7f)
        f = 0.7f;
    long double r = reso;
    if (!(r >= 0))
        r = 0;
    if (r > 1)
        r = 1;

    const long double e = track * rate.invFs;

    // f <= 0.7 keeps j + 1 inside the table.
    const double p = static_cast<double>(f) * 64;
    const int j = static_cast<int>(p);
    const double a = p - j;
    const double warp = funTab1[j] + (funTab1[j + 1] - funTab1[j]) * a;

    long double k = 1.01f * (r * (0.965f - 0.975f * e) + (0.023f + 0.42f * e) * warp);
    if (f < 0.05f)
        k = k * (2 * f + 0.9f);

    long double fb, fbu, g;
    if constexpr (UnitRate) {
        fb = 1 - k;
        fbu = fb;
        g = f;
    } else {
        const double u = rate.u;
        fb = (1 - k) / u;
        fbu = fb * u;
        g = f * u;
    }

    const long double h = x - s.s0 - fbu * s.s1;
    long double b = s.s1 + g * h;
    long double l = s.s0 + g * b;
    for (int i = 0; i < 3; ++i) {
        b = b - fbu * g * b;
        l = l + g * b;
    }
    s.s2 = -fb * b;
    b = b + g * s.s2;
    l = l + g * b;
    s.s1 = b;
    s.s0 = l;
    return l;
}

// One sample through the filter held in s (s0, s1 integrators; s2 scratch).
// cutoff: any; clamped to [0.01, 0.7] (NaN gives 0.01).
// reso: any; clamped to [0, 1] (NaN gives 0).
// x: the input, not limited.
// track: key-tracking term, note frequency x 44100 / fs; >= 0.
// fs: sample rate in Hz, > 0.
// Needs initFunTab1() to have run. A non-finite result clears s and gives 0.
long double tolvik_IIR_IIRlp3pole(tbiquad& s, long double cutoff, long double reso,
                                  long double x, long double track, double fs);
