/*
 * Times four distortion units on the same 512-sample saw, either directly at the host rate or
 * between a 4x upsampler and a 4x downsampler. Overloads of setUp and turn supply what differs
 * between units. Each iteration copies the saw afresh and walks it in pieces of 64, while the unit
 * and resamplers live on across iterations.
 */
#include "dsplib/studio/genlib/downsampler4x.h"
#include "dsplib/studio/genlib/upsampler4x.h"
#include "engine/dsp/clipper12.h"
#include "engine/dsp/cruncher.h"
#include "engine/dsp/overdrive.h"
#include "engine/dsp/valve.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstring>
#include <pmmintrin.h>
#include <xmmintrin.h>

// The engine runs the units on pieces of at most 64 host samples, in
// blocks from the host (512 here, at 44100 Hz), with flush-to-zero on.

namespace {

// Must stay a multiple of kPiece: the loops take whole pieces (8 here), so a remainder would run
// past the end of the buffer.
constexpr int kBlock = 512;
constexpr int kPiece = 64;

struct Signal {
    std::array<float, kBlock> src;
    Signal() {
        // A bright bass line: a 55 Hz saw at 0.8.
        for (int i = 0; i < kBlock; ++i) {
            // A period is about 802 samples, so a block is one ramp from -0.8 to about 0.22.
            const double ph = std::fmod(55.0 * i / 44100.0, 1.0);
            src[std::size_t(i)] = float(0.8 * (2.0 * ph - 1.0));
        }
    }
};

void flushToZero() {
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
}

// Fallback for a unit without an overload. Keep new overloads above the benchmark templates: one
// declared after them would not be found, and this empty one would run instead.
template <class Unit>
void setUp(Unit&) {}
void setUp(Overdrive& u) {
    u.m_drive = 0.6f;
    u.m_mix = 0.5f;
}
void setUp(Valve& u) {
    u.setSamplerate(44100);
    u.m_drive = 0.6f;
}
void setUp(Cruncher& u) {
    u.setDrive(0.6f);
    u.setThreshold(0.5f);
}
void setUp(Clipper12& u) {
    u.setSamplerate(44100);
    u.clear();
    u.m_drive = 0.6f;
    u.m_scream = 0.5f;
}

void perSample(benchmark::State& state) {
    state.counters["per_sample"] =
        benchmark::Counter(double(kBlock), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <class Unit>
void BM_HostRate(benchmark::State& state) {
    flushToZero();
    Signal sig;
    Unit unit;
    setUp(unit);
    std::array<float, kBlock> buf;
    for (auto _ : state) {
        // The unit works in place; without this copy it would distort its own last output.
        std::memcpy(buf.data(), sig.src.data(), sizeof(buf));
        for (int p = 0; p < kBlock; p += kPiece) {
            unit.process(buf.data() + p, kPiece);
        }
        benchmark::DoNotOptimize(buf.data());
        benchmark::ClobberMemory();
    }
    perSample(state);
}

// A knob being turned keeps the units' parameter glides running.
template <class Unit>
void turn(Unit&, float) {}
void turn(Valve& u, float v) {
    u.m_drive = v;
}
void turn(Clipper12& u, float v) {
    u.m_scream = v;
}

template <class Unit, bool kTurning = false>
void BM_Oversampled(benchmark::State& state) {
    flushToZero();
    Signal sig;
    Unit unit;
    setUp(unit);
    int block = 0;
    ohm::studio::genlib::Upsampler4x up;
    ohm::studio::genlib::Downsampler4x down;
    up.set_nbr_chn(1);
    down.set_nbr_chn(1);
    std::array<float, kBlock> buf;
    alignas(16) std::array<float, 4 * kPiece> work;
    for (auto _ : state) {
        if (kTurning) {
            // Iterations 0 to 7 get 0.3, 8 to 15 get 0.7, then 0.3 again.
            turn(unit, (block++ / 8) % 2 == 0 ? 0.3f : 0.7f);
        }
        std::memcpy(buf.data(), sig.src.data(), sizeof(buf));
        for (int p = 0; p < kBlock; p += kPiece) {
            up.process_block_1ch(0, work.data(), buf.data() + p, kPiece);
            unit.process(work.data(), 4 * kPiece);
            down.process_block_1ch(0, buf.data() + p, work.data(), kPiece);
        }
        benchmark::DoNotOptimize(buf.data());
        benchmark::ClobberMemory();
    }
    perSample(state);
}

} // namespace

BENCHMARK(BM_HostRate<Overdrive>);
BENCHMARK(BM_HostRate<Clipper12>);
BENCHMARK(BM_HostRate<Valve>);
BENCHMARK(BM_HostRate<Cruncher>);
BENCHMARK(BM_Oversampled<Overdrive>);
BENCHMARK(BM_Oversampled<Clipper12>);
BENCHMARK(BM_Oversampled<Valve>);
BENCHMARK(BM_Oversampled<Cruncher>);
// Only these two units have a turn overload; for the others the setting would stay still.
BENCHMARK(BM_Oversampled<Clipper12, true>);
BENCHMARK(BM_Oversampled<Valve, true>);
