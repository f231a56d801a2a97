#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace rspl {

// Band-limited interpolation kernel: a Kaiser-windowed sinc held as a table of
// phases. It passes up to 0.4 and stops from about 0.5 cycles per table sample,
// so it suits reading a table at most one sample per output sample.
class InterpPack {
public:
    static constexpr int HALF_LEN = 24; // kernel reach on each side, samples
    static constexpr int NBR_TAPS = 2 * HALF_LEN; // samples under the kernel
    // 2^PHASE_BITS kernel phases per sample, blended linearly; 64 keep the
    // whole table in the first-level cache.
    static constexpr int PHASE_BITS = 6;

    InterpPack();

    // Samples a table must hold before its first and after its last sample.
    static constexpr long get_len_pre() { return HALF_LEN - 1; }
    static constexpr long get_len_post() { return HALF_LEN; }

    // One interpolated value at sample src[0] plus frac / 2^32; reads
    // src[-get_len_pre()] .. src[HALF_LEN].
    float interpolate(const float* src, uint32_t frac) const {
        const Row r = row(src, frac);
        // Two vector sums per dot product halve the chain of dependent adds.
        V4 a0{}, a1{}, b0{}, b1{};
        for (int m = 0; m < NBR_TAPS; m += 8) {
            const V4 x0 = load<V4>(r.x + m);
            const V4 x1 = load<V4>(r.x + m + 4);
            a0 += load<V4>(r.c + m) * x0;
            a1 += load<V4>(r.c + m + 4) * x1;
            b0 += load<V4>(r.d + m) * x0;
            b1 += load<V4>(r.d + m + 4) * x1;
        }
        return finish(a0 + a1, b0 + b1, r.f);
    }

    // The same with eight-lane vectors, for a processor with AVX: each lane
    // sums the same products in the same order, so the value is the same.
    __attribute__((target("avx"))) float interpolate_avx(const float* src, uint32_t frac) const {
        const Row r = row(src, frac);
        V8 a{}, b{}, x, c, d;
        for (int m = 0; m < NBR_TAPS; m += 8) {
            std::memcpy(&x, r.x + m, sizeof(x));
            std::memcpy(&c, r.c + m, sizeof(c));
            std::memcpy(&d, r.d + m, sizeof(d));
            a += c * x;
            b += d * x;
        }
        return finish(low(a) + high(a), low(b) + high(b), r.f);
    }

private:
    using V4 = float __attribute__((vector_size(16)));
    using V8 = float __attribute__((vector_size(32)));
    template <class V>
    static V load(const float* p) {
        V v;
        std::memcpy(&v, p, sizeof(v));
        return v;
    }
    __attribute__((target("avx"))) static V4 low(V8 v) { return V4{v[0], v[1], v[2], v[3]}; }
    __attribute__((target("avx"))) static V4 high(V8 v) { return V4{v[4], v[5], v[6], v[7]}; }
    static_assert(NBR_TAPS % 8 == 0);

    // The kernel rows at a position: coefficients, slopes, the first sample
    // under the kernel and the blend between phases.
    struct Row {
        const float* c;
        const float* d;
        const float* x;
        float f;
    };
    Row row(const float* src, uint32_t frac) const {
        const uint32_t phase = frac >> FRAC_BITS;
        return {&_coef[std::size_t(phase) * NBR_TAPS], &_slope[std::size_t(phase) * NBR_TAPS], src - (HALF_LEN - 1),
                float(frac & ((1u << FRAC_BITS) - 1)) * (1.0f / float(1u << FRAC_BITS))};
    }
    static float finish(V4 a, V4 b, float f) {
        return ((a[0] + a[1]) + (a[2] + a[3])) + f * ((b[0] + b[1]) + (b[2] + b[3]));
    }

    static constexpr int NBR_PHASES = 1 << PHASE_BITS;
    static constexpr int FRAC_BITS = 32 - PHASE_BITS;

    // Row p holds the kernel at phase p / NBR_PHASES; _slope holds row p + 1 - row p.
    std::vector<float> _coef;
    std::vector<float> _slope;
};

} // namespace rspl
