// The voice chain per sample: oscillator, smoother, triple high-pass,
// resonant filter with its envelopes, accent, gain and soft clipper, in
// the chain's precision (VoiceReal). The sequencer's voice renders runs of samples
// (voiceRun), the MIDI-driven voice one sample at a time (voiceSample);
// both use the formulas here.
#pragma once

#include "engine/dsp/voice_clip.h"
#include "engine/dsp/voice_filter.h"
#include "engine/dsp/voice_tables.h"
#include "engine/korvane.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace voice_detail {
inline constexpr VoiceReal kTwoPi = 6.283185306L;
inline constexpr VoiceReal kPi = 3.141592653L;
inline constexpr VoiceReal kSawScale = 0.1591549431217746L;
// The MIDI-driven voice's square path high-passes without the rate factor.
inline constexpr VoiceReal kMidiSquareDcCoef = 0.0068027L;
inline constexpr VoiceReal kFilterResoSquare = 0.992L;
inline constexpr VoiceReal kFilterResoSaw = 0.9L;
inline constexpr int kSubBlock = Oscillator::kUpdateInterval;

using VoiceBlock = Korvane::VoiceBlock;

// A value handed from one pass to the next. In the extended build it goes
// as two doubles: x87 stores 80 bits slowly, while hi = v rounded and
// lo = v - hi (exact, at most 11 bits) are plain double moves, and hi + lo
// gives v back exactly. Exact from 2^-969 up to the largest double, which
// holds the amplitude, resonance and gain it carries. In SSE registers it
// is the value itself.
struct HeldSplit {
    double hi, lo;
    void set(long double v) {
        hi = double(v);
        lo = double(v - hi);
    }
    long double get() const { return static_cast<long double>(hi) + lo; }
};
struct HeldPlain {
    VoiceReal v;
    void set(VoiceReal x) { v = x; }
    VoiceReal get() const { return v; }
};
using Held = std::conditional_t<kExtendedPrecision, HeldSplit, HeldPlain>;

// A phase past a whole cycle, back inside it (voice.cpp).
VoiceReal wrapPhase(VoiceReal phase);

inline void stepAccentTarget(VoiceReal& target, const VoiceBlock& b) {
    if (target > 0)
        target -= b.targetFall;
    else if (target != 0)
        target = 0;
}

inline void stepAccentLevel(VoiceReal& level, const VoiceBlock& b) {
    if (level > 0)
        level -= b.levelFall;
}

inline void stepNoteLevel(VoiceReal& level, const VoiceBlock& b) {
    if (level > 0.5) {
        level *= b.noteDecay;
        if (level < 0.5)
            level = 0.5;
    }
}

// The phase after one sample's step; a cycle past 2 pi wraps.
inline VoiceReal stepPhase(VoiceReal phase, VoiceReal freq, const VoiceBlock& b) {
    phase += freq * b.phaseIncrement;
    if (phase > kTwoPi) [[unlikely]]
        phase = wrapPhase(phase);
    return phase;
}

template <bool Square>
inline VoiceReal plainWave(VoiceReal phase) {
    return Square ? (phase > kPi ? 0.5 : -0.5) : (kTwoPi - phase) * kSawScale;
}

// Octaves of the cutoff above the key-tracked base.
inline double cutoffOctaves(VoiceReal bias, VoiceReal filterEnv, VoiceReal accentEnv, const VoiceBlock& b) {
    return double((bias - b.envOffset) + filterEnv * b.envDepth + accentEnv * b.accentDepth);
}

// The resonance q from the smoothed accent.
template <bool Square>
inline VoiceReal resonance(VoiceReal accentGain, const VoiceBlock& b) {
    const VoiceReal q = accentGain * b.accentReso + b.resoBase;
    return Square ? q : q * 1.1f;
}

// The filter's resonance argument from q.
template <bool Square>
inline VoiceReal filterReso(VoiceReal q) {
    return q * (Square ? kFilterResoSquare : kFilterResoSaw);
}

// Smoother and triple high-pass of one oscillator sample.
template <bool Square>
inline VoiceReal smoothAndBlock(tbiquadFIR& smoother, tbiquad& dcBlocker, VoiceReal s, VoiceReal dcCoef,
                                const VoiceBlock& b) {
    const VoiceReal y1 = IIR_FIRlpCore(smoother, Square && !(s < 0) ? b.smoothSlow : b.smoothFast, s);
    return IIR_doIIRhighCore(dcBlocker, dcCoef, y1);
}

// The gain stage after the filter, from q and the accent and note level
// term; the soft clipper follows it.
template <bool Square>
inline VoiceReal voiceGain(VoiceReal q, VoiceReal level) {
    return ((1 - q) * 1.5f + 1) * (Square ? 1.0f : 1.5f) * level;
}

inline VoiceReal accentLevelTerm(VoiceReal accentGain, VoiceReal noteLevel) {
    return (1 + 3.0f * accentGain) * noteLevel * 0.26666668f;
}
} // namespace voice_detail

// The sequencer's voice for samples from..to-1, each times gain[j - from],
// into out. The run lies inside one oscillator sub-block, and nothing else
// touches the voice while it renders. The chain is split into passes, each
// a short loop whose states stay in x87 registers; only what one pass hands
// the next goes through memory.
template <bool Square, bool UnitRate>
inline void Korvane::voiceRun(float* out, const double* gain, int from, int to) {
    using namespace voice_detail;
    const VoiceBlock& b = m_voiceBlock;
    const int len = to - from;
    if ((from & (kSubBlock - 1)) == 0) {
        // The filter memories are checked here instead of every sample.
        voiceCheckFilters();
        if (b.bandLimited)
            processResampler2(std::min(b.blockLength - m_oscBlockOffset, kSubBlock));
    }

    // The first sample at which the gate closes (len: none); the amplitude
    // of that sample still follows the open gate.
    int close = len;
    if (!m_tieToNext) {
        const float point = (1.0f - 0.25f * float(m_stepAccent)) * b.gateBase;
        for (int j = 0; j < len; ++j) {
            const int remaining = b.stepSamples - (m_stepSampleCount + j);
            if (point + float(m_gateOffset.load(std::memory_order_relaxed)) > float(remaining)) {
                close = j;
                break;
            }
        }
    }

    // Per sample: the amplitude, the resonance q and the output gain.
    Held amp[kSubBlock], reso[kSubBlock], outGain[kSubBlock];
    {
        VoiceReal a = m_ampEnv, note = m_noteLevel, accentLevel = m_accentLevel, accentGain = m_accentGain;
        bool closed = m_gateClosed;
        for (int j = 0; j < len; ++j) {
            if (closed)
                a -= a * b.ampRateClosed;
            else
                a += (1 - a) * b.ampRateOpen;
            closed = closed || j == close;
            stepNoteLevel(note, b);
            stepAccentLevel(accentLevel, b);
            accentGain += (accentLevel - accentGain) * b.accentGainRate;
            amp[j].set(a);
            const VoiceReal q = resonance<Square>(accentGain, b);
            reso[j].set(q);
            outGain[j].set(voiceGain<Square>(q, accentLevelTerm(accentGain, note)));
        }
        m_ampEnv = a;
        m_noteLevel = note;
        m_accentLevel = accentLevel;
        m_accentGain = accentGain;
    }
    if (close < len) {
        m_gateClosed = true;
        midiNoteOff(m_soundingNote, from + close);
    }

    // The cutoff's octave factor 2^x per sample (a double, as its table).
    double factor[kSubBlock];
    {
        VoiceReal bias = m_cutoffBias, filterEnv = m_filterEnv, target = m_accentTarget, accentEnv = m_accentEnv;
        const VoiceReal biasTarget = m_stepAccent ? -1.75 : -1.0;
        const VoiceReal biasRate = m_stepAccent ? b.biasRateAccent : b.biasRatePlain;
        for (int j = 0; j < len; ++j) {
            bias += (biasTarget - bias) * biasRate;
            stepAccentTarget(target, b);
            accentEnv += (target - accentEnv) * b.accentEnvRate;
            filterEnv *= b.decay;
            factor[j] = exp2FromTable(cutoffOctaves(bias, filterEnv, accentEnv, b));
        }
        m_cutoffBias = bias;
        m_filterEnv = filterEnv;
        m_accentTarget = target;
        m_accentEnv = accentEnv;
    }

    // The note value of every sample: it moves only while gliding.
    const VoiceReal freq0 = m_oscFreq;
    const bool gliding = m_glideFactor != 1;
    VoiceReal freq[kSubBlock], plain[kSubBlock];
    {
        VoiceReal phase = m_oscPhase, f = freq0;
        for (int j = 0; j < len; ++j) {
            phase = stepPhase(phase, f, b);
            if (!b.bandLimited)
                plain[j] = plainWave<Square>(phase);
            if (gliding) {
                freq[j] = f;
                f *= m_glideFactor;
            }
        }
        m_oscPhase = phase;
        m_oscFreq = f;
    }
    const auto freqAt = [&](int j) { return gliding ? freq[j] : freq0; };

    VoiceReal x[kSubBlock];
    {
        tbiquadFIR smoother = m_oscSmoother;
        tbiquad dcBlocker = m_dcBlocker;
        const VoiceReal gate0 = freq0 != 0 ? 1.0 : 0.0;
        for (int j = 0; j < len; ++j) {
            VoiceReal s = b.bandLimited ? m_oscBlock[from + j] * 0.5 : plain[j];
            s *= gliding ? (freq[j] != 0 ? 1.0 : 0.0) : gate0;
            x[j] = smoothAndBlock<Square>(smoother, dcBlocker, s, b.dcCoef, b) * amp[j].get();
        }
        m_oscSmoother = smoother;
        m_dcBlocker = dcBlocker;
    }

    // What the filter's loop keeps per sample; the state update folds it
    // into its coefficients itself, which is cheaper than storing those.
    // At a unit rate the last step keeps as much as the others (m = d).
    struct Loop {
        VoiceReal d, g, m;
    } loop[kSubBlock];
    VoiceReal s2 = 0; // the last sample's, per unit of b
    {
        const VoiceFilterTrack still = tolvik_track(freq0 * b.r, b.filterRate);
        for (int j = 0; j < len; ++j) {
            const VoiceReal f = tolvik_cutoff(b.keyCut * factor[j]);
            const VoiceFilterGains k =
                tolvik_gains<UnitRate>(f, tolvik_warp(f), filterReso<Square>(reso[j].get()),
                                       gliding ? tolvik_track(freqAt(j) * b.r, b.filterRate) : still, b.filterRate);
            const VoiceFilterLoop c = tolvik_loop(k);
            loop[j].d = c.d;
            loop[j].g = c.g;
            if constexpr (!UnitRate)
                loop[j].m = c.m;
            if (j == len - 1)
                s2 = tolvik_s2(k, c);
        }
    }

    VoiceReal y[kSubBlock];
    {
        tbiquad filter = m_voiceFilter;
        VoiceReal b0 = 0;
        for (int j = 0; j < len; ++j) {
            const Loop& c = loop[j];
            b0 = tolvik_step(filter, tolvik_coefs({c.d, c.g, UnitRate ? c.d : c.m}), x[j]);
            y[j] = filter.s0;
        }
        filter.s2 = s2 * b0;
        m_voiceFilter = filter;
    }

    for (int j = 0; j < len; ++j)
        out[from + j] = float(dist_dist(y[j] * outGain[j].get()) * gain[j]);
    m_stepSampleCount += len;
}

inline void Korvane::voiceRender(float* out, const double* gain, int from, int to) {
    if (to <= from)
        return;
    if (m_voiceBlock.filterRate.unit()) {
        if (m_squareWave)
            voiceRun<true, true>(out, gain, from, to);
        else
            voiceRun<false, true>(out, gain, from, to);
    } else if (m_squareWave) {
        voiceRun<true, false>(out, gain, from, to);
    } else {
        voiceRun<false, false>(out, gain, from, to);
    }
}

// One sample of the MIDI-driven voice: no cutoff bias, oscillator gate,
// amplitude envelope or note-level decay, which belong to the sequencer's
// steps; the square high-passes without the rate factor and the saw leaves
// the note level out.
template <bool Square>
inline VoiceReal Korvane::renderVoiceSample(int i) {
    using namespace voice_detail;
    const VoiceBlock& b = m_voiceBlock;

    if ((i & (kSubBlock - 1)) == 0) {
        voiceCheckFilters();
        if (b.bandLimited)
            processResampler2(std::min(b.blockLength - m_oscBlockOffset, kSubBlock));
    }

    stepAccentTarget(m_accentTarget, b);
    stepAccentLevel(m_accentLevel, b);
    m_accentEnv += (m_accentTarget - m_accentEnv) * b.accentEnvRate;
    m_accentGain += (m_accentLevel - m_accentGain) * b.accentGainRate;
    m_filterEnv *= b.decay;
    m_oscPhase = stepPhase(m_oscPhase, m_oscFreq, b);

    const double octaves = cutoffOctaves(0.0, m_filterEnv, m_accentEnv, b);
    const VoiceReal s = b.bandLimited ? m_oscBlock[i] * 0.5 : plainWave<Square>(m_oscPhase);
    const VoiceReal y2 =
        smoothAndBlock<Square>(m_oscSmoother, m_dcBlocker, s, Square ? kMidiSquareDcCoef : b.dcCoef, b);
    const VoiceReal cutoff = b.keyCut * exp2FromTable(octaves);
    const VoiceReal q = resonance<Square>(m_accentGain, b);
    const VoiceReal y3 = b.filterRate.unit()
                             ? tolvik_IIR_IIRlp3poleCore<true>(m_voiceFilter, cutoff, filterReso<Square>(q), y2,
                                                               m_oscFreq * b.r, b.filterRate)
                             : tolvik_IIR_IIRlp3poleCore<false>(m_voiceFilter, cutoff, filterReso<Square>(q), y2,
                                                                m_oscFreq * b.r, b.filterRate);
    return dist_dist(y3 * voiceGain<Square>(q, accentLevelTerm(m_accentGain, Square ? m_noteLevel : 1.0)));
}
