#pragma once

#include "dsplib/aligned_array.h"

#include <xmmintrin.h>

namespace ohm::studio::genlib {

// State of one channel of the 4x pair: two cascaded 2x polyphase half-band
// stages, each a chain of first-order all-pass sections
// y[k] = c (x[k] - y[k-1]) + x[k-1] on two paths.
//
// Lanes: coefficient i sits in vector i / 4 at lane (i mod 4) ^ 1, so lanes
// 0 and 2 carry the odd path, lanes 1 and 3 the even path. The upper two
// lanes of a vector run on what the lower two produced one step earlier,
// so a stage lags its textbook form by one step per vector: stage L (two
// vectors) by two samples at its lower rate, stage H (one vector) by one.
struct alignas(16) HalfBand4xChannel {
    struct alignas(16) Vec {
        // Coefficient slots 0 .. 4 nbr_vec - 1 of a stage from the designer
        // (69 dB); slots no designed coefficient fills pass their input.
        static void design(Vec* vec, int nbr_vec, double transition);

        void clear();
        bool finite() const;

        float coef[4];
        float x[4]; // previous inputs
        float y[4]; // previous outputs
    };

    // Memories and coefficients 0, except the pass-through section of
    // stage H (lane 2, coefficient 1).
    HalfBand4xChannel();

    // Designs both stages: 69 dB, transition 0.01 (stage L) and 0.2 (H).
    void config();
    void clear();
    // False once any memory is inf or NaN.
    bool finite() const;

    Vec low[2]; // stage L, at the lower of its two rates
    Vec high[1]; // stage H
};

// Keeps the first min(old, n) channels, configures the others (Chn::config).
// Returns false (array unchanged) for n < 0 or a failed allocation.
template <class Chn>
bool resizeChannels(AlignedArray<Chn>& chn, int old_count, int n) {
    if (n < 0) {
        return false;
    }
    if (chn.size() != n) {
        AlignedArray<Chn> fresh;
        fresh.resize(n);
        if (fresh.size() != n) {
            return false;
        }
        const long keep = chn.size() < n ? chn.size() : n;
        for (long i = 0; i < keep; ++i) {
            fresh[i] = chn[i];
        }
        chn.swap(fresh);
    }
    for (int i = old_count > 0 ? old_count : 0; i < n; ++i) {
        chn[i].config();
    }
    return true;
}

// What the classes of an oversampler pair share: the channel array and the
// channel-count, clearing and multichannel entry points. Derived supplies
// process_block_1ch(int chn, float* dst, const float* src, long nbr_spl);
// Chn supplies config() and clear().
template <class Derived, class Chn = HalfBand4xChannel>
class HalfBand4xBank {
public:
    using ChnProc = Chn;

    // nbr_chn >= 0 (others ignored). Keeps existing channels' coefficients,
    // designs the new ones, then clears every channel's memories. Allocates.
    void set_nbr_chn(int nbr_chn) {
        if (!resizeChannels(m_chn, m_nbr_chn, nbr_chn)) {
            return;
        }
        m_nbr_chn = nbr_chn;
        clear_buffers();
    }

    // Zeroes the memories; coefficients stay.
    void clear_buffers() {
        for (int c = 0; c < m_nbr_chn; ++c) {
            m_chn[c].clear();
        }
    }

    // process_block_1ch for every channel c on dst[c] + dst_offset and
    // src[c] + src_offset.
    void process_block(float* const* dst, const float* const* src, long src_offset, long dst_offset, long nbr_spl) {
        if (dst == nullptr || src == nullptr) {
            return;
        }
        for (int c = 0; c < m_nbr_chn; ++c) {
            if (dst[c] != nullptr && src[c] != nullptr) {
                static_cast<Derived*>(this)->process_block_1ch(c, dst[c] + dst_offset, src[c] + src_offset, nbr_spl);
            }
        }
    }

protected:
    ~HalfBand4xBank() = default;

    // The channel's processor, or null for an unknown channel.
    ChnProc* channel(int chn) { return chn >= 0 && chn < m_nbr_chn ? &m_chn[chn] : nullptr; }

private:
    AlignedArray<ChnProc> m_chn;
    int m_nbr_chn = 0;
};

namespace half_band {

struct Lanes {
    __m128 c;
    __m128 x;
    __m128 y;

    explicit Lanes(const HalfBand4xChannel::Vec& v)
        : c(_mm_load_ps(v.coef)), x(_mm_load_ps(v.x)), y(_mm_load_ps(v.y)) {}
    void store(HalfBand4xChannel::Vec& v) const {
        _mm_store_ps(v.x, x);
        _mm_store_ps(v.y, y);
    }
    // One step of the four sections; in holds the pair for the lower
    // lanes, the upper lanes take the lower lanes' previous outputs.
    __m128 step(__m128 in_pair) {
        const __m128 in = _mm_movelh_ps(in_pair, y);
        y = _mm_add_ps(_mm_mul_ps(c, _mm_sub_ps(in, y)), x);
        x = in;
        return y;
    }
};

// One channel's vectors held in registers for a block.
struct ChannelLanes {
    explicit ChannelLanes(HalfBand4xChannel& p) : proc(p), l0(p.low[0]), l1(p.low[1]), h(p.high[0]) {}

    void store() {
        l0.store(proc.low[0]);
        l1.store(proc.low[1]);
        h.store(proc.high[0]);
    }

    // Writes the memories back. A non-finite input would otherwise stay in
    // them for good, so such a channel starts again from silence.
    void save() {
        store();
        if (!proc.finite()) [[unlikely]] {
            proc.clear();
        }
    }

    HalfBand4xChannel& proc;
    Lanes l0;
    Lanes l1;
    Lanes h;
};

// Stage L: lanes 0 and 1 of in_pair enter the odd and even path; the
// result's lanes 2 and 3 are the odd and even path outputs.
inline __m128 stageL(Lanes& v0, Lanes& v1, __m128 in_pair) {
    const __m128 y0 = v0.step(in_pair);
    return v1.step(_mm_movehl_ps(y0, y0));
}

inline __m128 stageH(Lanes& v, __m128 in_pair) {
    return v.step(in_pair);
}

// A one-vector 1:2 stage on sample u: the even path's output first.
inline __m128 interpolate2(Lanes& v, float u) {
    const __m128 y = v.step(_mm_set1_ps(u));
    return _mm_shuffle_ps(y, y, _MM_SHUFFLE(2, 3, 2, 3));
}

// One sample through the 4x interpolator: four samples in time order.
inline __m128 interpolate4(ChannelLanes& v, float s) {
    const __m128 yl = stageL(v.l0, v.l1, _mm_set1_ps(s));
    // 2x samples: the even path's output first, then the odd path's.
    const __m128 ye = stageH(v.h, _mm_shuffle_ps(yl, yl, _MM_SHUFFLE(3, 3, 3, 3)));
    const __m128 yd = stageH(v.h, _mm_shuffle_ps(yl, yl, _MM_SHUFFLE(2, 2, 2, 2)));
    return _mm_shuffle_ps(ye, yd, _MM_SHUFFLE(2, 3, 2, 3));
}

// Four samples in time order through the 4x decimator: one sample.
inline float decimate4(ChannelLanes& v, __m128 x) {
    const __m128 half = _mm_set1_ps(0.5f);
    // Of each pair the earlier sample enters the odd path (lane 0), the
    // later the even path (lane 1).
    const __m128 ya = stageH(v.h, x);
    const __m128 yb = stageH(v.h, _mm_movehl_ps(x, x));
    const __m128 sum = _mm_mul_ps(half, _mm_add_ps(_mm_shuffle_ps(ya, yb, _MM_SHUFFLE(3, 3, 3, 3)),
                                                   _mm_shuffle_ps(ya, yb, _MM_SHUFFLE(2, 2, 2, 2))));
    const __m128 yl = stageL(v.l0, v.l1, _mm_shuffle_ps(sum, sum, _MM_SHUFFLE(2, 2, 2, 0)));
    const __m128 out = _mm_add_ps(_mm_shuffle_ps(yl, yl, _MM_SHUFFLE(3, 3, 3, 3)), _mm_movehl_ps(yl, yl));
    return 0.5f * _mm_cvtss_f32(out);
}

} // namespace half_band

} // namespace ohm::studio::genlib
