/*
 * Checks the feedback comb by its steady gains, its decay rate, the limits on its frequency and
 * what survives a change of channels or rate. The tests wrap a breed in a Rig that feeds it
 * signals, set it through apply() and compare samples, getters or a fitted sine amplitude with
 * closed-form values. The breed keeps its ring between runs, so successive run() calls on one Rig
 * continue the same sound.
 */
#include "dsplib/studio/genlib/idol/filter_breed_comb.h"

#include "tests/dsplib/breed_rig.h"
#include "tests/dsplib/signals.h"
#include "tests/dsplib/sine_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using breed_rig::Rig;
using ohm::studio::genlib::idol::FilterBreedComb;

constexpr double kRate = 44100.0;

void apply(FilterBreedComb& b, FilterBreedComb::Polarity p, double freq, double reso, double fatness = 1.0) {
    b.set_flavor(p);
    b.set_freq(freq);
    b.set_reso(reso);
    b.set_fatness(fatness);
}

// The first half of the run is left out of the fit so that the ring can build up. At 1 kHz the
// skipped second holds about 1000 passes of the loop, enough for a feedback of 0.946 to settle.
double level(Rig& rig, double probe, long n = 2 * long(kRate)) {
    const std::vector<float> y = rig.run(signals::sine(n, probe / kRate));
    return sine_fit::amplitude(y, n / 2, probe / kRate);
}

TEST(FilterBreedComb, MagnitudesOfBothPolarities) {
    struct Case {
        FilterBreedComb::Polarity polarity;
        double probe;
        double expected;
    };
    // 1 / (1 -+ fb) at the peaks and troughs, fb = sin(pi / 4)^(160 / f).
    const Case cases[] = {{FilterBreedComb::Polarity_POS, 1000.0, 18.54},
                          {FilterBreedComb::Polarity_POS, 1500.0, 0.514},
                          {FilterBreedComb::Polarity_NEG, 1000.0, 36.57},
                          {FilterBreedComb::Polarity_NEG, 2000.0, 0.507}};
    // Resonance 0.5 at 1 kHz gives 0.7071^0.16 = 0.94606, and 1 / (1 - 0.94606) = 18.54. The
    // negative polarity peaks at 1 kHz with a loop half as long, so its feedback is the square
    // root, 0.97266, which gives 36.57 and puts the trough at 2 kHz instead of 1.5 kHz.
    for (const Case& c : cases) {
        FilterBreedComb b;
        Rig rig(b, 1, kRate);
        apply(b, c.polarity, 1000.0, 0.5);
        EXPECT_NEAR(level(rig, c.probe) / c.expected, 1.0, 2e-3) << c.polarity << " " << c.probe;
    }
}

TEST(FilterBreedComb, DecayPerSecondDoesNotDependOnTheFrequency) {
    // sin(0.45 pi)^160 = 0.1378 per second.
    for (double freq : {100.0, 1000.0}) {
        FilterBreedComb b;
        Rig rig(b, 1, kRate);
        apply(b, FilterBreedComb::Polarity_POS, freq, 0.9);
        rig.run(signals::sine(long(kRate), freq / kRate));
        const long n = 3 * long(kRate);
        const std::vector<float> tail = rig.run(std::vector<float>(std::size_t(n), 0.0f));
        const long w = long(kRate) / 10;
        // The two windows start one second apart and span 4410 samples, 10 periods at 100 Hz and
        // 100 at 1 kHz, so their ratio is the decay per second. The loop is passed f times a
        // second, and (s^(160 / f))^f leaves s^160 whatever f is.
        const double a = sine_fit::amplitude(tail.data(), long(kRate) / 2, long(kRate) / 2 + w, freq / kRate);
        const double c = sine_fit::amplitude(tail.data(), 3 * long(kRate) / 2, 3 * long(kRate) / 2 + w, freq / kRate);
        EXPECT_NEAR(c / a, 0.1378, 2e-3) << freq;
    }
}

TEST(FilterBreedComb, FrequenciesBelowTwentyHertzPlayAsTwenty) {
    // Below about 10.8 Hz the ring used to be outgrown; at 0 Hz NaN filled it.
    FilterBreedComb ref;
    Rig ref_rig(ref, 1, kRate);
    apply(ref, FilterBreedComb::Polarity_POS, 20.0, 0.7);
    const std::vector<float> x = signals::sine(20000, 0.001);
    const std::vector<float> want = ref_rig.run(x);
    // NaN compares false with any limit, so a plain "less than 20" test would let it through.
    for (double freq : {10.0, 5.0, 0.0, -3.0, std::numeric_limits<double>::quiet_NaN()}) {
        FilterBreedComb b;
        Rig rig(b, 1, kRate);
        apply(b, FilterBreedComb::Polarity_POS, freq, 0.7);
        EXPECT_EQ(rig.run(x), want) << freq;
        EXPECT_EQ(b.get_freq_eff(), 20.0) << freq;
    }
}

TEST(FilterBreedComb, FrequenciesAboveAQuarterOfTheRateAreHeldThere) {
    struct Case {
        FilterBreedComb::Polarity polarity;
        double freq;
    };
    // The negative polarity reaches the limit of 11025 Hz from 8 kHz already, because its
    // half-length loop works like one at 16 kHz.
    for (const Case c : {Case{FilterBreedComb::Polarity_POS, 15000.0}, Case{FilterBreedComb::Polarity_NEG, 8000.0}}) {
        FilterBreedComb b;
        Rig rig(b, 1, kRate);
        apply(b, c.polarity, c.freq, 1.0);
        rig.run(std::vector<float>(64, 0.0f));
        EXPECT_EQ(b.get_freq_eff(), kRate / 4.0) << c.freq;
        // Full resonance gives sin(pi / 2) = 1, a loop that would not decay, so the size of the
        // feedback stops at 0.999.
        EXPECT_NEAR(std::fabs(b.get_fdbk()), 0.999, 1e-12);
    }
}

TEST(FilterBreedComb, ChannelsAddedLaterPlayTheCurrentSettings) {
    // New channels used to start at 441 Hz, feedback 0.5.
    FilterBreedComb b;
    Rig rig(b, 1, kRate);
    apply(b, FilterBreedComb::Polarity_POS, 1000.0, 0.5);
    rig.run(std::vector<float>(256, 0.0f));
    b.set_nbr_chn(3);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(b.get_channel(c).get_freq(), 1000.0f) << c;
        EXPECT_EQ(b.get_channel(c).get_fdbk(), float(b.get_fdbk())) << c;
    }
    const long n = 2 * long(kRate);
    std::vector<std::vector<float>> x(3, signals::sine(n, 1000.0 / kRate));
    rig.run(x);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(sine_fit::amplitude(x[std::size_t(c)], n / 2, 1000.0 / kRate) / 18.54, 1.0, 2e-3) << c;
    }
}

TEST(FilterBreedComb, WithoutResonanceOnlyTheDcBlockerActs) {
    for (double fatness : {0.0, 1.0}) {
        FilterBreedComb b;
        Rig rig(b, 1, kRate);
        // sin(0) = 0 takes the feedback to zero, which leaves nothing for the fatness to change.
        apply(b, FilterBreedComb::Polarity_NEG, 700.0, 0.0, fatness);
        EXPECT_NEAR(level(rig, 3000.0, long(kRate)), 1.0, 1e-4) << fatness;
        // A constant dies away.
        const std::vector<float> y = rig.run(std::vector<float>(44100, 1.0f));
        EXPECT_LT(std::fabs(y.back()), 1e-3) << fatness;
    }
}

TEST(FilterBreedComb, TheFirstBlockFadesTheInputIn) {
    FilterBreedComb b;
    Rig rig(b, 1, kRate);
    const std::vector<float> y = rig.run(std::vector<float>(64, 1.0f));
    EXPECT_EQ(y[0], 0.0f);
    // A linear ramp over the 64 samples would stand at 0.5 by sample 32; 0.4 leaves room for the
    // DC blocker's droop.
    EXPECT_GT(y[32], 0.4f);
}

TEST(FilterBreedComb, ARateChangeClearsTheRingsAndKeepsTheSettings) {
    FilterBreedComb b;
    Rig rig(b, 1, kRate);
    apply(b, FilterBreedComb::Polarity_POS, 300.0, 0.95);
    rig.run(signals::sine(4410, 0.01));
    b.set_sample_freq(48000.0);
    // At 48 kHz a 300 Hz loop is 160 samples long, so 2000 samples of silence would let any
    // leftover come round twelve times.
    const std::vector<float> y = rig.run(std::vector<float>(2000, 0.0f));
    EXPECT_EQ(y, std::vector<float>(2000, 0.0f));
    EXPECT_EQ(b.get_channel(0).get_freq(), 300.0f);
    // One period of 20 Hz, the lowest frequency played, takes 48000 / 20 = 2400 samples at the new
    // rate.
    EXPECT_GT(b.get_channel(0).get_delay_line().get_len(), 2400);
}

} // namespace
