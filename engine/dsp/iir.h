#pragma once

// One-pole primitives shared by the voice, the delay and the clipper.
// Everything runs in 80-bit extended precision (x87 long double).

#include <cmath>
#include <limits>

static_assert(std::numeric_limits<long double>::digits == 64, "the voice's recipes need x87 extended precision");

// x87 has no flush-to-zero mode and its subnormals cost thousands of cycles,
// so filter memories that decay in silence are cut to 0 far above that
// range; nothing this small reaches a float output anyway.
inline void IIR_flushTiny(long double& v) {
    // A branch, not a select: it stays off the filters' dependency chain.
    if (v < 1e-300L && v > -1e-300L) [[unlikely]]
        v = 0;
}

struct tbiquad {
    long double s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0;
};

struct tbiquadFIR {
    long double s = 0;
};

inline void IIR_resetIIR(tbiquad& s) {
    s = tbiquad{};
}

inline void IIR_resetFIR(tbiquadFIR& s) {
    s.s = 0;
}

// The stage arithmetic alone, for a caller that keeps its memories finite
// and clear of tiny values itself (the voice does, once per sub-block).
inline long double IIR_FIRlpCore(tbiquadFIR& s, long double k, long double x) {
    s.s = s.s + k * (x - s.s);
    return s.s;
}

// The three stages, unclamped.
inline long double IIR_highStages(tbiquad& s, long double k, long double x) {
    s.s0 = s.s0 + (x - s.s0) * k;
    const long double h1 = x - s.s0;
    s.s1 = s.s1 + (h1 - s.s1) * k;
    const long double h2 = h1 - s.s1;
    s.s2 = s.s2 + k * (h2 - s.s2);
    return h2 - s.s2;
}

inline long double IIR_clampUnit(long double v) {
    return v > 1 ? 1 : (v < -1 ? -1 : v);
}

inline long double IIR_doIIRhighCore(tbiquad& s, long double k, long double x) {
    return IIR_clampUnit(IIR_highStages(s, k, x));
}

// One-pole low-pass; returns the new state. k: 0..2 (above 1 it overshoots
// and settles, as at 22050 Hz).
// A non-finite result clears the state, so one bad sample cannot stick.
inline long double IIR_FIRlp(tbiquadFIR& s, long double k, long double x) {
    IIR_FIRlpCore(s, k, x);
    IIR_flushTiny(s.s);
    if (!std::isfinite(s.s)) [[unlikely]]
        s.s = 0;
    return s.s;
}

// Three one-pole high-pass stages on one coefficient, output clamped to
// [-1, 1]. k: 0..1. A non-finite input or coefficient clears the state and
// yields 0.
inline long double IIR_doIIRhigh(tbiquad& s, long double k, long double x) {
    const long double h3 = IIR_highStages(s, k, x);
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
