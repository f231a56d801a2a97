#pragma once

#include <memory>

// Power-of-two ring for the delay. The read head takes the nearest lower
// sample; a change of delay glides the head at 0.5 or 1.5 samples per
// sample until it reaches the new delay.
class DelayBuffer {
public:
    // size: a power of two >= 2 (other values are rounded up to one).
    explicit DelayBuffer(int size);

    // t: delay in samples, 1..size-1 (clamped).
    void setNewDelayTime(int t);

    // Inline: the delay runs them once a sample.
    void write(float x);
    float read();
    void clear();

    int size() const { return m_size; }
    // Delay the read head has reached, and the one it is moving to.
    int delay() const { return m_delay; }
    int newDelay() const { return m_newDelay; }
    double readSpeed() const { return m_readSpeed; }
    // Next write position + 1, in 1..size.
    int writeIndex() const { return m_writeIndex; }

private:
    std::unique_ptr<float[]> m_data;
    int m_size;
    int m_mask;
    int m_delay;
    int m_newDelay;
    int m_writeIndex = 0;
    double m_readPos; // kept in [0, size)
    double m_readSpeed = 1.0;
    int m_targetIndex;
};

inline void DelayBuffer::write(float x) {
    m_data[m_writeIndex & m_mask] = x;
    m_writeIndex = (m_writeIndex & m_mask) + 1;
}

inline float DelayBuffer::read() {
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
