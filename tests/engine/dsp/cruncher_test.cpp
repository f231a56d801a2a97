/*
 * Pins Cruncher down as a static curve: shape() sends one sample through a fresh unit and the
 * result is compared with a table. Nothing is settled first, so a setter has to take full effect
 * on the very next sample. The other tests feed NaN settings, non-finite samples and empty
 * buffers, and expect the earlier settings, a twin's output or an untouched buffer.
 */
#include "engine/dsp/cruncher.h"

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

class CruncherCurveTest : public ::testing::TestWithParam<CurveCase> {};

// The expected curve halves x while |x| * d stays below the mapped threshold, and beyond it jumps
// to half that threshold with the sign of x. With d = 1.331 and 0.4, x = 0.3 gives 0.3993 and so
// 0.15, while x = 0.31 gives 0.4126 and so 0.2.
TEST_P(CruncherCurveTest, StaticCurve) {
    const CurveCase c = GetParam();
    Cruncher cr;
    if (!std::isnan(c.p1)) {
        cr.setDrive(c.p1);
    }
    if (!std::isnan(c.p2)) {
        cr.setThreshold(c.p2);
    }
    EXPECT_NEAR(shape(cr, c.x), c.y, 1e-7);
}

INSTANTIATE_TEST_SUITE_P(Curve, CruncherCurveTest,
                         ::testing::Values(
                             // Drive 0, threshold 0.5: d = 1.331, threshold 0.4.
                             CurveCase{0.0f, 0.5f, 0.2f, 0.1}, CurveCase{0.0f, 0.5f, 0.31f, 0.2},
                             CurveCase{0.0f, 0.5f, -0.31f, -0.2}, CurveCase{0.0f, 0.5f, 0.3f, 0.15},
                             CurveCase{0.0f, 0.5f, 0.0f, 0.0},
                             // Constructor values (NaN: leave unset): d = 15.625, threshold 0.25.
                             CurveCase{kNaN, kNaN, 0.01f, 0.005}, CurveCase{kNaN, kNaN, 0.017f, 0.125},
                             CurveCase{kNaN, kNaN, -0.5f, -0.125}, CurveCase{kNaN, kNaN, 0.015f, 0.0075},
                             // Drive 1, threshold 1: d = 0.41^3 x 1000, threshold 0.6.
                             CurveCase{1.0f, 1.0f, 0.0087f, 0.00435}, CurveCase{1.0f, 1.0f, 0.0088f, 0.3},
                             // Out-of-range values clamp: drive 5 acts as 1, threshold -1 as 0 (0.2).
                             CurveCase{5.0f, -1.0f, 0.0029f, 0.00145}, CurveCase{5.0f, -1.0f, 0.003f, 0.1}));

TEST(CruncherTest, NonFiniteSettersAreIgnored) {
    Cruncher cr;
    cr.setDrive(0.0f);
    cr.setThreshold(0.5f);
    cr.setDrive(kNaN);
    cr.setThreshold(kNaN);
    // Both checks repeat table rows for drive 0 and threshold 0.5, so the finite settings must
    // outlive the NaN calls.
    EXPECT_NEAR(shape(cr, 0.2f), 0.1, 1e-7);
    EXPECT_NEAR(shape(cr, 0.31f), 0.2, 1e-7);
}

TEST(CruncherTest, RecoversFromNonFiniteInput) {
    Cruncher a, b;
    checkRecoversFromNonFiniteInput(a, b);
}

TEST(CruncherTest, EmptyAndNullBuffersAreIgnored) {
    Cruncher cr;
    float x = 0.5f;
    cr.process(nullptr, 64);
    cr.process(&x, 0);
    EXPECT_EQ(x, 0.5f);
}

} // namespace
