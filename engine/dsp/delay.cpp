#include "engine/dsp/delay.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kMaxRate = 1e6;
constexpr double kMaxTempo = 1e4;
constexpr double kMinTempo = 1e-3;

bool usableRate(double rate) {
    return rate >= 1 && rate <= kMaxRate; // false for NaN
}

bool clampUnit(float& v) {
    if (std::isnan(v))
        return false;
    v = std::clamp(v, 0.0f, 1.0f);
    return true;
}

float syncQuantised(float x) {
    return static_cast<float>(static_cast<int>(7 * x)) / 7;
}
} // namespace

Delay::Delay(int) : line_(kLineSize) {}

void Delay::setVolume(float v) {
    if (clampUnit(v))
        volume_.store(v, std::memory_order_relaxed);
}

// Held at or below 1 so the loop can never grow by itself.
void Delay::setFeedback(float v) {
    if (clampUnit(v))
        feedback_.store(v, std::memory_order_relaxed);
}

void Delay::setActive(bool on) {
    if (!on)
        clearPending_.store(true, std::memory_order_release);
    active_.store(on, std::memory_order_relaxed);
}

void Delay::setPingPong(bool on) {
    pingPong_.store(on, std::memory_order_relaxed);
}

void Delay::setSync(bool on) {
    sync_.store(on, std::memory_order_relaxed);
    setTimeF(timeValue_.load(std::memory_order_relaxed));
}

void Delay::setTimeF(float x) {
    if (!clampUnit(x))
        return;
    timeValue_.store(sync_.load(std::memory_order_relaxed) ? syncQuantised(x) : x, std::memory_order_relaxed);
    retime();
}

void Delay::update() {
    retime();
}

void Delay::setTune(float t) {
    if (clampUnit(t))
        tune_.store(t, std::memory_order_relaxed);
}

void Delay::setSampleRate(float rate) {
    if (!usableRate(rate))
        return;
    sampleRate_.store(static_cast<int>(rate), std::memory_order_relaxed);
    const double tempo = tempo_.load(std::memory_order_relaxed);
    if (tempo != 0)
        samplesPerBeat_.store(rate * 60 / tempo, std::memory_order_relaxed);
}

void Delay::setSamplePerBeat(double tempo, double rate) {
    if (!usableRate(rate) || !(tempo >= kMinTempo && tempo <= kMaxTempo))
        return;
    samplesPerBeat_.store(rate * 60 / tempo, std::memory_order_relaxed);
    sampleRate_.store(static_cast<int>(rate), std::memory_order_relaxed);
    tempo_.store(tempo, std::memory_order_relaxed);
}

int Delay::computeDelayTime() const {
    const float tv = timeValue_.load(std::memory_order_relaxed);
    const double spb = samplesPerBeat_.load(std::memory_order_relaxed);
    double d = kMinDelay;
    if (sync_.load(std::memory_order_relaxed)) {
        static constexpr double kBeats[8] = {0.125, 0.25, 0.375, 0.5, 0.75, 1.0, 1.5, 2.0};
        const int i = static_cast<int>(7 * tv);
        if (i >= 0 && i < 8)
            d = spb * kBeats[i];
    } else {
        d = tv * spb * 2;
    }
    // Clamped before the conversion; longer than the line is cut to it.
    return static_cast<int>(std::clamp(d, double(kMinDelay), double(kMaxDelay)));
}

void Delay::retime() {
    delayTime_.store(computeDelayTime(), std::memory_order_relaxed);
    retimePending_.store(true, std::memory_order_release);
}

void Delay::process(float** out, int n) {
    if (clearPending_.exchange(false, std::memory_order_acquire))
        line_.clear();
    if (retimePending_.exchange(false, std::memory_order_acquire)) {
        // Recomputed here from the latest values, whichever thread set them.
        const int t = computeDelayTime();
        delayTime_.store(t, std::memory_order_relaxed);
        line_.setNewDelayTime(t);
    }
    if (!active_.load(std::memory_order_relaxed) || out == nullptr || out[0] == nullptr || out[1] == nullptr)
        return;

    const float feedback = feedback_.load(std::memory_order_relaxed);
    const float volume = volume_.load(std::memory_order_relaxed);
    const bool pingPong = pingPong_.load(std::memory_order_relaxed);
    const int delayTime = delayTime_.load(std::memory_order_relaxed);
    const float tune = tune_.load(std::memory_order_relaxed);
    const int mode = tune == 0.5f ? 0 : (tune < 0.5f ? 1 : 2);
    const float lpCut = std::max(0.1f, tune);
    const float lpCutoff = lpCut * lpCut;
    const float hpCut = (2 * tune - 1) * 0.051f + 0.0068027f;
    const double step = 50.0 / sampleRate_.load(std::memory_order_relaxed);

    float* left = out[0];
    float* right = out[1];
    for (int i = 0; i < n; ++i) {
        const float e = line_.read();
        float f = feedback * e + left[i];
        if (!std::isfinite(f)) [[unlikely]]
            f = 0; // keep a bad input sample out of the loop
        if (mode == 2)
            f = static_cast<float>(IIR_doIIRhigh(highPass_, hpCut, f));
        else if (mode == 1)
            f = lowPass_.work(f, lpCutoff, 0.1f, 1);
        if (std::fabs(f) < 1e-30f)
            f = 0; // dying echoes would end as slow subnormal floats
        line_.write(f);

        if (line_.writeIndex() % delayTime == 0) {
            side_ = !side_;
            crossfade_ = 1.0f;
        }

        if (!pingPong) {
            left[i] = left[i] + volume * e;
            right[i] = left[i];
        } else if (side_) {
            left[i] += (1 - crossfade_) * volume * e;
            right[i] += crossfade_ * volume * e;
        } else {
            right[i] += (1 - crossfade_) * volume * e;
            left[i] += crossfade_ * volume * e;
        }
        crossfade_ = static_cast<float>(std::max(0.0, crossfade_ - step));
    }
}
