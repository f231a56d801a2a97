/*
 * Runs the same filters by two routes, through FilterModule and on a bare breed, so that the gap
 * between paired results is the module's own cost. Both routes use the same cutoff, resonance and
 * fatness, and both refill the channels inside the timed loop, so the copy weighs equally on each.
 */
#include "dsplib/studio/genlib/idol/filter_module.h"

#include "bench/dsplib_bench.h"

#include "dsplib/aligned_array.h"

// What the module adds: one call over 512 samples against the same breed
// driven directly in chunks of 64, at 44100 Hz; per_sample is per sample.
// The cheapest breeds show the overhead most.

namespace {

using namespace dsplib_bench;
using namespace ohm::studio::genlib::idol;

// Holds only what goes through the common interface; the flavor is set on the concrete type,
// before direct is called.
void set_up(FilterBreedInterface& b, int nbr_chn) {
    b.set_sample_freq(kRate);
    b.set_nbr_chn(nbr_chn);
    b.clear_buffers();
    b.set_freq(1200.0);
    b.set_reso(0.4);
    b.set_fatness(0.5);
}

void module(benchmark::State& state, IdolType type, int nbr_chn) {
    FilterModule m;
    m.set_nbr_chn(nbr_chn);
    m.set_type(type);
    m.set_freq(1200.0);
    m.set_reso(0.4);
    m.set_fatness(0.5);
    Channels chn(nbr_chn, kBlock);
    for (auto _ : state) {
        chn.refill();
        m.process_block(chn.ptr(), chn.ptr(), 0, kBlock);
        benchmark::DoNotOptimize(chn.ptr()[0]);
        benchmark::ClobberMemory();
    }
    per_sample(state, kBlock);
}

template <class Breed>
void direct(benchmark::State& state, Breed& b, int nbr_chn) {
    // The breed belongs to the caller and outlives this buffer, so it must not process again once
    // direct has returned.
    ohm::AlignedArray<float> tmp;
    tmp.resize(256);
    b.set_tmp_buf(tmp.data());
    set_up(b, nbr_chn);
    Channels chn(nbr_chn, kBlock);
    // With moving false the second frequency is not used; it just repeats the first.
    time_breed(state, b, chn, 1200.0, 1200.0, false);
}

void BM_ModuleLowPass4(benchmark::State& state) {
    module(state, IdolType_LOW_PASS_4, 1);
}

void BM_DirectLowPass4(benchmark::State& state) {
    FilterBreedBiquad b;
    b.set_flavor(FilterBreedBiquad::Type_LOW_PASS, 4);
    direct(state, b, 1);
}

void BM_ModuleComb(benchmark::State& state) {
    module(state, IdolType_COMB_POS, 1);
}

void BM_DirectComb(benchmark::State& state) {
    FilterBreedComb b;
    b.set_flavor(FilterBreedComb::Polarity_POS);
    direct(state, b, 1);
}

void BM_ModuleMoogClassic(benchmark::State& state) {
    module(state, IdolType_MOOG_CLASSIC, 1);
}

void BM_DirectMoogClassic(benchmark::State& state) {
    FilterBreedMoogClassic b;
    direct(state, b, 1);
}

} // namespace

// Each module run is followed by its direct counterpart, for reading in pairs.
BENCHMARK(BM_ModuleLowPass4);
BENCHMARK(BM_DirectLowPass4);
BENCHMARK(BM_ModuleComb);
BENCHMARK(BM_DirectComb);
BENCHMARK(BM_ModuleMoogClassic);
BENCHMARK(BM_DirectMoogClassic);
