#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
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

// nbr_chn channels of the test tone, and the pointer arrays a breed takes.
// refill() puts the tone back, so that every iteration filters the same
// signal rather than what the last one left.
class Channels {
public:
    Channels(int nbr_chn, long n) : _src(tone(n)), _buf(std::size_t(nbr_chn), _src) {
        for (auto& c : _buf) {
            _ptr.push_back(c.data());
        }
    }
    float* const* ptr() { return _ptr.data(); }
    long size() const { return long(_src.size()); }
    void refill() {
        for (auto& c : _buf) {
            std::copy(_src.begin(), _src.end(), c.begin());
        }
    }

private:
    std::vector<float> _src;
    std::vector<std::vector<float>> _buf;
    std::vector<float*> _ptr;
};

// Drives a breed the way the filter module does: an update when one is
// due, then chunks of 64, in place.
template <class Breed>
void run_chunks(Breed& breed, Channels& chn) {
    for (long p = 0; p < chn.size(); p += kChunk) {
        if (breed.is_update_needed()) {
            breed.update_filter();
        }
        breed.process_block(chn.ptr(), chn.ptr(), p, p + kChunk < chn.size() ? p + kChunk : chn.size());
    }
}

// Times a breed over the channels, an iteration per block. Moving: the
// frequency swaps between f and f_alt every iteration, so each block
// starts with a change.
template <class Breed>
void time_breed(benchmark::State& state, Breed& breed, Channels& chn, double f, double f_alt, bool moving) {
    breed.set_freq(f);
    for (auto _ : state) {
        chn.refill();
        if (moving) {
            std::swap(f, f_alt);
            breed.set_freq(f);
        }
        run_chunks(breed, chn);
        benchmark::DoNotOptimize(chn.ptr()[0]);
        benchmark::ClobberMemory();
    }
    per_sample(state, chn.size());
}

} // namespace dsplib_bench
