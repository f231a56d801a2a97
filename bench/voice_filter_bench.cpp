#include "engine/dsp/iir.h"
#include "engine/dsp/voice_clip.h"
#include "engine/dsp/voice_filter.h"
#include "engine/dsp/voice_tables.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

// The voice at 44100 Hz in 512-sample blocks: a 32.7 Hz saw with a
// decaying cutoff, as the voice drives the filter.

namespace {

constexpr int kBlock = 512;
constexpr double kRate = 44100.0;

const bool g_tables = (initFunTab1(), initFunTab2(), true);

std::array<long double, kBlock> saw() {
    std::array<long double, kBlock> v;
    for (int i = 0; i < kBlock; ++i)
        v[std::size_t(i)] = 0.5L - std::fmod(32.70325 * i / kRate, 1.0);
    return v;
}

// The filter envelope's fall, restarted when it has died away.
long double cutoffStep(long double& env) {
    env *= 0.99995L;
    if (env < 0.01L)
        env = 4.0L;
    return 0.05L * exp2FromTable(static_cast<double>(env * 0.17L - 0.34L));
}

void perSample(benchmark::State& state) {
    state.counters["ns_per_sample"] = benchmark::Counter(
        double(kBlock) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The resonant filter alone; the argument is the resonance in percent.
void BM_VoiceFilter(benchmark::State& state) {
    const auto in = saw();
    const long double reso = state.range(0) / 100.0L;
    tbiquad s;
    long double env = 4.0L;
    for (auto _ : state) {
        long double acc = 0;
        for (int i = 0; i < kBlock; ++i)
            acc += tolvik_IIR_IIRlp3pole(s, cutoffStep(env), reso, in[std::size_t(i)], 130.813L, kRate);
        benchmark::DoNotOptimize(acc);
    }
    perSample(state);
}

// Smoother, triple high-pass, resonant filter and soft clipper: the voice's
// per-sample filter chain.
void BM_VoiceChain(benchmark::State& state) {
    const auto in = saw();
    tbiquad filter, dcBlocker;
    tbiquadFIR smoother;
    long double env = 4.0L;
    for (auto _ : state) {
        long double acc = 0;
        for (int i = 0; i < kBlock; ++i) {
            const long double y1 = IIR_FIRlp(smoother, 0.7L, in[std::size_t(i)]);
            const long double y2 = IIR_doIIRhigh(dcBlocker, 0.0068027L, y1);
            const long double y3 = tolvik_IIR_IIRlp3pole(filter, cutoffStep(env), 0.7L, y2, 130.813L, kRate);
            acc += dist_dist(y3 * 1.6L);
        }
        benchmark::DoNotOptimize(acc);
    }
    perSample(state);
}

// Silence after a note: the memories decay toward zero.
void BM_VoiceFilterSilence(benchmark::State& state) {
    tbiquad s;
    for (int i = 0; i < 100; ++i)
        tolvik_IIR_IIRlp3pole(s, 0.7L, 1.0L, 0.5L, 3951.066L, kRate);
    for (auto _ : state) {
        long double acc = 0;
        for (int i = 0; i < kBlock; ++i)
            acc += tolvik_IIR_IIRlp3pole(s, 0.7L, 1.0L, 0.0L, 3951.066L, kRate);
        benchmark::DoNotOptimize(acc);
    }
    perSample(state);
}

} // namespace

BENCHMARK(BM_VoiceFilter)->Arg(0)->Arg(70)->Arg(100)->ArgName("reso");
BENCHMARK(BM_VoiceChain);
BENCHMARK(BM_VoiceFilterSilence);
