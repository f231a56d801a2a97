/*
 * Turns roots into s-plane polynomials and carries a low-pass pole over to band-pass form. The
 * pole is first split into two band-pass roots by solving a quadratic, then each root gives the
 * denominator of one biquad. Results go to arrays and references supplied by the caller, and no
 * state is kept between calls.
 */
#include "dsplib/dsp/trans_s.h"

#include <cmath>
#include <numbers>

namespace ohm::dsp {

namespace {

void band_pass_section(double b[3], double a[3], std::complex<double> r, double bw) {
    b[0] = 0;
    b[1] = bw;
    b[2] = 0;
    a[0] = 1;
    a[1] = -2 * r.real();
    a[2] = std::norm(r);
}

} // namespace

void TransS::conv_roots_real_to_poly_1(double poly[2], double k, double r) {
    poly[0] = -r * k;
    poly[1] = k;
}

void TransS::conv_roots_real_to_poly_2(double poly[3], double k, double r1, double r2) {
    poly[0] = r1 * r2 * k;
    poly[1] = -(r1 + r2) * k;
    poly[2] = k;
}

void TransS::conv_roots_cplx_to_poly_2(double poly[3], double k, std::complex<double> r) {
    // std::norm is the squared modulus: r = -1 + 2j with k = 1 gives 5, 2, 1.
    poly[0] = std::norm(r) * k;
    poly[1] = -2 * r.real() * k;
    poly[2] = k;
}

void TransS::conv_lp_pz_to_pb_pz(std::complex<double>& r1, std::complex<double>& r2, std::complex<double> p,
                                 double bw) {
    const double pi = std::numbers::pi;
    const std::complex<double> v = bw * p;
    const std::complex<double> d = v * v - 4.0;

    // The argument's branch decides which root is r1: a negative real d takes -pi.
    double phi = 0;
    // The quotient below needs a real part away from zero, so here the angle is set directly.
    if (std::fabs(d.real()) < 1e-9) {
        phi = d.imag() > 0 ? pi / 2 : (d.imag() < 0 ? -pi / 2 : 0);
    } else {
        phi = std::atan(d.imag() / d.real());
        if (d.real() < 0) {
            phi += (phi < 0) ? pi : -pi;
        }
    }
    const double mod = std::sqrt(std::abs(d));
    const std::complex<double> root(mod * std::cos(phi / 2), mod * std::sin(phi / 2));

    // With p = -1 and bw = 1, d is -3 and phi is -pi, so r1 = -0.5 - 0.866j and r2 is its
    // conjugate.
    r1 = (v + root) * 0.5;
    r2 = (v - root) * 0.5;
}

void TransS::conv_lp_ap_to_pb_biq(double b1[3], double a1[3], double b2[3], double a2[3], std::complex<double> p,
                                  double bw) {
    std::complex<double> r1;
    std::complex<double> r2;
    conv_lp_pz_to_pb_pz(r1, r2, p, bw);
    // The constant term is 1: each denominator holds the reciprocal pair of
    // roots, which the other section has since r1 r2 = 1.
    band_pass_section(b1, a1, r1, bw);
    band_pass_section(b2, a2, r2, bw);
}

} // namespace ohm::dsp
