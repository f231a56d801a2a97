#pragma once

namespace rspl {

// Kaiser-windowed sinc low-pass kernel, evaluated at t samples from its centre.
// cutoff: -6 dB point in cycles per sample, 0..0.5; half_len > 0: the kernel is
// zero outside (-half_len, half_len); beta >= 0: window shape.
double windowed_sinc(double t, double cutoff, double half_len, double beta);

} // namespace rspl
