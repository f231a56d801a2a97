/*
 * Runs a multi-stage biquad breed inside a Rig and checks its levels against analog prototypes,
 * its limits on stage count and frequency, and its gain glide. A test attaches the breed to a Rig
 * with a channel count and rate, sets it up through apply(), then runs signals and inspects output
 * or state. Memories and the current gain carry over between runs, so tests that change a setting
 * midway depend on what ran before.
 */
#include "dsplib/studio/genlib/idol/filter_breed_biquad.h"

#include "tests/dsplib/breed_rig.h"
#include "tests/dsplib/signals.h"
#include "tests/dsplib/sine_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using breed_rig::Rig;
using ohm::studio::genlib::idol::FilterBreedBiquad;

// long(kRate) samples make one second, and level() fits the second half of it.
constexpr double kRate = 44100.0;

struct Setting {
    FilterBreedBiquad::Type type;
    int nbr_stages;
    double reso;
    double fatness;
};

// The flavour comes first and the memories are cleared before the other settings, so nothing from
// an earlier design sounds in the next measurement.
void apply(FilterBreedBiquad& b, const Setting& s, double freq = 1000.0) {
    b.set_flavor(s.type, s.nbr_stages);
    b.clear_buffers();
    b.set_freq(freq);
    b.set_reso(s.reso);
    b.set_fatness(s.fatness);
}

// Steady level of a sine at probe Hz through the breed.
double level(Rig& rig, double probe) {
    const std::vector<float> y = rig.run(signals::sine(long(kRate), probe / kRate));
    return sine_fit::amplitude(y, long(kRate) / 2, probe / kRate);
}

double db(double v) {
    return 20.0 * std::log10(v);
}

// One row of the table. With a reference the measured level is a ratio: the band-pass rows ask for
// 0.7071 of the 1000 Hz level at 618.7 and 1613.6 Hz, its two -3 dB edges, whatever the gain at
// the centre.
struct Magnitude {
    Setting setting;
    double probe;
    double expected; // linear
    double tol; // relative
    double reference = 0.0; // level relative to this frequency's; 0: absolute
};

class BiquadMagnitude : public ::testing::TestWithParam<Magnitude> {};

// Against the analog prototypes at 1 kHz, 44.1 kHz.
TEST_P(BiquadMagnitude, FollowsThePrototype) {
    const Magnitude m = GetParam();
    FilterBreedBiquad b;
    Rig rig(b, 1, kRate);
    apply(b, m.setting);
    double got = level(rig, m.probe);
    if (m.reference > 0.0) {
        // This second run goes through the same breed. Whatever the first sine left in the
        // memories has died away before the half that level() fits.
        got /= level(rig, m.reference);
    }
    // A perfect notch has no level to divide by, so it gets an absolute limit and m.tol is not
    // used.
    if (m.expected == 0.0) {
        EXPECT_LT(got, 1e-3);
    } else {
        EXPECT_NEAR(got / m.expected, 1.0, m.tol) << db(got) << " dB";
    }
}

// Low-pass levels in dB one octave above the cutoff for 1, 2 and 4 stages, so stages / 2 is the
// index: 1 gives 0, 2 gives 1, 4 gives 2. The dB figure doubles with the stage count.
const double kLowPass2k[] = {-12.39, -24.28, -48.52};

// clang-format off
INSTANTIATE_TEST_SUITE_P(Types, BiquadMagnitude, ::testing::Values(
    Magnitude{{FilterBreedBiquad::Type_LOW_PASS, 1, 0.0, 0.0}, 1000.0, std::pow(10.0, -3.01 / 20.0), 1e-3},
    Magnitude{{FilterBreedBiquad::Type_LOW_PASS, 1, 0.0, 0.0}, 2000.0, std::pow(10.0, kLowPass2k[0] / 20.0), 2e-3},
    Magnitude{{FilterBreedBiquad::Type_LOW_PASS, 2, 0.0, 0.0}, 2000.0, std::pow(10.0, kLowPass2k[1] / 20.0), 2e-3},
    Magnitude{{FilterBreedBiquad::Type_LOW_PASS, 4, 0.0, 0.0}, 2000.0, std::pow(10.0, kLowPass2k[2] / 20.0), 2e-3},
    Magnitude{{FilterBreedBiquad::Type_HIGH_PASS, 1, 0.0, 0.0}, 100.0, std::pow(10.0, -40.03 / 20.0), 2e-3},
    Magnitude{{FilterBreedBiquad::Type_BAND_PASS, 1, 0.5, 0.0}, 618.7, 0.7071, 1e-3, 1000.0},
    Magnitude{{FilterBreedBiquad::Type_BAND_PASS, 1, 0.5, 0.0}, 1613.6, 0.7071, 1e-3, 1000.0},
    Magnitude{{FilterBreedBiquad::Type_PEAK, 1, 1.0, 1.0}, 1000.0, 100.0, 1e-3},
    Magnitude{{FilterBreedBiquad::Type_NOTCH, 1, 0.0, 0.0}, 1000.0, 0.0, 0.0},
    Magnitude{{FilterBreedBiquad::Type_NOTCH, 1, 0.0, 0.0}, 500.0, 0.8326, 1e-3},
    Magnitude{{FilterBreedBiquad::Type_LOW_PASS, 1, 1.0, 1.0}, 1000.0, 70.71, 1e-3},
    Magnitude{{FilterBreedBiquad::Type_LOW_PASS, 1, 1.0, 0.0}, 1000.0, 22.36, 1e-3}));
// clang-format on

TEST(FilterBreedBiquad, AFlavourChangeWithoutAClearTakesEffect) {
    // The old design used to stay until the next clear.
    FilterBreedBiquad b;
    Rig rig(b, 1, kRate);
    apply(b, {FilterBreedBiquad::Type_LOW_PASS, 1, 0.0, 0.0});
    // Running a block puts the low-pass to work first, so the measurements below really follow a
    // change of a design in use. The 1000 Hz cutoff set by apply() stays in force.
    rig.run(std::vector<float>(256, 0.0f));
    b.set_flavor(FilterBreedBiquad::Type_HIGH_PASS, 1);
    EXPECT_NEAR(db(level(rig, 100.0)), -40.03, 0.02);
    b.set_flavor(FilterBreedBiquad::Type_LOW_PASS, 4);
    EXPECT_NEAR(db(level(rig, 2000.0)), -48.52, 0.02);
}

TEST(FilterBreedBiquad, StageCountsAreHeldToOneToFour) {
    struct Case {
        int asked;
        int held;
    };
    for (const Case c : {Case{0, 1}, Case{-3, 1}, Case{4, 4}, Case{5, 4}, Case{64, 4}}) {
        FilterBreedBiquad b;
        Rig rig(b, 2, kRate);
        apply(b, {FilterBreedBiquad::Type_LOW_PASS, c.asked, 0.0, 0.0});
        EXPECT_EQ(b.get_nbr_stages(), c.held) << c.asked;
        std::vector<std::vector<float>> x{signals::sine(300, 0.01), signals::sine(300, 0.01)};
        rig.run(x);
        // Both channels got the same input, so a stage applied to one channel only would make them
        // differ.
        EXPECT_EQ(x[0], x[1]);
        EXPECT_TRUE(std::isfinite(x[0].back()));
    }
}

TEST(FilterBreedBiquad, ChannelsGetEveryStage) {
    for (int stages : {1, 2, 4}) {
        FilterBreedBiquad b;
        Rig rig(b, 3, kRate);
        apply(b, {FilterBreedBiquad::Type_LOW_PASS, stages, 0.3, 0.5});
        // The probe is at 2000 Hz, the frequency for which kLowPass2k holds the levels.
        std::vector<std::vector<float>> x(3, signals::sine(2000, 2000.0 / kRate));
        rig.run(x);
        EXPECT_EQ(x[0], x[1]) << stages;
        EXPECT_EQ(x[0], x[2]) << stages;
        EXPECT_NEAR(sine_fit::amplitude(x[2], 1000, 2000.0 / kRate), std::pow(10.0, kLowPass2k[stages / 2] / 20.0),
                    0.05)
            << stages;
    }
}

TEST(FilterBreedBiquad, AGainGlideLandsExactlyOnItsTarget) {
    FilterBreedBiquad b;
    Rig rig(b, 1, kRate);
    apply(b, {FilterBreedBiquad::Type_LOW_PASS, 1, 1.0, 1.0});
    rig.run(std::vector<float>(64, 0.0f));
    EXPECT_EQ(b.get_gain(), 1.0);
    // Fatness 0 lowers the gain target at full resonance from 1 to 10^-0.5, about 0.316. It also
    // explains the two resonant low-pass levels in the table above: 70.71 * 0.316 = 22.36.
    b.set_fatness(0.0);
    // 5 ms at 44.1 kHz: 220.5 samples.
    rig.run(std::vector<float>(220, 0.0f), 220);
    // After 220 of 220.5 samples about 0.0016 of the way down remains, so the gain is still
    // strictly above its target. One more sample must land on it exactly, without overshoot.
    EXPECT_LT(b.get_gain(), 1.0);
    EXPECT_GT(b.get_gain(), b.get_gain_target());
    rig.run(std::vector<float>(1, 0.0f));
    EXPECT_EQ(b.get_gain(), b.get_gain_target());
    EXPECT_NEAR(b.get_gain_target(), std::pow(10.0, -0.5), 1e-12);
}

TEST(FilterBreedBiquad, AGainRampScalesEachInputSampleOnTheLine) {
    // The gain works ahead of the sections, so that memories filled at the
    // old gain are not scaled again: the output is that of a breed at gain 1
    // fed the input scaled on the line.
    FilterBreedBiquad b;
    FilterBreedBiquad unity;
    Rig rig(b, 1, kRate);
    Rig rig_unity(unity, 1, kRate);
    for (FilterBreedBiquad* p : {&b, &unity}) {
        apply(*p, {FilterBreedBiquad::Type_PEAK, 1, 0.5, 1.0});
    }
    // Both breeds settle on the same constant at gain 1, so their memories agree when the glide
    // starts. Only b then gets a new fatness.
    rig.run(std::vector<float>(4410, 1.0f));
    rig_unity.run(std::vector<float>(4410, 1.0f));
    b.set_fatness(0.0);
    // Read before the run, because processing the block moves the gain along.
    const double g0 = b.get_gain();
    const std::vector<float> y = rig.run(std::vector<float>(7, 1.0f), 7);
    const float step = (float(b.get_gain()) - float(g0)) / 7.0f;
    EXPECT_LT(b.get_gain(), g0);
    std::vector<float> x(7);
    for (int i = 0; i < 7; ++i) {
        // The first sample is scaled by the old gain and the seventh by one step less than the
        // full move, since the new gain belongs to the sample after the block. Here the gain goes
        // from 1 to about 0.978 in steps of roughly -0.0031.
        x[std::size_t(i)] = float(g0) + float(i) * step;
    }
    const std::vector<float> want = rig_unity.run(x, 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_NEAR(y[std::size_t(i)], want[std::size_t(i)], 1e-5) << i;
    }
}

TEST(FilterBreedBiquad, BandPassBelowHalfResonanceKeepsAPositiveWidth) {
    // Once 10 / f passed q the width q - lo went negative and the band-pass
    // unstable (resonance 0.4 at 3 Hz, say). The frequency is held to 10 Hz
    // and the lower edge to the frequency at most.
    for (double freq : {3.0, 10.0, 12.0, 20.0}) {
        for (double reso : {0.0, 0.2, 0.4, 0.49}) {
            for (int stages : {1, 2, 4}) {
                FilterBreedBiquad b;
                Rig rig(b, 1, kRate);
                apply(b, {FilterBreedBiquad::Type_BAND_PASS, stages, reso, 1.0}, freq);
                std::vector<float> y = rig.run(signals::noise(8820, 3));
                // The coefficients are checked as well as the output: at a few hertz an unstable
                // section grows so slowly that 8820 samples, 0.2 s, might not reveal it.
                for (int s = 0; s < stages; ++s) {
                    const auto& sec = b.get_active_section(s);
                    EXPECT_GT(sec.a1, 0.0f) << freq << " " << reso << " " << stages;
                    EXPECT_GT(sec.a2, 0.0f) << freq << " " << reso << " " << stages;
                }
                float peak = 0.0f;
                for (float v : y) {
                    ASSERT_TRUE(std::isfinite(v)) << freq << " " << reso << " " << stages;
                    peak = std::max(peak, std::fabs(v));
                }
                EXPECT_LT(peak, 4.0f) << freq << " " << reso << " " << stages;
            }
        }
    }
}

TEST(FilterBreedBiquad, FrequenciesAreHeldToWhatTheRateRealises) {
    // Outside 10 Hz .. 0.49 fs the breed sounds as at the nearer bound.
    struct Case {
        double asked;
        double held;
    };
    // Ordered comparisons with NaN are false, so it can slip through a range check that tests only
    // for values outside the bounds. It must end at the lower bound like a frequency that is too
    // small.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case c :
         {Case{0.0, 10.0}, Case{-50.0, 10.0}, Case{nan, 10.0}, Case{22050.0, 0.49 * kRate}, Case{1e6, 0.49 * kRate}}) {
        FilterBreedBiquad b;
        FilterBreedBiquad at_bound;
        Rig rig(b, 1, kRate);
        Rig rig_bound(at_bound, 1, kRate);
        apply(b, {FilterBreedBiquad::Type_LOW_PASS, 2, 0.3, 1.0}, c.asked);
        apply(at_bound, {FilterBreedBiquad::Type_LOW_PASS, 2, 0.3, 1.0}, c.held);
        const std::vector<float> x = signals::noise(2000, 4);
        // Exact equality is fair here: both breeds have the same settings and input, so once the
        // frequency is held they must do identical arithmetic. The upper bound is 0.49 * 44100 =
        // 21609 Hz, just under half the rate, where the prewarping tangent would run to infinity.
        EXPECT_EQ(rig.run(x), rig_bound.run(x)) << c.asked;
    }
}

} // namespace
