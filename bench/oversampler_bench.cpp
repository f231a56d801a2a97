/*
 * Times the 4x upsampler, the 4x downsampler and the two in a row, each on a single channel
 * numbered 0. The resamplers are built once per benchmark and keep running over the same block,
 * eight pieces per iteration.
 */
#include "dsplib/studio/genlib/downsampler4x.h"
#include "dsplib/studio/genlib/upsampler4x.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <pmmintrin.h>
#include <xmmintrin.h>

// One channel at 44100 Hz in 512-sample host blocks, run as the engine runs
// the pair: pieces of 64 host samples through a 256-sample work buffer.
// per_sample is the time per host sample.

namespace {

constexpr int kBlock = 512;
constexpr int kPiece = 64;

void flushToZero() {
    // The first mode flushes subnormal results to zero, the second reads subnormal inputs as zero.
    // Both belong to the calling thread, so each benchmark sets them itself before its loop.
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
}

std::array<float, kBlock> tone() {
    std::array<float, kBlock> v;
    for (int i = 0; i < kBlock; ++i) {
        v[std::size_t(i)] = float(0.8 * std::sin(2.0 * M_PI * 110.0 * i / 44100.0));
    }
    return v;
}

void perSample(benchmark::State& state) {
    // An iteration counts as 512 samples even where 2048 are read or written: 5.12 us per
    // iteration shows as 10 ns.
    state.counters["per_sample"] =
        benchmark::Counter(double(kBlock), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Upsampler4x(benchmark::State& state) {
    flushToZero();
    ohm::studio::genlib::Upsampler4x up;
    up.set_nbr_chn(1);
    const auto src = tone();
    alignas(16) std::array<float, 4 * kPiece> work;
    for (auto _ : state) {
        for (int p = 0; p < kBlock; p += kPiece) {
            up.process_block_1ch(0, work.data(), src.data() + p, kPiece);
            // Every piece overwrites work, so the result is marked as used here, not once per
            // block.
            benchmark::DoNotOptimize(work.data());
        }
        benchmark::ClobberMemory();
    }
    perSample(state);
}

void BM_Downsampler4x(benchmark::State& state) {
    flushToZero();
    ohm::studio::genlib::Downsampler4x down;
    down.set_nbr_chn(1);
    std::array<float, 4 * kBlock> src;
    for (int i = 0; i < 4 * kBlock; ++i) {
        // The same 110 Hz tone at four times the rate: 2048 samples last as long as 512 at 44100
        // Hz.
        src[std::size_t(i)] = float(0.8 * std::sin(2.0 * M_PI * 110.0 * i / 176400.0));
    }
    std::array<float, kBlock> dst;
    for (auto _ : state) {
        for (int p = 0; p < kBlock; p += kPiece) {
            // Offsets in src are four times those in dst: the piece at 64 reads samples 256 to
            // 511.
            down.process_block_1ch(0, dst.data() + p, src.data() + 4 * p, kPiece);
        }
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    perSample(state);
}

void BM_UpThenDown4x(benchmark::State& state) {
    flushToZero();
    ohm::studio::genlib::Upsampler4x up;
    ohm::studio::genlib::Downsampler4x down;
    up.set_nbr_chn(1);
    down.set_nbr_chn(1);
    auto buf = tone();
    alignas(16) std::array<float, 4 * kPiece> work;
    for (auto _ : state) {
        for (int p = 0; p < kBlock; p += kPiece) {
            up.process_block_1ch(0, work.data(), buf.data() + p, kPiece);
            // Writing back over the input works because the upsampler has already read this piece
            // into work. The next iteration then starts from this output.
            down.process_block_1ch(0, buf.data() + p, work.data(), kPiece);
        }
        benchmark::DoNotOptimize(buf.data());
        benchmark::ClobberMemory();
    }
    perSample(state);
}

} // namespace

BENCHMARK(BM_Upsampler4x);
BENCHMARK(BM_Downsampler4x);
BENCHMARK(BM_UpThenDown4x);
