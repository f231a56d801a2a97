#pragma once

#include "dsplib/studio/genlib/half_band4x.h"

namespace ohm::studio::genlib {

// Brings a signal at four times the rate back down through two 2x
// half-band stages (69 dB; transition 0.2, then 0.01).
class Downsampler4x : public HalfBand4xBank<Downsampler4x> {
public:
    Downsampler4x() = default;
    virtual ~Downsampler4x() = default;
    Downsampler4x(const Downsampler4x&) = delete;
    Downsampler4x& operator=(const Downsampler4x&) = delete;

    // Reads 4 x nbr_spl samples of src, writes nbr_spl to dst (dst may be
    // src). An unknown channel or nbr_spl <= 0 does nothing.
    void process_block_1ch(int chn, float* dst, const float* src, long nbr_spl);
};

} // namespace ohm::studio::genlib
