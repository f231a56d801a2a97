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

    void write(float x);
    float read();
    void clear();

    int size() const { return size_; }
    // Delay the read head has reached, and the one it is moving to.
    int delay() const { return delay_; }
    int newDelay() const { return newDelay_; }
    double readSpeed() const { return readSpeed_; }
    // Next write position + 1, in 1..size.
    int writeIndex() const { return writeIndex_; }

private:
    std::unique_ptr<float[]> data_;
    int size_;
    int mask_;
    int delay_;
    int newDelay_;
    int writeIndex_ = 0;
    double readPos_; // kept in [0, size)
    double readSpeed_ = 1.0;
    int targetIndex_;
};
