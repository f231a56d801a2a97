#pragma once

// The voice's output soft clipper: a rational odd curve, about 0.99833 x
// near 0 and tending to +-1.0048.

#include "engine/dsp/precision.h"

#include <cmath>

// x: any; NaN gives 0, magnitudes beyond 1e150 give the limit.
inline VoiceReal dist_dist(VoiceReal x) {
    constexpr double kN3 = 0.88080249764587;
    constexpr double kD1 = 0.876604976262445;
    const double a = std::fabs(static_cast<double>(x));
    if (!(a < 1e150)) [[unlikely]] {
        // Beyond here x squared overflows double; NaN has no sign to keep.
        if (std::isnan(a))
            return 0;
        return std::signbit(x) ? -(kN3 / kD1) : kN3 / kD1;
    }
    const double q = static_cast<double>(x) * static_cast<double>(x);
    const double n = kN3 * a * q + 0.940350192593669 * q + 2.42262961841169 * a + 2.39304178773957;
    return x * n / (std::fabs(x + kD1 * x * a) * (q + 2.36431790907668) + 2.39707251423435);
}

// The clipper keeps no state; the stop paths call this where the voice
// resets, so it stays a harmless no-op.
inline void dist_initdist() {}
