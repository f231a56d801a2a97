#include "dsplib/dsp/basic_mixing.h"

#include "bench/dsplib_bench.h"

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

// Every kernel of the mixing table, called through the table, at 64 and 4096
// samples. Buffers stay in cache; per_sample is the time per sample frame.

namespace {

using namespace dsplib_bench;

constexpr long kShort = 64;
constexpr long kLong = 4096;
// Room for four interleaved channels, or a stride of 2 over two channels.
constexpr long kRoom = 8;

// The arguments a kernel takes, by type: each buffer a fresh one, the length
// n, strides and channel counts 2, gains that differ so that ramps ramp.
class Args {
public:
    explicit Args(long n) : _n(n) {
        for (auto& b : _buf) {
            b = tone(kRoom * n);
        }
    }

    template <class T>
    T next() {
        if constexpr (std::is_same_v<T, float*> || std::is_same_v<T, const float*>) {
            return _buf[_nbr_buf++ % kNbrBuf].data();
        } else if constexpr (std::is_same_v<T, long>) {
            return _n;
        } else if constexpr (std::is_same_v<T, int>) {
            return 2;
        } else if constexpr (std::is_same_v<T, ohm::dsp::StereoLevel>) {
            ohm::dsp::StereoLevel m;
            if (_nbr_float++ % 2 != 0) {
                m._l2r = 0.5f;
                m._r2l = 0.25f;
            }
            return m;
        } else {
            static_assert(std::is_same_v<T, float>);
            return (_nbr_float++ % 2 == 0) ? 0.25f : 0.75f;
        }
    }

private:
    static constexpr int kNbrBuf = 6;
    long _n;
    std::vector<float> _buf[kNbrBuf];
    int _nbr_buf = 0;
    int _nbr_float = 0;
};

template <class... A>
void run_kernel(benchmark::State& state, void (*const* entry)(A...)) {
    ohm::dsp::BasicMixing::setup();
    const long n = state.range(0);
    Args pool(n);
    // Braces keep the order in which the arguments are drawn.
    const std::tuple<std::decay_t<A>...> args{pool.next<std::decay_t<A>>()...};
    for (auto _ : state) {
        std::apply(*entry, args);
        benchmark::ClobberMemory();
    }
    per_sample(state, n);
}

const bool registered = [] {
#define OHM_BENCH_KERNEL(name)                                                                                         \
    benchmark::RegisterBenchmark("BM_BasicMixing/" #name,                                                              \
                                 [](benchmark::State& s) { run_kernel(s, &ohm::dsp::BasicMixing::name); })             \
        ->Arg(kShort)                                                                                                  \
        ->Arg(kLong);
    OHM_DSP_BASIC_MIXING_KERNELS(OHM_BENCH_KERNEL)
#undef OHM_BENCH_KERNEL
    return true;
}();

} // namespace
