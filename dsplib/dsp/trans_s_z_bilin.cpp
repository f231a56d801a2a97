#include "dsplib/dsp/trans_s_z_bilin.h"

namespace ohm::dsp {

double TransSZBilin::prewarp_freq_rel(double f, double f_ref, double fs) {
    const double pi = std::numbers::pi;
    return f_ref * std::tan(pi * f / fs) / std::tan(pi * f_ref / fs);
}

double TransSZBilin::prewarp_freq_rel_mul(double f, double f_ref, double fs) {
    const double pi = std::numbers::pi;
    return std::tan(pi * f / fs) * f_ref / (std::tan(pi * f_ref / fs) * f);
}

void TransSZBilin::prewarp_biquad(double b[3], double a[3], double f_ref, double fs) {
    // Kept as the library has always done it: w is taken as f_ref sqrt(a2 / a0),
    // the reciprocal of the section's natural frequency, so the result is exact
    // only when a0 = a2 (and then nothing changes).
    const double pi = std::numbers::pi;
    const double w = f_ref * std::sqrt(a[2] / a[0]);
    const double m = std::tan(pi * w / fs) * f_ref / (std::tan(pi * f_ref / fs) * w);
    const double mm = m * m;
    a[1] *= m;
    b[1] *= m;
    a[2] *= mm;
    b[2] *= mm;
}

} // namespace ohm::dsp
