#pragma once

namespace ohm::dsp {

// Second-order sections. The s-plane designs write b (numerator) and a
// (denominator) indexed by the power of s, with the design frequency at s = j.
class DesignEq2p {
public:
    static void make_dc_killer(double b[3], double a[3]);
    static void make_low_pass(double b[3], double a[3], double q);
    static void make_hi_pass(double b[3], double a[3], double q);
    static void make_3db_shelf_lo(double b[3], double a[3], double q, double lvl);
    static void make_3db_shelf_hi(double b[3], double a[3], double q, double lvl);
    static void make_3db_peak(double b[3], double a[3], double q, double lvl);
    static void make_mid_shelf_lo(double b[3], double a[3], double q, double lvl);
    static void make_mid_shelf_hi(double b[3], double a[3], double q, double lvl);
    static void make_mid_peak(double b[3], double a[3], double q, double lvl);

    // Digital peak at f0 Hz with gain lvl, 1 at DC, a prescribed gain at the
    // Nyquist frequency. The arrays are indexed by descending power of z^-1:
    // H(z) = (b[2] + b[1] z^-1 + b[0] z^-2) / (1 + a[1] z^-1 + a[0] z^-2).
    // A width, level or frequency that is not finite and positive gives a
    // flat section; f0 is held to 0.498 fs at most.
    static void make_nyq_peak(float b[3], float a[3], double q, double lvl, double f0, double fs);
    // The design: reference gain g0, peak gain g, gain gb at the band edges,
    // centre w0 and bandwidth dw in radians per sample.
    static void make_nyq_peak(float b[3], float a[3], double g0, double g, double gb, double w0, double dw);
};

} // namespace ohm::dsp
