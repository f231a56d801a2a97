/*
 * Turns each four input samples into one: they pass the high stage as two pairs, whose averaged
 * results pass the low stage as one pair.
 */
#include "engine/dsp/downsampler4x.h"

namespace ohm::studio::genlib {

void Downsampler4x::process_block_1ch(int chn, float* dst, const float* src, long nbr_spl) {
    ChnProc* const p = channel(chn);
    if (p == nullptr || dst == nullptr || src == nullptr || nbr_spl <= 0) {
        return;
    }
    half_band::ChannelLanes v(*p);
    const __m128 half = _mm_set1_ps(0.5f);
    // nbr_spl counts outputs, so src holds 4 * nbr_spl samples. Output i is stored after inputs 4i
    // to 4i + 3 are read, so dst may equal src.
    for (long i = 0; i < nbr_spl; ++i) {
        // Of each pair the earlier sample enters the odd path (lane 0), the
        // later the even path (lane 1).
        const __m128 x = _mm_loadu_ps(src + 4 * i);
        const __m128 ya = half_band::stageH(v.h, x);
        // Must follow the earlier pair: both calls advance the same memories.
        const __m128 yb = half_band::stageH(v.h, _mm_movehl_ps(x, x));
        const __m128 sum = _mm_mul_ps(half, _mm_add_ps(_mm_shuffle_ps(ya, yb, _MM_SHUFFLE(3, 3, 3, 3)),
                                                       _mm_shuffle_ps(ya, yb, _MM_SHUFFLE(2, 2, 2, 2))));
        const __m128 yl = half_band::stageL(v.l0, v.l1, _mm_shuffle_ps(sum, sum, _MM_SHUFFLE(2, 2, 2, 0)));
        const __m128 out = _mm_add_ps(_mm_shuffle_ps(yl, yl, _MM_SHUFFLE(3, 3, 3, 3)), _mm_movehl_ps(yl, yl));
        dst[i] = 0.5f * _mm_cvtss_f32(out);
    }
    v.save();
}

} // namespace ohm::studio::genlib
