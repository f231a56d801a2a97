#pragma once

#include <cmath>
#include <numbers>

namespace ohm::dsp {

// The bilinear transform and its frequency prewarping. f_ref (Hz) is the
// frequency that s = j stands for; fs the sample rate.
class TransSZBilin {
public:
    static double prewarp_freq_rel(double f, double f_ref, double fs);
    // The factor by which f is prewarped.
    static double prewarp_freq_rel_mul(double f, double f_ref, double fs);
    static void prewarp_biquad(double b[3], double a[3], double f_ref, double fs);

    // H(s) with b, a by power of s to H(z) with bz, az by power of z^-1, az[0] = 1.
    static inline void map_s_to_z(double bz[3], double az[3], const double bs[3], const double as[3], double f_ref,
                                  double fs) {
        const double k = 1 / std::tan(std::numbers::pi * f_ref / fs);
        const double kk = k * k;
        const double n = 1 / (as[0] + as[1] * k + as[2] * kk);
        bz[0] = (bs[0] + bs[1] * k + bs[2] * kk) * n;
        bz[1] = 2 * (bs[0] - bs[2] * kk) * n;
        bz[2] = (bs[0] - bs[1] * k + bs[2] * kk) * n;
        az[0] = 1;
        az[1] = 2 * (as[0] - as[2] * kk) * n;
        az[2] = (as[0] - as[1] * k + as[2] * kk) * n;
    }
};

} // namespace ohm::dsp
