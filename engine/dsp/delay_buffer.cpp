/*
 * Sets up the ring and starts the glides that read() then carries on and ends, so a new delay is
 * reached gradually.
 */
#include "engine/dsp/delay_buffer.h"

#include <algorithm>

namespace {
int powerOfTwoAtLeast(int n) {
    int p = 2;
    while (p < n && p < (1 << 30))
        p <<= 1;
    return p;
}
} // namespace

DelayBuffer::DelayBuffer(int size)
    : m_data(new float[static_cast<unsigned>(powerOfTwoAtLeast(size))]()), m_size(powerOfTwoAtLeast(size)),
      m_mask(m_size - 1), m_delay(m_size > 22050 ? 22050 : m_size - 1), m_newDelay(m_delay),
      m_readPos(m_size - m_delay), m_targetIndex(m_size - m_delay) {}

void DelayBuffer::setNewDelayTime(int t) {
    t = std::clamp(t, 1, m_size - 1);
    m_readSpeed = t < m_delay ? 1.5 : 0.5;
    m_newDelay = t;
    // Adding the size keeps this positive when the write index is below t: size 8, index 2 and t 5
    // give 5.
    m_targetIndex = m_size + m_writeIndex - t;
}

void DelayBuffer::clear() {
    std::fill(m_data.get(), m_data.get() + m_size, 0.0f);
}
