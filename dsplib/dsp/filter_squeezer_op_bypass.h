#pragma once

#include <xmmintrin.h>

namespace ohm::dsp {

// Squeezer op that leaves the ladder's memories alone.
class FilterSqueezerOpBypass {
public:
    void config(float /*fatness*/, float /*reso*/) {}

    class Runner {
    public:
        explicit Runner(const FilterSqueezerOpBypass& /*op*/) {}
        __m128 apply(__m128 y) const { return y; }
    };
};

} // namespace ohm::dsp
