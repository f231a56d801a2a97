#pragma once

#include "dsplib/dsp/filter_squeezer_sse.h"
#include "dsplib/studio/genlib/idol/filter_breed_ladder.h"

namespace ohm::studio::genlib::idol {

// The filter module's types 1 and 2: the Moog classic's ladder with its
// feedback squeezed onto a grid by the fatness, and an op on the third
// stage (Bypass: none; Defect: a sign flip past a threshold). Uses
// frequency, resonance and fatness.
template <class Op>
class FilterBreedSqueezer : public FilterBreedLadder<dsp::FilterSqueezerSse<Op>> {
public:
    FilterBreedSqueezer() = default;
    ~FilterBreedSqueezer() override = default;
};

extern template class FilterBreedLadder<dsp::FilterSqueezerSse<dsp::FilterSqueezerOpBypass>>;
extern template class FilterBreedLadder<dsp::FilterSqueezerSse<dsp::FilterSqueezerOpDefect>>;
extern template class FilterBreedSqueezer<dsp::FilterSqueezerOpBypass>;
extern template class FilterBreedSqueezer<dsp::FilterSqueezerOpDefect>;

} // namespace ohm::studio::genlib::idol
