#pragma once

#include <atomic>

// Distortion type 3: passes small signals at half level and jumps to half
// the threshold once the driven signal crosses it. Runs four times
// oversampled.
class Cruncher {
public:
    // 0..1 (clamped; NaN ignored): drive 0.11..0.41.
    void setDrive(float v);
    // 0..1 (clamped; NaN ignored): threshold 0.2..0.6.
    void setThreshold(float v);
    // Distorts buf in place.
    void process(float* buf, int n);

    bool m_oversampling = true;

private:
    std::atomic<float> m_drive{0.25f};
    std::atomic<float> m_threshold{0.25f};
    float m_outGain = 0.5f;
};
