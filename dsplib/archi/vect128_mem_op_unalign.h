#pragma once

#include <xmmintrin.h>

namespace ohm::archi {

// Memory-access policy for 128-bit float vectors at addresses of any alignment.
class Vect128MemOpUnalign {
public:
    static __m128 load_f32(const void* ptr) { return _mm_loadu_ps(static_cast<const float*>(ptr)); }
    static void store_f32(void* ptr, __m128 val) { _mm_storeu_ps(static_cast<float*>(ptr), val); }
};

} // namespace ohm::archi
