/*
 * Sets up, clears and checks the two half-band stages of a channel, and resizes the channel array
 * while the channels kept hold on to their state.
 */
#include "engine/dsp/half_band4x.h"

#include "platform/hiir/PolyphaseIir2Designer.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ohm::studio::genlib {

namespace {

// Coefficient slot i of a stage; slots no designed coefficient fills are
// pass-through sections.
void fillStage(HalfBand4xChannel::Vec* vec, int nbr_vec, double transition) {
    double coefs[hiir::PolyphaseIir2Designer::kMaxNbrCoefs];
    const int n = hiir::PolyphaseIir2Designer::compute_coefs(coefs, 69.0, transition);
    for (int i = 0; i < 4 * nbr_vec; ++i) {
        // The ^ 1 swaps neighbouring lanes: with n = 3, coefficients 0, 1, 2 land in lanes 1, 0, 3
        // and lane 2 gets the 1.0.
        vec[i / 4].coef[(i % 4) ^ 1] = i < n ? float(coefs[i]) : 1.0f;
    }
}

void clearVec(HalfBand4xChannel::Vec& v) {
    std::fill(std::begin(v.x), std::end(v.x), 0.0f);
    std::fill(std::begin(v.y), std::end(v.y), 0.0f);
}

bool finiteVec(const HalfBand4xChannel::Vec& v) {
    for (int i = 0; i < 4; ++i) {
        if (!std::isfinite(v.x[i]) || !std::isfinite(v.y[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

HalfBand4xChannel::HalfBand4xChannel() : low{}, high{} {
    high[0].coef[2] = 1.0f;
}

void HalfBand4xChannel::config() {
    // The narrower transition band takes more sections, hence two vectors here against one for the
    // high stage.
    fillStage(low, 2, 0.01);
    fillStage(high, 1, 0.2);
}

void HalfBand4xChannel::clear() {
    for (Vec& v : low) {
        clearVec(v);
    }
    clearVec(high[0]);
}

bool HalfBand4xChannel::finite() const {
    return finiteVec(low[0]) && finiteVec(low[1]) && finiteVec(high[0]);
}

bool resizeChannels(AlignedArray<HalfBand4xChannel>& chn, int old_count, int n) {
    if (n < 0) {
        return false;
    }
    if (chn.size() != n) {
        AlignedArray<HalfBand4xChannel> fresh;
        fresh.resize(n);
        // The size shows whether the allocation worked; on failure chn is still as it was.
        if (fresh.size() != n) {
            return false;
        }
        const long keep = std::min<long>(chn.size(), n);
        for (long i = 0; i < keep; ++i) {
            fresh[i] = chn[i];
        }
        chn.swap(fresh);
    }
    // Also runs when the size already matched: with old_count 2 and n 4, channels 2 and 3 get
    // coefficients, 0 and 1 keep theirs.
    for (int i = std::max(old_count, 0); i < n; ++i) {
        chn[i].config();
    }
    return true;
}

} // namespace ohm::studio::genlib
