#pragma once

#include "engine/dsp/param_smooth.h"

#include <atomic>

// Distortion type 0: a soft shaper with drive-dependent make-up gain and a
// dry/wet mix that also sets the shaper's input gain. Runs at the host rate.
class Overdrive {
public:
    Overdrive();

    // Distorts buf in place; the parameters step once per call.
    void process(float* buf, int n);
    // Nothing to clear: the smoothers and the gain state live on.
    void clear() {}

    bool m_oversampling = false; // not consulted: always the host rate
    std::atomic<float> m_drive{0.0f}; // 0..1
    std::atomic<float> m_mix{1.0f}; // 0..1 (0: dry, 1: shaped only)

private:
    double m_gain = 0.0;
    CParamSmooth m_driveSmoother;
    CParamSmooth m_mixSmoother;
};
