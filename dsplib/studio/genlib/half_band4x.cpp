/*
 * Fills in the all-pass coefficients of both half-band stages and resets or checks their memories;
 * config() writes only coefficients and clear() only memories.
 */
#include "dsplib/studio/genlib/half_band4x.h"

#include "platform/hiir/PolyphaseIir2Designer.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ohm::studio::genlib {

void HalfBand4xChannel::Vec::design(Vec* vec, int nbr_vec, double transition) {
    double coefs[hiir::PolyphaseIir2Designer::kMaxNbrCoefs];
    const int n = hiir::PolyphaseIir2Designer::compute_coefs(coefs, 69.0, transition);
    for (int i = 0; i < 4 * nbr_vec; ++i) {
        // Slot 5 lands in vec[1] at lane 1 ^ 1 = 0. A filler 1 gives y = x - y1 + x1, which passes
        // x only while both memories agree, as after clear().
        vec[i / 4].coef[(i % 4) ^ 1] = i < n ? float(coefs[i]) : 1.0f;
    }
}

void HalfBand4xChannel::Vec::clear() {
    std::fill(std::begin(x), std::end(x), 0.0f);
    std::fill(std::begin(y), std::end(y), 0.0f);
}

bool HalfBand4xChannel::Vec::finite() const {
    for (int i = 0; i < 4; ++i) {
        if (!std::isfinite(x[i]) || !std::isfinite(y[i])) {
            return false;
        }
    }
    return true;
}

HalfBand4xChannel::HalfBand4xChannel() : low{}, high{} {
    // Lane 2 is slot 3, as 3 ^ 1 = 2; config() rewrites it.
    high[0].coef[2] = 1.0f;
}

void HalfBand4xChannel::config() {
    Vec::design(low, 2, 0.01);
    Vec::design(high, 1, 0.2);
}

void HalfBand4xChannel::clear() {
    for (Vec& v : low) {
        v.clear();
    }
    high[0].clear();
}

bool HalfBand4xChannel::finite() const {
    return low[0].finite() && low[1].finite() && high[0].finite();
}

} // namespace ohm::studio::genlib
