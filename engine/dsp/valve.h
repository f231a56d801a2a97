#pragma once

#include "engine/dsp/param_smooth.h"

#include <atomic>
#include <limits>

// Distortion type 2: an asymmetric exponential shaper whose input level
// glides toward 3..35 dB with the drive. Runs four times oversampled.
class Valve {
public:
    Valve();

    // Host rate in Hz, > 0 (others ignored); restarts the drive glide from 0.
    void setSamplerate(int rate);
    // Distorts buf in place; the drive steps once per call.
    void process(float* buf, int n);

    bool m_oversampling = true;
    std::atomic<float> m_drive{0.0f}; // 0..1

private:
    float m_gainComp = 1.0f;
    CParamSmooth m_driveSmoother;
    double m_level = 0.0; // dB
    // 10^(level / 20) and the curve's scale for the level they were
    // computed at.
    double m_curveLevel = std::numeric_limits<double>::quiet_NaN();
    double m_curveGain = 1.0;
    double m_curveScale = 1.0;
};
