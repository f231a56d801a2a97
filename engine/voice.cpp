// The voice: note starts (retrigger or glide) and the per-sample chain
// oscillator, smoother, triple high-pass, resonant filter with its envelopes,
// accent, gain and soft clipper. Extended precision throughout; the
// per-sample coefficients scale with r = 44100 / rate.
#include "engine/dsp/voice_clip.h"
#include "engine/dsp/voice_filter.h"
#include "engine/dsp/voice_tables.h"
#include "engine/korvane.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr long double kTwoPi = 6.283185306L;
constexpr long double kPi = 3.141592653L;
constexpr long double kSawScale = 0.1591549431217746L;
constexpr long double kFlushBelow = 1e-30L;
// The MIDI-driven voice's square path high-passes without the rate factor.
constexpr long double kMidiSquareDcCoef = 0.0068027L;

// A stored parameter as the voice uses it: 0..1 whatever was stored.
float unit(float v) {
    return v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f;
}

} // namespace

void Korvane::GVReset() {
    m_gateClosed = true;
    m_ampEnv = 0;
    IIR_resetIIR(m_voiceFilter);
    IIR_resetFIR(m_oscSmoother);
    IIR_resetIIR(m_dcBlocker);
    IIR_resetIIR(m_spareFilter);
    dist_initdist();
    m_tieToNext = false;
    m_glideFactor = 1.0L;
    m_filterEnv = 2.5L;
    m_stepAccent = false;
    m_oscPhase = 0;
    m_oscFreq = 0;
    m_noteLevel = 1.0L;
    m_accentLevel = 0;
    m_accentEnv = 0;
    m_accentGain = 0;
}

void Korvane::initResampler() {
    m_oscillator.init();
}

void Korvane::processResampler2(int n) {
    if (n > 0 && m_oscBlock)
        m_oscillator.render(m_oscBlock + m_oscBlockOffset, n, m_oscFreq, unit(storedParam(kTuning)), getSampleRate());
    m_oscBlockOffset += Oscillator::kUpdateInterval;
}

void Korvane::voiceBlockSetup(double sr, int n) {
    VoiceBlock& b = m_voiceBlock;
    const float tuning = unit(storedParam(kTuning));
    const float cut = unit(storedParam(kCutOff));
    const float reso = unit(storedParam(kResonance));
    const float envMod = unit(storedParam(kEnvMod));
    const float decay = unit(storedParam(kDecay));
    const float accent = unit(storedParam(kAccent));

    b.r = 44100.0L / sr;
    b.tuning = tuning;
    b.tune = exp2f(2.0f * tuning - 1.0f);
    const float cutBase = exp2f((exp2f(cut * 0.5f) - 1.0f) * 0.8f) - 0.987f;
    // A frequency that glided far stays a number; the filter clamps the cutoff.
    const long double freq = std::isfinite(m_oscFreq) ? m_oscFreq : 0.0L;
    b.keyCut = freq / sr * 0.33f + cutBase;
    b.resoBase = (sinl(reso * 1.5707963265L) * 75 + 25) / 100;
    b.accentDepth = accent * 0.65f;
    b.decay = decay * 0.0005f + 0.9995f;
    b.envDepth = envMod;
    b.envOffset = 2.0f * envMod;
    b.targetFall = double(0.00044444445f) * double(b.r);
    b.levelFall = double(0.00015f) * double(b.r);
    b.phaseStep = kTwoPi * 1 / (4 * sr);
    b.stepSamples = std::max(1, int(m_samplesPerStep.load()));
    b.gateBase = float(b.stepSamples) * 0.5263158f;
    b.smoothSlow = 0.125L * b.r;
    b.smoothFast = static_cast<long double>(0.7f) * b.r;
    b.dcCoef = 0.0068027L * b.r;
    b.biasRateAccent = static_cast<long double>(0.00009f) * b.r;
    b.biasRatePlain = static_cast<long double>(0.0000082f) * b.r;
    b.ampRateClosed = static_cast<long double>(0.004f) * b.r;
    b.ampRateOpen = static_cast<long double>(0.9f) * b.r;
    b.noteDecay = 1 - b.r * 0.00001f;
    b.accentEnvRate = 0.00144f * b.r;
    b.accentGainRate = b.r * 0.03f;
    b.accentReso = 0.04f * b.accentDepth;
    b.phaseIncrement = b.phaseStep * b.tune;
    b.sampleRate = sr;
    // Below 22050 Hz the voice runs at the internal rate on the plain waveform.
    b.bandLimited = getSampleRate() >= Oscillator::kMinRate && m_antialias != 0.0f;
    b.blockLength = n;
    b.midiDriven = false;
    m_squareWave = storedParam(kWaveform) != 0.0f;

    // Decaying states go to 0 long before they could turn subnormal, which
    // x87 arithmetic would otherwise crawl through.
    for (long double* x : {&m_ampEnv, &m_filterEnv, &m_accentEnv, &m_accentGain, &m_accentTarget, &m_oscSmoother.s,
                           &m_dcBlocker.s0, &m_dcBlocker.s1, &m_dcBlocker.s2})
        if (std::fabs(*x) < kFlushBelow)
            *x = 0;
}

long double Korvane::voiceGlideFactor(long double target, int samples) const {
    const float detune = 2.0f * m_voiceBlock.tuning - 1.0f;
    const float to = exp2f(float(log2l(target) + detune));
    const float from = exp2f(float(log2l(m_oscFreq) + detune));
    const long double factor = expl(logl(static_cast<long double>(to) / from) / std::max(samples, 1));
    return std::isfinite(factor) ? factor : 1.0L;
}

void Korvane::voiceNoteStart(int note, bool accent, bool glide) {
    const long double target = noteFrequency(note);
    if (glide) {
        m_glideFactor = voiceGlideFactor(target, m_voiceBlock.stepSamples);
    } else {
        m_glideFactor = 1.0L;
        m_oscFreq = target;
        m_oscPhase = 0;
        m_filterEnv = 4.0L;
        m_cutoffBias = 0;
        m_noteLevel = 1.0L;
        m_gateClosed = m_oscFreq == 0;
        m_oscillator.retrigger();
    }
    m_stepAccent = accent;
    if (m_lowRate.active) {
        // At the internal rate every step starts the accent afresh: no build-up.
        m_accentEnv = 0;
        if (accent) {
            m_accentLevel = 0.6f;
            m_accentTarget = 2.0f;
        }
    } else if (accent) {
        m_accentLevel = 0.6f;
        if (m_accentEnv > 2.0f)
            m_accentEnv = 2.0f;
        m_accentTarget = m_accentEnv + 2.0f;
    }
}

long double Korvane::voiceSample(int i) {
    const VoiceBlock& b = m_voiceBlock;
    const long double r = b.r;

    if (b.bandLimited && (i & (Oscillator::kUpdateInterval - 1)) == 0)
        processResampler2(std::min(b.blockLength - m_oscBlockOffset, Oscillator::kUpdateInterval));

    // The MIDI-driven voice has no cutoff bias, oscillator gate, amplitude
    // envelope or note-level decay: those belong to the sequencer's steps.
    const bool seq = !b.midiDriven;
    if (seq) {
        if (m_stepAccent)
            m_cutoffBias += (-1.75L - m_cutoffBias) * b.biasRateAccent;
        else
            m_cutoffBias += (-1.0L - m_cutoffBias) * b.biasRatePlain;

        if (m_gateClosed)
            m_ampEnv -= m_ampEnv * b.ampRateClosed;
        else
            m_ampEnv += (1 - m_ampEnv) * b.ampRateOpen;

        if (m_noteLevel > 0.5L) {
            m_noteLevel *= b.noteDecay;
            if (m_noteLevel < 0.5L)
                m_noteLevel = 0.5L;
        }
    }
    const long double oscGate = m_oscFreq != 0 || !seq ? 1 : 0;
    const long double amp = seq ? m_ampEnv : 1.0L;
    const long double bias = seq ? m_cutoffBias : 0.0L;

    if (m_accentTarget > 0)
        m_accentTarget -= b.targetFall;
    else
        m_accentTarget = 0;
    if (m_accentLevel > 0)
        m_accentLevel -= b.levelFall;
    m_accentEnv += (m_accentTarget - m_accentEnv) * b.accentEnvRate;
    m_accentGain += (m_accentLevel - m_accentGain) * b.accentGainRate;
    m_filterEnv *= b.decay;

    const double octaves = double((bias - b.envOffset) + m_filterEnv * b.envDepth + m_accentEnv * b.accentDepth);
    const long double cutoff = b.keyCut * exp2FromTable(octaves);

    m_oscPhase += m_oscFreq * b.phaseIncrement;
    if (m_oscPhase > kTwoPi) {
        m_oscPhase -= kTwoPi;
        if (!(m_oscPhase <= kTwoPi))
            m_oscPhase = std::isfinite(m_oscPhase) ? fmodl(m_oscPhase, kTwoPi) : 0.0L;
    }

    if (seq && !m_tieToNext) {
        const int remaining = b.stepSamples - m_stepSampleCount;
        const float closeAt = (1.0f - 0.25f * float(m_stepAccent)) * b.gateBase +
                              float(m_gateOffset.load(std::memory_order_relaxed));
        if (closeAt > float(remaining)) {
            m_gateClosed = true;
            midiNoteOff(m_soundingNote, i);
        }
    }

    long double s;
    if (b.bandLimited)
        s = m_oscBlock[i] * 0.5L;
    else if (m_squareWave)
        s = m_oscPhase > kPi ? 0.5L : -0.5L;
    else
        s = (kTwoPi - m_oscPhase) * kSawScale;
    s *= oscGate;

    const long double level = (1 + 3.0f * m_accentGain) * m_noteLevel * 0.26666668f;
    if (m_squareWave) {
        const long double y1 = IIR_FIRlp(m_oscSmoother, s < 0 ? b.smoothFast : b.smoothSlow, s);
        const long double y2 = IIR_doIIRhigh(m_dcBlocker, seq ? b.dcCoef : kMidiSquareDcCoef, y1);
        const long double q = m_accentGain * b.accentReso + b.resoBase;
        const long double y3 =
            tolvik_IIR_IIRlp3pole(m_voiceFilter, cutoff, q * 0.992L, y2 * amp, m_oscFreq * r, b.sampleRate);
        return dist_dist(y3 * ((1 - q) * 1.5f + 1) * level);
    }
    const long double y1 = IIR_FIRlp(m_oscSmoother, b.smoothFast, s);
    const long double y2 = IIR_doIIRhigh(m_dcBlocker, b.dcCoef, y1);
    const long double q = (m_accentGain * b.accentReso + b.resoBase) * 1.1f;
    const long double y3 =
        tolvik_IIR_IIRlp3pole(m_voiceFilter, cutoff, q * 0.9L, y2 * amp, m_oscFreq * r, b.sampleRate);
    const long double sawLevel = seq ? level : (1 + 3.0f * m_accentGain) * 0.26666668f;
    return dist_dist(y3 * ((1 - q) * 1.5f + 1) * 1.5f * sawLevel);
}
