#pragma once

#include "engine/dsp/iir.h"
#include "engine/dsp/param_smooth.h"

#include <atomic>

// Distortion type 1 ("ClipInferno"): a high-passed hard clip driven by
// DRIVE, then a fixed recursive filter network with two table-driven
// nonlinear elements whose character and level follow SCREAM. Runs four
// times oversampled; the network's coefficients do not follow the rate.
class Clipper12 {
public:
    Clipper12();

    // Clears the high-pass and network states; parameters and smoothers
    // stay.
    void clear();
    // Host rate in Hz, > 0 (others ignored); restarts both glides from 0.
    void setSamplerate(int rate);

    // processDisto12 then processDisto, in place.
    void process(float* buf, int n);
    // Stage 1: high-pass, drive gain, clip to +-0.8, trim. Output within +-0.2.
    void processDisto12(float* buf, int n);
    // Stage 2: the saturation network.
    void processDisto(float* buf, int n);

    bool m_oversampling = true;
    std::atomic<float> m_drive{0.0f};  // 0..1
    std::atomic<float> m_scream{0.0f}; // 0..1

private:
    void resetNetwork();
    bool networkFinite() const;

    int m_rate = 44100;
    float m_trim = 0.25f;
    float m_tone = 0.25f;
    float m_screamHeld = 0.0f; // last non-NaN scream, for the level target
    tbiquad m_hp;

    // Network states.
    double m_sc = 0.0;
    double m_st = 0.0;
    double m_S1 = 0.0;
    double m_S2 = 0.0;
    double m_R1 = 0.0;
    double m_M = 0.0;
    double m_Q1 = 0.0;
    double m_O1 = 0.0;
    double m_O2 = 0.0;
    double m_P1 = 0.0;
    double m_H = 0.0;

    CParamSmooth m_driveSmoother;
    CParamSmooth m_screamSmoother;
};
