/*
 * Decimates one channel by four, keeping its filter state in registers until the block ends.
 */
#include "dsplib/studio/genlib/downsampler4x.h"

namespace ohm::studio::genlib {

void Downsampler4x::process_block_1ch(int chn, float* dst, const float* src, long nbr_spl) {
    ChnProc* const p = channel(chn);
    if (p == nullptr || dst == nullptr || src == nullptr || nbr_spl <= 0) {
        return;
    }
    half_band::ChannelLanes v(*p);
    for (long i = 0; i < nbr_spl; ++i) {
        // In place, output i never passes input 4 i, which is already loaded.
        dst[i] = half_band::decimate4(v, _mm_loadu_ps(src + 4 * i));
    }
    v.save();
}

} // namespace ohm::studio::genlib
