/*
 * Implements the sample-buffer kernels: scaling, copying, mixing, interleaving, filling and simple
 * arithmetic on float arrays. Most families are one generic operation taking a width tag, a sample
 * index and a gain. Macros pair that operation with a runner, which walks the buffer with no gain,
 * a constant gain or a linear ramp, or picks between the last two by comparing the end points.
 * Strided, four-channel and product kernels are plain loops instead. No state is kept between
 * calls, and pointers are used unchecked.
 */
#include "dsplib/dsp/basic_mixing_fpu.h"

#include <cstring>
#include <type_traits>

#include <xmmintrin.h>

namespace ohm::dsp {

namespace {

// The gain of the plain variants: multiplying by it is free.
struct Unity {};

// Lets an operation written as a product with g serve the plain variants too, with no second
// version of its body.
inline float operator*(float x, Unity) {
    return x;
}
inline __m128 operator*(__m128 x, Unity) {
    return x;
}

// Sample access one float at a time (W1) or four (W4, any alignment). The
// operations below are written once for both.
struct W1 {
    static constexpr long width = 1;
    static float ld(const float* p) { return *p; }
    static void st(float* p, float v) { *p = v; }
    // Frames of two channels side by side.
    static void ld2i(const float* p, float& a, float& b) {
        a = p[0];
        b = p[1];
    }
    static void st2i(float* p, float a, float b) {
        p[0] = a;
        p[1] = b;
    }
};

struct W4 {
    static constexpr long width = 4;
    static __m128 ld(const float* p) { return _mm_loadu_ps(p); }
    static void st(float* p, __m128 v) { _mm_storeu_ps(p, v); }
    // Splits four frames into channels and so reads eight floats. With p holding a0 b0 a1 b1 a2 b2
    // a3 b3, the even lanes of lo and hi give a = a0 a1 a2 a3 and the odd lanes give b = b0 b1 b2
    // b3.
    static void ld2i(const float* p, __m128& a, __m128& b) {
        const __m128 lo = _mm_loadu_ps(p);
        const __m128 hi = _mm_loadu_ps(p + 4);
        a = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
        b = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
    }
    // Inverse of ld2i: unpacklo weaves the low halves into a0 b0 a1 b1 and unpackhi the high
    // halves into a2 b2 a3 b3, which restores the frame order over eight floats.
    static void st2i(float* p, __m128 a, __m128 b) {
        _mm_storeu_ps(p, _mm_unpacklo_ps(a, b));
        _mm_storeu_ps(p + 4, _mm_unpackhi_ps(a, b));
    }
};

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
// Exact comparison, used by run_auto: the constant path is taken when neither gain moves. A NaN
// compares unequal and so goes to the ramp.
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
// All four gains must match; one moving gain is enough to send the whole matrix through the ramp.
inline bool operator==(const StereoLevel& a, const StereoLevel& b) {
    return a._l2l == b._l2l && a._l2r == b._l2r && a._r2l == b._r2l && a._r2r == b._r2r;
}

// A single gain divides its span; a group of gains multiplies every span by
// the reciprocal.
inline float ramp_step(float beg, float end, long nbr_spl) {
    // Needs a non-zero nbr_spl, which run_ramp ensures. Dividing by the length, not by the length
    // minus one, puts the end value one sample past the block: 0 to 1 over 4 samples gives a step
    // of 0.25 and gains 0, 0.25, 0.5, 0.75, so a following block can start at 1 without repeating
    // a gain.
    return (end - beg) / float(nbr_spl);
}
// For two floats the plain overload above wins over this template, so this one serves Pair and
// StereoLevel.
template <class G>
G ramp_step(const G& beg, const G& end, long nbr_spl) {
    return (end - beg) * (1.0f / float(nbr_spl));
}

// Runners: each calls op(W, i, g) for every sample i, eight at a time where
// the gain is a single float, then one at a time.

template <class Op>
void run_plain(long nbr_spl, Op op) {
    // With 19 samples the vector loop covers 0 to 15 and the scalar loop 16 to 18; a length of
    // zero or less enters neither. Buffers shifted against each other by one to three samples may
    // give different results in the two loops, because a vector step loads four samples before it
    // stores any.
    long i = 0;
    for (; i + 8 <= nbr_spl; i += 8) {
        op(W4{}, i, Unity{});
        op(W4{}, i + 4, Unity{});
    }
    for (; i < nbr_spl; ++i) {
        op(W1{}, i, Unity{});
    }
}

template <class G, class Op>
void run_const(long nbr_spl, G g, Op op) {
    long i = 0;
    // Only a float gain is spread over a vector. The spread and matrix operations accept W1 alone,
    // so the W4 calls must be discarded at compile time for their gain types or the template would
    // not build.
    if constexpr (std::is_same_v<G, float>) {
        const __m128 gv = _mm_set1_ps(g);
        for (; i + 8 <= nbr_spl; i += 8) {
            op(W4{}, i, gv);
            op(W4{}, i + 4, gv);
        }
    }
    // Takes the samples left over by the vector loop, at most seven, or the whole block when the
    // gain is a group.
    for (; i < nbr_spl; ++i) {
        op(W1{}, i, g);
    }
}

// One addition per sample advances the gain; two vectors of accumulators
// keep the additions off one long dependency chain.
inline void run_ramp_vect(long nbr_spl, float beg, float step, auto op) {
    // The aligned load and store intrinsics below need the 16-byte alignment. The lanes start as
    // the gains of samples 0 to 7.
    alignas(16) float lanes[8];
    for (int k = 0; k < 8; ++k) {
        lanes[k] = beg + step * float(k);
    }
    __m128 v0 = _mm_load_ps(lanes);
    __m128 v1 = _mm_load_ps(lanes + 4);
    // Each round consumes eight samples, so every lane moves by eight steps. From 0 to 1 over 16
    // samples the step is 0.0625: the first round uses 0 to 0.4375, step8 is 0.5, and the second
    // round uses 0.5 to 0.9375.
    const __m128 step8 = _mm_set1_ps(step * 8);
    long i = 0;
    for (; i + 8 <= nbr_spl; i += 8) {
        op(W4{}, i, v0);
        op(W4{}, i + 4, v1);
        v0 = _mm_add_ps(v0, step8);
        v1 = _mm_add_ps(v1, step8);
    }
    // The accumulators have already been advanced past the last full round, so they hold the gains
    // of samples i to i + 7 and the tail reads them straight from lanes. Fewer than eight samples
    // are left, which keeps k in range. For a block shorter than eight the loop is skipped and the
    // starting lanes come back unchanged.
    _mm_store_ps(lanes, v0);
    _mm_store_ps(lanes + 4, v1);
    for (int k = 0; i < nbr_spl; ++i, ++k) {
        op(W1{}, i, lanes[k]);
    }
}

template <class G, class Op>
void run_ramp(long nbr_spl, G beg, G end, Op op) {
    // Leaves before ramp_step would divide by a zero length; nothing is written.
    if (nbr_spl <= 0) {
        return;
    }
    const G step = ramp_step(beg, end, nbr_spl);
    if constexpr (std::is_same_v<G, float>) {
        run_ramp_vect(nbr_spl, beg, step, op);
    } else {
        // Group gains advance one sample at a time. The operation runs before the addition, so the
        // first sample gets exactly beg.
        G v = beg;
        for (long i = 0; i < nbr_spl; ++i) {
            op(W1{}, i, v);
            v = v + step;
        }
    }
}

template <class G, class Op>
void run_auto(long nbr_spl, G beg, G end, Op op) {
    // Equal end points need no accumulation, so the cheaper constant runner gives the same flat
    // gain. The test is exact: a tiny difference still ramps.
    if (beg == end) {
        run_const(nbr_spl, beg, op);
    } else {
        run_ramp(nbr_spl, beg, end, op);
    }
}

// One operation per kernel family: sample i (W::width of them) with gain g.

auto op_scale_1(float* buf) {
    // The tag W picks the load and store width, and the type of g follows it: Unity or a four-lane
    // vector with W4, Unity or a float with W1. The lambda captures the pointers by value, so
    // runners can pass it on by copy. The other generic operations work the same way.
    return [=]<class W>(W, long i, auto g) { W::st(buf + i, W::ld(buf + i) * g); };
}
auto op_scale_2(float* buf1, float* buf2) {
    return [=]<class W>(W, long i, auto g) {
        W::st(buf1 + i, W::ld(buf1 + i) * g);
        W::st(buf2 + i, W::ld(buf2 + i) * g);
    };
}
auto op_copy_1_1(float* dst, const float* src) {
    return [=]<class W>(W, long i, auto g) { W::st(dst + i, W::ld(src + i) * g); };
}
auto op_copy_1_2(float* dst1, float* dst2, const float* src) {
    return [=]<class W>(W, long i, auto g) {
        // The source is read and scaled once, before either store, so one of the destinations may
        // be the source buffer itself.
        const auto x = W::ld(src + i) * g;
        W::st(dst1 + i, x);
        W::st(dst2 + i, x);
    };
}
auto op_copy_2_1(float* dst, const float* src1, const float* src2) {
    // The channels are summed, not averaged: 0.75 and 0.5 at unity gain give 1.25. For an average
    // the caller passes a gain of 0.5.
    return [=]<class W>(W, long i, auto g) { W::st(dst + i, (W::ld(src1 + i) + W::ld(src2 + i)) * g); };
}
auto op_copy_2_2(float* dst1, float* dst2, const float* src1, const float* src2) {
    return [=]<class W>(W, long i, auto g) {
        // Both sources are loaded before either store. The destinations may therefore be the
        // sources, even crossed over: with dst1 equal to src2 and dst2 equal to src1 the two
        // channels are swapped.
        const auto l = W::ld(src1 + i) * g;
        const auto r = W::ld(src2 + i) * g;
        W::st(dst1 + i, l);
        W::st(dst2 + i, r);
    };
}
auto op_copy_spread_1_2(float* dst1, float* dst2, const float* src) {
    // Takes the W1 tag by its concrete type, since the runners have no vector path for a Pair.
    return [=](W1, long i, Pair g) {
        const float x = src[i];
        dst1[i] = x * g._l;
        dst2[i] = x * g._r;
    };
}
auto op_copy_xfade_2_1(float* dst, const float* src1, const float* src2) {
    return [=]<class W>(W, long i, auto xf) {
        const auto a = W::ld(src1 + i);
        // Here the value in the gain slot is a blend position: 0 gives src1 and 1 gives src2, up
        // to rounding. With samples 1 and 3 and a position of 0.25 the result is 1 + 2 * 0.25 =
        // 1.5. Both sources are loaded before the store, so either may be dst.
        W::st(dst + i, a + (W::ld(src2 + i) - a) * xf);
    };
}
auto op_copy_mat_2_2(float* dst1, float* dst2, const float* src1, const float* src2) {
    return [=](W1, long i, const StereoLevel& g) {
        // Both inputs are held in locals because dst1 may be one of the sources, and the second
        // row still needs the original values. With inputs 1 and 0.5, _l2l at 1 and _r2l at 0.5,
        // dst1 gets 1 + 0.25 = 1.25.
        const float l = src1[i];
        const float r = src2[i];
        dst1[i] = g._l2l * l + g._r2l * r;
        dst2[i] = g._l2r * l + g._r2r * r;
    };
}
auto op_copy_1_2i(float* dst, const float* src) {
    return [=]<class W>(W, long i, auto g) {
        const auto x = W::ld(src + i) * g;
        // Each sample fills two floats, hence 2 * i: a W4 step at i = 4 writes floats 8 to 15. The
        // output grows twice as fast as the input is read, so writing over the source buffer would
        // destroy samples not yet read.
        W::st2i(dst + 2 * i, x, x);
    };
}
auto op_copy_2_2i(float* dst, const float* src1, const float* src2) {
    return [=]<class W>(W, long i, auto g) { W::st2i(dst + 2 * i, W::ld(src1 + i) * g, W::ld(src2 + i) * g); };
}
auto op_copy_2i_1(float* dst, const float* src) {
    return [=]<class W>(W, long i, auto g) {
        // The locals must be float or __m128 to match W, because ld2i fills them by reference.
        decltype(W::ld(src)) a;
        decltype(a) b;
        W::ld2i(src + 2 * i, a, b);
        // Sums the two channels without halving. Writes at i stay behind the reads at 2 * i, so
        // dst may be src.
        W::st(dst + i, (a + b) * g);
    };
}
auto op_copy_2i_2(float* dst1, float* dst2, const float* src) {
    return [=]<class W>(W, long i, auto g) {
        decltype(W::ld(src)) a;
        decltype(a) b;
        W::ld2i(src + 2 * i, a, b);
        W::st(dst1 + i, a * g);
        W::st(dst2 + i, b * g);
    };
}
auto op_mix_1_1(float* dst, const float* src) {
    // The gain applies to the source alone and the destination is added to as it stands, so dst
    // must hold valid samples first, from a clear or a copy for instance.
    return [=]<class W>(W, long i, auto g) { W::st(dst + i, W::ld(dst + i) + W::ld(src + i) * g); };
}
auto op_mix_1_2(float* dst1, float* dst2, const float* src) {
    return [=]<class W>(W, long i, auto g) {
        const auto x = W::ld(src + i) * g;
        // dst2 is loaded after dst1 has been stored, so passing the same buffer for both adds the
        // source twice.
        W::st(dst1 + i, W::ld(dst1 + i) + x);
        W::st(dst2 + i, W::ld(dst2 + i) + x);
    };
}
auto op_mix_2_1(float* dst, const float* src1, const float* src2) {
    return
        [=]<class W>(W, long i, auto g) { W::st(dst + i, W::ld(dst + i) + (W::ld(src1 + i) + W::ld(src2 + i)) * g); };
}
auto op_mix_2_2(float* dst1, float* dst2, const float* src1, const float* src2) {
    return [=]<class W>(W, long i, auto g) {
        const auto l = W::ld(src1 + i) * g;
        const auto r = W::ld(src2 + i) * g;
        // As each load of a destination follows the previous store, passing one buffer as both
        // destinations accumulates both sources in it.
        W::st(dst1 + i, W::ld(dst1 + i) + l);
        W::st(dst2 + i, W::ld(dst2 + i) + r);
    };
}
auto op_mix_spread_1_2(float* dst1, float* dst2, const float* src) {
    return [=](W1, long i, Pair g) {
        const float x = src[i];
        dst1[i] += x * g._l;
        dst2[i] += x * g._r;
    };
}
auto op_mix_mat_2_2(float* dst1, float* dst2, const float* src1, const float* src2) {
    return [=](W1, long i, const StereoLevel& g) {
        const float l = src1[i];
        const float r = src2[i];
        // Same matrix as the copying version, but each row is added to what its destination
        // already holds.
        dst1[i] += g._l2l * l + g._r2l * r;
        dst2[i] += g._l2r * l + g._r2r * r;
    };
}
auto op_mix_1_2i(float* dst, const float* src) {
    return [=]<class W>(W, long i, auto g) {
        const auto x = W::ld(src + i) * g;
        // x is const, so decltype(x) would give a type that ld2i cannot fill; the unevaluated sum
        // yields the plain one.
        decltype(x + x) a;
        decltype(a) b;
        W::ld2i(dst + 2 * i, a, b);
        W::st2i(dst + 2 * i, a + x, b + x);
    };
}
auto op_mix_2_2i(float* dst, const float* src1, const float* src2) {
    return [=]<class W>(W, long i, auto g) {
        decltype(W::ld(dst)) a;
        decltype(a) b;
        // Whole frames are read, changed and written back, since the two channels share the same
        // vectors in memory.
        W::ld2i(dst + 2 * i, a, b);
        W::st2i(dst + 2 * i, a + W::ld(src1 + i) * g, b + W::ld(src2 + i) * g);
    };
}
auto op_mix_2i_1(float* dst, const float* src) {
    return [=]<class W>(W, long i, auto g) {
        decltype(W::ld(src)) a;
        decltype(a) b;
        W::ld2i(src + 2 * i, a, b);
        // The gain multiplies the sum of the two source channels, and the existing destination
        // stays unscaled.
        W::st(dst + i, W::ld(dst + i) + (a + b) * g);
    };
}
auto op_mix_2i_2(float* dst1, float* dst2, const float* src) {
    return [=]<class W>(W, long i, auto g) {
        decltype(W::ld(src)) a;
        decltype(a) b;
        W::ld2i(src + 2 * i, a, b);
        W::st(dst1 + i, W::ld(dst1 + i) + a * g);
        W::st(dst2 + i, W::ld(dst2 + i) + b * g);
    };
}
auto op_fill(float* dst) {
    // The value to write travels in the gain slot, so fills reuse the constant and ramp runners.
    // run_plain cannot drive this operation, as Unity is not something W::st can store.
    return [=]<class W>(W, long i, auto v) { W::st(dst + i, v); };
}

} // namespace

// Removes the parentheses around a parameter list. The lists are passed in parentheses so that
// their commas do not split the macro arguments, and this turns them back into bare parameters.
// The args lists keep theirs, since they form the call, as in op_copy_1_1(dst, src).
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
    // Frame i takes floats 4 * i to 4 * i + 3, so dst must have room for four times nbr_spl
    // floats.
    for (long i = 0; i < nbr_spl; ++i) {
        dst[4 * i] = src1[i];
        dst[4 * i + 1] = src2[i];
        dst[4 * i + 2] = src3[i];
        dst[4 * i + 3] = src4[i];
    }
}

void BasicMixingFpu::copy_2_4i2(float* dst, const float* src1, const float* src2, long nbr_spl) {
    // Fills the first two slots of each four-channel frame and leaves the other two as they were.
    // Calling it again with dst + 2 adds a second pair.
    for (long i = 0; i < nbr_spl; ++i) {
        dst[4 * i] = src1[i];
        dst[4 * i + 1] = src2[i];
    }
}

void BasicMixingFpu::copy_1_ni1(float* dst, const float* src, long nbr_spl, int dst_stride) {
    for (long i = 0; i < nbr_spl; ++i) {
        // The stride counts floats, not bytes: a stride of 6 writes floats 0, 6, 12 and leaves
        // those between untouched.
        dst[i * dst_stride] = src[i];
    }
}

void BasicMixingFpu::copy_4i_1(float* dst, const float* src, long nbr_spl) {
    for (long i = 0; i < nbr_spl; ++i) {
        // A plain sum with no scaling, so four samples of 0.5 give 2.
        dst[i] = src[4 * i] + src[4 * i + 1] + src[4 * i + 2] + src[4 * i + 3];
    }
}

void BasicMixingFpu::copy_4i_4(float* dst1, float* dst2, float* dst3, float* dst4, const float* src, long nbr_spl) {
    for (long i = 0; i < nbr_spl; ++i) {
        // The frame is read whole before the first store, so dst1 may be src: float 0 is
        // overwritten when s1 already holds it, and later writes stay behind the next frame.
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
        // Reads slots 0 and 1 of each frame; passing src + 2 takes the other pair.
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
    // Also stops a negative count, which would turn into a huge size when converted to
    // std::size_t.
    if (nbr_chn <= 0) {
        return;
    }
    for (long i = 0; i < nbr_spl; ++i) {
        // Strides count floats, so 2 channels with a source stride of 6 and a destination stride
        // of 2 pack the first pair of each six-channel frame. memmove allows overlap within one
        // frame. Frames go in ascending order, so a destination further along in the same buffer
        // may overwrite source frames before they are copied.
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
        // Held in a local because src may be dst1: the second product would otherwise use the
        // sample already squared by the first.
        const float x = src[i];
        dst1[i] *= x;
        dst2[i] *= x;
    }
}

void BasicMixingFpu::mult_ip_2_2(float* dst1, float* dst2, const float* src1, const float* src2, long nbr_spl) {
    for (long i = 0; i < nbr_spl; ++i) {
        // Both factors are read before any product is stored, so dst1 may be src2 without changing
        // the second result.
        const float x1 = src1[i];
        const float x2 = src2[i];
        dst1[i] *= x1;
        dst2[i] *= x2;
    }
}

void BasicMixingFpu::clear(float* dst, long nbr_spl) {
    // A negative length must not reach memset, where it would convert to a huge size.
    if (nbr_spl > 0) {
        std::memset(dst, 0, sizeof(float) * std::size_t(nbr_spl));
    }
}

void BasicMixingFpu::clear_nim(float* dst, long nbr_spl, int nbr_chn, int gap) {
    if (nbr_spl <= 0 || nbr_chn <= 0) {
        return;
    }
    // Without gaps the frames are contiguous and one call clears them all.
    if (gap == 0) {
        clear(dst, nbr_spl * nbr_chn);
        return;
    }
    // Distance in floats between frame starts. With 2 channels and a gap of 6 it is 8, so floats
    // 0, 1, 8, 9, 16, 17 are cleared and the gaps keep their contents.
    const long frame = long(nbr_chn) + gap;
    for (long k = 0; k < nbr_spl; ++k) {
        clear(dst + k * frame, nbr_chn);
    }
}

void BasicMixingFpu::fill(float* dst, long nbr_spl, float val) {
    run_const(nbr_spl, val, op_fill(dst));
}

void BasicMixingFpu::fill_lr(float* dst, long nbr_spl, float val_beg, float val_end) {
    // The last sample stops one step short of val_end: from 0 to 8 over 8 samples the buffer
    // receives 0 to 7.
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
        // Multiplies first, then adds: with mul and add both 0.5, the range -1 to 1 becomes 0 to
        // 1.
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
        // Both inputs are saved first, as the difference needs the old buf1 after the sum has
        // replaced it. Inputs 3 and 1 become 4 and 2. A second pass gives 6 and 2, twice the
        // originals, so undoing the transform also takes a gain of 0.5.
        const float a = buf1[i];
        const float b = buf2[i];
        buf1[i] = a + b;
        buf2[i] = a - b;
    }
}

} // namespace ohm::dsp
