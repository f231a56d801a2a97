#pragma once

#include "dsplib/dsp/filter_moog_sse.h"
#include "dsplib/studio/genlib/idol/filter_breed_ladder.h"

namespace ohm::studio::genlib::idol {

// The filter module's type 0: a Moog ladder per channel at four times the
// rate, the cutoff gliding over 1 ms. Uses frequency and resonance.
class FilterBreedMoogClassic : public FilterBreedLadder<dsp::FilterMoogSse> {
public:
    FilterBreedMoogClassic() = default;
    ~FilterBreedMoogClassic() override;

    // Writes freq into every channel's cutoff; recomputes nothing.
    void apply_freq(double freq);
};

} // namespace ohm::studio::genlib::idol
