#include "dsplib/dsp/biquad_pack_sse.h"

#include "bench/dsplib_bench.h"

#include <cmath>
#include <vector>

// Arguments: stages, channels, block length, ramping (0 or 1). per_sample is
// the time per sample frame (all channels); per_biquad_sample divides it by
// the number of biquads. Ramping: a ramped change to every biquad before each
// block, with the ramp as long as the block, so that every sample ramps.

namespace {

using namespace dsplib_bench;
using BiquadPack = ohm::dsp::BiquadPackSse<ohm::archi::Vect128MemOpUnalign, ohm::archi::Vect128MemOpUnalign>;

// A resonant low-pass at f Hz, Q 2.
void low_pass(float b[3], float a[3], double f) {
    const double w = 2 * std::numbers::pi * f / kRate;
    const double alpha = std::sin(w) / 4;
    const double a0 = 1 + alpha;
    const double c = std::cos(w);
    b[0] = float((1 - c) / 2 / a0);
    b[1] = float((1 - c) / a0);
    b[2] = b[0];
    a[0] = 1;
    a[1] = float(-2 * c / a0);
    a[2] = float((1 - alpha) / a0);
}

void BM_BiquadPack(benchmark::State& state) {
    const int stages = int(state.range(0));
    const int chn = int(state.range(1));
    const long block = state.range(2);
    const bool ramping = state.range(3) != 0;

    BiquadPack pack;
    pack.set_config(stages, chn);
    float b_lo[3];
    float a_lo[3];
    float b_hi[3];
    float a_hi[3];
    low_pass(b_lo, a_lo, 800);
    low_pass(b_hi, a_hi, 2400);
    for (int i = 0; i < stages; ++i) {
        for (int j = 0; j < chn; ++j) {
            pack.set_biquad(i, j, b_lo, a_lo, false);
        }
    }
    if (ramping) {
        pack.set_ramp_time(int(block));
    }

    std::vector<std::vector<float>> bufs(chn, tone(block));
    std::vector<float*> ptr;
    for (auto& v : bufs) {
        ptr.push_back(v.data());
    }
    const float* const* src = ptr.data();
    bool hi = false;
    for (auto _ : state) {
        if (ramping) {
            hi = !hi;
            for (int i = 0; i < stages; ++i) {
                for (int j = 0; j < chn; ++j) {
                    pack.set_biquad(i, j, hi ? b_hi : b_lo, hi ? a_hi : a_lo, true);
                }
            }
        }
        pack.process_block(ptr.data(), src, 0, block);
        benchmark::DoNotOptimize(ptr.data());
        benchmark::ClobberMemory();
    }
    per_sample(state, block);
    state.counters["per_biquad_sample"] = benchmark::Counter(
        double(block) * stages * chn, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void pack_args(benchmark::internal::Benchmark* b) {
    const int configs[][2] = {{1, 4}, {4, 1}, {2, 2}, {2, 8}};
    for (const auto& c : configs) {
        for (long block : {kChunk, kBlock}) {
            for (int ramp : {0, 1}) {
                b->Args({c[0], c[1], block, ramp});
            }
        }
    }
    b->ArgNames({"stages", "chn", "block", "ramp"});
}

} // namespace

BENCHMARK(BM_BiquadPack)->Apply(pack_args);
