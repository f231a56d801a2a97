#pragma once

// The voice's output soft clipper: a rational odd curve, about 0.99833 x
// near 0 and tending to +-1.0048.

#include "engine/dsp/lanes.h"
#include "engine/dsp/precision.h"

#include <cmath>

// x: any (VoiceReal, or Lanes of doubles); NaN gives 0, magnitudes beyond
// 1e150 give the limit.
template <class R>
inline R dist_distOf(R x) {
    constexpr double kN3 = 0.88080249764587;
    constexpr double kD1 = 0.876604976262445;
    constexpr double kLimit = kN3 / kD1;
    const LaneDouble<R> xd = toDouble(x);
    const LaneDouble<R> a = absReal(xd);
    if constexpr (!kIsLanes<R>) {
        if (!(a < 1e150)) [[unlikely]] {
            // Beyond here x squared overflows double; NaN has no sign to keep.
            if (std::isnan(a))
                return 0;
            return std::signbit(x) ? -kLimit : kLimit;
        }
    }
    const LaneDouble<R> q = xd * xd;
    const LaneDouble<R> n = kN3 * a * q + 0.940350192593669 * q + 2.42262961841169 * a + 2.39304178773957;
    const R y = x * n / (absReal(x + kD1 * x * a) * (q + 2.36431790907668) + 2.39707251423435);
    if constexpr (kIsLanes<R>) {
        const R limit = signOf(x, splat<R>(kLimit));
        return a < 1e150 ? y : (a != a ? splat<R>(0) : limit);
    } else {
        return y;
    }
}

inline VoiceReal dist_dist(VoiceReal x) {
    return dist_distOf(x);
}

// The clipper keeps no state; the stop paths call this where the voice
// resets, so it stays a harmless no-op.
inline void dist_initdist() {}
