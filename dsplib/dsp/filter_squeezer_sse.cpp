/*
 * Instantiates the squeezer for both ops, matching the header's extern declarations.
 */
#include "dsplib/dsp/filter_squeezer_sse.h"

namespace ohm::dsp {

template class FilterSqueezerSse<FilterSqueezerOpBypass>;
template class FilterSqueezerSse<FilterSqueezerOpDefect>;

} // namespace ohm::dsp
