#include "dsplib/studio/genlib/idol/filter_breed_biquad.h"

#include "bench/dsplib_bench.h"

// The biquad breed at 44100 Hz, 512 samples per iteration in chunks of 64;
// per_sample is per sample frame (all channels). Steady settings, and a
// cutoff moving every chunk (a coefficient ramp and the output gain fixed).

namespace {

using namespace dsplib_bench;
using ohm::studio::genlib::idol::FilterBreedBiquad;

void run(benchmark::State& state, FilterBreedBiquad::Type type, int nbr_stages, int nbr_chn, bool moving) {
    FilterBreedBiquad b;
    b.set_sample_freq(kRate);
    b.set_nbr_chn(nbr_chn);
    b.set_flavor(type, nbr_stages);
    b.clear_buffers();
    b.set_freq(1200.0);
    b.set_reso(0.4);
    b.set_fatness(0.5);
    Channels chn(nbr_chn, kBlock);
    time_breed(state, b, chn, 1200.0, 1500.0, moving);
}

void BM_LowPass4Mono(benchmark::State& state) {
    run(state, FilterBreedBiquad::Type_LOW_PASS, 4, 1, false);
}

void BM_LowPass2Stereo(benchmark::State& state) {
    run(state, FilterBreedBiquad::Type_LOW_PASS, 2, 2, false);
}

void BM_LowPass4MonoMoving(benchmark::State& state) {
    run(state, FilterBreedBiquad::Type_LOW_PASS, 4, 1, true);
}

void BM_LowPass2StereoMoving(benchmark::State& state) {
    run(state, FilterBreedBiquad::Type_LOW_PASS, 2, 2, true);
}

void BM_BandPass4Mono(benchmark::State& state) {
    run(state, FilterBreedBiquad::Type_BAND_PASS, 4, 1, false);
}

} // namespace

BENCHMARK(BM_LowPass4Mono);
BENCHMARK(BM_LowPass2Stereo);
BENCHMARK(BM_LowPass4MonoMoving);
BENCHMARK(BM_LowPass2StereoMoving);
BENCHMARK(BM_BandPass4Mono);
