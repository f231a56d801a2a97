/*
 * Checks the numeric behaviour of a parameter smoother and of three distortion units that process
 * a buffer in place. Most curve tests first feed silence until the smoothed settings stop moving,
 * then send a single sample and compare it with a value computed beforehand. Further tests measure
 * the glide itself, by the number of process calls and not by the number of samples. The remaining
 * ones feed NaN, infinities, out-of-range settings and empty buffers, and expect finite output and
 * a return to normal results. The order of calls counts: a sample sent before a unit has settled
 * also depends on how far its glide has come.
 */
#include "engine/dsp/cruncher.h"
#include "engine/dsp/overdrive.h"
#include "engine/dsp/param_smooth.h"
#include "engine/dsp/valve.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Runs enough silent 64-sample calls for every smoother and level state of
// a unit to reach its target.
template <class Unit> void settle(Unit& unit, int calls) {
    // How far a unit gets depends on the number of calls, because the tests below treat one call
    // as one glide step whatever its length.
    std::array<float, 64> buf{};
    for (int i = 0; i < calls; ++i) {
        // Cleared on each pass because process writes its output into the same buffer.
        buf.fill(0.0f);
        unit.process(buf.data(), int(buf.size()));
    }
}

// Sends one sample through and returns the output. It is a process call like any other, so it also
// moves a glide on by one step; settle the unit first to read its static curve.
template <class Unit> float shape(Unit& unit, float x) {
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

// The period is counted in samples and the phase starts at 0, so v[0] is 0. Two calls with the
// same arguments give identical signals, which the twin comparisons need.
std::vector<float> sine(int n, float amp, float period) {
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i) {
        v[i] = amp * std::sin(6.2831853f * float(i) / period);
    }
    return v;
}

// --- CParamSmooth -----------------------------------------------------------

TEST(ParamSmoothTest, StepResponseFollowsPoleOfFourMsAt44100) {
    // 4 ms at 44100 Hz are 176.4 samples, and the pole is exp(-2 pi / 176.4), about 0.965.
    const double a = std::exp(-2.0 * M_PI / 176.4);
    EXPECT_NEAR(a, 0.9650, 1e-4);
    CParamSmooth s(4.0f, 44100.0f);
    int k = 0;
    // The counter k runs on from target to target without a restart, so the smoother takes 400
    // steps in total and is checked after 1, 2, 10, 100 and 400 of them.
    for (int target : {1, 2, 10, 100, 400}) {
        float z = 0.0f;
        while (k < target) {
            z = s.process(1.0f);
            ++k;
        }
        // With a constant input of 1 the distance to the target shrinks by the factor a per step,
        // leaving 1 - a^k: about 0.035 after one step and 0.972 after 100.
        EXPECT_NEAR(z, 1.0 - std::pow(a, k), 2e-6) << k;
    }
}

TEST(ParamSmoothTest, InitRestartsFromZeroWithNewRate) {
    CParamSmooth s(4.0f, 44100.0f);
    for (int i = 0; i < 50; ++i) {
        s.process(1.0f);
    }
    // By now the output is about 0.83. The new rate makes 4 ms last 705.6 samples, so a restart
    // from zero gives about 0.009 next, while a kept state would stay above 0.8.
    s.init(4.0f, 4.0f * 44100.0f);
    const double a = std::exp(-2.0 * M_PI / 705.6);
    EXPECT_NEAR(s.process(1.0f), 1.0 - a, 1e-6);
}

TEST(ParamSmoothTest, RefusesNonFiniteTargets) {
    CParamSmooth s(4.0f, 44100.0f);
    const float z = s.process(0.5f);
    // Exact equality with the last output shows that a refused target leaves the state alone. The
    // final line then checks that a valid target makes it move again.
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

// The smoother s has already taken a step when the bad init arrives, while good has taken none.
// Their exact agreement from then on shows two things: the refused arguments leave the
// coefficients alone, and the state still restarts from zero.
TEST_P(ParamSmoothBadInitTest, KeepsCoefficientsAndStaysStable) {
    CParamSmooth good(4.0f, 44100.0f);
    CParamSmooth s(4.0f, 44100.0f);
    s.process(1.0f);
    s.init(GetParam().ms, GetParam().rate);
    for (int i = 0; i < 1000; ++i) {
        const float z = s.process(1.0f);
        ASSERT_EQ(z, good.process(1.0f)) << i;
        ASSERT_LE(z, 1.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(BadArgs, ParamSmoothBadInitTest,
                         ::testing::Values(BadInit{-4.0f, 44100.0f}, BadInit{0.0f, 44100.0f},
                                           BadInit{4.0f, 0.0f}, BadInit{4.0f, -44100.0f},
                                           BadInit{kNaN, 44100.0f}, BadInit{4.0f, kInf}));

// --- Overdrive --------------------------------------------------------------

struct CurveCase {
    // What p1 and p2 set depends on the test: drive and mix for Overdrive, drive and nothing for
    // Valve, drive and threshold for Cruncher. The sample x goes in and y is expected out.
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
    // After 1000 steps of a pole near 0.965 the remaining distance is about 3e-16 of the way, far
    // below what a float can show.
    settle(od, 1000);
    // The tolerance is absolute for outputs up to 1 and grows with the expected value above that.
    EXPECT_NEAR(shape(od, c.x), c.y, 2e-6 * std::max(1.0, std::fabs(c.y)));
}

// First case traced: x = 0.5 gives (1 + 0.5) / (1 + 0.25) = 1.2, times the input 0.5 is 0.6, times
// the make-up gain 0.94406 is 0.56644. The negated input gives the negated output, so this curve
// is symmetric.
INSTANTIATE_TEST_SUITE_P(Curve, OverdriveCurveTest,
                         ::testing::Values(
                             // Drive 0: make-up gain 10^(-1/40), shaper (1 + |x|) / (1 + x^2).
                             CurveCase{0.0f, 1.0f, 0.5f, 0.566436525771554},
                             CurveCase{0.0f, 1.0f, 1.0f, 0.9440608762859234},
                             CurveCase{0.0f, 1.0f, -0.5f, -0.566436525771554},
                             CurveCase{1.0f, 1.0f, 0.1f, 0.21842536415596026},
                             CurveCase{1.0f, 1.0f, -0.8f, -0.31247209183611535},
                             CurveCase{0.5f, 0.5f, 0.3f, 0.5066302404233962},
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
            // Exact zero is required, so even a tiny offset added by the shaper or by a moving
            // setting would fail.
            ASSERT_EQ(v, 0.0f);
        }
    }
}

TEST(OverdriveTest, ParametersStepOncePerCallAt44100Coefficients) {
    // The mix glides from 1 to 0 by the 4 ms / 44100 Hz pole once per call,
    // however long the call is.
    Overdrive od;
    od.m_mix = 1.0f;
    // The mix has to arrive at 1 first; otherwise the single step below would not start from a
    // known value.
    settle(od, 1000);
    od.m_mix = 0.0f;
    const double a = std::exp(-2.0 * M_PI / 176.4);
    std::vector<float> buf(256, 0.25f);
    od.process(buf.data(), int(buf.size()));
    // g = a after one step; the output is a mix of dry and shaped.
    const double h = std::pow(10.0, -1.0 / 40.0);
    // One step from 1 towards 0 leaves the mix at a, about 0.965.
    const double g = a;
    const double x = 0.25;
    const double gx = g * x;
    // The mix g acts twice here: it blends the dry and the shaped signal, and it also scales the
    // input that the shaper sees, through gx.
    const double y = x * ((1.0 - g) + g * h * (1.0 + gx) / (1.0 + gx * gx));
    // The first and the last of the 256 samples must match the same value. With one step per
    // sample the mix would have fallen to about 0.0001 by the end of the buffer.
    EXPECT_NEAR(buf[0], y, 1e-5);
    EXPECT_NEAR(buf[255], y, 1e-5);
}

class OverdriveBadParamTest : public ::testing::TestWithParam<std::array<float, 2>> {};

// Bad settings may change the sound but must not get stuck in the smoothers: after valid settings
// and enough calls, the unit has to give the same curve value as one that never saw them.
TEST_P(OverdriveBadParamTest, StateStaysFiniteAndRecovers) {
    Overdrive od;
    od.m_drive = GetParam()[0];
    od.m_mix = GetParam()[1];
    std::vector<float> buf = sine(64, 0.9f, 17.0f);
    for (int i = 0; i < 50; ++i) {
        od.process(buf.data(), int(buf.size()));
        ASSERT_TRUE(allFinite(buf));
    }
    od.m_drive = 0.0f;
    od.m_mix = 1.0f;
    settle(od, 1000);
    EXPECT_NEAR(shape(od, 0.5f), 0.566436525771554, 2e-6);
}

// Besides NaN and infinities there are finite values outside 0 to 1 and a pair close to the
// largest float, where a further multiplication can overflow.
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
    // Valve needs more calls than Overdrive because its oversampled glide runs at four times the
    // rate and so closes less of the gap per step. After 1000 steps about 1.4e-4 of the way would
    // be left, too much for this tolerance; after 6000 it is negligible.
    settle(v, 6000);
    EXPECT_NEAR(shape(v, c.x), c.y, 2e-6 * std::max(1.0, std::fabs(c.y)));
}

// At drive 1 the compensation is 1 - 0.375 * 2.0043, about 0.248. A quiet 0.01 still comes out
// about ten times louder than at drive 0, while 0.5 comes out lower because it is already
// saturated.
INSTANTIATE_TEST_SUITE_P(Curve, ValveCurveTest,
                         ::testing::Values(
                             // Drive 0: level 3 dB, gain compensation 1; asymmetric.
                             CurveCase{0.0f, 0.0f, 0.5f, 0.3508640370182422},
                             CurveCase{0.0f, 0.0f, -0.5f, -0.4505183413330916},
                             CurveCase{0.0f, 0.0f, 1.0f, 0.4520017052653035},
                             CurveCase{0.0f, 0.0f, -1.0f, -0.7452248258636359},
                             CurveCase{0.0f, 0.0f, 0.01f, 0.009208111443560313},
                             // Drive 1: level 35 dB, gain compensation 1 - 0.375 log10(101).
                             CurveCase{1.0f, 0.0f, 0.5f, 0.1678645908126422},
                             CurveCase{1.0f, 0.0f, -0.5f, -0.2155424011653201},
                             CurveCase{1.0f, 0.0f, 0.01f, 0.09671313975033549},
                             CurveCase{0.5f, 0.0f, 0.2f, 0.24190015162455733},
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
    // Setting the rate it already has is enough to restart the glide.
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
    plain.m_oversampling = false;
    over.setSamplerate(44100);
    plain.setSamplerate(44100);
    over.m_drive = 1.0f;
    plain.m_drive = 1.0f;
    // 200 calls leave about 0.08 percent of the glide at 44100 Hz but about 17 percent at 176400
    // Hz, so the same count separates the two modes.
    settle(over, 200);
    settle(plain, 200);
    // The reference is left oversampled but runs until it is settled. The plain unit is expected
    // to reach the same value, so the mode changes the speed of the glide and not the curve for
    // this sample.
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
    // Ten calls stop in the middle of the glide. Had the invalid rates restarted it or changed its
    // speed, the two outputs would differ; a settled unit could hide a change of speed.
    settle(a, 10);
    settle(b, 10);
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
    // The output must stay finite while the bad drive is still set, not just after it has been
    // replaced.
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
    // Drive is at its maximum, so these inputs are amplified before they are shaped. Only
    // finiteness is asked for, and both signs are tried because the curve is asymmetric.
    for (float x : {20.0f, 100.0f, 1000.0f, 1e6f, -5.0f, -13.0f}) {
        EXPECT_TRUE(std::isfinite(shape(v, x))) << x;
    }
}

// --- Cruncher ---------------------------------------------------------------

class CruncherCurveTest : public ::testing::TestWithParam<CurveCase> {};

TEST_P(CruncherCurveTest, StaticCurve) {
    const CurveCase c = GetParam();
    Cruncher cr;
    // NaN in a case means that the setter is not called, which leaves the constructor's value in
    // force. No settling is needed, since the very first sample is expected to follow the new
    // settings.
    if (!std::isnan(c.p1)) {
        cr.setDrive(c.p1);
    }
    if (!std::isnan(c.p2)) {
        cr.setThreshold(c.p2);
    }
    EXPECT_NEAR(shape(cr, c.x), c.y, 1e-7);
}

// Below the threshold the output is x / 2, and from there on it is half the threshold with the
// sign of x. At drive 0, 0.3 * 1.331 = 0.3993 stays under 0.4 and gives 0.15, while 0.31 * 1.331 =
// 0.4126 passes it and gives 0.2. Most groups have such a pair close to the step.
INSTANTIATE_TEST_SUITE_P(
    Curve, CruncherCurveTest,
    ::testing::Values(
        // Drive 0, threshold 0.5: d = 1.331, threshold 0.4.
        CurveCase{0.0f, 0.5f, 0.2f, 0.1}, CurveCase{0.0f, 0.5f, 0.31f, 0.2}, CurveCase{0.0f, 0.5f, -0.31f, -0.2},
        CurveCase{0.0f, 0.5f, 0.3f, 0.15}, CurveCase{0.0f, 0.5f, 0.0f, 0.0},
        // Constructor values (NaN: leave unset): d = 15.625, threshold 0.25.
        CurveCase{kNaN, kNaN, 0.01f, 0.005}, CurveCase{kNaN, kNaN, 0.017f, 0.125},
        CurveCase{kNaN, kNaN, -0.5f, -0.125}, CurveCase{kNaN, kNaN, 0.015f, 0.0075},
        // Drive 1, threshold 1: d = 0.41^3 x 1000, threshold 0.6.
        CurveCase{1.0f, 1.0f, 0.0087f, 0.00435}, CurveCase{1.0f, 1.0f, 0.0088f, 0.3},
        // Out-of-range values clamp: drive 5 acts as 1, threshold -1 as 0 (0.2).
        CurveCase{5.0f, -1.0f, 0.0029f, 0.00145}, CurveCase{5.0f, -1.0f, 0.003f, 0.1}));

TEST(CruncherTest, NonFiniteSettersAreIgnored) {
    Cruncher cr;
    // These settings differ from the constructor's on purpose for the check: with d = 15.625 and
    // threshold 0.25, an input of 0.2 would give 0.125 instead of 0.1, so falling back to those
    // values would show as well.
    cr.setDrive(0.0f);
    cr.setThreshold(0.5f);
    cr.setDrive(kNaN);
    cr.setThreshold(kNaN);
    EXPECT_NEAR(shape(cr, 0.2f), 0.1, 1e-7);
    EXPECT_NEAR(shape(cr, 0.31f), 0.2, 1e-7);
}

// --- Every unit -------------------------------------------------------------

template <class Unit> void checkRecoversFromNonFiniteInput(Unit& unit, Unit& twin) {
    // The twin must start in the same state as unit. It gets the same sine without the three bad
    // samples, so any lasting difference comes from them.
    std::vector<float> bad = sine(64, 0.5f, 13.0f);
    bad[3] = kNaN;
    bad[9] = kInf;
    bad[20] = -kInf;
    std::vector<float> good = sine(64, 0.5f, 13.0f);
    unit.process(bad.data(), int(bad.size()));
    twin.process(good.data(), int(good.size()));
    // Each output must be finite right from the first clean call, but the values are compared only
    // on the last one, which gives smoothed states 200 calls to come together again.
    for (int i = 0; i < 200; ++i) {
        std::vector<float> x = sine(64, 0.5f, 13.0f);
        std::vector<float> y = x;
        unit.process(x.data(), int(x.size()));
        twin.process(y.data(), int(y.size()));
        ASSERT_TRUE(allFinite(x)) << i;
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
}

TEST(UnitsTest, EmptyAndNullBuffersAreIgnored) {
    Overdrive od;
    Valve v;
    Cruncher cr;
    float x = 0.5f;
    // A null pointer comes with a positive count and a valid pointer with a zero or negative one,
    // so each of the two conditions has to be enough to return. The shared sample must keep its
    // 0.5.
    od.process(nullptr, 64);
    v.process(nullptr, 64);
    cr.process(nullptr, 64);
    od.process(&x, 0);
    v.process(&x, -3);
    cr.process(&x, 0);
    EXPECT_EQ(x, 0.5f);
}

} // namespace
