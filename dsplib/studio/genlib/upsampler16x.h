#pragma once

#include "dsplib/studio/genlib/half_band4x.h"

namespace ohm::studio::genlib {

// One channel of the 16x interpolator: the 4x pair's stages (1x to 2x,
// 2x to 4x), then one vector each from 4x to 8x and 8x to 16x.
struct alignas(16) Upsampler16xChannel {
    using Vec = HalfBand4xChannel::Vec;

    // Memories and coefficients 0, except the pass-through lane 2 of every
    // one-vector stage.
    Upsampler16xChannel();

    // 69 dB; transitions 0.01, 0.2, 0.3775 and 0.43865 (8, 3, 2 and 1
    // coefficients).
    void config();
    void clear();
    bool finite() const;

    HalfBand4xChannel x4;
    Vec x8[1];
    Vec x16[1];
};

// Raises a multichannel signal to sixteen times its rate through four 2x
// half-band stages. Each vector of a stage lags by one sample at the
// stage's lower rate, as in the 4x pair.
class Upsampler16x : public HalfBand4xBank<Upsampler16x, Upsampler16xChannel> {
public:
    Upsampler16x() = default;
    virtual ~Upsampler16x() = default;
    Upsampler16x(const Upsampler16x&) = delete;
    Upsampler16x& operator=(const Upsampler16x&) = delete;

    // Reads nbr_spl samples of src, writes 16 x nbr_spl to dst (must not
    // overlap src). An unknown channel or nbr_spl <= 0 writes nothing.
    void process_block_1ch(int chn, float* dst, const float* src, long nbr_spl);
};

} // namespace ohm::studio::genlib
