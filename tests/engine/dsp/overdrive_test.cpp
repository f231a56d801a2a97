/*
 * Drives Overdrive through its m_drive and m_mix fields and in-place process() calls. The unit
 * glides towards those fields by one step per call, so the curve tests run a thousand short silent
 * calls through settle() before shape() reads a single sample. One test catches the glide after
 * its first step, and the others cover silence, non-finite or extreme parameters, non-finite
 * samples and empty buffers.
 */
#include "engine/dsp/overdrive.h"

#include "tests/engine/dsp/distortion_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <tuple>
#include <vector>

namespace {

using namespace distortion_test;

class OverdriveCurveTest : public ::testing::TestWithParam<CurveCase> {};

// At drive 0 and mix 1, x = 0.5 is shaped by 1.5 / 1.25 = 1.2 and scaled by 10^(-1/40) = 0.94406,
// which gives 0.56644. The tolerance is absolute up to |y| = 1 and relative beyond.
TEST_P(OverdriveCurveTest, SettledStaticCurve) {
    const CurveCase c = GetParam();
    Overdrive od;
    od.m_drive = c.p1;
    od.m_mix = c.p2;
    settle(od, 1000);
    EXPECT_NEAR(shape(od, c.x), c.y, 2e-6 * std::max(1.0, std::fabs(c.y)));
}

INSTANTIATE_TEST_SUITE_P(
    Curve, OverdriveCurveTest,
    ::testing::Values(
        // Drive 0: make-up gain 10^(-1/40), shaper (1 + |x|) / (1 + x^2).
        CurveCase{0.0f, 1.0f, 0.5f, 0.566436525771554}, CurveCase{0.0f, 1.0f, 1.0f, 0.9440608762859234},
        CurveCase{0.0f, 1.0f, -0.5f, -0.566436525771554}, CurveCase{1.0f, 1.0f, 0.1f, 0.21842536415596026},
        CurveCase{1.0f, 1.0f, -0.8f, -0.31247209183611535}, CurveCase{0.5f, 0.5f, 0.3f, 0.5066302404233962},
        CurveCase{0.25f, 1.0f, 2.0f, 0.767739164852941},
        // Mix 0 passes the input.
        CurveCase{1.0f, 0.0f, 0.7f, 0.7}, CurveCase{0.3f, 0.0f, -0.123f, -0.123f}));

TEST(OverdriveTest, SilenceStaysSilent) {
    Overdrive od;
    od.m_drive = 0.8f;
    od.m_mix = 0.6f;
    std::vector<float> buf(64, 0.0f);
    for (int i = 0; i < 100; ++i) {
        od.process(buf.data(), int(buf.size()));
        for (float v : buf) {
            ASSERT_EQ(v, 0.0f);
        }
    }
}

TEST(OverdriveTest, ParametersStepOncePerCallAt44100Coefficients) {
    // The mix glides from 1 to 0 by the 4 ms / 44100 Hz pole once per call,
    // however long the call is.
    Overdrive od;
    od.m_mix = 1.0f;
    settle(od, 1000);
    od.m_mix = 0.0f;
    // 4 ms at 44100 Hz is 176.4 samples, so a is about 0.9650.
    const double a = std::exp(-2.0 * M_PI / 176.4);
    std::vector<float> buf(256, 0.25f);
    od.process(buf.data(), int(buf.size()));
    // g = a after one step; the output is a mix of dry and shaped.
    const double h = std::pow(10.0, -1.0 / 40.0);
    const double g = a;
    const double x = 0.25;
    const double gx = g * x;
    // The mix also scales what enters the shaper, hence gx in the fraction. With g near 0.965 the
    // result is about 0.2759. m_drive is left at its initial value, and the gain expected for it
    // is that of drive 0.
    const double y = x * ((1.0 - g) + g * h * (1.0 + gx) / (1.0 + gx * gx));
    EXPECT_NEAR(buf[0], y, 1e-5);
    EXPECT_NEAR(buf[255], y, 1e-5);
}

class OverdriveBadParamTest : public ::testing::TestWithParam<std::array<float, 2>> {};

TEST_P(OverdriveBadParamTest, StateStaysFiniteAndRecovers) {
    Overdrive od;
    od.m_drive = GetParam()[0];
    od.m_mix = GetParam()[1];
    std::vector<float> buf = sine(64, 0.9f, 17.0f);
    for (int i = 0; i < 50; ++i) {
        // Each call works on the output of the one before, because buf is processed in place and
        // not refilled.
        od.process(buf.data(), int(buf.size()));
        ASSERT_TRUE(allFinite(buf));
    }
    // NaN taken into a recursive smoother would stay there however long it settles, so reaching
    // the drive 0 value afterwards shows that the state stayed finite.
    od.m_drive = 0.0f;
    od.m_mix = 1.0f;
    settle(od, 1000);
    EXPECT_NEAR(shape(od, 0.5f), 0.566436525771554, 2e-6);
}

INSTANTIATE_TEST_SUITE_P(Params, OverdriveBadParamTest,
                         ::testing::Values(std::array<float, 2>{kNaN, 0.5f}, std::array<float, 2>{0.5f, kNaN},
                                           std::array<float, 2>{kInf, -kInf}, std::array<float, 2>{-5.0f, 7.0f},
                                           std::array<float, 2>{3e38f, 3e38f}));

TEST(OverdriveTest, RecoversFromNonFiniteInput) {
    Overdrive a, b;
    a.m_drive = b.m_drive = 0.5f;
    checkRecoversFromNonFiniteInput(a, b);
}

TEST(OverdriveTest, EmptyAndNullBuffersAreIgnored) {
    Overdrive od;
    float x = 0.5f;
    od.process(nullptr, 64);
    od.process(&x, 0);
    EXPECT_EQ(x, 0.5f);
}

} // namespace
