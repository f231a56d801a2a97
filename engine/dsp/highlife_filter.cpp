#include "engine/dsp/highlife_filter.h"

#include <cmath>

float CHighLifeFilter::work(float in, float cutoff, float res, int type) {
    // 0 .. 2^31 - 1, the range of the C library's rand().
    m_noise = m_noise * 1103515245u + 12345u;
    in = in + static_cast<float>(m_noise >> 1) * 1e-14f;

    const float q = 1 - cutoff;
    m_p = cutoff + 0.8f * cutoff * q;
    m_k = 2 * m_p - 1;
    m_r = ((5.6f * q * q + (1 - q)) * 0.5f * q + 1) * res * 0.89f;

    const float x = in - m_r * m_y4;
    m_oldy1 = m_y1;
    m_oldy2 = m_y2;
    m_oldy3 = m_y3;
    m_y1 = (x + m_oldx) * m_p - m_k * m_y1;
    m_y2 = (m_y1 + m_oldy1) * m_p - m_k * m_y2;
    m_y3 = (m_y2 + m_oldy2) * m_p - m_k * m_y3;
    m_y4 = (m_y3 + m_oldy3) * m_p - m_k * m_y4;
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

void CHighLifeFilter::clear_filter() {
    const std::uint32_t noise = m_noise;
    *this = CHighLifeFilter{};
    m_noise = noise;
}
