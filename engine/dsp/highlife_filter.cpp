/*
 * Resets the ladder to silence while its noise sequence runs on.
 */
#include "engine/dsp/highlife_filter.h"

void CHighLifeFilter::clear_filter() {
    const std::uint32_t noise = m_noise;
    *this = CHighLifeFilter{};
    m_noise = noise;
}
