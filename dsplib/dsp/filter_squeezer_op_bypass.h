#pragma once

#include "dsplib/dsp/filter_moog_sse.h"

namespace ohm::dsp {

// Squeezer op that leaves the ladder's memories alone.
class FilterSqueezerOpBypass {
public:
    void config(float /*fatness*/, float /*reso*/) {}

    class Runner {
    public:
        explicit Runner(const FilterSqueezerOpBypass& /*op*/) {}
        FilterMoogSse::Ss apply(FilterMoogSse::Ss y2) const { return y2; }
    };
};

} // namespace ohm::dsp
