#pragma once

#include "dsplib/dsp/filter_moog_sse.h"

#include <xmmintrin.h>

namespace ohm::dsp {

// Squeezer op that inverts the third stage's memory whenever its magnitude
// passes a threshold: more fatness and resonance, lower threshold.
class FilterSqueezerOpDefect {
public:
    void config(float fatness, float reso) { _thr = 1.25f - fatness - 0.125f * reso; }
    float get_thr() const { return _thr; }

    // The threshold held for a run of samples.
    class Runner {
    public:
        explicit Runner(const FilterSqueezerOpDefect& op) : _thr(_mm_set_ss(op._thr)) {}
        // Without a branch: a sign mask where the magnitude passes.
        FilterMoogSse::Ss apply(FilterMoogSse::Ss y2) const {
            const __m128 sign = _mm_set_ss(-0.0f);
            const __m128 over = _mm_cmpgt_ss(_mm_andnot_ps(sign, y2.v), _thr);
            return {_mm_xor_ps(y2.v, _mm_and_ps(over, sign))};
        }

    private:
        __m128 _thr;
    };

private:
    float _thr = 1.25f;
};

} // namespace ohm::dsp
