/*
 * Raises the sample rate fourfold: each input sample passes once through the first half-band stage
 * and twice through the second, so dst needs room for 4 * nbr_spl floats.
 */
#include "engine/dsp/upsampler4x.h"

namespace ohm::studio::genlib {

void Upsampler4x::process_block_1ch(int chn, float* dst, const float* src, long nbr_spl) {
    ChnProc* const p = channel(chn);
    if (p == nullptr || dst == nullptr || src == nullptr || nbr_spl <= 0) {
        return;
    }
    half_band::ChannelLanes v(*p);
    for (long i = 0; i < nbr_spl; ++i) {
        const __m128 yl = half_band::stageL(v.l0, v.l1, _mm_set1_ps(src[i]));
        // 2x samples: the even path's output first, then the odd path's.
        const __m128 ye = half_band::stageH(v.h, _mm_shuffle_ps(yl, yl, _MM_SHUFFLE(3, 3, 3, 3)));
        const __m128 yd = half_band::stageH(v.h, _mm_shuffle_ps(yl, yl, _MM_SHUFFLE(2, 2, 2, 2)));
        // In each pair lane 3 comes before lane 2: ye[3], ye[2], yd[3], yd[2].
        _mm_storeu_ps(dst + 4 * i, _mm_shuffle_ps(ye, yd, _MM_SHUFFLE(2, 3, 2, 3)));
    }
    v.save();
}

} // namespace ohm::studio::genlib
