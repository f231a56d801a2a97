/*
 * Instantiates the squeezer breeds and their ladder bases once for both ops, as the header's
 * extern template declarations require.
 */
#include "dsplib/studio/genlib/idol/filter_breed_squeezer.h"

namespace ohm::studio::genlib::idol {

template class FilterBreedLadder<dsp::FilterSqueezerSse<dsp::FilterSqueezerOpBypass>>;
template class FilterBreedLadder<dsp::FilterSqueezerSse<dsp::FilterSqueezerOpDefect>>;
template class FilterBreedSqueezer<dsp::FilterSqueezerOpBypass>;
template class FilterBreedSqueezer<dsp::FilterSqueezerOpDefect>;

} // namespace ohm::studio::genlib::idol
