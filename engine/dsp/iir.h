#pragma once

// One-pole primitives shared by the voice, the delay and the clipper, in
// the voice chain's precision (VoiceReal).

#include "engine/dsp/precision.h"

#include <cmath>
#include <type_traits>

// x87 has no flush-to-zero mode and its subnormals cost thousands of cycles,
// so in the extended build filter memories that decay in silence are cut to
// 0 far above that range; nothing this small reaches a float output anyway.
// In SSE registers the block's flush-to-zero mode does it for free.
inline void IIR_flushTiny(VoiceReal& v) {
    if constexpr (kExtendedPrecision) {
        // A branch, not a select: it stays off the filters' dependency chain.
        if (v < 1e-300L && v > -1e-300L) [[unlikely]]
            v = 0;
    }
}

struct tbiquad {
    VoiceReal s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0;
};

struct tbiquadFIR {
    VoiceReal s = 0;
};

inline void IIR_resetIIR(tbiquad& s) {
    s = tbiquad{};
}

inline void IIR_resetFIR(tbiquadFIR& s) {
    s.s = 0;
}

// The stage arithmetic alone, for a caller that keeps its memories finite
// and clear of tiny values itself (the voice does, once per sub-block).
inline VoiceReal IIR_FIRlpCore(tbiquadFIR& s, VoiceReal k, VoiceReal x) {
    s.s = s.s + k * (x - s.s);
    return s.s;
}

// The three stages, unclamped.
inline VoiceReal IIR_highStages(tbiquad& s, VoiceReal k, VoiceReal x) {
    s.s0 = s.s0 + (x - s.s0) * k;
    const VoiceReal h1 = x - s.s0;
    s.s1 = s.s1 + (h1 - s.s1) * k;
    const VoiceReal h2 = h1 - s.s1;
    s.s2 = s.s2 + k * (h2 - s.s2);
    return h2 - s.s2;
}

inline VoiceReal IIR_clampUnit(VoiceReal v) {
    return v > 1 ? 1 : (v < -1 ? -1 : v);
}

inline VoiceReal IIR_doIIRhighCore(tbiquad& s, VoiceReal k, VoiceReal x) {
    return IIR_clampUnit(IIR_highStages(s, k, x));
}

// One-pole low-pass; returns the new state. k: 0..2 (above 1 it overshoots
// and settles, as at 22050 Hz).
// A non-finite result clears the state, so one bad sample cannot stick.
inline VoiceReal IIR_FIRlp(tbiquadFIR& s, VoiceReal k, VoiceReal x) {
    IIR_FIRlpCore(s, k, x);
    IIR_flushTiny(s.s);
    if (!std::isfinite(s.s)) [[unlikely]]
        s.s = 0;
    return s.s;
}

// Three one-pole high-pass stages on one coefficient, output clamped to
// [-1, 1]. k: 0..1. A non-finite input or coefficient clears the state and
// yields 0.
inline VoiceReal IIR_doIIRhigh(tbiquad& s, VoiceReal k, VoiceReal x) {
    const VoiceReal h3 = IIR_highStages(s, k, x);
    if (!std::isfinite(h3)) [[unlikely]] {
        IIR_resetIIR(s);
        return 0;
    }
    IIR_flushTiny(s.s0);
    IIR_flushTiny(s.s1);
    IIR_flushTiny(s.s2);
    return IIR_clampUnit(h3);
}

// The x87 control word; bits 8-9 set the precision (0b11: 64-bit mantissa).
unsigned short x87ControlWord();
void setX87ControlWord(unsigned short cw);

// Sets the x87 unit to its full 64-bit mantissa for the scope's life and
// restores the caller's setting after; a host may have lowered it.
class ExtendedPrecisionScope {
public:
    ExtendedPrecisionScope();
    ~ExtendedPrecisionScope();
    ExtendedPrecisionScope(const ExtendedPrecisionScope&) = delete;
    ExtendedPrecisionScope& operator=(const ExtendedPrecisionScope&) = delete;

private:
    unsigned short saved_;
};

// What a block sets up for the chain's precision: the full x87 mantissa in
// the extended build, nothing in SSE registers. The few extended-precision
// steps left there (pitch logarithm, glide factor, resonance sine) are
// rounded to double at once, so a lowered x87 setting shows only far below
// float precision.
struct NoPrecisionScope {};
using VoicePrecisionScope = std::conditional_t<kExtendedPrecision, ExtendedPrecisionScope, NoPrecisionScope>;
