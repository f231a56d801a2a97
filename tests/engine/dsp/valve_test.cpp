/*
 * Tests Valve against tabled values and against ValveModel, a slow per-sample form of the same
 * recipe. The drive glides one step per process() call while a gain level in dB follows it sample
 * by sample, so unit and model must see the same sequence of call lengths to stay comparable.
 * Calling setSamplerate() with a valid rate restarts the drive glide, which is why tests settle
 * again after it. The rest covers bad rates, drives and samples, and very large or very small
 * inputs.
 */
#include "engine/dsp/valve.h"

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

class ValveCurveTest : public ::testing::TestWithParam<CurveCase> {};

// Drive 0 settles at 3 dB, a gain of 1.4125. For x = 0.5 that gives exp(-0.125) * tanh(0.7063) /
// 1.177 / 1.3, about 0.35086; the exponential makes x = -0.5 come out larger in magnitude.
TEST_P(ValveCurveTest, SettledStaticCurve) {
    const CurveCase c = GetParam();
    Valve v;
    v.setSamplerate(44100);
    v.m_drive = c.p1;
    settle(v, 6000);
    EXPECT_NEAR(shape(v, c.x), c.y, 2e-6 * std::max(1.0, std::fabs(c.y)));
}

INSTANTIATE_TEST_SUITE_P(
    Curve, ValveCurveTest,
    ::testing::Values(
        // Drive 0: level 3 dB, gain compensation 1; asymmetric.
        CurveCase{0.0f, 0.0f, 0.5f, 0.3508640370182422}, CurveCase{0.0f, 0.0f, -0.5f, -0.4505183413330916},
        CurveCase{0.0f, 0.0f, 1.0f, 0.4520017052653035}, CurveCase{0.0f, 0.0f, -1.0f, -0.7452248258636359},
        CurveCase{0.0f, 0.0f, 0.01f, 0.009208111443560313},
        // Drive 1: level 35 dB, gain compensation 1 - 0.375 log10(101).
        CurveCase{1.0f, 0.0f, 0.5f, 0.1678645908126422}, CurveCase{1.0f, 0.0f, -0.5f, -0.2155424011653201},
        CurveCase{1.0f, 0.0f, 0.01f, 0.09671313975033549}, CurveCase{0.5f, 0.0f, 0.2f, 0.24190015162455733},
        CurveCase{0.5f, 0.0f, -0.2f, -0.2673410126535504}));

TEST(ValveTest, SilenceStaysSilent) {
    Valve v;
    v.setSamplerate(48000);
    v.m_drive = 0.7f;
    std::vector<float> buf(256, 0.0f);
    for (int i = 0; i < 100; ++i) {
        v.process(buf.data(), int(buf.size()));
        for (float s : buf) {
            ASSERT_EQ(s, 0.0f);
        }
    }
}

TEST(ValveTest, SetSamplerateRestartsDriveGlide) {
    Valve v;
    v.setSamplerate(44100);
    v.m_drive = 1.0f;
    settle(v, 6000);
    const float settled = shape(v, 0.5f);
    v.setSamplerate(44100);
    std::vector<float> buf(256, 0.5f);
    // One call moves the drive one step, to about 0.009, where the compensation is about 0.90
    // against 0.25 at drive 1. The last sample is read because the level, with its 0.99 pole,
    // needs most of the 256 samples to come close to its target.
    v.process(buf.data(), int(buf.size()));
    // The drive restarts near 0: lower level, but far less compensation.
    EXPECT_GT(buf[255], settled * 1.5f);
    settle(v, 6000);
    EXPECT_NEAR(shape(v, 0.5f), settled, 1e-6);
}

TEST(ValveTest, GlideRunsAtFourTimesTheRateOnlyWhenOversampled) {
    Valve over;
    Valve plain;
    plain.m_oversampling = false;
    over.setSamplerate(44100);
    plain.setSamplerate(44100);
    over.m_drive = 1.0f;
    plain.m_drive = 1.0f;
    // After 200 steps the oversampled glide has covered about 83 % of the way to drive 1, the
    // plain one more than 99.9 %.
    settle(over, 200);
    settle(plain, 200);
    Valve target;
    target.setSamplerate(44100);
    target.m_drive = 1.0f;
    settle(target, 6000);
    const float y = shape(target, 0.5f);
    // 200 steps of the 44100 Hz pole are practically settled; 200 of the
    // 176400 Hz pole are not.
    EXPECT_NEAR(shape(plain, 0.5f), y, 1e-4);
    EXPECT_GT(std::fabs(shape(over, 0.5f) - y), 0.01);
}

TEST(ValveTest, InvalidSampleRateIsIgnored) {
    Valve a;
    Valve b;
    a.setSamplerate(44100);
    b.setSamplerate(44100);
    a.m_drive = 0.6f;
    b.m_drive = 0.6f;
    settle(a, 10);
    settle(b, 10);
    // Ten calls leave the drive in mid-glide, at about 0.05 of its 0.6. A refused rate that still
    // restarted the glide would therefore show up in the exact comparison below.
    b.setSamplerate(0);
    b.setSamplerate(-48000);
    std::vector<float> x = sine(256, 0.8f, 31.0f);
    std::vector<float> y = x;
    a.process(x.data(), int(x.size()));
    b.process(y.data(), int(y.size()));
    EXPECT_EQ(x, y);
}

class ValveBadDriveTest : public ::testing::TestWithParam<float> {};

// A drive of -0.02 would put 100 * -0.02 + 1 = -1 into the compensation's logarithm. 1e30 tests
// recovery: a glide that took it unlimited would still stand in the millions after 6000 steps, so
// the drive 0 value could not come back.
TEST_P(ValveBadDriveTest, StateStaysFiniteAndRecovers) {
    Valve v;
    v.setSamplerate(44100);
    v.m_drive = GetParam();
    std::vector<float> buf = sine(256, 1.0f, 23.0f);
    for (int i = 0; i < 50; ++i) {
        v.process(buf.data(), int(buf.size()));
        ASSERT_TRUE(allFinite(buf));
    }
    v.m_drive = 0.0f;
    settle(v, 6000);
    EXPECT_NEAR(shape(v, 0.5f), 0.3508640370182422, 2e-6);
}

INSTANTIATE_TEST_SUITE_P(Drives, ValveBadDriveTest, ::testing::Values(-1.0f, -0.02f, kNaN, kInf, -kInf, 1e30f));

TEST(ValveTest, LargeInputsGiveFiniteOutputs) {
    Valve v;
    v.setSamplerate(44100);
    v.m_drive = 1.0f;
    settle(v, 6000);
    // The settled gain is about 56, so 1e6 puts about 5.6e7 into the tanh, where a bare
    // exponential overflows. Negative inputs stay small because exp(-x / 4) grows on that side:
    // -13 already gives about 26.
    for (float x : {20.0f, 100.0f, 1000.0f, 1e6f, -5.0f, -13.0f}) {
        EXPECT_TRUE(std::isfinite(shape(v, x))) << x;
    }
}

// The unit's recipe sample by sample, with the curve in its tanh form in
// extended precision: the reference for gliding levels, odd call lengths
// and inputs far below full scale.
class ValveModel {
public:
    // The fixed rate of 4 * 44100 Hz matches an oversampled Valve set to 44100 Hz, so the model
    // can be compared with that setup alone.
    ValveModel() : m_smoother(4.0f, 4.0f * 44100.0f) {}

    void process(float* buf, int n, float drive) {
        // The drive steps once per call, outside the sample loop, so splitting a buffer into
        // several calls changes the result. Drive 1 settles at a compensation of about 0.248 and a
        // target of 35 dB.
        const float ds = m_smoother.process(drive);
        const float comp = float(1.0 - 0.375 * std::log10(100.0 * ds + 1.0));
        const double target = 32.0f * ds + 3.0f;
        for (int i = 0; i < n; ++i) {
            // The second weight is 1 - 0.99 as a double works it out, so the two add up to 1 and
            // the level settles on the target itself.
            m_level = 0.99 * m_level + 0.010000000000000009 * target;
            const long double g = std::pow(10.0, m_level * 0.05);
            const long double x = buf[i];
            const long double y = std::exp(-0.25L * x) * std::tanh(g * x) / (1.0L + 0.25L / g) / 1.3L;
            buf[i] = float(y) * comp;
        }
    }

private:
    CParamSmooth m_smoother;
    double m_level = 0.0;
};

TEST(ValveTest, FollowsRecipeWhileGlidingAndSettled) {
    // Drive steps make the level glide; the call lengths cover partial
    // vectors and calls longer than the unit's internal chunk.
    Valve v;
    v.setSamplerate(44100);
    ValveModel model;
    const int lengths[] = {1, 3, 5, 64, 67, 256, 257, 2, 130};
    std::vector<float> x = sine(300, 0.9f, 37.0f);
    double worst = 0.0;
    for (int call = 0; call < 3000; ++call) {
        const float drive = (call / 400) % 2 == 0 ? 0.8f : 0.15f;
        // Nine lengths against a scaling that recurs every fifth call: 9 and 5 share no factor, so
        // each length meets the tiny inputs once in 45 calls.
        const int n = lengths[call % 9];
        std::vector<float> a(x.begin(), x.begin() + n);
        for (int i = 0; i < n; ++i) {
            a[std::size_t(i)] *= call % 5 == 0 ? 1e-7f : 1.0f;
        }
        std::vector<float> b = a;
        v.m_drive = drive;
        v.process(a.data(), n);
        model.process(b.data(), n, drive);
        for (int i = 0; i < n; ++i) {
            // The error is relative, so the scaled-down calls count as much as the loud ones. The
            // 1e-30 floor avoids 0 / 0 at the sine's first sample, which is 0.
            worst = std::max(worst, std::fabs(double(a[std::size_t(i)]) - b[std::size_t(i)]) /
                                        std::max(1e-30, std::fabs(double(b[std::size_t(i)]))));
        }
    }
    EXPECT_LT(worst, 2e-7);
}

TEST(ValveTest, FollowsRecipeOverAWideSweep) {
    // Inputs from -6 to 6 in fine steps reach every entry of the unit's
    // exponential table, from both of the curve's exponentials, at the
    // lowest and highest settled level.
    for (float drive : {0.0f, 1.0f}) {
        Valve v;
        v.setSamplerate(44100);
        ValveModel model;
        std::vector<float> a(256, 0.0f);
        std::vector<float> b = a;
        for (int call = 0; call < 6000; ++call) {
            std::fill(a.begin(), a.end(), 0.0f);
            std::fill(b.begin(), b.end(), 0.0f);
            v.m_drive = drive;
            v.process(a.data(), 256);
            model.process(b.data(), 256, drive);
        }
        double worst = 0.0;
        for (int block = 0; block < 47; ++block) {
            for (int i = 0; i < 256; ++i) {
                // The blocks join into a single ramp of 12032 points, about 0.001 apart, that ends
                // exactly on 6.
                a[std::size_t(i)] = float(-6.0 + 12.0 * (block * 256 + i) / (47.0 * 256.0 - 1.0));
            }
            b = a;
            v.process(a.data(), 256);
            model.process(b.data(), 256, drive);
            for (int i = 0; i < 256; ++i) {
                worst = std::max(worst, std::fabs(double(a[std::size_t(i)]) - b[std::size_t(i)]) /
                                            std::max(1e-30, std::fabs(double(b[std::size_t(i)]))));
            }
        }
        EXPECT_LT(worst, 2e-7) << drive;
    }
}

TEST(ValveTest, SmallInputsKeepTheirPrecision) {
    // Near zero the curve is the line x G / (1 + 1/(4G)) / 1.3.
    Valve v;
    v.setSamplerate(44100);
    v.m_drive = 0.0f;
    settle(v, 6000);
    // At 3 dB the slope comes to 1.4125 / 1.177 / 1.3, about 0.9232. Dividing the output by x
    // tests it relatively, even at 1e-30.
    const double g = std::pow(10.0, 3.0 / 20.0);
    for (float x : {1e-9f, -3e-12f, 1e-20f, -1e-30f}) {
        EXPECT_NEAR(shape(v, x) / x, g / (1.0 + 0.25 / g) / 1.3, 1e-6) << x;
    }
}

TEST(ValveTest, RecoversFromNonFiniteInput) {
    Valve a, b;
    a.setSamplerate(44100);
    b.setSamplerate(44100);
    a.m_drive = b.m_drive = 0.5f;
    checkRecoversFromNonFiniteInput(a, b);
}

TEST(ValveTest, EmptyAndNullBuffersAreIgnored) {
    Valve v;
    float x = 0.5f;
    v.process(nullptr, 64);
    // A negative count must be treated like an empty buffer.
    v.process(&x, -3);
    EXPECT_EQ(x, 0.5f);
}

} // namespace
