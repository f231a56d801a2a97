#pragma once

#include "dsplib/math/cst_sse.h"

#include <limits>
#include <xmmintrin.h>

namespace ohm::dsp {

// Squeezer op that inverts the third stage's memory whenever its magnitude
// passes a threshold: more fatness and resonance, lower threshold.
class FilterSqueezerOpDefect {
public:
    void config(float fatness, float reso) { _thr = 1.25f - fatness - 0.125f * reso; }
    float get_thr() const { return _thr; }

    // The threshold as a vector for a run of samples; the other lanes can
    // never be passed.
    class Runner {
    public:
        explicit Runner(const FilterSqueezerOpDefect& op) : _thr(_mm_setr_ps(kNever, kNever, op._thr, kNever)) {}
        __m128 apply(__m128 y) const {
            using math::CstSse;
            const __m128 over = _mm_cmpgt_ps(_mm_and_ps(y, CstSse::_mask_abs), _thr);
            return _mm_xor_ps(y, _mm_and_ps(over, CstSse::_mask_sign));
        }

    private:
        static constexpr float kNever = std::numeric_limits<float>::infinity();
        __m128 _thr;
    };

private:
    float _thr = 1.25f;
};

} // namespace ohm::dsp
