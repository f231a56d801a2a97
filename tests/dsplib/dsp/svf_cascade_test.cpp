/*
 * Compares the cascade's impulse responses with those of a separate direct-form model computed in
 * double. Both sides start from the same analog coefficients and the same prewarped t, so a
 * difference points to the section's conversion or its processing. A second test chains two stages
 * and runs two channels, with the expected output made by convolving the two single responses.
 */
#include "dsplib/dsp/svf_cascade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

using ohm::dsp::SvfCascade;

// An analog prototype with coefficients in ascending powers of s: (b[0] + b[1] s + b[2] s^2) /
// (a[0] + a[1] s + a[2] s^2).
struct Section {
    const char* what;
    float b[3];
    float a[3];
};

// Impulse response of the bilinear transform of b / a (s = j where
// tan(pi f / fs) = t), as a direct form in double.
std::vector<double> reference(const Section& s, double t, long n) {
    // Substituting s = k (1 - z^-1) / (1 + z^-1) and multiplying through by (1 + z^-1)^2 gives the
    // five coefficients below. Dividing by d makes the leading denominator term 1, so prototypes
    // whose a[0] is not 1 work too.
    const double k = 1.0 / t;
    const double d = s.a[0] + s.a[1] * k + s.a[2] * k * k;
    const double b0 = (s.b[0] + s.b[1] * k + s.b[2] * k * k) / d;
    const double b1 = 2.0 * (s.b[0] - s.b[2] * k * k) / d;
    const double b2 = (s.b[0] - s.b[1] * k + s.b[2] * k * k) / d;
    const double a1 = 2.0 * (s.a[0] - s.a[2] * k * k) / d;
    const double a2 = (s.a[0] - s.a[1] * k + s.a[2] * k * k) / d;
    std::vector<double> y(static_cast<std::size_t>(n));
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (long i = 0; i < n; ++i) {
        const double x = i == 0 ? 1.0 : 0.0;
        const double v = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        // The older value of each pair must be moved before the newer one is overwritten.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = v;
        y[std::size_t(i)] = v;
    }
    return y;
}

// clang-format off
const Section kSections[] = {
    {"low-pass", {1, 0, 0}, {1, 1.4142135f, 1}},
    {"high-pass", {0, 0, 1}, {1, 0.7653669f, 1}},
    {"resonant low-pass", {1, 0, 0}, {1, 0.0141f, 1}},
    {"band-pass", {0, 0.5f, 0}, {1, 0.5f, 4}},
    {"peak", {1, 1, 1}, {1, 0.1f, 1}},
    {"notch", {1, 0, 1}, {1, 0.3f, 1}},
    {"real poles", {0, 3, 0}, {1, 5, 0.25f}},
    {"mixed numerator", {0.3f, -2, 0.7f}, {2, 1, 0.5f}},
};
// clang-format on

TEST(SvfCascade, ASectionIsTheBilinearTransformOfItsPrototype) {
    for (const Section& s : kSections) {
        for (double f : {20.0, 1000.0, 15000.0}) {
            // Prewarping places the prototype's s = j exactly on f. At 15 kHz t is about 1.82,
            // well away from the small-angle value of 1.07.
            const double t = std::tan(std::numbers::pi * f / 44100.0);
            SvfCascade svf;
            svf.set_config(1, 1);
            svf.set_stage(0, SvfCascade::from_analog(s.b, s.a, t), false);
            const long n = 400;
            std::vector<float> x(std::size_t(n), 0.0f);
            x[0] = 1.0f;
            float* p[1] = {x.data()};
            svf.process_block(p, p, 0, n);
            const std::vector<double> want = reference(s, t, n);
            // The tolerance follows the response's own peak. The 20 Hz low-pass peaks near 0.0013,
            // where a fixed 1e-5 would allow almost one percent of error.
            double scale = 0.0;
            for (double v : want) {
                scale = std::max(scale, std::fabs(v));
            }
            for (long i = 0; i < n; ++i) {
                ASSERT_NEAR(x[std::size_t(i)], want[std::size_t(i)], 1e-5 * scale)
                    << s.what << " at " << f << " Hz, " << i;
            }
        }
    }
}

TEST(SvfCascade, StagesRunInSeriesAndChannelsApart) {
    const Section& lp = kSections[0];
    const Section& hp = kSections[1];
    const double t = std::tan(std::numbers::pi * 1000.0 / 44100.0);
    SvfCascade two;
    two.set_config(2, 2);
    two.set_stage(0, SvfCascade::from_analog(lp.b, lp.a, t), false);
    two.set_stage(1, SvfCascade::from_analog(hp.b, hp.a, t), false);
    std::vector<float> x0(300, 0.0f);
    std::vector<float> x1(300, 0.0f);
    x0[0] = 1.0f;
    // A different delay and height mark the second channel: it must be zero for five samples and
    // then follow twice the first channel's response. Anything leaking from channel 0 would show
    // up in those first samples.
    x1[5] = 2.0f;
    float* p[2] = {x0.data(), x1.data()};
    two.process_block(p, p, 0, 300);
    const std::vector<double> a = reference(lp, t, 300);
    // The cascade's impulse response, the low-pass's through the high-pass.
    std::vector<double> want(300, 0.0);
    const std::vector<double> h = reference(hp, t, 300);
    for (long i = 0; i < 300; ++i) {
        for (long j = 0; j <= i; ++j) {
            // Stages in series convolve their impulse responses; only j up to i counts, as both
            // responses start at sample 0.
            want[std::size_t(i)] += a[std::size_t(j)] * h[std::size_t(i - j)];
        }
    }
    for (long i = 0; i < 300; ++i) {
        EXPECT_NEAR(x0[std::size_t(i)], want[std::size_t(i)], 1e-5) << i;
        EXPECT_NEAR(x1[std::size_t(i)], i >= 5 ? 2.0 * want[std::size_t(i - 5)] : 0.0, 2e-5) << i;
    }
}

} // namespace
