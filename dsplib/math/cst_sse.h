#pragma once

#include <xmmintrin.h>

namespace ohm::math {

// Constant vectors shared by the SSE code, so that every kernel loads the
// same aligned data instead of building it with shuffles.
class CstSse {
public:
    static const __m128 _zero;
    static const __m128 _one;
    static const __m128 _one_neg;
    static const __m128 _half;
    static const __m128 _half_neg;
    // Adding then subtracting 2^23 rounds a float of magnitude below 2^22 to an integer.
    static const __m128 _round;
    // Interpolation positions of four consecutive samples.
    static const __m128 _lerp_0;
    static const __m128 _lerp_1;
    static const __m128 _mask_sign;
    static const __m128 _mask_abs;
    static const __m128 _mask_exp;
    static const __m128 _mask_mant;
};

} // namespace ohm::math
