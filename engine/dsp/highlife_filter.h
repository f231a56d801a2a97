#pragma once

#include <cmath>
#include <cstdint>

// Four-stage ladder (the published Moog VCF form without its saturation),
// in single precision. The delay's feedback low-pass.
class CHighLifeFilter {
public:
    // What cutoff and res give the ladder; the same for every sample they hold.
    struct Coefs {
        float p;
        float k;
        float r;
    };
    // cutoff: 0..1 (normalised, 1 is Nyquist); res: 0..1.
    static Coefs coefs(float cutoff, float res) {
        const float q = 1 - cutoff;
        const float p = cutoff + 0.8f * cutoff * q;
        return {p, 2 * p - 1, ((5.6f * q * q + (1 - q)) * 0.5f * q + 1) * res * 0.89f};
    }

    // One sample. type: 1 low-pass, 2 high-pass, 3 band-pass, 4
    // band-reject-like, anything else gives 0. A non-finite result clears the
    // filter and gives 0.
    float work(float in, float cutoff, float res, int type) { return step(in, coefs(cutoff, res), type); }

    // work() with the coefficients worked out once. Inline, so that a loop
    // over a copy of the filter keeps the ladder in registers.
    float step(float in, const Coefs& c, int type) {
        // 0 .. 2^31 - 1, the range of the C library's rand().
        m_noise = m_noise * 1103515245u + 12345u;
        in = in + static_cast<float>(m_noise >> 1) * 1e-14f;

        const float x = in - c.r * m_y4;
        const float oldy1 = m_y1;
        const float oldy2 = m_y2;
        const float oldy3 = m_y3;
        m_y1 = (x + m_oldx) * c.p - c.k * m_y1;
        m_y2 = (m_y1 + oldy1) * c.p - c.k * m_y2;
        m_y3 = (m_y2 + oldy2) * c.p - c.k * m_y3;
        m_y4 = (m_y3 + oldy3) * c.p - c.k * m_y4;
        m_oldx = x;

        if (!std::isfinite(m_y4)) [[unlikely]] {
            clear_filter();
            return 0;
        }
        switch (type) {
        case 1:
            return m_y4;
        case 2:
            return x - m_y4;
        case 3:
            return 3 * (m_y3 - m_y4);
        case 4:
            return 3 * (m_y3 - m_y4) - x;
        default:
            return 0;
        }
    }

    void clear_filter();

private:
    float m_oldx = 0;
    float m_y1 = 0, m_y2 = 0, m_y3 = 0, m_y4 = 0;
    // Own noise source for the anti-denormal offset: rand() may lock.
    std::uint32_t m_noise = 1;
};
