#include "dsplib/studio/genlib/idol/filter_breed_moog_classic.h"
#include "dsplib/studio/genlib/idol/filter_breed_squeezer.h"

#include "bench/dsplib_bench.h"

#include "dsplib/aligned_array.h"

// The three ladder breeds side by side: one channel at 44100 Hz, 512
// samples per iteration in chunks of 64; per_sample is per base-rate
// sample. Steady: a fixed cutoff. Moving: a new cutoff every chunk, so
// every chunk glides.

namespace {

using namespace dsplib_bench;
using namespace ohm::studio::genlib::idol;

template <class Breed>
void run(benchmark::State& state, bool moving) {
    ohm::AlignedArray<float> tmp;
    tmp.resize(256);
    Breed b;
    b.set_tmp_buf(tmp.data());
    b.set_sample_freq(kRate);
    b.set_nbr_chn(1);
    b.set_reso(0.6);
    b.set_fatness(0.7);
    Channels chn(1, kBlock);
    time_breed(state, b, chn, 1200.0, 1500.0, moving);
}

template <class Breed>
void BM_Steady(benchmark::State& state) {
    run<Breed>(state, false);
}

template <class Breed>
void BM_Moving(benchmark::State& state) {
    run<Breed>(state, true);
}

using Bypass = FilterBreedSqueezer<ohm::dsp::FilterSqueezerOpBypass>;
using Defect = FilterBreedSqueezer<ohm::dsp::FilterSqueezerOpDefect>;

} // namespace

BENCHMARK(BM_Steady<FilterBreedMoogClassic>);
BENCHMARK(BM_Steady<Bypass>);
BENCHMARK(BM_Steady<Defect>);
BENCHMARK(BM_Moving<FilterBreedMoogClassic>);
BENCHMARK(BM_Moving<Bypass>);
BENCHMARK(BM_Moving<Defect>);
