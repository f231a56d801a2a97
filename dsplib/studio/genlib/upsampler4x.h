#pragma once

#include "dsplib/studio/genlib/half_band4x.h"

namespace ohm::studio::genlib {

// Raises a signal to four times its rate through two 2x half-band stages
// (69 dB; transition 0.01, then 0.2).
class Upsampler4x : public HalfBand4xBank<Upsampler4x> {
public:
    Upsampler4x() = default;
    virtual ~Upsampler4x() = default;
    Upsampler4x(const Upsampler4x&) = delete;
    Upsampler4x& operator=(const Upsampler4x&) = delete;

    // Reads nbr_spl samples of src, writes 4 x nbr_spl to dst (must not
    // overlap src). An unknown channel or nbr_spl <= 0 does nothing.
    void process_block_1ch(int chn, float* dst, const float* src, long nbr_spl);
};

} // namespace ohm::studio::genlib
