#pragma once

#include <cmath>
#include <numbers>
#include <vector>

namespace sine_fit {

// Amplitude of the least-squares fit a sin + b cos at f_rel to x[beg, end):
// the steady level of one tone, whether or not the span holds whole cycles.
inline double amplitude(const float* x, long beg, long end, double f_rel) {
    double ss = 0.0, cc = 0.0, sc = 0.0, ys = 0.0, yc = 0.0;
    for (long i = beg; i < end; ++i) {
        const double ph = 2.0 * std::numbers::pi * f_rel * double(i);
        const double s = std::sin(ph);
        const double c = std::cos(ph);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        ys += x[i] * s;
        yc += x[i] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;
    return std::hypot(a, b);
}

inline double amplitude(const std::vector<float>& x, long beg, double f_rel) {
    return amplitude(x.data(), beg, long(x.size()), f_rel);
}

// Largest magnitude in x[beg, end).
inline double peak(const std::vector<float>& x, long beg, long end) {
    double p = 0.0;
    for (long i = beg; i < end; ++i) {
        p = std::fmax(p, std::fabs(double(x[std::size_t(i)])));
    }
    return p;
}

} // namespace sine_fit
