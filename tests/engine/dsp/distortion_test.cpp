/*
 * Checks the numbers produced by a parameter smoother, four distortion units and the clipper's
 * lookup tables against closed formulas, recorded values, a reference model or a twin instance.
 * Units work on a buffer in place, so a test writes the input, calls process and reads the result
 * from the same memory. Parameters glide towards their targets inside process: settle runs silent
 * calls until they stop moving, and shape then reads one point of the curve. Some glides step once
 * per call and others once per sample, so the number and length of calls matter to the results.
 * Further tests feed bad rates, parameters and samples and require unchanged or finite output.
 */
#include "engine/dsp/clipper12.h"
#include "engine/dsp/clipper_tables.h"
#include "engine/dsp/cruncher.h"
#include "engine/dsp/overdrive.h"
#include "engine/dsp/param_smooth.h"
#include "engine/dsp/valve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <tuple>
#include <vector>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Runs enough silent 64-sample calls for every smoother and level state of
// a unit to reach its target.
template <class Unit>
void settle(Unit& unit, int calls) {
    // The call count matters more than the sample count, because the drive and mix smoothers step
    // once per call. With the 44100 Hz pole, 1000 calls leave a fraction e^-35.6 of a parameter
    // step; with the 176400 Hz pole, 6000 calls leave e^-53.
    std::array<float, 64> buf{};
    for (int i = 0; i < calls; ++i) {
        // process overwrites the buffer, so silence has to be written again before each call;
        // otherwise the unit would be fed its own output.
        buf.fill(0.0f);
        unit.process(buf.data(), int(buf.size()));
    }
}

template <class Unit>
float shape(Unit& unit, float x) {
    // This is a real call of length 1, so it also advances the unit's smoothers and memories by
    // one step. The result is a point on the static curve only if the unit was settled beforehand.
    float buf[1] = {x};
    unit.process(buf, 1);
    return buf[0];
}

bool allFinite(const std::vector<float>& v) {
    for (float x : v) {
        if (!std::isfinite(x)) {
            return false;
        }
    }
    return true;
}

std::vector<float> sine(int n, float amp, float period) {
    std::vector<float> v(n);
    // The period is counted in samples and the phase starts at 0, so element 0 is exactly 0.
    // Buffers built one after another jump back to phase 0 at each block edge unless the period
    // divides the length.
    for (int i = 0; i < n; ++i) {
        v[i] = amp * std::sin(6.2831853f * float(i) / period);
    }
    return v;
}

// --- CParamSmooth -----------------------------------------------------------

TEST(ParamSmoothTest, StepResponseFollowsPoleOfFourMsAt44100) {
    // 176.4 is 4 ms times 44100 Hz, the time constant in samples. A one-pole smoother that starts
    // at 0 and is driven with 1 reaches 1 - a^k after k steps, so the first output is about 0.035.
    const double a = std::exp(-2.0 * M_PI / 176.4);
    EXPECT_NEAR(a, 0.9650, 1e-4);
    CParamSmooth s(4.0f, 44100.0f);
    int k = 0;
    // k carries over between the targets, so one smoother runs through 400 steps and is sampled on
    // the way. The targets must stay in rising order, or the inner loop would not run and z would
    // be the 0 set above it.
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
    // Fifty steps have brought the state to about 0.83. The next output can equal a first step of
    // the new pole, about 0.0089, only if init also sets the state back to 0. 705.6 is 4 ms times
    // 176400 Hz.
    s.init(4.0f, 4.0f * 44100.0f);
    const double a = std::exp(-2.0 * M_PI / 705.6);
    EXPECT_NEAR(s.process(1.0f), 1.0 - a, 1e-6);
}

TEST(ParamSmoothTest, RefusesNonFiniteTargets) {
    CParamSmooth s(4.0f, 44100.0f);
    const float z = s.process(0.5f);
    // Exact equality shows that a refused target leaves the state alone and repeats the last
    // output. The final check with 0.5 shows that the smoother still moves afterwards.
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
    s.process(1.0f);
    // A refused init keeps the coefficients but still clears the state: s has already made one
    // step, and it can match the new smoother good from i = 0 only if it restarts at 0. Dropping
    // that reset would leave s one step ahead.
    s.init(GetParam().ms, GetParam().rate);
    for (int i = 0; i < 1000; ++i) {
        const float z = s.process(1.0f);
        ASSERT_EQ(z, good.process(1.0f)) << i;
        // The target is 1, so this also rules out overshoot, including overshoot from rounding
        // late in the glide.
        ASSERT_LE(z, 1.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(BadArgs, ParamSmoothBadInitTest,
                         ::testing::Values(BadInit{-4.0f, 44100.0f}, BadInit{0.0f, 44100.0f}, BadInit{4.0f, 0.0f},
                                           BadInit{4.0f, -44100.0f}, BadInit{kNaN, 44100.0f}, BadInit{4.0f, kInf}));

// --- Overdrive --------------------------------------------------------------

struct CurveCase {
    // The meaning of the parameters depends on the suite. p1 is the drive in all three; p2 is the
    // mix for Overdrive, the threshold for Cruncher and is not read for Valve. x is the input
    // sample and y the expected output.
    float p1;
    float p2;
    float x;
    double y;
};

class OverdriveCurveTest : public ::testing::TestWithParam<CurveCase> {};

TEST_P(OverdriveCurveTest, SettledStaticCurve) {
    const CurveCase c = GetParam();
    Overdrive od;
    od.m_drive = c.p1;
    od.m_mix = c.p2;
    settle(od, 1000);
    // The tolerance is absolute for expected values up to 1 and becomes relative above that, in
    // step with float rounding.
    EXPECT_NEAR(shape(od, c.x), c.y, 2e-6 * std::max(1.0, std::fabs(c.y)));
}

// Worked case for drive 0, mix 1, x = 0.5: the shaper factor is 1.5 / 1.25 = 1.2, which gives 0.6,
// and the make-up gain 0.944061 turns that into 0.566437. The negative input gives the same
// magnitude, because the factor depends on |x|.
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
        // There is no settling first, so the drive and mix are still gliding during these calls.
        // Zero input must give exact zeros at intermediate parameter values too.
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
    // The drive is left at its initial value, and the formula below uses the make-up gain for
    // drive 0, so this test depends on that initial value.
    od.m_mix = 1.0f;
    settle(od, 1000);
    od.m_mix = 0.0f;
    const double a = std::exp(-2.0 * M_PI / 176.4);
    std::vector<float> buf(256, 0.25f);
    od.process(buf.data(), int(buf.size()));
    // g = a after one step; the output is a mix of dry and shaped.
    const double h = std::pow(10.0, -1.0 / 40.0);
    const double g = a;
    const double x = 0.25;
    // The mix scales the shaper's input as well as blending its output, so g appears twice: once
    // inside the curve and once as the wet share.
    const double gx = g * x;
    const double y = x * ((1.0 - g) + g * h * (1.0 + gx) / (1.0 + gx * gx));
    EXPECT_NEAR(buf[0], y, 1e-5);
    // Equal first and last samples prove one step per call. y is about 0.276; if the mix glided
    // per sample, it would have fallen to about 0.0001 by the end and the last sample would be
    // almost the dry 0.25.
    EXPECT_NEAR(buf[255], y, 1e-5);
}

class OverdriveBadParamTest : public ::testing::TestWithParam<std::array<float, 2>> {};

TEST_P(OverdriveBadParamTest, StateStaysFiniteAndRecovers) {
    Overdrive od;
    od.m_drive = GetParam()[0];
    od.m_mix = GetParam()[1];
    // The buffer is not refilled inside the loop, so each call processes the previous call's
    // output while the bad parameters are in force.
    std::vector<float> buf = sine(64, 0.9f, 17.0f);
    for (int i = 0; i < 50; ++i) {
        od.process(buf.data(), int(buf.size()));
        ASSERT_TRUE(allFinite(buf));
    }
    od.m_drive = 0.0f;
    od.m_mix = 1.0f;
    // Returning to the known drive 0 value shows that no NaN or infinity stayed in the smoothers,
    // where it would otherwise persist in the recursion.
    settle(od, 1000);
    EXPECT_NEAR(shape(od, 0.5f), 0.566436525771554, 2e-6);
}

// The cases cover NaN in either parameter, infinities, finite values outside 0 to 1, and 3e38,
// which is finite but close to the float maximum, so a finiteness test alone accepts it and the
// next multiplication can overflow.
INSTANTIATE_TEST_SUITE_P(Params, OverdriveBadParamTest,
                         ::testing::Values(std::array<float, 2>{kNaN, 0.5f}, std::array<float, 2>{0.5f, kNaN},
                                           std::array<float, 2>{kInf, -kInf}, std::array<float, 2>{-5.0f, 7.0f},
                                           std::array<float, 2>{3e38f, 3e38f}));

// --- Valve ------------------------------------------------------------------

class ValveCurveTest : public ::testing::TestWithParam<CurveCase> {};

TEST_P(ValveCurveTest, SettledStaticCurve) {
    const CurveCase c = GetParam();
    Valve v;
    v.setSamplerate(44100);
    v.m_drive = c.p1;
    // The valve's smoother runs at the 4x rate pole yet steps once per call, hence 6000 calls
    // where Overdrive needs 1000.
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
    // Setting the rate already in use still restarts the smoother. After one step the drive is
    // about 0.0089, so the compensation is 1 - 0.375 log10(1.89), about 0.90, against 0.25 when
    // settled at drive 1.
    v.setSamplerate(44100);
    std::vector<float> buf(256, 0.5f);
    v.process(buf.data(), int(buf.size()));
    // The drive restarts near 0: lower level, but far less compensation.
    EXPECT_GT(buf[255], settled * 1.5f);
    settle(v, 6000);
    EXPECT_NEAR(shape(v, 0.5f), settled, 1e-6);
}

TEST(ValveTest, GlideRunsAtFourTimesTheRateOnlyWhenOversampled) {
    Valve over;
    Valve plain;
    // The flag is changed before setSamplerate, the call that fixes the smoother's pole, so both
    // are in place before the first step.
    plain.m_oversampling = false;
    over.setSamplerate(44100);
    plain.setSamplerate(44100);
    over.m_drive = 1.0f;
    plain.m_drive = 1.0f;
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
    // After 200 steps at the 176400 Hz pole about 17 percent of the drive step is still missing;
    // at the 44100 Hz pole it is about 0.08 percent. The compensation depends on the drive, so the
    // first shows clearly in the output while the second stays below 1e-4.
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
    // The units are compared in mid-glide on purpose: ten calls are far from settled. A valid call
    // restarts the glide, as shown above, so an invalid one that did the same would break the
    // exact match.
    b.setSamplerate(0);
    b.setSamplerate(-48000);
    std::vector<float> x = sine(256, 0.8f, 31.0f);
    std::vector<float> y = x;
    a.process(x.data(), int(x.size()));
    b.process(y.data(), int(y.size()));
    EXPECT_EQ(x, y);
}

class ValveBadDriveTest : public ::testing::TestWithParam<float> {};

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

// The recipe takes log10(100 d + 1), whose argument reaches 0 at d = -0.01, so both negative
// drives aim outside its domain. 1e30 is finite, but as a level in dB it overflows the power of
// ten.
INSTANTIATE_TEST_SUITE_P(Drives, ValveBadDriveTest, ::testing::Values(-1.0f, -0.02f, kNaN, kInf, -kInf, 1e30f));

TEST(ValveTest, LargeInputsGiveFiniteOutputs) {
    Valve v;
    v.setSamplerate(44100);
    v.m_drive = 1.0f;
    settle(v, 6000);
    // At drive 1 the gain g is about 56.2, so x = 20 puts the tanh argument near 1125. e^1125 does
    // not fit a double, whose limit is near e^709, so a curve computed from exponentials could end
    // as infinity over infinity. On the negative side e^(-x/4) grows: about 26 at x = -13.
    for (float x : {20.0f, 100.0f, 1000.0f, 1e6f, -5.0f, -13.0f}) {
        EXPECT_TRUE(std::isfinite(shape(v, x))) << x;
    }
}

// The unit's recipe sample by sample, with the curve in its tanh form in
// extended precision: the reference for gliding levels, odd call lengths
// and inputs far below full scale.
class ValveModel {
public:
    ValveModel() : m_smoother(4.0f, 4.0f * 44100.0f) {}

    void process(float* buf, int n, float drive) {
        // The smoothed drive, the compensation and the level target are fixed for the whole call,
        // while the level itself glides per sample. Both sides must therefore be given the same
        // call lengths, or the model and the unit drift apart.
        const float ds = m_smoother.process(drive);
        const float comp = float(1.0 - 0.375 * std::log10(100.0 * ds + 1.0));
        const double target = 32.0f * ds + 3.0f;
        for (int i = 0; i < n; ++i) {
            // The second weight is the double result of 1 - 0.99, so the two weights sum to 1 and
            // the level settles on the target itself. The level is in dB and becomes a linear gain
            // on the next line.
            m_level = 0.99 * m_level + 0.010000000000000009 * target;
            const long double g = std::pow(10.0, m_level * 0.05);
            const long double x = buf[i];
            const long double y = std::exp(-0.25L * x) * std::tanh(g * x) / (1.0L + 0.25L / g) / 1.3L;
            // The curve is rounded to float before the float compensation is applied. That order
            // counts here: the comparisons allow a relative error of only 2e-7, less than two
            // float epsilons.
            buf[i] = float(y) * comp;
        }
    }

private:
    CParamSmooth m_smoother;
    // The level starts at 0 dB, a gain of 1, so it has to climb even to the 3 dB of drive 0.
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
        // The drive alternates every 400 calls. About 3 percent of each step is still left at the
        // switch, so the run covers both the steep start and the flat end of a glide.
        const float drive = (call / 400) % 2 == 0 ? 0.8f : 0.15f;
        const int n = lengths[call % 9];
        // Each call takes the start of the sine. A call of length 1 therefore holds just the exact
        // 0 at phase 0, but it still advances the glides.
        std::vector<float> a(x.begin(), x.begin() + n);
        for (int i = 0; i < n; ++i) {
            // Every fifth call is scaled down by 1e-7. Since 5 and 9 share no factor, each of the
            // nine lengths meets both scales within 45 calls.
            a[std::size_t(i)] *= call % 5 == 0 ? 1e-7f : 1.0f;
        }
        std::vector<float> b = a;
        v.m_drive = drive;
        v.process(a.data(), n);
        model.process(b.data(), n, drive);
        for (int i = 0; i < n; ++i) {
            // The error is relative so that the tiny calls count as much as the loud ones. The
            // 1e-30 floor prevents 0/0 where both outputs are 0, as at the first sample of each
            // call.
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
                // 47 blocks of 256 give 12032 points about 0.001 apart. The divisor is 12031, the
                // last index, so the sweep ends exactly on 6.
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
    const double g = std::pow(10.0, 3.0 / 20.0);
    for (float x : {1e-9f, -3e-12f, 1e-20f, -1e-30f}) {
        // The expected slope is about 0.923. For x = 1e-20, e^(gx) rounds to 1 in double, so
        // computing the tanh by subtracting exponentials would return 0 here; the test requires a
        // form that stays linear down to such inputs.
        EXPECT_NEAR(shape(v, x) / x, g / (1.0 + 0.25 / g) / 1.3, 1e-6) << x;
    }
}

// --- Cruncher ---------------------------------------------------------------

class CruncherCurveTest : public ::testing::TestWithParam<CurveCase> {};

TEST_P(CruncherCurveTest, StaticCurve) {
    const CurveCase c = GetParam();
    Cruncher cr;
    // NaN marks a parameter whose setter is not called, so the constructor's value stays in force.
    // There is no settling in this suite: the setters take effect on the very next sample.
    if (!std::isnan(c.p1)) {
        cr.setDrive(c.p1);
    }
    if (!std::isnan(c.p2)) {
        cr.setThreshold(c.p2);
    }
    EXPECT_NEAR(shape(cr, c.x), c.y, 1e-7);
}

// The gain d only picks the branch. If |d x| is below the threshold the output is x/2, otherwise
// it is half the threshold with the sign of x. With d = 1.331 and threshold 0.4, x = 0.30 gives
// 0.399 and so 0.15, while x = 0.31 gives 0.413 and jumps to 0.2. A threshold setting t stands for
// 0.2 + 0.4 t.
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
    // These two points lie on either side of the switching level, so they would reveal a change in
    // the gain or in the threshold.
    EXPECT_NEAR(shape(cr, 0.2f), 0.1, 1e-7);
    EXPECT_NEAR(shape(cr, 0.31f), 0.2, 1e-7);
}

// --- Clipper tables ---------------------------------------------------------

TEST(ClipperTablesTest, LayoutAndShape) {
    for (const ShaperTable* t : {&g_clipT1, &g_clipTpos, &g_clipTneg}) {
        EXPECT_EQ(t->count, 100);
        EXPECT_FLOAT_EQ(t->scale, 101.97f);
    }
    EXPECT_EQ(g_clipT1.x0, 0.0f);
    EXPECT_EQ(g_clipTpos.x0, 0.006f);
    EXPECT_EQ(g_clipTneg.x0, 0.006f);
    // Strict monotony means no two neighbouring entries are equal, even in the flat upper part of
    // the saturation curves. The last check orders those two curves: they start together, and
    // g_clipTneg then levels off lower, at 0.675 against 0.801.
    for (int i = 1; i < ShaperTable::kSize; ++i) {
        EXPECT_LT(g_clipT1.values[i], g_clipT1.values[i - 1]) << i;
        EXPECT_GT(g_clipTpos.values[i], g_clipTpos.values[i - 1]) << i;
        EXPECT_GT(g_clipTneg.values[i], g_clipTneg.values[i - 1]) << i;
        EXPECT_LE(g_clipTneg.values[i], g_clipTpos.values[i]) << i;
    }
    // The saturation curves start on the line (2i + 1) x 1.2 / 199.
    for (int i = 0; i < 15; ++i) {
        EXPECT_NEAR(g_clipTpos.values[i], (2 * i + 1) * 1.2 / 199.0, 1e-7) << i;
        EXPECT_NEAR(g_clipTneg.values[i], (2 * i + 1) * 1.2 / 199.0, 1e-7) << i;
    }
}

struct EntryCase {
    const ShaperTable* table;
    int index;
    float value;
};

class ClipperTableEntryTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(ClipperTableEntryTest, Entry) {
    // The comparison is exact, so the expected literals must carry enough digits to round to the
    // very same float as the table entry.
    EXPECT_EQ(GetParam().table->values[GetParam().index], GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, ClipperTableEntryTest,
    ::testing::Values(EntryCase{&g_clipT1, 0, 0.0f}, EntryCase{&g_clipT1, 9, -0.27926925f},
                      EntryCase{&g_clipT1, 37, -0.4217304f}, EntryCase{&g_clipT1, 64, -0.45992693f},
                      EntryCase{&g_clipT1, 99, -0.5521558f}, EntryCase{&g_clipTpos, 0, 0.0060301507f},
                      EntryCase{&g_clipTpos, 27, 0.3316582f}, EntryCase{&g_clipTpos, 58, 0.69428617f},
                      EntryCase{&g_clipTpos, 99, 0.8013412f}, EntryCase{&g_clipTneg, 15, 0.18693466f},
                      EntryCase{&g_clipTneg, 49, 0.58336675f}, EntryCase{&g_clipTneg, 82, 0.6631935f},
                      EntryCase{&g_clipTneg, 99, 0.6746817f}));

struct LookupCase {
    const ShaperTable* table;
    double input;
    double expected;
};

class ShaperLookupTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(ShaperLookupTest, Value) {
    EXPECT_NEAR(shaperLookup(*GetParam().table, GetParam().input), GetParam().expected, 1e-7);
}

double pos(const ShaperTable& t, double x) {
    // Turns an input into a fractional table position, where 0 is the first entry. The float
    // fields are widened before the arithmetic, as in entryInput, which is the inverse, so a
    // position converts back to the input that produced it up to double rounding.
    return double(t.scale) * (x - double(t.x0));
}
// The line through entries 0 and 1, where truncation toward zero puts
// positions between -1 and 0.
double firstLine(const ShaperTable& t, double x) {
    // fr is negative below the first entry, which extends the line backwards. For g_clipTpos at
    // input 0, fr = -0.612 and the result is 1.612 x 0.00603 - 0.612 x 0.01809 = -0.00135.
    const double fr = pos(t, x);
    return (1.0 - fr) * t.values[0] + fr * t.values[1];
}
double entryInput(const ShaperTable& t, double k) {
    return double(t.x0) + k / double(t.scale);
}

// The curve jumps at position -1. Just above it the extended line of g_clipTpos has fallen to
// about -0.006; at and below it the lookup returns the first value, +0.00603. NaN also yields the
// first value, and the infinities yield the end on their side.
INSTANTIATE_TEST_SUITE_P(
    Lookups, ShaperLookupTest,
    ::testing::Values(LookupCase{&g_clipT1, 0.0, 0.0}, LookupCase{&g_clipT1, entryInput(g_clipT1, 9.0), -0.27926925},
                      LookupCase{&g_clipT1, entryInput(g_clipT1, 9.5), 0.5 * (-0.27926925 - 0.30222994)},
                      LookupCase{&g_clipT1, entryInput(g_clipT1, 98.25), 0.75 * -0.5430904 + 0.25 * -0.5521558},
                      // From entry 99 on: the last value.
                      LookupCase{&g_clipT1, 99.0 / 101.97, -0.5521558}, LookupCase{&g_clipT1, 0.999, -0.5521558},
                      LookupCase{&g_clipT1, 1e300, -0.5521558},
                      // Below the first entry: truncation toward zero extrapolates down to
                      // position -1, then the first value.
                      LookupCase{&g_clipTpos, 0.0, firstLine(g_clipTpos, 0.0)},
                      LookupCase{&g_clipTneg, 0.003, firstLine(g_clipTneg, 0.003)},
                      LookupCase{&g_clipTpos, 0.006 - 0.999 / 101.97, firstLine(g_clipTpos, 0.006 - 0.999 / 101.97)},
                      LookupCase{&g_clipTpos, 0.006 - 1.0001 / 101.97, 0.0060301507}, LookupCase{&g_clipT1, -5.0, 0.0},
                      LookupCase{&g_clipTpos, -1e300, 0.0060301507},
                      LookupCase{&g_clipTpos, 0.006 + 99.0 / 101.97, 0.8013412},
                      LookupCase{&g_clipTneg, 0.006 + 99.0 / 101.97, 0.6746817},
                      // Values no table covers stay inside it.
                      LookupCase{&g_clipTpos, double(NAN), 0.0060301507},
                      LookupCase{&g_clipT1, double(INFINITY), -0.5521558},
                      LookupCase{&g_clipTneg, -double(INFINITY), 0.0060301507}));

TEST(ShaperLookupTest, ExtrapolatedOffsetAtZeroIsNegative) {
    // Pin = 0 reads Tpos at position -0.612: a small negative value, whose
    // magnitude is the clipper's offset on silence.
    EXPECT_NEAR(shaperLookup(g_clipTpos, 0.0), -0.0013486, 1e-6);
}

// --- Clipper12 --------------------------------------------------------------

class ClipperTest : public ::testing::Test {
protected:
    void SetUp() override { clip.setSamplerate(44100); }

    // Settles the drive smoother (4 ms at 176400 Hz, one step per call).
    void settleDrive(float drive) {
        clip.m_drive = drive;
        std::vector<float> buf(1, 0.0f);
        for (int i = 0; i < 6000; ++i) {
            // Silence in single samples moves the drive smoother with the fewest samples possible,
            // since it steps once per call. The SCREAM control is not touched by this helper.
            buf[0] = 0.0f;
            clip.processDisto12(buf.data(), 1);
        }
    }

    // Stage 1 amplitude for a small tone at the 4x Nyquist, where the
    // three high-pass stages pass (1 - k / (2 - k))^3.
    double stage1Gain() {
        std::vector<float> buf(256);
        double amp = 0.0;
        for (int b = 0; b < 20; ++b) {
            for (int i = 0; i < 256; ++i) {
                // Alternating signs form a tone at the Nyquist frequency. 256 is even, so the
                // alternation carries on across block edges without a phase jump.
                buf[std::size_t(i)] = (i % 2 == 0) ? 0.001f : -0.001f;
            }
            clip.processDisto12(buf.data(), 256);
            amp = std::fabs(buf[255]);
        }
        const double k = double(float(0.25 * 0.025 + 0.0017006750)) * 44100.0 / 176400.0;
        // k is about 0.00199, so the three stages together pass about 0.9970. Left out, this would
        // be a 0.3 percent error, three times what the caller allows. The 0.25 divided out below
        // is the stage's output factor.
        const double hp = std::pow(1.0 - k / (2.0 - k), 3.0);
        return amp / 0.001 / 0.25 / hp;
    }

    Clipper12 clip;
};

TEST_F(ClipperTest, Stage1GainFollowsDriveWithFloorOfFour) {
    struct {
        float drive;
        double gain;
    } cases[] = {{0.0f, 4.0}, {0.1f, 4.0}, {0.125f, 4.0}, {0.5f, 16.0}, {1.0f, 32.0}};
    for (const auto& c : cases) {
        settleDrive(c.drive);
        EXPECT_NEAR(stage1Gain(), c.gain, c.gain * 1e-3) << c.drive;
    }
}

TEST_F(ClipperTest, Stage1NeverExceedsPointTwo) {
    settleDrive(1.0f);
    for (float amp : {0.5f, 1.0f, 10.0f, 1e30f}) {
        std::vector<float> buf = sine(256, amp, 9.0f);
        clip.processDisto12(buf.data(), 256);
        float peak = 0.0f;
        for (float v : buf) {
            peak = std::max(peak, std::fabs(v));
        }
        // With gain 32 and output factor 0.25, even the amplitude 0.5 would come out near 4
        // without limiting. The upper bound holds the limit and the lower one shows that the
        // signal really reaches it.
        EXPECT_LE(peak, 0.2f) << amp;
        EXPECT_GE(peak, 0.19f) << amp;
    }
}

TEST_F(ClipperTest, Stage1RemovesConstantInput) {
    std::vector<float> buf(256);
    for (int b = 0; b < 400; ++b) {
        std::fill(buf.begin(), buf.end(), 0.1f);
        clip.processDisto12(buf.data(), 256);
    }
    EXPECT_NEAR(buf[255], 0.0f, 1e-6);
}

TEST_F(ClipperTest, Stage1HighPassFollowsRateOnlyWhenOversampled) {
    // A low tone (0.004 rad per sample) through three one-pole high-pass
    // stages with k scaled by 44100 / (4 x rate), or by 44100 / rate when
    // the unit runs at the host rate.
    const double w = 0.004;
    // The magnitude of one high-pass stage at w, cubed for three stages, times the input
    // amplitude, the output factor and the gain 4. The drive is never set for these units, so the
    // gain rests on its floor.
    auto expected = [w](double k) {
        const std::complex<double> zi = std::polar(1.0, -w);
        return 0.001 * 4.0 * 0.25 * std::pow(std::abs(1.0 - k / (1.0 - (1.0 - k) * zi)), 3.0);
    };
    const double tone = double(float(0.25 * 0.025 + 0.0017006750));
    Clipper12 plain;
    plain.m_oversampling = false;
    plain.setSamplerate(44100);
    for (auto [unit, k] : {std::pair{&clip, tone * 0.25}, std::pair{&plain, tone}}) {
        std::vector<float> buf(20000);
        for (std::size_t i = 0; i < buf.size(); ++i) {
            buf[i] = float(0.001 * std::sin(w * double(i)));
        }
        for (std::size_t i = 0; i < buf.size(); i += 250) {
            unit->processDisto12(buf.data() + i, 250);
        }
        float peak = 0.0f;
        // The first 15000 samples let the filters settle. The remaining 5000 span about three
        // periods of 1571 samples, enough to catch a true peak. The expected peaks are about
        // 0.00072 oversampled and 0.00009 at the host rate.
        for (std::size_t i = 15000; i < buf.size(); ++i) {
            peak = std::max(peak, std::fabs(buf[i]));
        }
        EXPECT_NEAR(peak, expected(k), 0.01 * expected(k)) << k;
    }
}

TEST_F(ClipperTest, SilenceGivesOnlyTheSaturationOffset) {
    struct {
        float scream;
        double level;
    } cases[] = {
        {0.0f, std::pow(10.0, -5.6 / 20.0)}, {0.5f, std::pow(10.0, -8.8 / 20.0)}, {1.0f, std::pow(10.0, -12.0 / 20.0)}};
    for (const auto& c : cases) {
        Clipper12 cl;
        cl.setSamplerate(44100);
        cl.m_scream = c.scream;
        std::vector<float> buf(256);
        bool stage1Silent = true;
        for (int b = 0; b < 400; ++b) {
            std::fill(buf.begin(), buf.end(), 0.0f);
            cl.processDisto12(buf.data(), 256);
            // The check sits between the two stages because they share the buffer: processDisto
            // overwrites the zeros with the offset.
            stage1Silent = stage1Silent && std::all_of(buf.begin(), buf.end(), [](float v) { return v == 0.0f; });
            cl.processDisto(buf.data(), 256);
        }
        EXPECT_TRUE(stage1Silent);
        // The lookup at 0 is negative and the output has the opposite sign, so the offset is
        // positive: 0.00135 x 0.5248, about 0.00071, at SCREAM 0. The level drops by 6.4 dB over
        // the SCREAM range.
        const double offset = -shaperLookup(g_clipTpos, 0.0) * c.level;
        for (float v : buf) {
            ASSERT_NEAR(v, offset, 1e-6 * offset) << c.scream;
        }
    }
}

TEST_F(ClipperTest, LevelTargetMovesAtOnceAndGlidesPerSample) {
    clip.m_scream = 0.0f;
    std::vector<float> buf(256);
    for (int b = 0; b < 400; ++b) {
        std::fill(buf.begin(), buf.end(), 0.0f);
        clip.processDisto(buf.data(), 256);
    }
    const float before = buf[255];
    clip.m_scream = 1.0f;
    std::fill(buf.begin(), buf.end(), 0.0f);
    clip.processDisto(buf.data(), 256);
    // H follows the new target by 0.993 per sample.
    const double target = before * std::pow(10.0, (-12.0 + 5.6) / 20.0);
    const double expect0 = target + (before - target) * 0.993;
    // The first sample has already made one step, hence the power 256 at index 255, where about 17
    // percent of the change is left. The target itself is not smoothed: had it crept by one slow
    // step per call, the output would hardly have moved within this block.
    const double expect255 = target + (before - target) * std::pow(0.993, 256);
    EXPECT_NEAR(buf[0], expect0, 2e-6);
    EXPECT_NEAR(buf[255], expect255, 2e-6);
}

TEST(ClipperNetworkTest, MatchesReferenceOnTone) {
    // Stage 2 fed a 1 kHz tone of 0.15 at the 4x rate from clear, SCREAM 0.5,
    // in pieces of 256; values from a separate double-precision model of
    // the network.
    Clipper12 c;
    c.setSamplerate(44100);
    c.m_scream = 0.5f;
    std::vector<float> x(2048);
    for (int i = 0; i < 2048; ++i) {
        x[std::size_t(i)] = float(0.15 * std::sin(2.0 * M_PI * i * 1000.0 / 176400.0));
    }
    for (int b = 0; b < 8; ++b) {
        c.processDisto(x.data() + 256 * b, 256);
    }
    // Indices 255 and 256 lie on either side of a call boundary, so they check that the network's
    // memories carry over from one call to the next.
    const std::pair<int, double> expected[] = {
        {0, 1.14623042e-07},  {1, -5.9757582e-07}, {2, -6.15246927e-06}, {5, -8.63159657e-05}, {50, -0.0198870674},
        {255, -0.0152689405}, {256, -0.013189665}, {500, 0.0554851033},  {1000, 0.0736438558}, {2047, 0.0713822395},
    };
    for (const auto& [i, y] : expected) {
        EXPECT_NEAR(x[std::size_t(i)], y, 1e-7 + 1e-6 * std::fabs(y)) << i;
    }
}

TEST_F(ClipperTest, LoudInputStaysBounded) {
    clip.m_drive = 1.0f;
    // SCREAM 0 gives the highest output level, 10^(-5.6/20) = 0.5248, so the bound below covers
    // the loudest setting. The lower bound on the peak stops a silent unit from passing.
    clip.m_scream = 0.0f;
    float peak = 0.0f;
    for (int b = 0; b < 2000; ++b) {
        std::vector<float> buf = sine(256, 1.0f, 37.0f + float(b % 7));
        clip.process(buf.data(), 256);
        for (float v : buf) {
            ASSERT_TRUE(std::isfinite(v));
            peak = std::max(peak, std::fabs(v));
        }
    }
    // The saturation element tops out at 0.8013, times the level 0.5248.
    EXPECT_LE(peak, 0.8013412f * 0.5248f);
    EXPECT_GT(peak, 0.05f);
}

TEST(ClipperClearTest, ClearForgetsTheSignalButKeepsTheGlides) {
    // loud and quiet see different signals but the same parameter history.
    Clipper12 loud, quiet, fresh;
    for (Clipper12* c : {&loud, &quiet, &fresh}) {
        c->setSamplerate(44100);
        c->m_drive = 0.7f;
        c->m_scream = 0.3f;
    }
    for (int b = 0; b < 30; ++b) {
        std::vector<float> x = sine(256, 0.9f, 50.0f);
        std::vector<float> z(256, 0.0f);
        // Both units must get the same number of calls of the same length, because the glides
        // advance by calls and samples. After 30 calls the drive has covered only about a quarter
        // of its way, so a glide that clear reset differently in the two would show.
        loud.process(x.data(), 256);
        quiet.process(z.data(), 256);
    }
    loud.clear();
    quiet.clear();
    fresh.clear();
    std::vector<float> a = sine(256, 0.5f, 21.0f);
    std::vector<float> b = a;
    std::vector<float> c = a;
    loud.process(a.data(), 256);
    quiet.process(b.data(), 256);
    fresh.process(c.data(), 256);
    EXPECT_EQ(a, b);
    // The fresh unit's drive and scream still glide up from 0.
    EXPECT_NE(a, c);
}

TEST_F(ClipperTest, InvalidSampleRateIsIgnored) {
    Clipper12 twin;
    twin.setSamplerate(44100);
    twin.m_drive = clip.m_drive = 0.4f;
    twin.m_scream = clip.m_scream = 0.6f;
    // No audio has run before the invalid calls, so this comparison covers the values derived from
    // the rate rather than the restart of a running glide.
    clip.setSamplerate(0);
    clip.setSamplerate(-1);
    std::vector<float> x = sine(256, 0.5f, 50.0f);
    std::vector<float> y = x;
    clip.process(x.data(), 256);
    twin.process(y.data(), 256);
    EXPECT_EQ(x, y);
}

TEST(ClipperRateTest, VeryLowRatesKeepHighPassStable) {
    // The high-pass coefficient scales as 44100 / (4 x rate), which gives about 87.7 at rate 1,
    // 8.8 at 10 and 1.008 at 87. A one-pole stage with pole 1 - k diverges once k exceeds 2, so
    // the unscaled formula could not be used at the two lowest rates.
    for (int rate : {1, 10, 87}) {
        Clipper12 c;
        c.setSamplerate(rate);
        c.m_drive = 1.0f;
        for (int b = 0; b < 50; ++b) {
            std::vector<float> buf = sine(256, 0.9f, 11.0f);
            c.process(buf.data(), 256);
            ASSERT_TRUE(allFinite(buf)) << rate;
        }
    }
}

class ClipperBadParamTest : public ::testing::TestWithParam<std::array<float, 2>> {};

TEST_P(ClipperBadParamTest, StateStaysFiniteAndRecovers) {
    Clipper12 c;
    c.setSamplerate(44100);
    c.m_drive = GetParam()[0];
    c.m_scream = GetParam()[1];
    for (int b = 0; b < 200; ++b) {
        std::vector<float> buf = sine(256, 0.8f, 29.0f);
        c.process(buf.data(), 256);
        ASSERT_TRUE(allFinite(buf)) << b;
    }
    c.m_drive = 0.0f;
    c.m_scream = 0.0f;
    std::vector<float> buf(256);
    for (int b = 0; b < 2000; ++b) {
        std::fill(buf.begin(), buf.end(), 0.0f);
        c.process(buf.data(), 256);
    }
    // The output filter's pole sits next to its zero at the 4x Nyquist, so
    // what the loud phase left there fades only very slowly; the mean of
    // two neighbours cancels it (the down-sampler removes it too). The
    // network's slow residue decides on which side of 0 the saturation
    // element is read, hence the offset's sign.
    EXPECT_NEAR(std::fabs(0.5 * (buf[254] + buf[255])), -shaperLookup(g_clipTpos, 0.0) * std::pow(10.0, -5.6 / 20.0),
                1e-6);
}

INSTANTIATE_TEST_SUITE_P(Params, ClipperBadParamTest,
                         ::testing::Values(std::array<float, 2>{kNaN, kNaN}, std::array<float, 2>{kInf, -kInf},
                                           std::array<float, 2>{-3.0f, 40.0f}, std::array<float, 2>{1e30f, 1e30f},
                                           std::array<float, 2>{-kInf, kInf}));

class ClipperCallLengthTest : public ::testing::TestWithParam<std::tuple<bool, bool>> {};

TEST_P(ClipperCallLengthTest, DoesNotChangeTheOutput) {
    // Once the parameter glides have settled, more calls change nothing but
    // the signal's memories, so one long call and calls of a single sample
    // (or any other length) must give the same samples. With the parameter
    // true, clear() first restarts the network's own control glides, which
    // run per sample. The second parameter: fused multiply-adds (where the
    // processor has them) or plain arithmetic.
    const auto [restart, fused] = GetParam();
    auto settle = [restart, fused](Clipper12& c) {
        c.useFusedArithmetic(fused);
        c.setSamplerate(44100);
        c.m_drive = 0.7f;
        c.m_scream = 0.4f;
        for (int b = 0; b < 3000; ++b) {
            // Both instances pass through the identical 3000 blocks, so their memories agree bit
            // for bit when the measured signal starts, and a difference can come only from how
            // that signal is split.
            std::vector<float> z = sine(256, 0.3f, 61.0f);
            c.process(z.data(), 256);
        }
        if (restart) {
            c.clear();
        }
    };
    const std::vector<float> x = sine(1200, 0.9f, 47.3f);
    Clipper12 whole;
    settle(whole);
    std::vector<float> expected = x;
    whole.process(expected.data(), int(expected.size()));
    for (int len : {1, 2, 3, 5, 15, 16, 17, 19, 64, 255, 256, 257}) {
        Clipper12 c;
        settle(c);
        std::vector<float> y = x;
        for (int i = 0; i < int(y.size()); i += len) {
            // The last piece is shortened to what is left: with length 257, four full calls are
            // followed by one of 172 samples.
            c.process(y.data() + i, std::min(len, int(y.size()) - i));
        }
        ASSERT_EQ(y, expected) << len;
    }
}

INSTANTIATE_TEST_SUITE_P(GlidesAndArithmetic, ClipperCallLengthTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()));

// Fused and plain multiply-adds round differently, far below what the float
// output shows: loud input at full drive, and SCREAM gliding.
TEST(ClipperArithmeticTest, FusedAndPlainAgreeToFloatPrecision) {
    Clipper12 fused, plain;
    // The return value tells which arithmetic is in effect: asking for fused yields true only
    // where it is available, and asking for plain yields false. It selects which of the two checks
    // at the end applies.
    const bool fuses = fused.useFusedArithmetic(true);
    EXPECT_FALSE(plain.useFusedArithmetic(false));
    for (Clipper12* c : {&fused, &plain}) {
        c->setSamplerate(44100);
        c->m_drive = 1.0f;
        c->m_scream = 0.0f;
    }
    double largest = 0.0;
    for (int b = 0; b < 400; ++b) {
        const float scream = b < 200 ? 0.0f : 1.0f;
        fused.m_scream = scream;
        plain.m_scream = scream;
        std::vector<float> x = sine(256, 1.0f, 55.0f + float(b % 7));
        std::vector<float> y = x;
        fused.process(x.data(), 256);
        plain.process(y.data(), 256);
        for (int i = 0; i < 256; ++i) {
            ASSERT_TRUE(std::isfinite(x[std::size_t(i)]));
            largest = std::max(largest, double(std::fabs(x[std::size_t(i)] - y[std::size_t(i)])));
        }
    }
    if (fuses) {
        EXPECT_LT(largest, 1e-6);
    } else {
        EXPECT_EQ(largest, 0.0) << "without FMA both are the plain arithmetic";
    }
}

TEST(ClipperNetworkTest, NonFiniteInputToNetworkRecovers) {
    Clipper12 c;
    c.setSamplerate(44100);
    std::vector<float> buf = sine(256, 0.1f, 40.0f);
    // Calling processDisto directly puts the NaN straight into the second stage, without passing
    // the first. The output of this call is not checked; from the next call on it must be finite
    // again.
    buf[100] = kNaN;
    c.processDisto(buf.data(), 256);
    for (int b = 0; b < 20; ++b) {
        std::vector<float> x = sine(256, 0.1f, 40.0f);
        c.processDisto(x.data(), 256);
        ASSERT_TRUE(allFinite(x)) << b;
    }
}

// --- Every unit -------------------------------------------------------------

template <class Unit>
void checkRecoversFromNonFiniteInput(Unit& unit, Unit& twin) {
    std::vector<float> bad = sine(64, 0.5f, 13.0f);
    bad[3] = kNaN;
    bad[9] = kInf;
    bad[20] = -kInf;
    std::vector<float> good = sine(64, 0.5f, 13.0f);
    // The output of the damaged call is not examined. The twin gets the clean signal in the same
    // call, so the parameter glides stay in step while the signal memories differ.
    unit.process(bad.data(), int(bad.size()));
    twin.process(good.data(), int(good.size()));
    for (int i = 0; i < 200; ++i) {
        std::vector<float> x = sine(64, 0.5f, 13.0f);
        std::vector<float> y = x;
        unit.process(x.data(), int(x.size()));
        twin.process(y.data(), int(y.size()));
        // A failed ASSERT in a helper like this one returns from the helper only; the calling test
        // goes on with the next unit.
        ASSERT_TRUE(allFinite(x)) << i;
        // Only the last of the 200 calls is compared, within 1e-5, which leaves the filters time
        // to forget the three replaced samples. Finite output, in contrast, is required from the
        // first call after the damage.
        if (i == 199) {
            for (int j = 0; j < 64; ++j) {
                EXPECT_NEAR(x[j], y[j], 1e-5) << j;
            }
        }
    }
}

TEST(UnitsTest, RecoverFromNonFiniteInput) {
    {
        Overdrive a, b;
        a.m_drive = b.m_drive = 0.5f;
        checkRecoversFromNonFiniteInput(a, b);
    }
    {
        Valve a, b;
        a.setSamplerate(44100);
        b.setSamplerate(44100);
        a.m_drive = b.m_drive = 0.5f;
        checkRecoversFromNonFiniteInput(a, b);
    }
    {
        Cruncher a, b;
        checkRecoversFromNonFiniteInput(a, b);
    }
    {
        Clipper12 a, b;
        a.setSamplerate(44100);
        b.setSamplerate(44100);
        a.m_drive = b.m_drive = 0.5f;
        a.m_scream = b.m_scream = 0.5f;
        checkRecoversFromNonFiniteInput(a, b);
    }
}

TEST(UnitsTest, EmptyAndNullBuffersAreIgnored) {
    Overdrive od;
    Valve v;
    Cruncher cr;
    Clipper12 cl;
    // One float is all the storage there is, so a unit that ignored the count would read and write
    // past it. The calls cover a null pointer with a positive count and a valid pointer with a
    // zero or negative one, on units whose sample rate was never set.
    float x = 0.5f;
    cl.process(nullptr, 64);
    cl.process(&x, 0);
    od.process(nullptr, 64);
    v.process(nullptr, 64);
    cr.process(nullptr, 64);
    od.process(&x, 0);
    v.process(&x, -3);
    cr.process(&x, 0);
    EXPECT_EQ(x, 0.5f);
}

} // namespace
