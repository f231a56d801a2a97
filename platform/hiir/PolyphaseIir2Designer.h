#pragma once

// Coefficients of two-path polyphase IIR half-band filters.
//
// The filter is H(z) = (A0(z^2) + z^-1 A1(z^2)) / 2, where A0 and A1 are
// chains of first-order all-pass sections (c + z^-2) / (1 + c z^-2). The
// designer returns the coefficients of an elliptic half-band design in
// ascending order; even indexes belong to A0, odd indexes to A1.

namespace hiir {

class PolyphaseIir2Designer {
public:
    // Largest count either function returns; a coefficient array of this
    // size is always large enough.
    static constexpr int kMaxNbrCoefs = 128;

    // attenuation: stop-band attenuation in dB, (0, 300].
    // transition: width of the transition band relative to the sample rate
    // at which the half-band filter runs, (0, 0.5); the pass band ends at
    // (0.5 - transition) / 2 and the stop band starts at (0.5 + transition) / 2.
    // Returns the number of coefficients needed, or 0 for arguments out of
    // range (or a design that would need more than kMaxNbrCoefs).
    static int compute_nbr_coefs_from_proto(double attenuation, double transition);

    // Writes compute_nbr_coefs_from_proto(attenuation, transition)
    // coefficients into coef_arr and returns that count; writes nothing and
    // returns 0 for arguments out of range.
    static int compute_coefs(double coef_arr[], double attenuation, double transition);

private:
    struct Proto {
        double k; // selectivity: tan^2 of half the pass-band edge
        double q; // nome of k
    };

    static bool valid_args(double attenuation, double transition);
    static Proto compute_proto(double transition);
    static int compute_order(double attenuation, double q);
    static double compute_coef(int index, double k, double q, int order);
};

} // namespace hiir
