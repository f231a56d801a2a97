/*
 * Checks a designer of half-band filters by measuring the filters its coefficients give, not by
 * comparing the coefficients with stored ones. design() fetches them through a fixed buffer and
 * magnitude() evaluates the response straight from them, so the parameterized cases can scan the
 * stop band and the pass band against the attenuation asked for. Two sweeps check that a harder
 * specification never lowers the count, and a last group checks that refused arguments leave the
 * output buffer untouched.
 */
#include "platform/hiir/PolyphaseIir2Designer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {

using hiir::PolyphaseIir2Designer;

// |H| of the two-path half-band filter at frequency f (relative to the
// filter's own sample rate), evaluated directly from the coefficients.
double magnitude(const std::vector<double>& coefs, double f) {
    // This is the unit delay on the unit circle. The sections below work on its square, a delay of
    // two samples.
    const std::complex<double> zi = std::polar(1.0, -2.0 * std::numbers::pi * f);
    const std::complex<double> zi2 = zi * zi;
    std::complex<double> a0 = 1.0;
    std::complex<double> a1 = 1.0;
    for (std::size_t i = 0; i < coefs.size(); ++i) {
        // Each section is an all-pass in the squared delay, so it turns the phase and leaves the
        // magnitude at 1. Coefficients alternate between the two paths, which makes their order
        // part of the result.
        const std::complex<double> ap = (coefs[i] + zi2) / (1.0 + coefs[i] * zi2);
        (i % 2 == 0 ? a0 : a1) *= ap;
    }
    // The second path is one sample late. At frequency 0 the paths agree and give 1; at 0.5 the
    // delay is -1 and they cancel to 0.
    return std::abs(0.5 * (a0 + zi * a1));
}

std::vector<double> design(double attenuation, double transition) {
    std::array<double, PolyphaseIir2Designer::kMaxNbrCoefs> buf{};
    const int n = PolyphaseIir2Designer::compute_coefs(buf.data(), attenuation, transition);
    // Only the part that was written is copied. A refused design returns 0 and gives an empty
    // vector.
    return {buf.begin(), buf.begin() + n};
}

struct DesignCase {
    double attenuation;
    double transition;
    int nbr_coefs;
};

class DesignTest : public ::testing::TestWithParam<DesignCase> {};

TEST_P(DesignTest, GivesExpectedCountAndReachesAttenuation) {
    const DesignCase c = GetParam();
    EXPECT_EQ(PolyphaseIir2Designer::compute_nbr_coefs_from_proto(c.attenuation, c.transition), c.nbr_coefs);
    const std::vector<double> coefs = design(c.attenuation, c.transition);
    ASSERT_EQ(static_cast<int>(coefs.size()), c.nbr_coefs);

    // Values between 0 and 1 keep the filter stable, as the poles lie at radius sqrt(c). The
    // strict rise also excludes duplicates and fixes which path each coefficient goes to.
    for (std::size_t i = 0; i < coefs.size(); ++i) {
        EXPECT_GT(coefs[i], 0.0) << i;
        EXPECT_LT(coefs[i], 1.0) << i;
        if (i > 0) {
            EXPECT_GT(coefs[i], coefs[i - 1]) << i;
        }
    }

    // Stop band: from (0.5 + transition) / 2 up to Nyquist.
    const double stop = (0.5 + c.transition) / 2.0;
    // For a transition of 0.01 the scan runs from 0.255 to 0.5. The largest magnitude found
    // counts, so a single ripple above the limit fails the case.
    double worst_stop = 0.0;
    constexpr int kPoints = 4000;
    for (int j = 0; j <= kPoints; ++j) {
        worst_stop = std::max(worst_stop, magnitude(coefs, stop + (0.5 - stop) * j / kPoints));
    }
    EXPECT_LE(20.0 * std::log10(worst_stop), -c.attenuation);

    // Pass band: the power-complementary twin of the stop band, so its
    // loss is tiny.
    const double pass = (0.5 - c.transition) / 2.0;
    // The squared magnitudes at f and 0.5 - f add up to 1. A stop band at -40 dB takes 0.0001 of
    // the power here, a loss of about 0.00043 dB, which is inside the limit below.
    double worst_pass = 1.0;
    for (int j = 0; j <= kPoints; ++j) {
        worst_pass = std::min(worst_pass, magnitude(coefs, pass * j / kPoints));
    }
    EXPECT_GT(20.0 * std::log10(worst_pass), -1e-3);
    EXPECT_NEAR(magnitude(coefs, 0.0), 1.0, 1e-12);
    // At a quarter of the rate the squared delay is -1, so every section gives exactly -1 whatever
    // its coefficient. The paths are then at right angles and the sum is sqrt(0.5).
    EXPECT_NEAR(magnitude(coefs, 0.25), std::sqrt(0.5), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Designs, DesignTest,
                         ::testing::Values(
                             // The oversamplers' stages.
                             DesignCase{69.0, 0.01, 8}, DesignCase{69.0, 0.2, 3}, DesignCase{69.0, 0.3775, 2},
                             DesignCase{69.0, 0.43865, 1},
                             // Other specifications.
                             DesignCase{40.0, 0.05, 3}, DesignCase{96.0, 0.02, 10}, DesignCase{120.0, 0.1, 7},
                             DesignCase{20.0, 0.45, 1}, DesignCase{150.0, 0.001, 26}, DesignCase{150.0, 0.0001, 34}));

TEST(DesignerTest, MoreAttenuationOrNarrowerTransitionNeverNeedsFewerCoefs) {
    int prev = 0;
    for (double a = 10.0; a <= 200.0; a += 10.0) {
        const int n = PolyphaseIir2Designer::compute_nbr_coefs_from_proto(a, 0.05);
        EXPECT_GE(n, prev) << a;
        prev = n;
    }
    // The second sweep stands on its own and starts again from nothing, with the transition
    // shrinking by 0.7 at each step.
    prev = 0;
    for (double t = 0.49; t > 0.001; t *= 0.7) {
        const int n = PolyphaseIir2Designer::compute_nbr_coefs_from_proto(69.0, t);
        EXPECT_GE(n, prev) << t;
        prev = n;
    }
}

struct BadArgs {
    double attenuation;
    double transition;
};

class RefusalTest : public ::testing::TestWithParam<BadArgs> {};

TEST_P(RefusalTest, WritesNothingAndReturnsZero) {
    const BadArgs b = GetParam();
    std::array<double, PolyphaseIir2Designer::kMaxNbrCoefs> buf;
    // Real coefficients lie between 0 and 1, so this value cannot be mistaken for one and any
    // write shows up.
    buf.fill(-7.0);
    EXPECT_EQ(PolyphaseIir2Designer::compute_coefs(buf.data(), b.attenuation, b.transition), 0);
    EXPECT_EQ(PolyphaseIir2Designer::compute_nbr_coefs_from_proto(b.attenuation, b.transition), 0);
    for (double v : buf) {
        EXPECT_EQ(v, -7.0);
    }
}

// The transition must lie strictly between 0 and 0.5 and the attenuation must be positive and
// finite. NaN has rows of its own because it fails every ordered comparison and would slip past a
// test such as x <= 0.
INSTANTIATE_TEST_SUITE_P(Refusals, RefusalTest,
                         ::testing::Values(BadArgs{69.0, 0.0}, BadArgs{69.0, 0.5}, BadArgs{69.0, -0.1},
                                           BadArgs{69.0, NAN}, BadArgs{0.0, 0.1}, BadArgs{-10.0, 0.1},
                                           BadArgs{NAN, 0.1}, BadArgs{INFINITY, 0.1}, BadArgs{1e6, 0.1},
                                           // Needs more sections than any array holds.
                                           BadArgs{300.0, 1e-9}));

} // namespace
