#pragma once

#include <complex>

namespace ohm::dsp {

// s-plane polynomials from roots, and the low-pass to band-pass transform.
// Polynomials are indexed by the power of s.
class TransS {
public:
    // k (s - r)
    static void conv_roots_real_to_poly_1(double poly[2], double k, double r);
    // k (s - r1) (s - r2)
    static void conv_roots_real_to_poly_2(double poly[3], double k, double r1, double r2);
    // k (s - r) (s - conj(r))
    static void conv_roots_cplx_to_poly_2(double poly[3], double k, std::complex<double> r);

    // The two band-pass roots of the low-pass root p for the relative
    // bandwidth bw: the roots of s^2 - bw p s + 1, so r1 r2 = 1.
    static void conv_lp_pz_to_pb_pz(std::complex<double>& r1, std::complex<double>& r2, std::complex<double> p,
                                    double bw);
    // The two band-pass biquads of one complex pole of an all-pole low-pass.
    static void conv_lp_ap_to_pb_biq(double b1[3], double a1[3], double b2[3], double a2[3], std::complex<double> p,
                                     double bw);
};

} // namespace ohm::dsp
