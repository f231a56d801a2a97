/*
 * Interpolates one channel by 16: the 4x pair makes four samples of each input, and two further
 * stages double each of these twice. The filter memories are loaded into local lanes for the loop
 * and written back after it, so the channel object is out of date in between.
 */
#include "dsplib/studio/genlib/upsampler16x.h"

#include "dsplib/archi/flush_denormals_scope.h"

namespace ohm::studio::genlib {

Upsampler16xChannel::Upsampler16xChannel() : x4(), x8{}, x16{} {
    x8[0].coef[2] = 1.0f;
    x16[0].coef[2] = 1.0f;
}

void Upsampler16xChannel::config() {
    x4.config();
    Vec::design(x8, 1, 0.3775);
    Vec::design(x16, 1, 0.43865);
}

void Upsampler16xChannel::clear() {
    x4.clear();
    x8[0].clear();
    x16[0].clear();
}

bool Upsampler16xChannel::finite() const {
    return x4.finite() && x8[0].finite() && x16[0].finite();
}

void Upsampler16x::process_block_1ch(int chn, float* dst, const float* src, long nbr_spl) {
    ChnProc* const p = channel(chn);
    if (p == nullptr || dst == nullptr || src == nullptr || nbr_spl <= 0) {
        return;
    }
    FlushDenormalsScope flush;
    half_band::ChannelLanes v4(p->x4);
    half_band::Lanes v8(p->x8[0]);
    half_band::Lanes v16(p->x16[0]);
    for (long i = 0; i < nbr_spl; ++i) {
        float q[4];
        _mm_storeu_ps(q, half_band::interpolate4(v4, src[i]));
        for (int j = 0; j < 4; ++j) {
            const __m128 e = half_band::interpolate2(v8, q[j]);
            const __m128 a = half_band::interpolate2(v16, _mm_cvtss_f32(e));
            // Lane 1 of e is the later 8x sample; it goes in second so that v16 advances in time
            // order.
            const __m128 b = half_band::interpolate2(v16, _mm_cvtss_f32(_mm_shuffle_ps(e, e, _MM_SHUFFLE(1, 1, 1, 1))));
            // Four outputs per 4x sample: i = 1, j = 2 fills dst[24] to dst[27].
            _mm_storeu_ps(dst + 16 * i + 4 * j, _mm_movelh_ps(a, b));
        }
    }
    // Stored before the check below, because finite() reads the channel and not the local lanes.
    v4.store();
    v8.store(p->x8[0]);
    v16.store(p->x16[0]);
    // A non-finite input would stay in the memories for good.
    if (!p->finite()) [[unlikely]] {
        p->clear();
    }
}

} // namespace ohm::studio::genlib
