#include "dsplib/dsp/filter_moog_sse.h"

#include "bench/dsplib_bench.h"

#include <vector>

// The ladder alone at 4 x 44100 Hz, 256 oversampled samples per call (a
// chunk of 64 at the base rate); per_sample is per oversampled sample.

namespace {

using namespace dsplib_bench;

void BM_FilterMoogSse(benchmark::State& state) {
    ohm::dsp::FilterMoogSse f;
    f.set_sample_freq(float(4.0 * kRate));
    f.set_freq(1200.0f);
    f.set_reso(0.6f);
    f.update_coef();
    const std::vector<float> src = tone(4 * kBlock, 4.0 * kRate);
    std::vector<float> dst(src.size());
    for (auto _ : state) {
        for (long p = 0; p < 4 * kBlock; p += 4 * kChunk) {
            f.process_block(dst.data() + p, src.data() + p, 4 * kChunk);
        }
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    per_sample(state, 4 * kBlock);
}

// The cutoff moving on every sample: the fast coefficients each time.
void BM_FilterMoogSseGliding(benchmark::State& state) {
    ohm::dsp::FilterMoogSse f;
    f.set_sample_freq(float(4.0 * kRate));
    f.set_reso(0.6f);
    f.update_coef();
    std::vector<float> buf = tone(4 * kChunk, 4.0 * kRate);
    double f0 = 1000.0;
    for (auto _ : state) {
        for (long p = 0; p < kBlock; p += kChunk) {
            const double f1 = f0 == 1000.0 ? 2000.0 : 1000.0;
            f.process_block_ramp(buf.data(), 4 * kChunk, f0, f1);
            f0 = f1;
        }
        benchmark::DoNotOptimize(buf.data());
        benchmark::ClobberMemory();
    }
    per_sample(state, 4 * kBlock);
}

} // namespace

BENCHMARK(BM_FilterMoogSse);
BENCHMARK(BM_FilterMoogSseGliding);
