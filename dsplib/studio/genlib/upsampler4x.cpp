/*
 * Turns each input sample into four consecutive outputs, keeping the channel's filter memories in
 * local lanes during the loop and saving them once for the next block.
 */
#include "dsplib/studio/genlib/upsampler4x.h"

namespace ohm::studio::genlib {

void Upsampler4x::process_block_1ch(int chn, float* dst, const float* src, long nbr_spl) {
    ChnProc* const p = channel(chn);
    if (p == nullptr || dst == nullptr || src == nullptr || nbr_spl <= 0) {
        return;
    }
    half_band::ChannelLanes v(*p);
    for (long i = 0; i < nbr_spl; ++i) {
        _mm_storeu_ps(dst + 4 * i, half_band::interpolate4(v, src[i]));
    }
    v.save();
}

} // namespace ohm::studio::genlib
