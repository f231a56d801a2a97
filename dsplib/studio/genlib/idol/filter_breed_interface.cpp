/*
 * Checks arguments before they reach a breed's do_ methods; a refused count or rate leaves the
 * breed as it was.
 */
#include "dsplib/studio/genlib/idol/filter_breed_interface.h"

#include "dsplib/archi/flush_denormals_scope.h"

#include <cmath>

namespace ohm::studio::genlib::idol {

void FilterBreedInterface::set_nbr_chn(int nbr_chn) {
    if (nbr_chn >= 0) {
        do_set_nbr_chn(nbr_chn);
    }
}

void FilterBreedInterface::set_sample_freq(double fs) {
    // Every breed divides by the rate.
    if (std::isfinite(fs) && fs > 0.0) {
        do_set_sample_freq(fs);
    }
}

void FilterBreedInterface::process_block(float* const* dst_arr, const float* const* src_arr, long pos_beg,
                                         long pos_end) {
    // Breeds count on a non-empty range: FilterBreedBiquad, for one, divides its gain step by the
    // length.
    if (pos_end <= pos_beg) {
        return;
    }
    FlushDenormalsScope flush;
    do_process_block(dst_arr, src_arr, pos_beg, pos_end);
}

} // namespace ohm::studio::genlib::idol
