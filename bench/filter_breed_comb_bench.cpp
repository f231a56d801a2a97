#include "dsplib/studio/genlib/idol/filter_breed_comb.h"

#include "bench/dsplib_bench.h"

// The comb breed, one channel at 44100 Hz, 512 samples per iteration in
// chunks of 64; per_sample is per sample. Steady, and a frequency moving
// every iteration (the first chunk ramps the period, weights and feedback).

namespace {

using namespace dsplib_bench;
using ohm::studio::genlib::idol::FilterBreedComb;

void run(benchmark::State& state, FilterBreedComb::Polarity polarity, bool moving) {
    FilterBreedComb b;
    b.set_sample_freq(kRate);
    b.set_nbr_chn(1);
    b.set_flavor(polarity);
    b.set_reso(0.8);
    b.set_fatness(0.5);
    Channels chn(1, kBlock);
    time_breed(state, b, chn, 220.0, 230.0, moving);
}

void BM_CombPositive(benchmark::State& state) {
    run(state, FilterBreedComb::Polarity_POS, false);
}

void BM_CombNegative(benchmark::State& state) {
    run(state, FilterBreedComb::Polarity_NEG, false);
}

void BM_CombMoving(benchmark::State& state) {
    run(state, FilterBreedComb::Polarity_POS, true);
}

} // namespace

BENCHMARK(BM_CombPositive);
BENCHMARK(BM_CombNegative);
BENCHMARK(BM_CombMoving);
