#include "platform/rspl/interp_pack.h"

#include "platform/rspl/kaiser.h"

namespace rspl {
namespace {

constexpr double kCutoff = 0.455;
constexpr double kBeta = 8.0;

} // namespace

InterpPack::InterpPack() : _coef(std::size_t(NBR_PHASES) * NBR_TAPS), _slope(std::size_t(NBR_PHASES) * NBR_TAPS) {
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

} // namespace rspl
