/*
 * Times the 16x upsampler and downsampler separately, each on one channel of the shared test tone.
 * Each iteration walks a 512-sample block in chunks, and both results are divided by the base-rate
 * count, whichever side has the higher rate.
 */
#include "dsplib/studio/genlib/downsampler16x.h"
#include "dsplib/studio/genlib/upsampler16x.h"

#include "bench/dsplib_bench.h"

#include <vector>

// One channel, 512 base-rate samples per iteration in chunks of 64;
// per_sample is the time per base-rate sample.

namespace {

using namespace dsplib_bench;

void BM_Upsampler16x(benchmark::State& state) {
    ohm::studio::genlib::Upsampler16x up;
    up.set_nbr_chn(1);
    const std::vector<float> src = tone(kBlock);
    // Holds one upsampled chunk, 1024 floats, and is overwritten by the next.
    std::vector<float> dst(16 * kChunk);
    for (auto _ : state) {
        for (long p = 0; p < kBlock; p += kChunk) {
            up.process_block_1ch(0, dst.data(), src.data() + p, kChunk);
            benchmark::DoNotOptimize(dst.data());
        }
        benchmark::ClobberMemory();
    }
    per_sample(state, kBlock);
}

void BM_Downsampler16x(benchmark::State& state) {
    ohm::studio::genlib::Downsampler16x down;
    down.set_nbr_chn(1);
    const std::vector<float> src = tone(16 * kBlock, 16.0 * kRate);
    std::vector<float> dst(kBlock);
    for (auto _ : state) {
        for (long p = 0; p < kBlock; p += kChunk) {
            // Source offsets run 16 times faster than output offsets: p = 64 reads from sample
            // 1024.
            down.process_block_1ch(0, dst.data() + p, src.data() + 16 * p, kChunk);
        }
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    per_sample(state, kBlock);
}

} // namespace

BENCHMARK(BM_Upsampler16x);
BENCHMARK(BM_Downsampler16x);
