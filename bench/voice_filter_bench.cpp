#include "dsplib/archi/flush_denormals_scope.h"
#include "engine/dsp/iir.h"
#include "engine/dsp/voice_clip.h"
#include "engine/dsp/voice_filter.h"
#include "engine/dsp/voice_tables.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

// The voice at 44100 Hz in 512-sample blocks: a 32.7 Hz saw with a
// decaying cutoff, as the voice drives the filter, in the build's
// precision (VoiceReal).

namespace {

constexpr int kBlock = 512;
constexpr double kRate = 44100.0;

const bool g_tables = (initFunTab1(), initFunTab2(), true);

std::array<VoiceReal, kBlock> saw() {
    std::array<VoiceReal, kBlock> v;
    for (int i = 0; i < kBlock; ++i)
        v[std::size_t(i)] = 0.5 - std::fmod(32.70325 * i / kRate, 1.0);
    return v;
}

// The filter envelope's fall, restarted when it has died away.
VoiceReal cutoffStep(VoiceReal& env) {
    env *= 0.99995;
    if (env < 0.01)
        env = 4.0;
    return 0.05 * exp2FromTable(static_cast<double>(env * 0.17 - 0.34));
}

// The floating-point modes every block of the plug-in runs under.
struct BlockModes {
    FlushDenormalsScope flush;
    [[no_unique_address]] VoicePrecisionScope precision;
};

void perSample(benchmark::State& state) {
    state.counters["per_sample"] =
        benchmark::Counter(double(kBlock), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The resonant filter alone; the argument is the resonance in percent.
void BM_VoiceFilter(benchmark::State& state) {
    const BlockModes modes;
    const auto in = saw();
    const VoiceReal reso = state.range(0) / 100.0;
    tbiquad s;
    VoiceReal env = 4.0;
    for (auto _ : state) {
        VoiceReal acc = 0;
        for (int i = 0; i < kBlock; ++i)
            acc += tolvik_IIR_IIRlp3pole(s, cutoffStep(env), reso, in[std::size_t(i)], 130.813, kRate);
        benchmark::DoNotOptimize(acc);
    }
    perSample(state);
}

// Smoother, triple high-pass, resonant filter and soft clipper: the voice's
// per-sample filter chain.
void BM_VoiceChain(benchmark::State& state) {
    const BlockModes modes;
    const auto in = saw();
    tbiquad filter, dcBlocker;
    tbiquadFIR smoother;
    VoiceReal env = 4.0;
    for (auto _ : state) {
        VoiceReal acc = 0;
        for (int i = 0; i < kBlock; ++i) {
            const VoiceReal y1 = IIR_FIRlp(smoother, 0.7, in[std::size_t(i)]);
            const VoiceReal y2 = IIR_doIIRhigh(dcBlocker, 0.0068027, y1);
            const VoiceReal y3 = tolvik_IIR_IIRlp3pole(filter, cutoffStep(env), 0.7, y2, 130.813, kRate);
            acc += dist_dist(y3 * 1.6);
        }
        benchmark::DoNotOptimize(acc);
    }
    perSample(state);
}

// Silence after a note: the memories decay toward zero.
void BM_VoiceFilterSilence(benchmark::State& state) {
    const BlockModes modes;
    tbiquad s;
    for (int i = 0; i < 100; ++i)
        tolvik_IIR_IIRlp3pole(s, 0.7, 1.0, 0.5, 3951.066, kRate);
    for (auto _ : state) {
        VoiceReal acc = 0;
        for (int i = 0; i < kBlock; ++i)
            acc += tolvik_IIR_IIRlp3pole(s, 0.7, 1.0, 0.0, 3951.066, kRate);
        benchmark::DoNotOptimize(acc);
    }
    perSample(state);
}

} // namespace

BENCHMARK(BM_VoiceFilter)->Arg(0)->Arg(70)->Arg(100)->ArgName("reso");
BENCHMARK(BM_VoiceChain);
BENCHMARK(BM_VoiceFilterSilence);
