/*
 * Times three routines of the mixing library, each on its own: a gain-scaled copy, a two-to-one
 * interleaving copy and a stereo mix with changing gain. Every benchmark fills its sources with
 * the shared test tone before timing starts, so the loop holds only the library calls and the
 * barriers that keep their stores alive. The elapsed time is then divided by the frames handled.
 */
#include "dsplib/dsp/basic_mixing_fpu.h"

#include "bench/dsplib_bench.h"

#include <vector>

// First argument: block length. Buffers stay in cache; per_sample is the time per
// sample frame.

namespace {

using namespace dsplib_bench;
using ohm::dsp::BasicMixingFpu;

// Second argument: 1 for a ramp, 0 for equal gains (the constant path).
void BM_Copy_1_1_vlrauto(benchmark::State& state) {
    const long n = state.range(0);
    const float end = state.range(1) != 0 ? 0.75f : 0.25f;
    const std::vector<float> src = tone(n);
    std::vector<float> dst(n);
    for (auto _ : state) {
        BasicMixingFpu::copy_1_1_vlrauto(dst.data(), src.data(), n, 0.25f, end);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    per_sample(state, n);
}

void BM_Copy_2_2i(benchmark::State& state) {
    const long n = state.range(0);
    const std::vector<float> l = tone(n);
    const std::vector<float> r = tone(n);
    // Both channels land in one buffer, so a block of 64 frames needs 128 floats.
    std::vector<float> dst(2 * n);
    for (auto _ : state) {
        BasicMixingFpu::copy_2_2i(dst.data(), l.data(), r.data(), n);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    per_sample(state, n);
}

void BM_Mix_2_2_vlr(benchmark::State& state) {
    const long n = state.range(0);
    const std::vector<float> l = tone(n);
    const std::vector<float> r = tone(n);
    std::vector<float> dl(n);
    std::vector<float> dr(n);
    for (auto _ : state) {
        BasicMixingFpu::mix_2_2_vlr(dl.data(), dr.data(), l.data(), r.data(), n, 1.0f, 0.0f);
        BasicMixingFpu::mix_2_2_vlr(dl.data(), dr.data(), l.data(), r.data(), n, 0.0f, -1.0f);
        benchmark::DoNotOptimize(dl.data());
        benchmark::DoNotOptimize(dr.data());
        benchmark::ClobberMemory();
    }
    // Two calls of n frames run per iteration, so n = 64 divides by 128 and the figure stays the
    // cost of one call per frame.
    per_sample(state, 2 * n);
}

} // namespace

BENCHMARK(BM_Copy_1_1_vlrauto)->ArgsProduct({{kChunk, kBlock}, {0, 1}})->ArgNames({"n", "ramp"});
BENCHMARK(BM_Copy_2_2i)->Arg(kChunk)->Arg(kBlock);
BENCHMARK(BM_Mix_2_2_vlr)->Arg(kChunk)->Arg(kBlock);
