#pragma once

#include "dsplib/studio/genlib/half_band4x.h"

namespace ohm::studio::genlib {

// One channel of the 16x decimator: two channels of the 4x decimator, one
// from 16x to 4x, then one from 4x to the base rate.
struct alignas(16) Downsampler16xChannel {
    // Each part as in the 4x pair: 69 dB, transition 0.01 and 0.2.
    void config();
    void clear();
    bool finite() const;

    HalfBand4xChannel x4; // 4x to 1x
    HalfBand4xChannel x16; // 16x to 4x
};

// Brings a multichannel signal at sixteen times the rate back down through
// four 2x half-band stages, each a half-sum of its two all-pass paths.
class Downsampler16x : public HalfBand4xBank<Downsampler16x, Downsampler16xChannel> {
public:
    Downsampler16x() = default;
    virtual ~Downsampler16x() = default;
    Downsampler16x(const Downsampler16x&) = delete;
    Downsampler16x& operator=(const Downsampler16x&) = delete;

    // Reads 16 x nbr_spl samples of src, writes nbr_spl to dst (dst may be
    // src). An unknown channel or nbr_spl <= 0 writes nothing.
    void process_block_1ch(int chn, float* dst, const float* src, long nbr_spl);
};

} // namespace ohm::studio::genlib
