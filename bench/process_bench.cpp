// processReplacing at 44.1 kHz with the default pattern playing, bare and
// through every chain, in host blocks of 32, 512 and 8192 frames; every
// iteration renders the same 8192 frames, so the times compare across block
// sizes. "rtf" is audio seconds rendered per CPU second; "heap_bytes" is
// what one instance holds after resume.
#include "tests/support/engine_fixture.h"
#include "tests/support/heap_hooks.h"
#include "tests/support/play_host.h"

#include <benchmark/benchmark.h>

#include <memory>

using testing_support::PlayHost;

namespace {

constexpr float kRate = 44100.0f;
constexpr int kFramesPerIteration = 8192;
constexpr int kBlock = 512; // for the heap figure

enum Chain { kBare, kOverdrive, kClipper, kValve, kCruncher, kDelay, kEverything };

void configure(Korvane& k, Chain chain) {
    auto disto = [&](int type) {
        k.setParameter(kDisto, 1.0f);
        k.setParameter(kDistSel, type / 4.0f + 0.01f);
        k.setParameter(kDistParam1, 0.6f);
    };
    switch (chain) {
    case kBare:
        break;
    case kOverdrive:
        disto(0);
        break;
    case kClipper:
        disto(1);
        break;
    case kValve:
        disto(2);
        break;
    case kCruncher:
        disto(3);
        break;
    case kDelay:
        k.setParameter(kDelayOn, 1.0f);
        break;
    case kEverything:
        disto(2);
        k.setParameter(kDelayOn, 1.0f);
        k.setParameter(kDelayPing, 1.0f);
        k.setParameter(kDelayFilter, 0.3f);
        break;
    }
}

void BM_Process(benchmark::State& state) {
    const int block = int(state.range(1));
    PlayHost h(kRate, block);
    h.events.reserve(1 << 20);
    configure(h.k(), Chain(state.range(0)));
    h.play(0.0);
    h.run(512 * 64, block); // past the crossfades and glides
    for (auto _ : state) {
        h.run(kFramesPerIteration, block);
        if (h.events.size() > (1u << 19))
            h.events.clear();
        benchmark::DoNotOptimize(h.left()[0]);
    }
    state.counters["rtf"] =
        benchmark::Counter(double(state.iterations()) * kFramesPerIteration / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Process)
    ->ArgNames({"chain", "block"})
    ->ArgsProduct({{kBare, kOverdrive, kClipper, kValve, kCruncher, kDelay, kEverything}, {32, 512, 8192}});

void BM_InstanceHeap(benchmark::State& state) {
    long long bytes = 0;
    for (auto _ : state) {
        std::unique_ptr<Korvane> k;
        {
            testing_support::HeapCount count;
            k = std::make_unique<Korvane>(&testing_support::minimalHost);
            k->setBlockSize(kBlock);
            k->setSampleRate(kRate);
            k->resume();
            bytes = count.bytes();
        }
        benchmark::DoNotOptimize(k.get());
    }
    state.counters["heap_bytes"] = double(bytes);
}
BENCHMARK(BM_InstanceHeap)->Iterations(3);

} // namespace
