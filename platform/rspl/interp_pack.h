#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rspl {

// Band-limited interpolation kernel: a Kaiser-windowed sinc held as a table of
// phases. It passes up to 0.4 and stops from about 0.5 cycles per table sample,
// so it suits reading a table at most one sample per output sample.
class InterpPack {
public:
    static constexpr int HALF_LEN = 24;           // kernel reach on each side, samples
    static constexpr int NBR_TAPS = 2 * HALF_LEN; // samples under the kernel
    static constexpr int PHASE_BITS = 8;          // kernel phases: 2^PHASE_BITS per sample

    InterpPack();

    // Samples a table must hold before its first and after its last sample.
    static constexpr long get_len_pre() { return HALF_LEN - 1; }
    static constexpr long get_len_post() { return HALF_LEN + 1; }

    // One interpolated value at sample src[0] plus frac / 2^32; reads
    // src[-get_len_pre()] .. src[HALF_LEN].
    float interpolate(const float* src, uint32_t frac) const;

private:
    static constexpr int NBR_PHASES = 1 << PHASE_BITS;
    static constexpr int FRAC_BITS = 32 - PHASE_BITS;

    // Row p holds the kernel at phase p / NBR_PHASES; _slope holds row p + 1 - row p.
    std::vector<float> _coef;
    std::vector<float> _slope;
};

} // namespace rspl
