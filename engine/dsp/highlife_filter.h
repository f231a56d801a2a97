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
    float m_r = 0, m_p = 0, m_k = 0;
    float m_oldx = 0;
    float m_y1 = 0, m_y2 = 0, m_y3 = 0, m_y4 = 0;
    float m_oldy1 = 0, m_oldy2 = 0, m_oldy3 = 0;
    // Own noise source for the anti-denormal offset: rand() may lock.
    std::uint32_t m_noise = 1;
};
