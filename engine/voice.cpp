// The voice: block set-up and note starts (retrigger or glide); the
// per-sample chain is in voice_chain.h. The chain's precision (VoiceReal)
// throughout; the per-sample coefficients scale with r = 44100 / rate.
#include "engine/voice_chain.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr VoiceReal kFlushBelow = 1e-30L;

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
    m_glideFactor = 1.0;
    m_filterEnv = 2.5;
    m_stepAccent = false;
    m_oscPhase = 0;
    m_oscFreq = 0;
    m_noteLevel = 1.0;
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

    b.r = VoiceReal(44100) / sr;
    b.tuning = tuning;
    if (tuning != b.tuneFrom) {
        b.tune = exp2f(2.0f * tuning - 1.0f);
        b.tuneFrom = tuning;
    }
    if (cut != b.cutFrom) {
        b.cutBase = exp2f((exp2f(cut * 0.5f) - 1.0f) * 0.8f) - 0.987f;
        b.cutFrom = cut;
    }
    // A frequency that glided far stays a number; the filter clamps the cutoff.
    const VoiceReal freq = std::isfinite(m_oscFreq) ? m_oscFreq : 0.0;
    b.keyCut = freq / sr * 0.33f + b.cutBase;
    if (reso != b.resoFrom) {
        b.resoBase = VoiceReal((sinl(reso * 1.5707963265L) * 75 + 25) / 100);
        b.resoFrom = reso;
    }
    b.accentDepth = accent * 0.65f;
    b.decay = decay * 0.0005f + 0.9995f;
    b.envDepth = envMod;
    b.envOffset = 2.0f * envMod;
    b.targetFall = double(0.00044444445f) * double(b.r);
    b.levelFall = double(0.00015f) * double(b.r);
    b.phaseStep = voice_detail::kTwoPi * 1 / (4 * sr);
    b.stepSamples = std::max(1, int(m_samplesPerStep.load()));
    b.gateBase = float(b.stepSamples) * 0.5263158f;
    b.smoothSlow = 0.125 * b.r;
    b.smoothFast = static_cast<VoiceReal>(0.7f) * b.r;
    b.dcCoef = VoiceReal(0.0068027L) * b.r;
    b.biasRateAccent = static_cast<VoiceReal>(0.00009f) * b.r;
    b.biasRatePlain = static_cast<VoiceReal>(0.0000082f) * b.r;
    b.ampRateClosed = static_cast<VoiceReal>(0.004f) * b.r;
    b.ampRateOpen = static_cast<VoiceReal>(0.9f) * b.r;
    b.noteDecay = 1 - b.r * 0.00001f;
    b.accentEnvRate = 0.00144f * b.r;
    b.accentGainRate = b.r * 0.03f;
    b.accentReso = 0.04f * b.accentDepth;
    b.phaseIncrement = b.phaseStep * b.tune;
    b.filterRate = tolvik_rate(sr);
    // Below 22050 Hz the voice runs at the internal rate on the plain waveform.
    b.bandLimited = getSampleRate() >= Oscillator::kMinRate && m_antialias != 0.0f;
    b.blockLength = n;
    b.midiDriven = false;
    m_squareWave = storedParam(kWaveform) != 0.0f;

    // Decaying states go to 0 long before they could turn subnormal, which
    // x87 arithmetic would otherwise crawl through; in SSE registers the
    // block's flush-to-zero mode takes them there.
    if constexpr (kExtendedPrecision) {
        for (VoiceReal* x : {&m_ampEnv, &m_filterEnv, &m_accentEnv, &m_accentGain, &m_accentTarget, &m_oscSmoother.s,
                             &m_dcBlocker.s0, &m_dcBlocker.s1, &m_dcBlocker.s2})
            if (std::fabs(*x) < kFlushBelow)
                *x = 0;
    }
}

VoiceReal Korvane::voiceGlideFactor(VoiceReal target, int samples) const {
    const float detune = 2.0f * m_voiceBlock.tuning - 1.0f;
    // The logarithms and the root in extended precision, rounded once.
    const float to = exp2f(float(log2l(target) + detune));
    const float from = exp2f(float(log2l(m_oscFreq) + detune));
    const long double factor = expl(logl(static_cast<long double>(to) / from) / std::max(samples, 1));
    return std::isfinite(factor) ? VoiceReal(factor) : 1.0;
}

void Korvane::voiceNoteStart(int note, bool accent, bool glide) {
    const VoiceReal target = noteFrequency(note);
    if (glide) {
        m_glideFactor = voiceGlideFactor(target, m_voiceBlock.stepSamples);
    } else {
        m_glideFactor = 1.0;
        m_oscFreq = target;
        m_oscPhase = 0;
        m_filterEnv = 4.0;
        m_cutoffBias = 0;
        m_noteLevel = 1.0;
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

VoiceReal Korvane::voiceSample(int i) {
    return m_squareWave ? renderVoiceSample<true>(i) : renderVoiceSample<false>(i);
}

VoiceReal voice_detail::wrapPhase(VoiceReal phase) {
    phase -= kTwoPi;
    if (!(phase <= kTwoPi))
        phase = std::isfinite(phase) ? std::fmod(phase, kTwoPi) : 0.0;
    return phase;
}

void Korvane::voiceCheckFilters() {
    // Far below anything a float output shows, and far above x87's slow
    // subnormals; flush-to-zero covers SSE registers.
    constexpr VoiceReal kTiny = 1e-60L;
    const auto clean = [](VoiceReal& v) {
        if (kExtendedPrecision && std::fabs(v) < kTiny)
            v = 0;
    };
    // Finite memories have a finite sum; one that overflows is cleared too.
    const auto finite = [](VoiceReal a, VoiceReal b, VoiceReal c) {
        const VoiceReal sum = a + b + c;
        return sum - sum == 0;
    };
    for (tbiquad* f : {&m_voiceFilter, &m_dcBlocker}) {
        if (!finite(f->s0, f->s1, f->s2)) [[unlikely]]
            IIR_resetIIR(*f);
        clean(f->s0);
        clean(f->s1);
        clean(f->s2);
    }
    if (!finite(m_oscSmoother.s, 0, 0)) [[unlikely]]
        m_oscSmoother.s = 0;
    clean(m_oscSmoother.s);
}
