#pragma once

#include <atomic>

#include "engine/dsp/delay_buffer.h"
#include "engine/dsp/highlife_filter.h"
#include "engine/dsp/iir.h"

// Mono echo fed from the left channel: feedback through an optional
// low-pass or high-pass, free or tempo-locked time with a gliding read head,
// and ping-pong between the outputs.
//
// The setters may run on another thread than process(): they only publish
// values; process() takes them over at the start of its next block.
class Delay {
public:
    static constexpr int kLineSize = 131072;
    static constexpr int kMinDelay = 176;
    static constexpr int kMaxDelay = kLineSize - 1;

    explicit Delay(int unused = 0);

    void setVolume(float v); // 0..1 (clamped; NaN ignored)
    void setFeedback(float v); // 0..1 (clamped; NaN ignored)
    void setActive(bool on); // off empties the line
    void setPingPong(bool on);
    void setSync(bool on); // on: time locked to note values
    void setTimeF(float x); // 0..1 (clamped; NaN ignored): 0..2 beats, or a note value in sync
    void setTune(float t); // 0..1 (clamped; NaN ignored): <0.5 low-pass, 0.5 none, >0.5 high-pass
    void setSampleRate(float rate); // 1..1e6 Hz, else ignored
    void setSamplePerBeat(double tempo, double rate); // tempo 1e-3..1e4 BPM, rate 1..1e6 Hz, else ignored
    void setTempo(double tempo); // 1e-3..1e4 BPM, else ignored; the rate stays
    // Re-applies the stored time value after a tempo or rate change.
    void update();

    // out[0] is left (the echo's source), out[1] right; n: samples, >= 0.
    void process(float** out, int n);

    // Delay in samples, 176..131071, from the values last set.
    int getDelayTime() const { return computeDelayTime(); }
    // The time value as last applied (quantised to i/7 in sync).
    float getTimeF() const { return m_timeValue.load(std::memory_order_relaxed); }

private:
    int computeDelayTime() const;
    void retime();

    std::atomic<int> m_delayTime{22050}; // the line's, as process() last took it over
    std::atomic<float> m_feedback{0.3f};
    std::atomic<float> m_volume{0.3f};
    std::atomic<int> m_sampleRate{44100};
    std::atomic<double> m_tempo{120.0};
    std::atomic<bool> m_active{false};
    std::atomic<bool> m_sync{false};
    std::atomic<float> m_tune{0.5f};
    std::atomic<double> m_beatRate{44100.0}; // the rate a beat's samples are counted at
    std::atomic<float> m_timeValue{0.0f};
    std::atomic<bool> m_pingPong{false};
    std::atomic<bool> m_retimePending{false};
    std::atomic<bool> m_clearPending{false};

    // Audio thread only.
    bool m_side = false;
    float m_crossfade = 0.0f;
    tbiquad m_highPass;
    CHighLifeFilter m_lowPass;
    DelayBuffer m_line;
};
