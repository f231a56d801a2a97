#pragma once

#include <cstdint>

// Four-stage ladder (the published Moog VCF form without its saturation),
// in single precision. The delay's feedback low-pass.
class CHighLifeFilter {
public:
    // One sample. cutoff: 0..1 (normalised, 1 is Nyquist); res: 0..1;
    // type: 1 low-pass, 2 high-pass, 3 band-pass, 4 band-reject-like,
    // anything else gives 0. A non-finite result clears the filter and gives 0.
    float work(float in, float cutoff, float res, int type);

    void clear_filter();

private:
    float r_ = 0, p_ = 0, k_ = 0;
    float oldx_ = 0;
    float y1_ = 0, y2_ = 0, y3_ = 0, y4_ = 0;
    float oldy1_ = 0, oldy2_ = 0, oldy3_ = 0;
    // Own noise source for the anti-denormal offset: rand() may lock.
    std::uint32_t noise_ = 1;
};
