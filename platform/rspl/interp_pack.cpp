#include "rspl/interp_pack.h"

#include "rspl/kaiser.h"

namespace rspl {
namespace {

constexpr double kCutoff = 0.455;
constexpr double kBeta = 8.0;

} // namespace

InterpPack::InterpPack()
    : _coef(std::size_t(NBR_PHASES) * NBR_TAPS), _slope(std::size_t(NBR_PHASES) * NBR_TAPS) {
    std::vector<double> rows(std::size_t(NBR_PHASES + 1) * NBR_TAPS);
    for (int p = 0; p <= NBR_PHASES; ++p) {
        const double phase = double(p) / NBR_PHASES;
        double* row = &rows[std::size_t(p) * NBR_TAPS];
        double sum = 0.0;
        for (int m = 0; m < NBR_TAPS; ++m) {
            // Tap m weighs the sample at offset m - (HALF_LEN - 1) from the integer position.
            row[m] = windowed_sinc(phase - double(m - (HALF_LEN - 1)), kCutoff, HALF_LEN, kBeta);
            sum += row[m];
        }
        // Unity gain at every phase, so a constant never wobbles with the position.
        for (int m = 0; m < NBR_TAPS; ++m) {
            row[m] /= sum;
        }
    }
    for (int p = 0; p < NBR_PHASES; ++p) {
        for (int m = 0; m < NBR_TAPS; ++m) {
            const double a = rows[std::size_t(p) * NBR_TAPS + m];
            const double b = rows[std::size_t(p + 1) * NBR_TAPS + m];
            _coef[std::size_t(p) * NBR_TAPS + m] = float(a);
            _slope[std::size_t(p) * NBR_TAPS + m] = float(b - a);
        }
    }
}

float InterpPack::interpolate(const float* src, uint32_t frac) const {
    const uint32_t phase = frac >> FRAC_BITS;
    const float f = float(frac & ((1u << FRAC_BITS) - 1)) * (1.0f / float(1u << FRAC_BITS));
    const float* c = &_coef[std::size_t(phase) * NBR_TAPS];
    const float* d = &_slope[std::size_t(phase) * NBR_TAPS];
    const float* x = src - (HALF_LEN - 1);
    // Independent partial sums let the compiler keep them in vector lanes.
    float a0 = 0, a1 = 0, a2 = 0, a3 = 0;
    float b0 = 0, b1 = 0, b2 = 0, b3 = 0;
    for (int m = 0; m < NBR_TAPS; m += 4) {
        a0 += c[m] * x[m];
        a1 += c[m + 1] * x[m + 1];
        a2 += c[m + 2] * x[m + 2];
        a3 += c[m + 3] * x[m + 3];
        b0 += d[m] * x[m];
        b1 += d[m + 1] * x[m + 1];
        b2 += d[m + 2] * x[m + 2];
        b3 += d[m + 3] * x[m + 3];
    }
    return ((a0 + a1) + (a2 + a3)) + f * ((b0 + b1) + (b2 + b3));
}

} // namespace rspl
