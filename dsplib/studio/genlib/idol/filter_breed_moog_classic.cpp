/*
 * Sets the cutoff of the ladder channels directly, leaving the glide's value and target as they
 * were.
 */
#include "dsplib/studio/genlib/idol/filter_breed_moog_classic.h"

namespace ohm::studio::genlib::idol {

FilterBreedMoogClassic::~FilterBreedMoogClassic() = default;

void FilterBreedMoogClassic::apply_freq(double freq) {
    for (int c = 0; c < _nbr_chn; ++c) {
        _filter_arr[c].set_freq(float(freq));
    }
}

} // namespace ohm::studio::genlib::idol
