#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

// Shared by the DSP library's benchmarks: signals at 44100 Hz handed over in
// chunks of 64 samples, times quoted per sample.
namespace dsplib_bench {

constexpr double kRate = 44100.0;
constexpr long kChunk = 64;
constexpr long kBlock = 512;

// A saw-ish mix of two tones, so filters have something to chew on.
inline std::vector<float> tone(long n, double rate = kRate) {
    std::vector<float> v(static_cast<std::size_t>(n));
    for (long i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        v[std::size_t(i)] = float(0.5 * std::sin(2.0 * std::numbers::pi * 110.0 * t) +
                                  0.25 * std::sin(2.0 * std::numbers::pi * 1730.0 * t));
    }
    return v;
}

// Counter per_sample: time per sample when an iteration handles n samples.
inline void per_sample(benchmark::State& state, long n) {
    state.counters["per_sample"] =
        benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace dsplib_bench
