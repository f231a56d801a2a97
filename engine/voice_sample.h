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

inline long double Korvane::voiceFilter(long double cutoff, long double reso, long double x, long double track) {
    const VoiceFilterRate& rate = m_voiceBlock.filterRate;
    return rate.unit() ? tolvik_IIR_IIRlp3poleCore<true>(m_voiceFilter, cutoff, reso, x, track, rate)
                       : tolvik_IIR_IIRlp3poleCore<false>(m_voiceFilter, cutoff, reso, x, track, rate);
}

// MidiDriven: no cutoff bias, oscillator gate, amplitude envelope or
// note-level decay; those belong to the sequencer's steps. Square: the
// block's waveform.
// x87 code: values are read from the members where they are used rather
// than held in locals, which would spill, and the stack is empty at every
// call so nothing spills around them.
template <bool MidiDriven, bool Square> inline long double Korvane::renderVoiceSample(int i) {
    using namespace voice_detail;
    const VoiceBlock& b = m_voiceBlock;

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

        // The gate closes after the amplitude took this sample's step, as
        // it would at the end of the sample.
        if (!m_tieToNext) {
            const int remaining = b.stepSamples - m_stepSampleCount;
            const float closeAt = (1.0f - 0.25f * float(m_stepAccent)) * b.gateBase +
                                  float(m_gateOffset.load(std::memory_order_relaxed));
            if (closeAt > float(remaining)) {
                m_gateClosed = true;
                midiNoteOff(m_soundingNote, i);
            }
        }

        if (m_noteLevel > 0.5L) {
            m_noteLevel *= b.noteDecay;
            if (m_noteLevel < 0.5L)
                m_noteLevel = 0.5L;
        }
    }

    if (m_accentTarget > 0)
        m_accentTarget -= b.targetFall;
    else if (m_accentTarget != 0)
        m_accentTarget = 0;
    if (m_accentLevel > 0)
        m_accentLevel -= b.levelFall;
    m_accentEnv += (m_accentTarget - m_accentEnv) * b.accentEnvRate;
    m_accentGain += (m_accentLevel - m_accentGain) * b.accentGainRate;
    m_filterEnv *= b.decay;

    {
        long double phase = m_oscPhase + m_oscFreq * b.phaseIncrement;
        if (phase > kTwoPi) [[unlikely]]
            phase = wrapPhase(phase);
        m_oscPhase = phase;
    }

    const double octaves = MidiDriven
                               ? double((0.0L - b.envOffset) + m_filterEnv * b.envDepth + m_accentEnv * b.accentDepth)
                               : double((m_cutoffBias - b.envOffset) + m_filterEnv * b.envDepth +
                                        m_accentEnv * b.accentDepth);
    const double factor = exp2FromTable(octaves);
    const bool sounding = MidiDriven || m_oscFreq != 0;

    long double s;
    if (b.bandLimited)
        s = m_oscBlock[i] * 0.5L;
    else if (Square)
        s = m_oscPhase > kPi ? 0.5L : -0.5L;
    else
        s = (kTwoPi - m_oscPhase) * kSawScale;
    if constexpr (!MidiDriven)
        s *= sounding ? 1.0L : 0.0L;

    long double y2;
    if constexpr (Square) {
        const long double y1 = IIR_FIRlpCore(m_oscSmoother, s < 0 ? b.smoothFast : b.smoothSlow, s);
        y2 = IIR_doIIRhighCore(m_dcBlocker, MidiDriven ? kMidiSquareDcCoef : b.dcCoef, y1);
    } else {
        y2 = IIR_doIIRhighCore(m_dcBlocker, b.dcCoef, IIR_FIRlpCore(m_oscSmoother, b.smoothFast, s));
    }
    if constexpr (!MidiDriven)
        y2 *= m_ampEnv;

    // The resonance q, from the accent smoothed above.
    const auto q = [&] {
        const long double v = m_accentGain * b.accentReso + b.resoBase;
        return Square ? v : v * 1.1f;
    };
    const long double y3 = voiceFilter(b.keyCut * factor, q() * (Square ? 0.992L : 0.9L), y2, m_oscFreq * b.r);
    // The MIDI-driven saw leaves the note level out.
    const long double level = MidiDriven && !Square ? (1 + 3.0f * m_accentGain) * 0.26666668f
                                                    : (1 + 3.0f * m_accentGain) * m_noteLevel * 0.26666668f;
    if constexpr (Square)
        return dist_dist(y3 * ((1 - q()) * 1.5f + 1) * level);
    else
        return dist_dist(y3 * ((1 - q()) * 1.5f + 1) * 1.5f * level);
}
