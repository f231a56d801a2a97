#pragma once

// The voice's resonant low-pass: a two-integrator loop run as five
// integration steps per sample, in the chain's precision (VoiceReal).

#include "engine/dsp/iir.h"
#include "engine/dsp/voice_tables.h"

// What the filter takes from the sample rate, worked out once per block.
struct VoiceFilterRate {
    double u = 1; // 44100 / fs, 1 above 1.2 (below 36750 Hz)
    double invFs = 1.0 / 44100;
    bool unit() const { return u == 1.0; }
};

// fs: sample rate in Hz, > 0 (0 or non-finite makes the filter's result non-finite).
inline VoiceFilterRate tolvik_rate(double fs) {
    VoiceFilterRate rate;
    rate.u = 44100 / fs;
    if (rate.u > 1.2)
        rate.u = 1.0;
    rate.invFs = 1 / fs;
    return rate;
}

// The loop gains of one sample: fb feeds s1 back, fbu damps inside the
// loop, g is the integrators' gain.
struct VoiceFilterGains {
    VoiceReal fb, fbu, g;
};

// The cutoff limited to [0.01, 0.7] (NaN gives 0.01).
inline VoiceReal tolvik_cutoff(VoiceReal cutoff) {
    VoiceReal f = cutoff;
    if (!(f >= 0.01f))
        f = 0.01f;
    if (f > 0.7f)
        f = 0.7f;
    return f;
}

// The cutoff warp at a limited cutoff f, from funTab1.
inline double tolvik_warp(VoiceReal f) {
    // f <= 0.7 keeps j + 1 inside the table.
    const double p = static_cast<double>(f) * 64;
    const int j = static_cast<int>(p);
    const double a = p - j;
    return funTab1[j] + (funTab1[j + 1] - funTab1[j]) * a;
}

// The weights of resonance and warp in the loop gain; a higher note lowers
// the first and raises the second.
struct VoiceFilterTrack {
    VoiceReal reso, warp;
};

inline VoiceFilterTrack tolvik_track(VoiceReal track, const VoiceFilterRate& rate) {
    const VoiceReal e = track * rate.invFs;
    return {0.965f - 0.975f * e, 0.023f + 0.42f * e};
}

// Gains from the limited cutoff f with its warp, the resonance and the key
// tracking weights. UnitRate: rate.u is 1 (44100 Hz, or below 36750 Hz),
// where the rate factor drops out exactly.
template <bool UnitRate>
inline VoiceFilterGains tolvik_gains(VoiceReal f, double warp, VoiceReal reso, const VoiceFilterTrack& t,
                                     const VoiceFilterRate& rate) {
    VoiceReal r = reso;
    if (!(r >= 0))
        r = 0;
    if (r > 1)
        r = 1;

    VoiceReal k = 1.01f * (r * t.reso + t.warp * warp);
    if (f < 0.05f)
        k = k * (2 * f + 0.9f);

    if constexpr (UnitRate) {
        const VoiceReal fb = 1 - k;
        return {fb, fb, f};
    } else {
        const double u = rate.u;
        const VoiceReal fb = (1 - k) / u;
        return {fb, fb * u, f * u};
    }
}

// The same from the filter's arguments (as for tolvik_IIR_IIRlp3pole).
template <bool UnitRate>
inline VoiceFilterGains tolvik_gains(VoiceReal cutoff, VoiceReal reso, VoiceReal track, const VoiceFilterRate& rate) {
    const VoiceReal f = tolvik_cutoff(cutoff);
    return tolvik_gains<UnitRate>(f, tolvik_warp(f), reso, tolvik_track(track, rate), rate);
}

// The five integration steps of one sample folded into one linear map of
// the state, so that the memories depend on each other through two
// multiply-adds instead of twenty:
//   b = d s1 + g (x - s0), the first integrator after the input step;
//   each damped step keeps d of b, the last one m = 1 - g fb;
//   s1' = d^3 m b, s0' = s0 + g (1 + d + d^2 + d^3 (1 + m)) b.
struct VoiceFilterLoop {
    VoiceReal d, g, m;
};

inline VoiceFilterLoop tolvik_loop(const VoiceFilterGains& k) {
    return {1 - k.fbu * k.g, k.g, 1 - k.g * k.fb};
}

struct VoiceFilterCoefs {
    VoiceReal d, g, p, r;
};

inline VoiceFilterCoefs tolvik_coefs(const VoiceFilterLoop& c) {
    const VoiceReal d2 = c.d * c.d;
    const VoiceReal d3 = d2 * c.d;
    return {c.d, c.g, d3 * c.m, c.g * (1 + c.d + d2 + d3 * (1 + c.m))};
}

// The scratch memory s2 (written, never read) per unit of b.
inline VoiceReal tolvik_s2(const VoiceFilterGains& k, const VoiceFilterLoop& c) {
    return -k.fb * (c.d * c.d * c.d);
}

// One sample through s0 and s1 (the output is the new s0); returns b, from
// which the caller may take s2.
inline VoiceReal tolvik_step(tbiquad& s, const VoiceFilterCoefs& c, VoiceReal x) {
    const VoiceReal b = c.d * s.s1 + c.g * (x - s.s0);
    s.s1 = c.p * b;
    s.s0 = s.s0 + c.r * b;
    return b;
}

// One sample through the filter held in s, without the state checks: a
// caller that uses this keeps s finite and clear of tiny values itself.
template <bool UnitRate>
inline VoiceReal tolvik_IIR_IIRlp3poleCore(tbiquad& s, VoiceReal cutoff, VoiceReal reso, VoiceReal x, VoiceReal track,
                                           const VoiceFilterRate& rate) {
    const VoiceFilterGains k = tolvik_gains<UnitRate>(cutoff, reso, track, rate);
    const VoiceFilterLoop c = tolvik_loop(k);
    s.s2 = tolvik_s2(k, c) * tolvik_step(s, tolvik_coefs(c), x);
    return s.s0;
}

// One sample through the filter held in s (s0, s1 integrators; s2 scratch).
// cutoff: any; clamped to [0.01, 0.7] (NaN gives 0.01).
// reso: any; clamped to [0, 1] (NaN gives 0).
// x: the input, not limited.
// track: key-tracking term, note frequency x 44100 / fs; >= 0.
// fs: sample rate in Hz, > 0.
// Needs initFunTab1() to have run. A non-finite result clears s and gives 0.
VoiceReal tolvik_IIR_IIRlp3pole(tbiquad& s, VoiceReal cutoff, VoiceReal reso, VoiceReal x, VoiceReal track, double fs);
