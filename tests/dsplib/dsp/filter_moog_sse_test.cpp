/*
 * Feeds a ladder filter sines, constants, impulses, squares and silence, and checks levels,
 * stability, exact silence and agreement between its ways of gliding the cutoff. Each test builds
 * its filter with ladder(), then passes buffers through the block calls and measures them with
 * sine_fit or compares them sample by sample. The filter keeps its memories from call to call, so
 * an earlier block shapes the next one until clear_buffers().
 */
#include "dsplib/dsp/filter_moog_sse.h"

#include "tests/dsplib/signals.h"
#include "tests/dsplib/sine_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using ohm::dsp::FilterMoogSse;

constexpr float kRate = 176400.0f;

// The rate, cutoff and resonance are set first, because update_coef() is the step that turns them
// into the coefficients in use. The filter is returned by value, so each caller owns its own
// memories.
FilterMoogSse ladder(float freq, float reso, float rate = kRate) {
    FilterMoogSse f;
    f.set_sample_freq(rate);
    f.set_freq(freq);
    f.set_reso(reso);
    f.update_coef();
    return f;
}

TEST(FilterMoogSse, MagnitudesWithoutResonanceFollowTheFourPolePrototype) {
    struct Case {
        double freq;
        double mag;
    };
    // |1 / (1 + j w)|^4 through the bilinear map prewarped at the cutoff.
    const Case cases[] = {{100.0, 0.980297}, {1000.0, 0.25}, {2000.0, 0.039959}};
    for (const Case& c : cases) {
        FilterMoogSse f = ladder(1000.0f, 0.0f);
        std::vector<float> x = signals::sine(long(kRate), c.freq / kRate);
        f.process_block(x.data(), long(x.size()));
        // Only the second half second is fitted, which leaves the onset transient out. At the
        // cutoff w = 1, so each pole gives 1 / sqrt(2) and four give 0.25.
        EXPECT_NEAR(sine_fit::amplitude(x, long(kRate) / 2, c.freq / kRate), c.mag, 2e-5) << c.freq;
    }
}

TEST(FilterMoogSse, WithoutResonanceAConstantPassesAtUnity) {
    FilterMoogSse f = ladder(1000.0f, 0.0f);
    std::vector<float> x(20000, 0.75f);
    f.process_block(x.data(), long(x.size()));
    EXPECT_NEAR(x.back(), 0.75f, 1e-5f);
}

TEST(FilterMoogSse, ImpulseRingsOutBelowTheOscillationThresholdAndSustainsAbove) {
    struct Case {
        float reso;
        bool sustains;
    };
    const Case cases[] = {{0.5f, false}, {0.7f, true}};
    for (const Case& c : cases) {
        FilterMoogSse f = ladder(1000.0f, c.reso);
        std::vector<float> x = signals::impulse(long(kRate));
        f.process_block(x.data(), long(x.size()));
        // Each window holds 2000 samples, about 11 cycles at 1 kHz, so it contains crests wherever
        // the phase falls. A late peak above the early one shows growth from the impulse, which a
        // slow decay could not give.
        const double early = sine_fit::peak(x, 2000, 4000);
        const double late = sine_fit::peak(x, long(kRate) - 2000, long(kRate));
        if (c.sustains) {
            EXPECT_GT(late, 0.05) << c.reso;
            EXPECT_GT(late, early) << c.reso;
        } else {
            EXPECT_LT(late, 1e-6) << c.reso;
        }
        EXPECT_LT(late, 4.0) << c.reso;
    }
}

TEST(FilterMoogSse, LoudSquareStaysBounded) {
    // Past |y| = 2 the stage limit used to turn back and flip the memory's
    // sign; a 20 kHz cutoff then ran to infinity on a +-16 square.
    for (float reso : {0.0f, 0.5f, 1.0f}) {
        FilterMoogSse f = ladder(20000.0f, reso);
        std::vector<float> x(40000);
        for (std::size_t i = 0; i < x.size(); ++i) {
            // The sign turns every 50 samples, a square of about 1764 Hz.
            x[i] = (i / 50) % 2 == 0 ? 16.0f : -16.0f;
        }
        f.process_block(x.data(), long(x.size()));
        for (float v : x) {
            ASSERT_TRUE(std::isfinite(v)) << reso;
            ASSERT_LT(std::fabs(v), 40.0f) << reso;
        }
        EXPECT_TRUE(f.check_denormal());
    }
}

// A silent input on silent memories gives exact zeros: the shaper is 0 for
// a silent last stage.
void expectSilence(FilterMoogSse& f) {
    std::vector<float> x(1000, 0.0f);
    f.process_block(x.data(), long(x.size()));
    EXPECT_EQ(x, std::vector<float>(1000, 0.0f));
}

TEST(FilterMoogSse, SilenceStaysExactlySilentFreshAndAfterAClear) {
    FilterMoogSse f = ladder(3000.0f, 0.9f);
    expectSilence(f);
    // The sine leaves the memories filled, so the second silence check passes only if
    // clear_buffers() empties them.
    std::vector<float> x = signals::sine(5000, 0.01);
    f.process_block(x.data(), long(x.size()));
    f.clear_buffers();
    expectSilence(f);
}

TEST(FilterMoogSse, CheckDenormalFlagsNegativeZeroAndProcessingFlushesDenormals) {
    FilterMoogSse f = ladder(1000.0f, 0.0f);
    // The smallest positive denormal would remain in the memories if it were not flushed. A true
    // result from check_denormal() means nothing was flagged; the negative zero below must turn it
    // false.
    float in = std::numeric_limits<float>::denorm_min();
    float out = 0.0f;
    f.process_block(&out, &in, 1);
    EXPECT_TRUE(f.check_denormal());
    in = -0.0f;
    f.process_block(&out, &in, 1);
    EXPECT_FALSE(f.check_denormal());
}

TEST(FilterMoogSse, GlidingCallsMatchTheCutoffTheyAreGiven) {
    const long n = 256;
    const std::vector<float> src = signals::sine(n, 0.003);
    std::vector<float> freqs(n);
    for (long i = 0; i < n; ++i) {
        // With i + 1 the glide leaves out its start and includes its end: steps of 2000 / 256 =
        // 7.8125 Hz run from 1007.8125 Hz to exactly 3000 Hz.
        freqs[std::size_t(i)] = float(1000.0 + (i + 1) * (3000.0 - 1000.0) / double(n));
    }
    FilterMoogSse a = ladder(1000.0f, 0.6f);
    // The copies are taken before any processing, so all three filters start from the same
    // coefficients and memories and their outputs can be compared exactly.
    FilterMoogSse b = a;
    FilterMoogSse c = a;
    std::vector<float> ya(n), yb = src, yc(n);
    a.process_block_fm(ya.data(), src.data(), freqs.data(), n);
    b.process_block_ramp(yb.data(), n, 1000.0, 3000.0);
    EXPECT_EQ(ya, yb);
    EXPECT_EQ(a.get_freq(), b.get_freq());
    // Each fm sample equals a one-sample call after the fast update.
    for (long i = 0; i < n; ++i) {
        c.update_coef_fast(freqs[std::size_t(i)]);
        c.process_block(&yc[std::size_t(i)], &src[std::size_t(i)], 1);
    }
    EXPECT_EQ(ya, yc);
}

TEST(FilterMoogSse, ExactFeedbackIsElevenTwelfthsOfTheFastOne) {
    FilterMoogSse f = ladder(2500.0f, 0.8f, 44100.0f);
    // Held by value, so the later call cannot alter the coefficients that update_coef() made.
    const FilterMoogSse::Coefs exact = f.get_coefs();
    const FilterMoogSse::Coefs fast = f.compute_coef_fast(2500.0f);
    EXPECT_NEAR(exact.fdbk, fast.fdbk * 11.0f / 12.0f, 1e-6f);
    EXPECT_NEAR(exact.b, fast.b, 1e-4f);
    EXPECT_EQ(exact.gain_tgt, fast.gain_tgt);
}

} // namespace
