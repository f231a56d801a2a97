#include "engine/dsp/delay.h"

#include "engine/dsp/take_request.h"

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

Delay::Delay(int) : m_line(kLineSize) {}

void Delay::setVolume(float v) {
    if (clampUnit(v))
        m_volume.store(v, std::memory_order_relaxed);
}

// Held at or below 1 so the loop can never grow by itself.
void Delay::setFeedback(float v) {
    if (clampUnit(v))
        m_feedback.store(v, std::memory_order_relaxed);
}

void Delay::setActive(bool on) {
    if (!on)
        m_clearPending.store(true, std::memory_order_release);
    m_active.store(on, std::memory_order_relaxed);
}

void Delay::setPingPong(bool on) {
    m_pingPong.store(on, std::memory_order_relaxed);
}

void Delay::setSync(bool on) {
    m_sync.store(on, std::memory_order_relaxed);
    setTimeF(m_timeValue.load(std::memory_order_relaxed));
}

void Delay::setTimeF(float x) {
    if (!clampUnit(x))
        return;
    m_timeValue.store(m_sync.load(std::memory_order_relaxed) ? syncQuantised(x) : x, std::memory_order_relaxed);
    retime();
}

void Delay::update() {
    retime();
}

void Delay::setTune(float t) {
    if (clampUnit(t))
        m_tune.store(t, std::memory_order_relaxed);
}

// The rate and the tempo are kept apart and samples per beat worked out from
// both when the time is computed: whatever order two threads set them in,
// the time follows the last rate and the last tempo.
void Delay::setSampleRate(float rate) {
    if (!usableRate(rate))
        return;
    m_sampleRate.store(static_cast<int>(rate), std::memory_order_relaxed);
    m_beatRate.store(rate, std::memory_order_relaxed);
}

void Delay::setSamplePerBeat(double tempo, double rate) {
    if (!usableRate(rate) || !(tempo >= kMinTempo && tempo <= kMaxTempo))
        return;
    m_beatRate.store(rate, std::memory_order_relaxed);
    m_sampleRate.store(static_cast<int>(rate), std::memory_order_relaxed);
    m_tempo.store(tempo, std::memory_order_relaxed);
}

void Delay::setTempo(double tempo) {
    if (tempo >= kMinTempo && tempo <= kMaxTempo)
        m_tempo.store(tempo, std::memory_order_relaxed);
}

int Delay::computeDelayTime() const {
    const float tv = m_timeValue.load(std::memory_order_relaxed);
    const double spb = m_beatRate.load(std::memory_order_relaxed) * 60 / m_tempo.load(std::memory_order_relaxed);
    double d = kMinDelay;
    if (m_sync.load(std::memory_order_relaxed)) {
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
    m_retimePending.store(true, std::memory_order_release);
}

void Delay::process(float** out, int n) {
    if (takeRequest(m_clearPending, std::memory_order_acquire))
        m_line.clear();
    if (takeRequest(m_retimePending, std::memory_order_acquire)) {
        // Computed here from the latest values, whichever thread set them.
        const int t = computeDelayTime();
        m_delayTime.store(t, std::memory_order_relaxed);
        m_line.setNewDelayTime(t);
    }
    if (!m_active.load(std::memory_order_relaxed) || out == nullptr || out[0] == nullptr || out[1] == nullptr)
        return;

    const float feedback = m_feedback.load(std::memory_order_relaxed);
    const float volume = m_volume.load(std::memory_order_relaxed);
    const bool pingPong = m_pingPong.load(std::memory_order_relaxed);
    const int delayTime = m_delayTime.load(std::memory_order_relaxed);
    const float tune = m_tune.load(std::memory_order_relaxed);
    const int mode = tune == 0.5f ? 0 : (tune < 0.5f ? 1 : 2);
    const float lpCut = std::max(0.1f, tune);
    const float lpCutoff = lpCut * lpCut;
    const float hpCut = (2 * tune - 1) * 0.051f + 0.0068027f;
    const double step = 50.0 / m_sampleRate.load(std::memory_order_relaxed);

    float* left = out[0];
    float* right = out[1];
    // Held in locals for the block: the output and the line are floats too,
    // so the members would be reloaded after every store.
    CHighLifeFilter lowPass = m_lowPass;
    const CHighLifeFilter::Coefs lpCoefs = CHighLifeFilter::coefs(lpCutoff, 0.1f);
    bool side = m_side;
    float crossfade = m_crossfade;
    // The write index modulo the delay, stepped along with it: the side
    // changes where it is 0.
    const int wrapPhase = 1 % delayTime;
    int phase = m_line.writeIndex() % delayTime;
    for (int i = 0; i < n; ++i) {
        const float e = m_line.read();
        float f = feedback * e + left[i];
        if (!std::isfinite(f)) [[unlikely]]
            f = 0; // keep a bad input sample out of the loop
        if (mode == 2)
            f = static_cast<float>(IIR_doIIRhigh(m_highPass, hpCut, f));
        else if (mode == 1)
            f = lowPass.step(f, lpCoefs, 1);
        if (std::fabs(f) < 1e-30f)
            f = 0; // dying echoes would end as slow subnormal floats
        m_line.write(f);

        phase = m_line.writeIndex() == 1 ? wrapPhase : (phase + 1 == delayTime ? 0 : phase + 1);
        if (phase == 0) {
            side = !side;
            crossfade = 1.0f;
        }

        if (!pingPong) {
            left[i] = left[i] + volume * e;
            right[i] = left[i];
        } else if (side) {
            left[i] += (1 - crossfade) * volume * e;
            right[i] += crossfade * volume * e;
        } else {
            right[i] += (1 - crossfade) * volume * e;
            left[i] += crossfade * volume * e;
        }
        crossfade = static_cast<float>(std::max(0.0, crossfade - step));
    }
    m_lowPass = lowPass;
    m_side = side;
    m_crossfade = crossfade;
}
