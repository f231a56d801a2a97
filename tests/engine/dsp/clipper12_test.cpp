#include "engine/dsp/clipper12.h"
#include "engine/dsp/clipper_tables.h"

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

class ClipperTest : public ::testing::Test {
protected:
    void SetUp() override { clip.setSamplerate(44100); }

    // Settles the drive smoother (4 ms at 176400 Hz, one step per call).
    void settleDrive(float drive) {
        clip.m_drive = drive;
        std::vector<float> buf(1, 0.0f);
        for (int i = 0; i < 6000; ++i) {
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
                buf[std::size_t(i)] = (i % 2 == 0) ? 0.001f : -0.001f;
            }
            clip.processDisto12(buf.data(), 256);
            amp = std::fabs(buf[255]);
        }
        const double k = double(float(0.25 * 0.025 + 0.0017006750)) * 44100.0 / 176400.0;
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
            stage1Silent = stage1Silent && std::all_of(buf.begin(), buf.end(), [](float v) { return v == 0.0f; });
            cl.processDisto(buf.data(), 256);
        }
        EXPECT_TRUE(stage1Silent);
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
    clip.setSamplerate(0);
    clip.setSamplerate(-1);
    std::vector<float> x = sine(256, 0.5f, 50.0f);
    std::vector<float> y = x;
    clip.process(x.data(), 256);
    twin.process(y.data(), 256);
    EXPECT_EQ(x, y);
}

TEST(ClipperRateTest, VeryLowRatesKeepHighPassStable) {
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
    buf[100] = kNaN;
    c.processDisto(buf.data(), 256);
    for (int b = 0; b < 20; ++b) {
        std::vector<float> x = sine(256, 0.1f, 40.0f);
        c.processDisto(x.data(), 256);
        ASSERT_TRUE(allFinite(x)) << b;
    }
}

TEST(Clipper12Test, RecoversFromNonFiniteInput) {
    Clipper12 a, b;
    a.setSamplerate(44100);
    b.setSamplerate(44100);
    a.m_drive = b.m_drive = 0.5f;
    a.m_scream = b.m_scream = 0.5f;
    checkRecoversFromNonFiniteInput(a, b);
}

TEST(Clipper12Test, EmptyAndNullBuffersAreIgnored) {
    Clipper12 cl;
    float x = 0.5f;
    cl.process(nullptr, 64);
    cl.process(&x, 0);
    EXPECT_EQ(x, 0.5f);
}

} // namespace
