// One sample of the voice chain, inline for the renderers' sample loops:
// oscillator, smoother, triple high-pass, resonant filter with its
// envelopes, accent, gain and soft clipper, in extended precision.
#pragma once

#include "engine/dsp/voice_clip.h"
#include "engine/dsp/voice_filter.h"
#include "engine/dsp/voice_tables.h"
#include "engine/korvane.h"

#include <algorithm>
#include <cmath>

namespace voice_detail {
inline constexpr long double kTwoPi = 6.283185306L;
inline constexpr long double kPi = 3.141592653L;
inline constexpr long double kSawScale = 0.1591549431217746L;
// The MIDI-driven voice's square path high-passes without the rate factor.
inline constexpr long double kMidiSquareDcCoef = 0.0068027L;
} // namespace voice_detail

// MidiDriven: no cutoff bias, oscillator gate, amplitude envelope or
// note-level decay; those belong to the sequencer's steps.
template <bool MidiDriven> inline long double Korvane::renderVoiceSample(int i) {
    using namespace voice_detail;
    const VoiceBlock& b = m_voiceBlock;
    const long double r = b.r;

    if ((i & (Oscillator::kUpdateInterval - 1)) == 0) {
        // The filter memories are checked here instead of every sample.
        voiceCheckFilters();
        if (b.bandLimited)
            processResampler2(std::min(b.blockLength - m_oscBlockOffset, Oscillator::kUpdateInterval));
    }

    if constexpr (!MidiDriven) {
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
    const long double oscGate = m_oscFreq != 0 || MidiDriven ? 1 : 0;
    const long double amp = MidiDriven ? 1.0L : m_ampEnv;
    const long double bias = MidiDriven ? 0.0L : m_cutoffBias;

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

    if (!MidiDriven && !m_tieToNext) {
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
        const long double y1 = IIR_FIRlpCore(m_oscSmoother, s < 0 ? b.smoothFast : b.smoothSlow, s);
        const long double y2 = IIR_doIIRhighCore(m_dcBlocker, MidiDriven ? kMidiSquareDcCoef : b.dcCoef, y1);
        const long double q = m_accentGain * b.accentReso + b.resoBase;
        const long double y3 =
            tolvik_IIR_IIRlp3poleCore(m_voiceFilter, cutoff, q * 0.992L, y2 * amp, m_oscFreq * r, b.filterRate);
        return dist_dist(y3 * ((1 - q) * 1.5f + 1) * level);
    }
    const long double y1 = IIR_FIRlpCore(m_oscSmoother, b.smoothFast, s);
    const long double y2 = IIR_doIIRhighCore(m_dcBlocker, b.dcCoef, y1);
    const long double q = (m_accentGain * b.accentReso + b.resoBase) * 1.1f;
    const long double y3 =
        tolvik_IIR_IIRlp3poleCore(m_voiceFilter, cutoff, q * 0.9L, y2 * amp, m_oscFreq * r, b.filterRate);
    const long double sawLevel = MidiDriven ? (1 + 3.0f * m_accentGain) * 0.26666668f : level;
    return dist_dist(y3 * ((1 - q) * 1.5f + 1) * 1.5f * sawLevel);
}
