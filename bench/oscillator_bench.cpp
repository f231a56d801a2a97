#include "engine/dsp/oscillator.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// The tables take a while to build: once for every run.
Oscillator g_osc;
const bool g_built = (g_osc.init(), true);

// One 512-sample block rendered in 32-sample sub-blocks, as the voice does;
// the argument is the step note (1..60), the voice playing a quarter of its value.
void BM_OscillatorBlock(benchmark::State& state) {
    Oscillator& osc = g_osc;
    osc.setSquare(state.range(1) != 0);
    const long double value = 440.0L * std::exp2((state.range(0) - 22) / 12.0L);
    std::vector<float> block(512);
    osc.retrigger();
    for (auto _ : state) {
        for (int i = 0; i < 512; i += Oscillator::kUpdateInterval) {
            osc.render(block.data() + i, Oscillator::kUpdateInterval, value, 0.5f, 44100.0);
        }
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.counters["time_per_sample"] = benchmark::Counter(double(state.iterations()) * 512.0,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

// Low (32.7 Hz), middle (185 Hz) and high (988 Hz) notes; saw and stored cycle.
BENCHMARK(BM_OscillatorBlock)->ArgsProduct({{1, 31, 60}, {0, 1}})->ArgNames({"note", "square"});
