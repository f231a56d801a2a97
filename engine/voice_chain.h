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
#include <cstring>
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
// holds the amplitude, accent and level it carries. In SSE registers it is
// the value itself.
struct HeldSplit {
    double hi, lo;
};
using Held = std::conditional_t<kExtendedPrecision, HeldSplit, VoiceReal>;

inline void hold(HeldSplit& h, long double v) {
    h.hi = double(v);
    h.lo = double(v - h.hi);
}
inline long double held(const HeldSplit& h) {
    return static_cast<long double>(h.hi) + h.lo;
}
inline void hold(double& h, double v) {
    h = v;
}
inline double held(double h) {
    return h;
}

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

// The resonance q from the smoothed accent (R: VoiceReal or Lanes, as for
// the filter's steps).
template <bool Square, class R>
inline R resonance(R accentGain, const VoiceBlock& b) {
    const R q = accentGain * b.accentReso + b.resoBase;
    return Square ? q : q * 1.1f;
}

// The filter's resonance argument from q.
template <bool Square, class R>
inline R filterReso(R q) {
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
template <bool Square, class R>
inline R voiceGain(R q, R level) {
    return ((1 - q) * 1.5f + 1) * (Square ? 1.0f : 1.5f) * level;
}

template <class R>
inline R accentLevelTerm(R accentGain, R noteLevel) {
    return (1 + 3.0f * accentGain) * noteLevel * 0.26666668f;
}

// The filter's gains of one sample (or lanes of them) from its smoothed
// accent g, note level, cutoff octaves and key-tracking term, and its
// output gain.
template <bool Square, bool UnitRate, class R>
inline VoiceFilterGainsOf<R> sampleGains(R g, R level, LaneDouble<R> octaves, R track, R& outGain,
                                         const VoiceBlock& b) {
    const R q = resonance<Square>(g, b);
    outGain = voiceGain<Square>(q, accentLevelTerm(g, level));
    const R f = tolvik_cutoff(b.keyCut * exp2FromTable(octaves));
    return tolvik_gains<UnitRate>(f, tolvik_warp(f), filterReso<Square>(q), tolvik_track(track, b.filterRate),
                                  b.filterRate);
}

// The filter's maps of a run, one array per entry.
template <class R>
struct MapArrays {
    R a00[kSubBlock], a01[kSubBlock], a10[kSubBlock], a11[kSubBlock], b0[kSubBlock], b1[kSubBlock];

    VoiceFilterMap at(int j) const { return {a00[j], a01[j], a10[j], a11[j], b0[j], b1[j]}; }

    // The map of sample j (of samples j, j + 1 for Lanes) from its gains.
    template <class G>
    void store(int j, const VoiceFilterGainsOf<G>& k) {
        const VoiceFilterMapOf<G> m = tolvik_map(tolvik_coefs(tolvik_loop(k)));
        if constexpr (kIsLanes<G>) {
            storeLanes(a00 + j, m.a00);
            storeLanes(a01 + j, m.a01);
            storeLanes(a10 + j, m.a10);
            storeLanes(a11 + j, m.a11);
            storeLanes(b0 + j, m.b0);
            storeLanes(b1 + j, m.b1);
        } else {
            a00[j] = m.a00;
            a01[j] = m.a01;
            a10[j] = m.a10;
            a11[j] = m.a11;
            b0[j] = m.b0;
            b1[j] = m.b1;
        }
    }
};

// The maps and output gains of the run's samples, as many lanes L at a
// time as the run holds; returns how many samples it did.
template <class L, bool Square, bool UnitRate>
inline int mapLanesOf(const double* accent, const double* level, const double* octaves, const double* freq,
                      double* outGain, MapArrays<double>& map, int len, const VoiceBlock& b) {
    constexpr int kStep = kLaneCount<L>;
    int j = 0;
    for (; j + kStep <= len; j += kStep) {
        L g;
        const auto k = sampleGains<Square, UnitRate>(loadLanes<L>(accent + j), loadLanes<L>(level + j),
                                                     loadLanes<L>(octaves + j), loadLanes<L>(freq + j) * b.r, g, b);
        storeLanes(outGain + j, g);
        map.store(j, k);
    }
    return j;
}

template <bool Square, bool UnitRate>
__attribute__((target("avx"), flatten)) inline int
mapLanesAvx(const double* accent, const double* level, const double* octaves, const double* freq, double* outGain,
            MapArrays<double>& map, int len, const VoiceBlock& b) {
    return mapLanesOf<Lanes4, Square, UnitRate>(accent, level, octaves, freq, outGain, map, len, b);
}

// The soft clipper and gain of the run's samples into out, as many lanes L
// at a time as the run holds; returns how many samples it did.
template <class L>
inline int clipLanesOf(const double* y, const double* outGain, const double* gain, float* out, int len) {
    constexpr int kStep = kLaneCount<L>;
    int j = 0;
    for (; j + kStep <= len; j += kStep)
        storeFloats(out + j, dist_distOf(loadLanes<L>(y + j) * loadLanes<L>(outGain + j)) * loadLanes<L>(gain + j));
    return j;
}

__attribute__((target("avx"), flatten)) inline int clipLanesAvx(const double* y, const double* outGain,
                                                                const double* gain, float* out, int len) {
    return clipLanesOf<Lanes4>(y, outGain, gain, out, len);
}

// Whether the processor runs the four-lane forms.
inline const bool g_voiceAvx = (__builtin_cpu_init(), __builtin_cpu_supports("avx") != 0);

// The lane forms of the two passes in the double build (the extended build
// has none: they do 0 samples).
template <bool Square, bool UnitRate, class T, class H>
inline int mapLanes(const H* accent, const H* level, const double* octaves, const T* freq, T* outGain,
                    MapArrays<T>& map, int len, const VoiceBlock& b) {
    if constexpr (std::is_same_v<T, double> && std::is_same_v<H, double>) {
        if (g_voiceAvx)
            return mapLanesAvx<Square, UnitRate>(accent, level, octaves, freq, outGain, map, len, b);
        return mapLanesOf<Lanes, Square, UnitRate>(accent, level, octaves, freq, outGain, map, len, b);
    } else {
        return 0;
    }
}

template <class T>
inline int clipLanes(const T* y, const T* outGain, const double* gain, float* out, int len) {
    if constexpr (std::is_same_v<T, double>) {
        return g_voiceAvx ? clipLanesAvx(y, outGain, gain, out, len) : clipLanesOf<Lanes>(y, outGain, gain, out, len);
    } else {
        return 0;
    }
}
} // namespace voice_detail

// The sequencer's voice for samples from..to-1, each times gain[j - from],
// into out. The run lies inside one oscillator sub-block, and nothing else
// touches the voice while it renders. The chain is split into passes: the
// recursions (the control states, then the oscillator's smoothing,
// high-pass and filter) each in one loop whose states stay in registers,
// and between them loops of independent samples (the filter's coefficients,
// the gain stage and soft clipper), which the compiler vectorises.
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

    // The control states per sample: the amplitude, the smoothed accent
    // and note level, and the cutoff's octaves.
    Held amp[kSubBlock], accent[kSubBlock], level[kSubBlock];
    double octaves[kSubBlock];
    {
        VoiceReal a = m_ampEnv, note = m_noteLevel, accentLevel = m_accentLevel, accentGain = m_accentGain;
        VoiceReal bias = m_cutoffBias, filterEnv = m_filterEnv, target = m_accentTarget, accentEnv = m_accentEnv;
        const VoiceReal biasTarget = m_stepAccent ? -1.75 : -1.0;
        const VoiceReal biasRate = m_stepAccent ? b.biasRateAccent : b.biasRatePlain;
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
            bias += (biasTarget - bias) * biasRate;
            stepAccentTarget(target, b);
            accentEnv += (target - accentEnv) * b.accentEnvRate;
            filterEnv *= b.decay;
            hold(amp[j], a);
            hold(accent[j], accentGain);
            hold(level[j], note);
            octaves[j] = cutoffOctaves(bias, filterEnv, accentEnv, b);
        }
        m_ampEnv = a;
        m_noteLevel = note;
        m_accentLevel = accentLevel;
        m_accentGain = accentGain;
        m_cutoffBias = bias;
        m_filterEnv = filterEnv;
        m_accentTarget = target;
        m_accentEnv = accentEnv;
    }
    if (close < len) {
        m_gateClosed = true;
        midiNoteOff(m_soundingNote, from + close);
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
            freq[j] = f;
            if (gliding)
                f *= m_glideFactor;
        }
        m_oscPhase = phase;
        m_oscFreq = f;
    }

    // The filter's map and the output gain of every sample: independent
    // samples, two at a time in SSE registers.
    MapArrays<VoiceReal> map;
    VoiceReal outGain[kSubBlock];
    for (int j = mapLanes<Square, UnitRate>(accent, level, octaves, freq, outGain, map, len, b); j < len; ++j)
        map.store(j, sampleGains<Square, UnitRate>(held(accent[j]), held(level[j]), octaves[j], freq[j] * b.r,
                                                   outGain[j], b));

    // Smoother, high-pass, amplitude and filter, sample after sample.
    VoiceReal y[kSubBlock];
    {
        tbiquadFIR smoother = m_oscSmoother;
        tbiquad dcBlocker = m_dcBlocker;
        tbiquad filter = m_voiceFilter;
        const VoiceReal gate0 = freq0 != 0 ? 1.0 : 0.0;
        VoiceReal x = 0;
        tbiquad before = filter;
        for (int j = 0; j < len; ++j) {
            VoiceReal s = b.bandLimited ? m_oscBlock[from + j] * 0.5 : plain[j];
            s *= gliding ? (freq[j] != 0 ? 1.0 : 0.0) : gate0;
            x = smoothAndBlock<Square>(smoother, dcBlocker, s, b.dcCoef, b) * held(amp[j]);
            before = filter;
            tolvik_mapStep(filter, map.at(j), x);
            y[j] = filter.s0;
        }
        // The scratch memory, of the last sample only.
        VoiceReal unused;
        const VoiceFilterGains k = sampleGains<Square, UnitRate>(held(accent[len - 1]), held(level[len - 1]),
                                                                 octaves[len - 1], freq[len - 1] * b.r, unused, b);
        const VoiceFilterLoop c = tolvik_loop(k);
        filter.s2 = tolvik_s2(k, c) * tolvik_b(before, tolvik_coefs(c), x);
        m_oscSmoother = smoother;
        m_dcBlocker = dcBlocker;
        m_voiceFilter = filter;
    }

    for (int j = clipLanes(y, outGain, gain, out + from, len); j < len; ++j)
        out[from + j] = float(dist_dist(y[j] * outGain[j]) * gain[j]);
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
