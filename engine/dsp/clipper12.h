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

    // Where the processor has FMA the multiply-adds are fused (one rounding
    // each), which differs from plain arithmetic only far below float
    // precision. false: plain arithmetic, as on processors without FMA.
    // Returns whether the unit now fuses. Not while process() runs.
    bool useFusedArithmetic(bool on);

    bool m_oversampling = true;
    std::atomic<float> m_drive{0.0f}; // 0..1
    std::atomic<float> m_scream{0.0f}; // 0..1

private:
    // The saturation network's memories.
    struct Network {
        double sc = 0.0;
        double st = 0.0;
        double S1 = 0.0;
        double S2 = 0.0;
        double R1 = 0.0;
        double M = 0.0;
        double Q1 = 0.0;
        double O1 = 0.0;
        double O2 = 0.0;
        double P1 = 0.0;
        double H = 0.0;
    };
    // One call of a stage: its per-call values, with the memories held in
    // locals until finish().
    class ClipPass;
    class NetworkPass;

    void resetNetwork();
    bool networkFinite() const;

    bool m_fused;
    int m_rate = 44100;
    float m_trim = 0.25f;
    float m_tone = 0.25f;
    float m_screamHeld = 0.0f; // last non-NaN scream, for the level target
    tbiquad m_hp;
    Network m_net;

    CParamSmooth m_driveSmoother;
    CParamSmooth m_screamSmoother;
};
