#include "engine/dsp/delay.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

// The echo at 44100 Hz in 512-sample blocks, on a 55 Hz saw, without
// flush-to-zero (the delay keeps its own loop clear of subnormals).

namespace {

constexpr int kBlock = 512;

std::array<float, kBlock> saw() {
    std::array<float, kBlock> v;
    for (int i = 0; i < kBlock; ++i)
        v[std::size_t(i)] = float(0.8 * (2.0 * std::fmod(55.0 * i / 44100.0, 1.0) - 1.0));
    return v;
}

// Arguments: Dly filt in percent (50 none, 25 low-pass, 75 high-pass) and ping-pong.
void BM_Delay(benchmark::State& state) {
    Delay d;
    d.setActive(false);
    d.setVolume(0.3f);
    d.setFeedback(0.6f);
    d.setTimeF(0.5f);
    d.setPingPong(state.range(1) != 0);
    d.setSync(true);
    d.setTune(static_cast<float>(state.range(0)) / 100);
    d.setActive(true);
    const auto in = saw();
    std::array<float, kBlock> left, right;
    for (auto _ : state) {
        left = in;
        right = in;
        float* out[2] = {left.data(), right.data()};
        d.process(out, kBlock);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
    state.counters["per_sample"] =
        benchmark::Counter(double(kBlock), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_Delay)->ArgsProduct({{50, 25, 75}, {0, 1}})->ArgNames({"tune", "ping"});
