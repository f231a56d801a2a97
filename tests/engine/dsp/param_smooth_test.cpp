/*
 * Checks CParamSmooth as a one-pole glide that starts at 0 and covers the fraction 1 - a of the
 * remaining distance on each process() call with a finite target. The tests compare it with the
 * closed form, re-initialise it and offer it non-finite targets. Bad init() arguments are judged
 * by exact equality with a fresh twin.
 */
#include "engine/dsp/param_smooth.h"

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

TEST(ParamSmoothTest, StepResponseFollowsPoleOfFourMsAt44100) {
    const double a = std::exp(-2.0 * M_PI / 176.4);
    EXPECT_NEAR(a, 0.9650, 1e-4);
    CParamSmooth s(4.0f, 44100.0f);
    int k = 0;
    // k and the smoother carry on from one target to the next, so the targets have to ascend. k =
    // 1 gives about 0.035.
    for (int target : {1, 2, 10, 100, 400}) {
        float z = 0.0f;
        while (k < target) {
            z = s.process(1.0f);
            ++k;
        }
        EXPECT_NEAR(z, 1.0 - std::pow(a, k), 2e-6) << k;
    }
}

TEST(ParamSmoothTest, InitRestartsFromZeroWithNewRate) {
    CParamSmooth s(4.0f, 44100.0f);
    for (int i = 0; i < 50; ++i) {
        s.process(1.0f);
    }
    s.init(4.0f, 4.0f * 44100.0f);
    const double a = std::exp(-2.0 * M_PI / 705.6);
    // The 50 earlier steps had reached about 0.83, so a first value near 0.0089 shows that init()
    // cleared the state too.
    EXPECT_NEAR(s.process(1.0f), 1.0 - a, 1e-6);
}

TEST(ParamSmoothTest, RefusesNonFiniteTargets) {
    CParamSmooth s(4.0f, 44100.0f);
    const float z = s.process(0.5f);
    EXPECT_EQ(s.process(kNaN), z);
    EXPECT_EQ(s.process(kInf), z);
    EXPECT_EQ(s.process(-kInf), z);
    EXPECT_GT(s.process(0.5f), z);
}

struct BadInit {
    float ms;
    float rate;
};

class ParamSmoothBadInitTest : public ::testing::TestWithParam<BadInit> {};

TEST_P(ParamSmoothBadInitTest, KeepsCoefficientsAndStaysStable) {
    CParamSmooth good(4.0f, 44100.0f);
    CParamSmooth s(4.0f, 44100.0f);
    // This step puts s ahead of good, so equality from i = 0 needs init() to clear the state even
    // when it turns the arguments down and keeps the old pole.
    s.process(1.0f);
    s.init(GetParam().ms, GetParam().rate);
    for (int i = 0; i < 1000; ++i) {
        const float z = s.process(1.0f);
        ASSERT_EQ(z, good.process(1.0f)) << i;
        ASSERT_LE(z, 1.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(BadArgs, ParamSmoothBadInitTest,
                         ::testing::Values(BadInit{-4.0f, 44100.0f}, BadInit{0.0f, 44100.0f}, BadInit{4.0f, 0.0f},
                                           BadInit{4.0f, -44100.0f}, BadInit{kNaN, 44100.0f}, BadInit{4.0f, kInf}));

} // namespace
