/*
 * Numbers the filter types; FilterModule picks breeds by them and computes a table index from the
 * biquad ones.
 */
#pragma once

namespace ohm::studio::genlib::idol {

// The filter module's types.
enum IdolType : int {
    IdolType_MOOG_CLASSIC = 0,
    IdolType_SQUEEZER_BYPASS,
    IdolType_SQUEEZER_DEFECT,
    // From here to IdolType_NOTCH_1 (3 to 14), order must match kBiquadFlavors.
    IdolType_LOW_PASS_1,
    IdolType_LOW_PASS_2,
    IdolType_LOW_PASS_4,
    IdolType_HIGH_PASS_1,
    IdolType_HIGH_PASS_2,
    IdolType_HIGH_PASS_4,
    IdolType_BAND_PASS_1,
    IdolType_BAND_PASS_2,
    IdolType_BAND_PASS_4,
    IdolType_PEAK_1,
    IdolType_PEAK_2,
    IdolType_NOTCH_1,
    IdolType_COMB_POS,
    IdolType_COMB_NEG,

    IdolType_NBR_ELT
};

} // namespace ohm::studio::genlib::idol
