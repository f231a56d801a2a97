#include "dsplib/studio/genlib/downsampler16x.h"

#include "dsplib/archi/flush_denormals_scope.h"

namespace ohm::studio::genlib {

void Downsampler16xChannel::config() {
    x4.config();
    x16.config();
}

void Downsampler16xChannel::clear() {
    x4.clear();
    x16.clear();
}

bool Downsampler16xChannel::finite() const {
    return x4.finite() && x16.finite();
}

void Downsampler16x::process_block_1ch(int chn, float* dst, const float* src, long nbr_spl) {
    ChnProc* const p = channel(chn);
    if (p == nullptr || dst == nullptr || src == nullptr || nbr_spl <= 0) {
        return;
    }
    FlushDenormalsScope flush;
    // Each part runs over a piece on its own, its vectors all in registers.
    constexpr long kPiece = 64;
    alignas(16) float mid[4 * kPiece];
    for (long pos = 0; pos < nbr_spl; pos += kPiece) {
        const long len = nbr_spl - pos < kPiece ? nbr_spl - pos : kPiece;
        half_band::ChannelLanes v16(p->x16);
        for (long i = 0; i < 4 * len; ++i) {
            mid[i] = half_band::decimate4(v16, _mm_loadu_ps(src + 16 * pos + 4 * i));
        }
        v16.store();
        half_band::ChannelLanes v4(p->x4);
        for (long i = 0; i < len; ++i) {
            dst[pos + i] = half_band::decimate4(v4, _mm_load_ps(mid + 4 * i));
        }
        v4.store();
    }
    // A non-finite input would stay in the memories for good.
    if (!p->finite()) [[unlikely]] {
        p->clear();
    }
}

} // namespace ohm::studio::genlib
