/*
 * Computes second-order filter coefficients along two routes. The s-plane designs fill polynomials
 * in s directly and do no conversion to z. The digital peak starts from hertz: one overload checks
 * and clamps its input, turns the width into band edges and hands radians per sample to the other,
 * which solves for the coefficients. No state is kept between calls.
 */
#include "dsplib/dsp/design_eq2p.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ohm::dsp {

namespace {

void set(double x[3], double x0, double x1, double x2) {
    x[0] = x0;
    x[1] = x1;
    x[2] = x2;
}

} // namespace

void DesignEq2p::make_dc_killer(double b[3], double a[3]) {
    set(b, 0, 0, 1);
    set(a, 1, 4.0 / 3.0, 1);
}

// At s = j the constant and squared terms of the denominator cancel, leaving j / q, so the gain
// there is q.
void DesignEq2p::make_low_pass(double b[3], double a[3], double q) {
    set(b, 1, 0, 0);
    set(a, 1, 1 / q, 1);
}

void DesignEq2p::make_hi_pass(double b[3], double a[3], double q) {
    set(b, 0, 0, 1);
    set(a, 1, 1 / q, 1);
}

void DesignEq2p::make_3db_shelf_lo(double b[3], double a[3], double q, double lvl) {
    set(b, lvl, std::sqrt(lvl) / q, 1);
    set(a, 1, 1 / q, 1);
}

void DesignEq2p::make_3db_shelf_hi(double b[3], double a[3], double q, double lvl) {
    set(b, 1, std::sqrt(lvl) / q, lvl);
    set(a, 1, 1 / q, 1);
}

void DesignEq2p::make_3db_peak(double b[3], double a[3], double q, double lvl) {
    set(b, 1, lvl / q, 1);
    set(a, 1, 1 / q, 1);
}

// The fourth root r puts the gain at s = j at exactly sqrt(lvl), whatever q is. With lvl = 16, s =
// 4 and r = 2: (12 + 8j/q) / (-3 + 2j/q) has magnitude 4.
void DesignEq2p::make_mid_shelf_lo(double b[3], double a[3], double q, double lvl) {
    const double s = std::sqrt(lvl);
    const double r = std::sqrt(s);
    set(b, lvl, s * r / q, s);
    set(a, 1, r / q, s);
}

void DesignEq2p::make_mid_shelf_hi(double b[3], double a[3], double q, double lvl) {
    const double s = std::sqrt(lvl);
    const double r = std::sqrt(s);
    set(b, 1, r / q, s);
    set(a, 1, r / (q * s), 1 / s);
}

// Splitting the level between b and a makes a cut the exact inverse of a boost: 1 / lvl swaps the
// two middle terms.
void DesignEq2p::make_mid_peak(double b[3], double a[3], double q, double lvl) {
    const double s = std::sqrt(lvl);
    set(b, 1, s / q, 1);
    set(a, 1, 1 / (q * s), 1);
}

void DesignEq2p::make_nyq_peak(float b[3], float a[3], double q, double lvl, double f0, double fs) {
    // Without a positive width, level and frequency there is no peak to
    // design: the section is left flat.
    const bool usable = q > 0 && lvl > 0 && f0 > 0 && fs > 0 && std::isfinite(q) && std::isfinite(lvl) &&
                        std::isfinite(f0) && std::isfinite(fs);
    if (!usable) {
        // Equal gains take the flat path of the overload, so the zero frequency and bandwidth are
        // never used.
        make_nyq_peak(b, a, 1, 1, 1, 0, 0);
        return;
    }
    // At the Nyquist frequency the design puts a pole on z = 1; the centre
    // stays between the band edges' own limits.
    f0 = std::min(f0, 0.498 * fs);
    // The band edges f0 / c and f0 * c lie f0 / q apart around f0 as their geometric mean.
    const double iq = 1 / q;
    // c solves 1 / c - c = 1 / q: q = 1 gives c = 0.618 and edges at 0.618 f0 and 1.618 f0.
    const double c = (std::sqrt(iq * iq + 4) - iq) / 2;
    // Capping the upper edge keeps dw below pi, so tan(dw / 2) stays finite.
    const double f_hi = std::min(f0 / c, 0.499 * fs);
    const double f_lo = std::min(f0 * c, 0.498 * fs);
    const double two_pi = 2 * std::numbers::pi;
    make_nyq_peak(b, a, 1, lvl, std::sqrt(lvl), two_pi * f0 / fs, two_pi * (f_hi - f_lo) / fs);
}

void DesignEq2p::make_nyq_peak(float b[3], float a[3], double g0, double g, double gb, double w0, double dw) {
    // A peak of the reference gain is flat, and the design would divide 0 by 0.
    if (std::fabs(g - g0) <= 1e-9 * std::fabs(g0)) {
        b[0] = 0;
        b[1] = 0;
        b[2] = float(g0);
        a[0] = 0;
        a[1] = 0;
        a[2] = 1;
        return;
    }

    const double pi = std::numbers::pi;
    const double g0_2 = g0 * g0;
    const double gg = g * g;
    const double bb = gb * gb;
    // Absolute differences of squared gains let the same formulas serve boosts and cuts. gb must
    // differ from g, as f is a divisor.
    const double f = std::fabs(gg - bb);
    const double f00 = std::fabs(bb - g0_2);

    const double e = pi * pi * f00 * dw * dw / f;
    const double u = w0 * w0 - pi * pi;
    // Squared gain wanted at Nyquist, a weighted mean of the squares of g and g0.
    const double g1_2 = (gg * e + g0_2 * u * u) / (e + u * u);
    const double g1 = std::sqrt(g1_2);

    const double g00 = std::fabs(gg - g0_2);
    const double g11 = std::fabs(gg - g1_2);
    const double f11 = std::fabs(bb - g1_2);

    const double t = std::tan(w0 / 2);
    const double w2 = std::sqrt(g11 / g00) * t * t;
    const double dww = (1 + std::sqrt(f00 / f11) * w2) * std::tan(dw / 2);

    const double cc = f11 * dww * dww - 2 * w2 * (std::fabs(bb - g1 * g0) - std::sqrt(f00 * f11));
    const double dd = 2 * w2 * (std::fabs(gg - g1 * g0) - std::sqrt(g00 * g11));

    const double aa = std::sqrt((cc + dd) / f);
    const double bq = std::sqrt((gg * cc + bb * dd) / f);
    // Scales the leading denominator term to 1. At z = -1 the sums reduce to 4 g1 / 4, at z = 1 to
    // g0.
    const double s = 1 / (1 + w2 + aa);

    b[0] = float((g1 + g0 * w2 - bq) * s);
    b[1] = float(-2 * (g1 - g0 * w2) * s);
    b[2] = float((g1 + g0 * w2 + bq) * s);
    a[0] = float((1 + w2 - aa) * s);
    a[1] = float(-2 * (1 - w2) * s);
    a[2] = 1;
}

} // namespace ohm::dsp
