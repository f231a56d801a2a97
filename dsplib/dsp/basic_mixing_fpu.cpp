#include "dsplib/dsp/basic_mixing_fpu.h"

#include <cstring>

namespace ohm::dsp {

namespace {

// The gain of the plain variants: multiplying by it is free.
struct Unity {};

inline float operator*(float x, Unity) {
    return x;
}

// The two gains of a spread, ramped together.
struct Pair {
    float _l;
    float _r;
};

inline Pair operator+(Pair a, Pair b) {
    return {a._l + b._l, a._r + b._r};
}
inline Pair operator-(Pair a, Pair b) {
    return {a._l - b._l, a._r - b._r};
}
inline Pair operator*(Pair a, float k) {
    return {a._l * k, a._r * k};
}
inline bool operator==(Pair a, Pair b) {
    return a._l == b._l && a._r == b._r;
}

inline StereoLevel operator+(const StereoLevel& a, const StereoLevel& b) {
    return {a._l2l + b._l2l, a._l2r + b._l2r, a._r2l + b._r2l, a._r2r + b._r2r};
}
inline StereoLevel operator-(const StereoLevel& a, const StereoLevel& b) {
    return {a._l2l - b._l2l, a._l2r - b._l2r, a._r2l - b._r2l, a._r2r - b._r2r};
}
inline StereoLevel operator*(const StereoLevel& a, float k) {
    return {a._l2l * k, a._l2r * k, a._r2l * k, a._r2r * k};
}
inline bool operator==(const StereoLevel& a, const StereoLevel& b) {
    return a._l2l == b._l2l && a._l2r == b._l2r && a._r2l == b._r2l && a._r2r == b._r2r;
}

// A single gain divides its span; a group of gains multiplies every span by
// the reciprocal.
inline float ramp_step(float beg, float end, long nbr_spl) {
    return (end - beg) / float(nbr_spl);
}
template <class G>
G ramp_step(const G& beg, const G& end, long nbr_spl) {
    return (end - beg) * (1.0f / float(nbr_spl));
}

template <class Op>
void run_plain(long nbr_spl, Op op) {
    for (long i = 0; i < nbr_spl; ++i) {
        op(i, Unity{});
    }
}

template <class G, class Op>
void run_const(long nbr_spl, G g, Op op) {
    for (long i = 0; i < nbr_spl; ++i) {
        op(i, g);
    }
}

// Several gain accumulators side by side, each advanced by one addition per
// sample, so that the additions do not form one long dependency chain.
constexpr int ramp_lanes = 8;

template <class G, class Op>
void run_ramp(long nbr_spl, G beg, G end, Op op) {
    if (nbr_spl <= 0) {
        return;
    }
    const G step = ramp_step(beg, end, nbr_spl);
    G v[ramp_lanes];
    for (int k = 0; k < ramp_lanes; ++k) {
        v[k] = beg + step * float(k);
    }
    const G step_lanes = step * float(ramp_lanes);
    long i = 0;
    for (; i + ramp_lanes <= nbr_spl; i += ramp_lanes) {
        for (int k = 0; k < ramp_lanes; ++k) {
            op(i + k, v[k]);
        }
        for (int k = 0; k < ramp_lanes; ++k) {
            v[k] = v[k] + step_lanes;
        }
    }
    for (int k = 0; i < nbr_spl; ++i, ++k) {
        op(i, v[k]);
    }
}

template <class G, class Op>
void run_auto(long nbr_spl, G beg, G end, Op op) {
    if (beg == end) {
        run_const(nbr_spl, beg, op);
    } else {
        run_ramp(nbr_spl, beg, end, op);
    }
}

// One operation per kernel family, applied to sample i with gain g.

auto op_scale_1(float* buf) {
    return [=](long i, auto g) { buf[i] = buf[i] * g; };
}
auto op_scale_2(float* buf1, float* buf2) {
    return [=](long i, auto g) {
        buf1[i] = buf1[i] * g;
        buf2[i] = buf2[i] * g;
    };
}
auto op_copy_1_1(float* dst, const float* src) {
    return [=](long i, auto g) { dst[i] = src[i] * g; };
}
auto op_copy_1_2(float* dst1, float* dst2, const float* src) {
    return [=](long i, auto g) {
        const float x = src[i] * g;
        dst1[i] = x;
        dst2[i] = x;
    };
}
auto op_copy_2_1(float* dst, const float* src1, const float* src2) {
    return [=](long i, auto g) { dst[i] = (src1[i] + src2[i]) * g; };
}
auto op_copy_2_2(float* dst1, float* dst2, const float* src1, const float* src2) {
    return [=](long i, auto g) {
        const float l = src1[i] * g;
        const float r = src2[i] * g;
        dst1[i] = l;
        dst2[i] = r;
    };
}
auto op_copy_spread_1_2(float* dst1, float* dst2, const float* src) {
    return [=](long i, Pair g) {
        const float x = src[i];
        dst1[i] = x * g._l;
        dst2[i] = x * g._r;
    };
}
auto op_copy_xfade_2_1(float* dst, const float* src1, const float* src2) {
    return [=](long i, float xf) { dst[i] = src1[i] + (src2[i] - src1[i]) * xf; };
}
auto op_copy_mat_2_2(float* dst1, float* dst2, const float* src1, const float* src2) {
    return [=](long i, const StereoLevel& g) {
        const float l = src1[i];
        const float r = src2[i];
        dst1[i] = g._l2l * l + g._r2l * r;
        dst2[i] = g._l2r * l + g._r2r * r;
    };
}
auto op_copy_1_2i(float* dst, const float* src) {
    return [=](long i, auto g) {
        const float x = src[i] * g;
        dst[2 * i] = x;
        dst[2 * i + 1] = x;
    };
}
auto op_copy_2_2i(float* dst, const float* src1, const float* src2) {
    return [=](long i, auto g) {
        dst[2 * i] = src1[i] * g;
        dst[2 * i + 1] = src2[i] * g;
    };
}
auto op_copy_2i_1(float* dst, const float* src) {
    return [=](long i, auto g) { dst[i] = (src[2 * i] + src[2 * i + 1]) * g; };
}
auto op_copy_2i_2(float* dst1, float* dst2, const float* src) {
    return [=](long i, auto g) {
        const float l = src[2 * i] * g;
        const float r = src[2 * i + 1] * g;
        dst1[i] = l;
        dst2[i] = r;
    };
}
auto op_mix_1_1(float* dst, const float* src) {
    return [=](long i, auto g) { dst[i] += src[i] * g; };
}
auto op_mix_1_2(float* dst1, float* dst2, const float* src) {
    return [=](long i, auto g) {
        const float x = src[i] * g;
        dst1[i] += x;
        dst2[i] += x;
    };
}
auto op_mix_2_1(float* dst, const float* src1, const float* src2) {
    return [=](long i, auto g) { dst[i] += (src1[i] + src2[i]) * g; };
}
auto op_mix_2_2(float* dst1, float* dst2, const float* src1, const float* src2) {
    return [=](long i, auto g) {
        const float l = src1[i] * g;
        const float r = src2[i] * g;
        dst1[i] += l;
        dst2[i] += r;
    };
}
auto op_mix_spread_1_2(float* dst1, float* dst2, const float* src) {
    return [=](long i, Pair g) {
        const float x = src[i];
        dst1[i] += x * g._l;
        dst2[i] += x * g._r;
    };
}
auto op_mix_mat_2_2(float* dst1, float* dst2, const float* src1, const float* src2) {
    return [=](long i, const StereoLevel& g) {
        const float l = src1[i];
        const float r = src2[i];
        dst1[i] += g._l2l * l + g._r2l * r;
        dst2[i] += g._l2r * l + g._r2r * r;
    };
}
auto op_mix_1_2i(float* dst, const float* src) {
    return [=](long i, auto g) {
        const float x = src[i] * g;
        dst[2 * i] += x;
        dst[2 * i + 1] += x;
    };
}
auto op_mix_2_2i(float* dst, const float* src1, const float* src2) {
    return [=](long i, auto g) {
        dst[2 * i] += src1[i] * g;
        dst[2 * i + 1] += src2[i] * g;
    };
}
auto op_mix_2i_1(float* dst, const float* src) {
    return [=](long i, auto g) { dst[i] += (src[2 * i] + src[2 * i + 1]) * g; };
}
auto op_mix_2i_2(float* dst1, float* dst2, const float* src) {
    return [=](long i, auto g) {
        const float l = src[2 * i] * g;
        const float r = src[2 * i + 1] * g;
        dst1[i] += l;
        dst2[i] += r;
    };
}
auto op_fill(float* dst) {
    return [=](long i, float v) { dst[i] = v; };
}

} // namespace

#define OHM_PARAMS(...) __VA_ARGS__

// The three gain variants of a family whose operation is op_<name>(args).
#define OHM_KERNELS_GAIN(name, params, args)                                                                           \
    void BasicMixingFpu::name##_v(OHM_PARAMS params, long nbr_spl, float vol) {                                        \
        run_const(nbr_spl, vol, op_##name args);                                                                       \
    }                                                                                                                  \
    void BasicMixingFpu::name##_vlr(OHM_PARAMS params, long nbr_spl, float vol_beg, float vol_end) {                   \
        run_ramp(nbr_spl, vol_beg, vol_end, op_##name args);                                                           \
    }                                                                                                                  \
    void BasicMixingFpu::name##_vlrauto(OHM_PARAMS params, long nbr_spl, float vol_beg, float vol_end) {               \
        run_auto(nbr_spl, vol_beg, vol_end, op_##name args);                                                           \
    }

// The same with the unity-gain variant.
#define OHM_KERNELS_ALL(name, params, args)                                                                            \
    void BasicMixingFpu::name(OHM_PARAMS params, long nbr_spl) {                                                       \
        run_plain(nbr_spl, op_##name args);                                                                            \
    }                                                                                                                  \
    OHM_KERNELS_GAIN(name, params, args)

// clang-format off
OHM_KERNELS_GAIN(scale_1, (float* buf), (buf))
OHM_KERNELS_GAIN(scale_2, (float* buf1, float* buf2), (buf1, buf2))
OHM_KERNELS_ALL(copy_1_1, (float* dst, const float* src), (dst, src))
OHM_KERNELS_ALL(copy_1_2, (float* dst1, float* dst2, const float* src), (dst1, dst2, src))
OHM_KERNELS_ALL(copy_2_1, (float* dst, const float* src1, const float* src2), (dst, src1, src2))
OHM_KERNELS_ALL(copy_2_2, (float* dst1, float* dst2, const float* src1, const float* src2), (dst1, dst2, src1, src2))
OHM_KERNELS_GAIN(copy_xfade_2_1, (float* dst, const float* src1, const float* src2), (dst, src1, src2))
OHM_KERNELS_ALL(copy_1_2i, (float* dst, const float* src), (dst, src))
OHM_KERNELS_ALL(copy_2_2i, (float* dst, const float* src1, const float* src2), (dst, src1, src2))
OHM_KERNELS_ALL(copy_2i_1, (float* dst, const float* src), (dst, src))
OHM_KERNELS_ALL(copy_2i_2, (float* dst1, float* dst2, const float* src), (dst1, dst2, src))
OHM_KERNELS_ALL(mix_1_1, (float* dst, const float* src), (dst, src))
OHM_KERNELS_ALL(mix_1_2, (float* dst1, float* dst2, const float* src), (dst1, dst2, src))
OHM_KERNELS_ALL(mix_2_1, (float* dst, const float* src1, const float* src2), (dst, src1, src2))
OHM_KERNELS_ALL(mix_2_2, (float* dst1, float* dst2, const float* src1, const float* src2), (dst1, dst2, src1, src2))
OHM_KERNELS_ALL(mix_1_2i, (float* dst, const float* src), (dst, src))
OHM_KERNELS_ALL(mix_2_2i, (float* dst, const float* src1, const float* src2), (dst, src1, src2))
OHM_KERNELS_ALL(mix_2i_1, (float* dst, const float* src), (dst, src))
OHM_KERNELS_ALL(mix_2i_2, (float* dst1, float* dst2, const float* src), (dst1, dst2, src))
// clang-format on

#undef OHM_KERNELS_ALL
#undef OHM_KERNELS_GAIN
#undef OHM_PARAMS

// Spread and matrix: several gains per sample, ramped together.

#define OHM_KERNELS_SPREAD(name)                                                                                       \
    void BasicMixingFpu::name##_v(float* dst1, float* dst2, const float* src, long nbr_spl, float vol_l,               \
                                  float vol_r) {                                                                       \
        run_const(nbr_spl, Pair{vol_l, vol_r}, op_##name(dst1, dst2, src));                                            \
    }                                                                                                                  \
    void BasicMixingFpu::name##_vlr(float* dst1, float* dst2, const float* src, long nbr_spl, float vol_beg_l,         \
                                    float vol_beg_r, float vol_end_l, float vol_end_r) {                               \
        run_ramp(nbr_spl, Pair{vol_beg_l, vol_beg_r}, Pair{vol_end_l, vol_end_r}, op_##name(dst1, dst2, src));         \
    }                                                                                                                  \
    void BasicMixingFpu::name##_vlrauto(float* dst1, float* dst2, const float* src, long nbr_spl, float vol_beg_l,     \
                                        float vol_beg_r, float vol_end_l, float vol_end_r) {                           \
        run_auto(nbr_spl, Pair{vol_beg_l, vol_beg_r}, Pair{vol_end_l, vol_end_r}, op_##name(dst1, dst2, src));         \
    }

#define OHM_KERNELS_MAT(name)                                                                                          \
    void BasicMixingFpu::name##_v(float* dst1, float* dst2, const float* src1, const float* src2, long nbr_spl,        \
                                  const StereoLevel& vol) {                                                            \
        run_const(nbr_spl, vol, op_##name(dst1, dst2, src1, src2));                                                    \
    }                                                                                                                  \
    void BasicMixingFpu::name##_vlr(float* dst1, float* dst2, const float* src1, const float* src2, long nbr_spl,      \
                                    const StereoLevel& vol_beg, const StereoLevel& vol_end) {                          \
        run_ramp(nbr_spl, vol_beg, vol_end, op_##name(dst1, dst2, src1, src2));                                        \
    }                                                                                                                  \
    void BasicMixingFpu::name##_vlrauto(float* dst1, float* dst2, const float* src1, const float* src2, long nbr_spl,  \
                                        const StereoLevel& vol_beg, const StereoLevel& vol_end) {                      \
        run_auto(nbr_spl, vol_beg, vol_end, op_##name(dst1, dst2, src1, src2));                                        \
    }

OHM_KERNELS_SPREAD(copy_spread_1_2)
OHM_KERNELS_SPREAD(mix_spread_1_2)
OHM_KERNELS_MAT(copy_mat_2_2)
OHM_KERNELS_MAT(mix_mat_2_2)

#undef OHM_KERNELS_MAT
#undef OHM_KERNELS_SPREAD

// Interleaving and strided access, unity gain only.

void BasicMixingFpu::copy_4_4i(float* dst, const float* src1, const float* src2, const float* src3, const float* src4,
                               long nbr_spl) {
    for (long i = 0; i < nbr_spl; ++i) {
        dst[4 * i] = src1[i];
        dst[4 * i + 1] = src2[i];
        dst[4 * i + 2] = src3[i];
        dst[4 * i + 3] = src4[i];
    }
}

void BasicMixingFpu::copy_2_4i2(float* dst, const float* src1, const float* src2, long nbr_spl) {
    for (long i = 0; i < nbr_spl; ++i) {
        dst[4 * i] = src1[i];
        dst[4 * i + 1] = src2[i];
    }
}

void BasicMixingFpu::copy_1_ni1(float* dst, const float* src, long nbr_spl, int dst_stride) {
    for (long i = 0; i < nbr_spl; ++i) {
        dst[i * dst_stride] = src[i];
    }
}

void BasicMixingFpu::copy_4i_1(float* dst, const float* src, long nbr_spl) {
    for (long i = 0; i < nbr_spl; ++i) {
        dst[i] = src[4 * i] + src[4 * i + 1] + src[4 * i + 2] + src[4 * i + 3];
    }
}

void BasicMixingFpu::copy_4i_4(float* dst1, float* dst2, float* dst3, float* dst4, const float* src, long nbr_spl) {
    for (long i = 0; i < nbr_spl; ++i) {
        const float s1 = src[4 * i];
        const float s2 = src[4 * i + 1];
        const float s3 = src[4 * i + 2];
        const float s4 = src[4 * i + 3];
        dst1[i] = s1;
        dst2[i] = s2;
        dst3[i] = s3;
        dst4[i] = s4;
    }
}

void BasicMixingFpu::copy_4i2_2(float* dst1, float* dst2, const float* src, long nbr_spl) {
    for (long i = 0; i < nbr_spl; ++i) {
        const float s1 = src[4 * i];
        const float s2 = src[4 * i + 1];
        dst1[i] = s1;
        dst2[i] = s2;
    }
}

void BasicMixingFpu::copy_ni1_1(float* dst, const float* src, long nbr_spl, int src_stride) {
    for (long i = 0; i < nbr_spl; ++i) {
        dst[i] = src[i * src_stride];
    }
}

void BasicMixingFpu::copy_nip_mip(float* dst, const float* src, long nbr_spl, int dst_stride, int src_stride,
                                  int nbr_chn) {
    if (nbr_chn <= 0) {
        return;
    }
    for (long i = 0; i < nbr_spl; ++i) {
        std::memmove(dst, src, sizeof(float) * std::size_t(nbr_chn));
        dst += dst_stride;
        src += src_stride;
    }
}

void BasicMixingFpu::mix_ni1_1(float* dst, const float* src, long nbr_spl, int src_stride) {
    for (long i = 0; i < nbr_spl; ++i) {
        dst[i] += src[i * src_stride];
    }
}

// Products, constants and sums.

void BasicMixingFpu::mult_1_1(float* dst, const float* src1, const float* src2, long nbr_spl) {
    for (long i = 0; i < nbr_spl; ++i) {
        dst[i] = src1[i] * src2[i];
    }
}

void BasicMixingFpu::mult_ip_1_1(float* dst, const float* src, long nbr_spl) {
    for (long i = 0; i < nbr_spl; ++i) {
        dst[i] *= src[i];
    }
}

void BasicMixingFpu::mult_ip_1_2(float* dst1, float* dst2, const float* src, long nbr_spl) {
    for (long i = 0; i < nbr_spl; ++i) {
        const float x = src[i];
        dst1[i] *= x;
        dst2[i] *= x;
    }
}

void BasicMixingFpu::mult_ip_2_2(float* dst1, float* dst2, const float* src1, const float* src2, long nbr_spl) {
    for (long i = 0; i < nbr_spl; ++i) {
        const float x1 = src1[i];
        const float x2 = src2[i];
        dst1[i] *= x1;
        dst2[i] *= x2;
    }
}

void BasicMixingFpu::clear(float* dst, long nbr_spl) {
    if (nbr_spl > 0) {
        std::memset(dst, 0, sizeof(float) * std::size_t(nbr_spl));
    }
}

void BasicMixingFpu::clear_nim(float* dst, long nbr_spl, int nbr_chn, int gap) {
    if (nbr_spl <= 0 || nbr_chn <= 0) {
        return;
    }
    if (gap == 0) {
        clear(dst, nbr_spl * nbr_chn);
        return;
    }
    const long frame = long(nbr_chn) + gap;
    for (long k = 0; k < nbr_spl; ++k) {
        clear(dst + k * frame, nbr_chn);
    }
}

void BasicMixingFpu::fill(float* dst, long nbr_spl, float val) {
    run_const(nbr_spl, val, op_fill(dst));
}

void BasicMixingFpu::fill_lr(float* dst, long nbr_spl, float val_beg, float val_end) {
    run_ramp(nbr_spl, val_beg, val_end, op_fill(dst));
}

void BasicMixingFpu::fill_lrauto(float* dst, long nbr_spl, float val_beg, float val_end) {
    run_auto(nbr_spl, val_beg, val_end, op_fill(dst));
}

void BasicMixingFpu::add_cst_1_1(float* dst, long nbr_spl, float c) {
    for (long i = 0; i < nbr_spl; ++i) {
        dst[i] += c;
    }
}

void BasicMixingFpu::add_cst_1_2(float* dst1, float* dst2, long nbr_spl, float c) {
    for (long i = 0; i < nbr_spl; ++i) {
        dst1[i] += c;
        dst2[i] += c;
    }
}

void BasicMixingFpu::linop_cst_1_1(float* dst, const float* src, long nbr_spl, float mul, float add) {
    for (long i = 0; i < nbr_spl; ++i) {
        dst[i] = src[i] * mul + add;
    }
}

void BasicMixingFpu::linop_cst_ip_1(float* dst, long nbr_spl, float mul, float add) {
    for (long i = 0; i < nbr_spl; ++i) {
        dst[i] = dst[i] * mul + add;
    }
}

void BasicMixingFpu::add_sub_ip_2_2(float* buf1, float* buf2, long nbr_spl) {
    for (long i = 0; i < nbr_spl; ++i) {
        const float a = buf1[i];
        const float b = buf2[i];
        buf1[i] = a + b;
        buf2[i] = a - b;
    }
}

} // namespace ohm::dsp
