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
    m_targetIndex = m_size + m_writeIndex - t;
}

void DelayBuffer::write(float x) {
    m_data[m_writeIndex & m_mask] = x;
    m_writeIndex = (m_writeIndex & m_mask) + 1;
}

float DelayBuffer::read() {
    const int target = m_targetIndex & m_mask;
    const int idx = static_cast<int>(m_readPos) & m_mask;
    if (m_readSpeed != 1.0) {
        // Compare delays rather than raw ring indexes, so the glide still
        // ends at the right place when the ring's end lies between head and
        // target.
        const int headDelay = (target + m_newDelay - idx) & m_mask;
        if ((m_readSpeed < 1.0 && headDelay >= m_newDelay) || (m_readSpeed > 1.0 && headDelay <= m_newDelay)) {
            m_readSpeed = 1.0;
            m_readPos = target;
            m_delay = m_newDelay;
        }
    }
    const float out = m_data[idx];
    m_readPos += m_readSpeed;
    if (m_readPos >= m_size)
        m_readPos -= m_size;
    m_targetIndex = target + 1;
    return out;
}

void DelayBuffer::clear() {
    std::fill(m_data.get(), m_data.get() + m_size, 0.0f);
}
