#pragma once

// The voice's resonant low-pass: a two-integrator loop run as five
// integration steps per sample, in the chain's precision (VoiceReal).

#include "engine/dsp/iir.h"
#include "engine/dsp/lanes.h"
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

// The per-sample steps below are templates on R: VoiceReal for one
// sample, or Lanes (engine/dsp/lanes.h) for two side by side in the double
// build; both give the same numbers.

// The loop gains of one sample: fb feeds s1 back, fbu damps inside the
// loop, g is the integrators' gain.
template <class R>
struct VoiceFilterGainsOf {
    R fb, fbu, g;
};
using VoiceFilterGains = VoiceFilterGainsOf<VoiceReal>;

// The cutoff limited to [0.01, 0.7] (NaN gives 0.01).
template <class R>
inline R tolvik_cutoff(R cutoff) {
    const R lo = splat<R>(0.01f);
    const R hi = splat<R>(0.7f);
    const R f = cutoff >= lo ? cutoff : lo;
    return f > hi ? hi : f;
}

// The cutoff warp at a limited cutoff f, from funTab1.
template <class R>
inline LaneDouble<R> tolvik_warp(R f) {
    // f <= 0.7 keeps j + 1 inside the table.
    const LaneDouble<R> p = toDouble(f) * 64;
    const auto j = truncToInt(p);
    const LaneDouble<R> a = p - intToReal(j);
    const LaneDouble<R> t0 = tableAt(funTab1, j);
    return t0 + (tableAt(funTab1, j + 1) - t0) * a;
}

// The weights of resonance and warp in the loop gain; a higher note lowers
// the first and raises the second.
template <class R>
struct VoiceFilterTrackOf {
    R reso, warp;
};
using VoiceFilterTrack = VoiceFilterTrackOf<VoiceReal>;

template <class R>
inline VoiceFilterTrackOf<R> tolvik_track(R track, const VoiceFilterRate& rate) {
    const R e = track * rate.invFs;
    return {0.965f - 0.975f * e, 0.023f + 0.42f * e};
}

// Gains from the limited cutoff f with its warp, the resonance and the key
// tracking weights. UnitRate: rate.u is 1 (44100 Hz, or below 36750 Hz),
// where the rate factor drops out exactly.
template <bool UnitRate, class R>
inline VoiceFilterGainsOf<R> tolvik_gains(R f, LaneDouble<R> warp, R reso, const VoiceFilterTrackOf<R>& t,
                                          const VoiceFilterRate& rate) {
    const R zero = splat<R>(0);
    const R one = splat<R>(1);
    R r = reso >= zero ? reso : zero;
    r = r > one ? one : r;

    R k = 1.01f * (r * t.reso + t.warp * warp);
    k = f < splat<R>(0.05f) ? k * (2 * f + 0.9f) : k;

    if constexpr (UnitRate) {
        const R fb = 1 - k;
        return {fb, fb, f};
    } else {
        const double u = rate.u;
        const R fb = (1 - k) / u;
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
template <class R>
struct VoiceFilterLoopOf {
    R d, g, m;
};
using VoiceFilterLoop = VoiceFilterLoopOf<VoiceReal>;

template <class R>
inline VoiceFilterLoopOf<R> tolvik_loop(const VoiceFilterGainsOf<R>& k) {
    return {1 - k.fbu * k.g, k.g, 1 - k.g * k.fb};
}

template <class R>
struct VoiceFilterCoefsOf {
    R d, g, p, r;
};
using VoiceFilterCoefs = VoiceFilterCoefsOf<VoiceReal>;

template <class R>
inline VoiceFilterCoefsOf<R> tolvik_coefs(const VoiceFilterLoopOf<R>& c) {
    const R d2 = c.d * c.d;
    const R d3 = d2 * c.d;
    return {c.d, c.g, d3 * c.m, c.g * (1 + c.d + d2 + d3 * (1 + c.m))};
}

// The scratch memory s2 (written, never read) per unit of b.
inline VoiceReal tolvik_s2(const VoiceFilterGains& k, const VoiceFilterLoop& c) {
    return -k.fb * (c.d * c.d * c.d);
}

// The same map as a matrix on (s0, s1) and the input, so that each memory
// depends on the last sample's through one multiply and two adds:
//   s0' = (1 - r g) s0 + r d s1 + r g x,   s1' = -p g s0 + p d s1 + p g x.
template <class R>
struct VoiceFilterMapOf {
    R a00, a01, a10, a11, b0, b1;
};
using VoiceFilterMap = VoiceFilterMapOf<VoiceReal>;

template <class R>
inline VoiceFilterMapOf<R> tolvik_map(const VoiceFilterCoefsOf<R>& c) {
    const R rg = c.r * c.g;
    const R pg = c.p * c.g;
    return {1 - rg, c.r * c.d, -pg, c.p * c.d, rg, pg};
}

// One sample through s0 and s1; the output is the new s0.
inline void tolvik_mapStep(tbiquad& s, const VoiceFilterMap& m, VoiceReal x) {
    const VoiceReal s0 = m.a00 * s.s0 + (m.a01 * s.s1 + m.b0 * x);
    s.s1 = m.a10 * s.s0 + (m.a11 * s.s1 + m.b1 * x);
    s.s0 = s0;
}

// The first integrator's value b of a sample about to go through s, from
// which the scratch memory s2 follows.
inline VoiceReal tolvik_b(const tbiquad& s, const VoiceFilterCoefs& c, VoiceReal x) {
    return c.d * s.s1 + c.g * (x - s.s0);
}

// One sample through the filter held in s, without the state checks: a
// caller that uses this keeps s finite and clear of tiny values itself.
template <bool UnitRate>
inline VoiceReal tolvik_IIR_IIRlp3poleCore(tbiquad& s, VoiceReal cutoff, VoiceReal reso, VoiceReal x, VoiceReal track,
                                           const VoiceFilterRate& rate) {
    const VoiceFilterGains k = tolvik_gains<UnitRate>(cutoff, reso, track, rate);
    const VoiceFilterLoop c = tolvik_loop(k);
    const VoiceFilterCoefs coefs = tolvik_coefs(c);
    s.s2 = tolvik_s2(k, c) * tolvik_b(s, coefs, x);
    tolvik_mapStep(s, tolvik_map(coefs), x);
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
