// The output stage: distortion in 64-sample pieces, the on/off and type
// crossfades, the delay's tempo lock, the master volume, and bounded output
// for any parameter value.
#include "tests/support/play_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using testing_support::PlayHost;

namespace {

// The left channel is a sum of two sines, at most 0.8 in size, that depends only on the sample
// index, so two objects of equal length start out identical. The right channel stays at zero,
// which lets a test see whether a stage wrote the left signal into it.
struct Stereo {
    explicit Stereo(int n) : l(std::size_t(n)), r(std::size_t(n)) {
        for (int i = 0; i < n; ++i)
            l[std::size_t(i)] = 0.6f * std::sin(0.05f * float(i)) + 0.2f * std::sin(0.31f * float(i));
    }
    float** ptrs() {
        p[0] = l.data();
        p[1] = r.data();
        return p;
    }
    // Refills the same p array that ptrs() uses, so a pointer list from an earlier call moves too.
    // Pass the result straight to one call, as the tests do.
    float** at(int offset) {
        p[0] = l.data() + offset;
        p[1] = r.data() + offset;
        return p;
    }
    std::vector<float> l, r;
    float* p[2] = {};
};

// Two engines whose units start in the same state: one takes the path
// under test, the other gives the expected wet signal.
struct Pair {
    PlayHost a, b;
    // Adding 0.01 keeps the value just above the lower edge of its quarter: type 3 gives 0.76. The
    // change flag is cleared and the block's type written by hand, because the callers run single
    // stages directly instead of whole blocks.
    void select(int type, float drive) {
        for (PlayHost* h : {&a, &b}) {
            h->k().setParameter(kDistSel, type / 4.0f + 0.01f);
            h->k().setParameter(kDistParam1, drive);
            h->k().m_distoTypeChanged = false;
            h->k().m_blockDistoType = type;
        }
    }
};

} // namespace

TEST(Distortion, RunsInPiecesOf64WithStateCarriedOver) {
    for (int type = 0; type < 4; ++type) {
        Pair p;
        p.select(type, 0.7f);
        Stereo x(100), y(100);
        // Engine a gets all 100 frames at once, while b is fed 64 and then 36 by hand. The
        // comparison is exact, so a unit that lost its state between pieces, or split elsewhere
        // with a different result, would fail.
        p.a.k().processDisto(x.ptrs(), 100);
        p.b.k().processInternalDisto(y.at(0), 64);
        p.b.k().processInternalDisto(y.at(64), 36);
        EXPECT_EQ(x.l, y.l) << type;
        EXPECT_EQ(x.r, x.l) << "the right channel is the left one";
        // A fresh Stereo is the untouched input, so two engines that both did nothing can't pass.
        EXPECT_NE(x.l, Stereo(100).l) << type;
    }
}

TEST(Distortion, AnUnknownTypePassesTheSignal) {
    PlayHost h;
    // Types run from 0 to 3, and 7 is written directly because setting the parameter wouldn't
    // produce it. With 70 frames the signal also crosses the 64-sample piece limit, and the right
    // channel must still receive the left one.
    h.k().m_blockDistoType = 7;
    Stereo x(70);
    const std::vector<float> dry = x.l;
    h.k().processDisto(x.ptrs(), 70);
    EXPECT_EQ(x.l, dry);
    EXPECT_EQ(x.r, dry);
}

TEST(Crossfade, SwitchingOnAndOffBlendsOverAtMost64Samples) {
    struct Case {
        bool on;
        int n;
    };
    // With 32 frames the fade fills the whole block; with 512 it covers only 64 samples and the
    // rest must be fully wet.
    for (Case c : {Case{true, 32}, Case{true, 512}, Case{false, 32}, Case{false, 512}}) {
        Pair p;
        p.select(1, 0.5f);
        p.a.k().setParameter(kDisto, c.on ? 1.0f : 0.0f);
        Stereo x(c.n), wet(c.n);
        const std::vector<float> dry = x.l;
        p.a.k().processCrossfadeType(x.ptrs(), c.n, c.on, 1);
        p.b.k().processDisto(wet.ptrs(), c.n);
        const int fade = std::min(c.n, 64);
        // Switching on fades at the start of the block, switching off at its end. For 512 frames
        // that is samples 0 to 63 or 448 to 511.
        const int from = c.on ? 0 : c.n - fade;
        for (int i = 0; i < c.n; ++i) {
            float expected = wet.l[std::size_t(i)];
            if (i >= from && i < from + fade) {
                // g starts at 1 and ends at 1/fade, so the last of 64 samples still holds 1/64 of
                // the outgoing signal and zero is never reached inside the fade.
                const double g = 1.0 - (i - from) / double(fade);
                expected = c.on ? float(dry[std::size_t(i)] * g + wet.l[std::size_t(i)] * (1 - g))
                                : float(wet.l[std::size_t(i)] * g + dry[std::size_t(i)] * (1 - g));
            }
            ASSERT_NEAR(x.l[std::size_t(i)], expected, 1e-6f) << c.on << " " << c.n << " " << i;
        }
        EXPECT_EQ(x.r, x.l);
    }
}

TEST(Crossfade, TypeChangeFadesFromTheOldTypeOverTheWholeBlock) {
    Pair p;
    p.select(0, 0.8f);
    Korvane& a = p.a.k();
    const int n = 300;
    Stereo x(n);
    // The block as the old type (0) and as the new one (3), from fresh units.
    Stereo oldType(n), newType(n);
    p.b.k().processDistoType(oldType.ptrs(), n, 0);
    p.b.k().processDistoType(newType.ptrs(), n, 3);

    // processDisto overwrites x with the new type, so the input has to be stored first for
    // processCrossfade2 to have something to make the old type from. Sample 0 is then purely the
    // old type, and sample 299 holds 1/300 of it.
    std::copy(x.l.begin(), x.l.end(), a.m_crossfadeBuffers[0]);
    a.m_previousDistoType = 0;
    a.m_blockDistoType = 3;
    a.processDisto(x.ptrs(), n);
    a.processCrossfade2(x.ptrs(), n);
    for (int i = 0; i < n; ++i) {
        const double g = 1.0 - i / double(n);
        const float expected = float(oldType.l[std::size_t(i)] * g + newType.l[std::size_t(i)] * (1 - g));
        ASSERT_NEAR(x.l[std::size_t(i)], expected, 1e-6f) << i;
        ASSERT_EQ(x.r[std::size_t(i)], x.l[std::size_t(i)]);
    }
}

TEST(Crossfade, ATypeChangeWaitsWhileDistortionIsOff) {
    PlayHost h;
    Korvane& k = h.k();
    h.play(0.0);
    h.run(2048, 512);
    // 0.6 selects type 2 while distortion is still off. The four blocks that follow must leave the
    // flag up, and the first block with distortion on must clear both flags.
    k.setParameter(kDistSel, 0.6f);
    h.run(2048, 512);
    EXPECT_TRUE(k.m_distoTypeChanged) << "kept for when distortion comes on";
    k.setParameter(kDisto, 1.0f);
    h.block(512);
    EXPECT_FALSE(k.m_distoTypeChanged);
    EXPECT_FALSE(k.m_distoSwitched);
}

TEST(Volume, JumpsGlideTwiceAFrame) {
    PlayHost h;
    Korvane& k = h.k();
    Stereo ones(4096);
    std::fill(ones.l.begin(), ones.l.end(), 1.0f);
    std::fill(ones.r.begin(), ones.r.end(), 1.0f);
    k.processGlobalVolume(ones.ptrs(), 4096); // settle at 1
    k.setParameter(kVolume, 0.0f);
    Stereo x(8);
    std::fill(x.l.begin(), x.l.end(), 1.0f);
    std::fill(x.r.begin(), x.r.end(), 1.0f);
    k.processGlobalVolume(x.ptrs(), 8);
    // The smoother's factor for 4 ms at 44100 Hz is about 0.965. It steps once per channel sample,
    // left before right, so frame 0 comes out near 0.965 on the left and 0.931 on the right.
    const double a = std::exp(-6.2831855 / (0.004 * 44100.0));
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(x.l[std::size_t(i)], std::pow(a, 2 * i + 1), 1e-5) << i;
        EXPECT_NEAR(x.r[std::size_t(i)], std::pow(a, 2 * i + 2), 1e-5) << i;
    }
}

TEST(Volume, EveryBlockFollowsTheSmootherStepByStepWhetherItGlidesOrRests) {
    // Blocks of several sizes through glides and rests: the output is the
    // input times the smoother's step of each channel sample.
    PlayHost h;
    Korvane& k = h.k();
    CParamSmooth reference(4.0f, 44100.0f);
    struct Piece {
        float volume;
        int frames;
    };
    // The long pieces let the smoother come to rest, and short ones such as 3 frames at 0.25 end
    // in the middle of a glide that the next piece must carry on.
    const Piece pieces[] = {{1.0f, 37},  {1.0f, 4096}, {1.0f, 512}, {0.25f, 3},   {0.25f, 2000},
                            {0.25f, 64}, {0.25f, 100}, {0.8f, 1},   {0.8f, 8192}, {0.8f, 33}};
    float x = 0.1f;
    for (const Piece& p : pieces) {
        k.setParameter(kVolume, p.volume);
        Stereo io(std::size_t(p.frames));
        std::vector<float> expected;
        for (int i = 0; i < p.frames; ++i) {
            x = x > 0.9f ? -0.7f : x + 0.0137f;
            io.l[std::size_t(i)] = x;
            io.r[std::size_t(i)] = -x;
            // process() advances the smoother, so the order of these two calls is part of the
            // expected result: left first, then right.
            expected.push_back(x * reference.process(p.volume));
            expected.push_back(-x * reference.process(p.volume));
        }
        k.processGlobalVolume(io.ptrs(), p.frames);
        for (int i = 0; i < p.frames; ++i) {
            ASSERT_EQ(io.l[std::size_t(i)], expected[2 * std::size_t(i)]) << p.volume << " " << i;
            ASSERT_EQ(io.r[std::size_t(i)], expected[2 * std::size_t(i) + 1]) << p.volume << " " << i;
        }
    }
    EXPECT_TRUE(reference.holds(0.8f)) << "the smoother came to rest";
    EXPECT_TRUE(reference.holds(std::numeric_limits<float>::quiet_NaN())) << "a refused value keeps it";
    EXPECT_FALSE(reference.holds(0.5f));
}

TEST(DelayLock, FollowsTheHostTempoInHostSyncOnly) {
    PlayHost h;
    Korvane& k = h.k();
    k.setParameter(kDelayOn, 1.0f);
    h.play(0.0);
    h.run(1024, 512);
    // A beat at 120 BPM lasts 0.5 s, so half of one is 0.25 * 44100 = 11025 samples. At 60 BPM it
    // doubles.
    EXPECT_EQ(k.m_delay.getDelayTime(), 11025) << "half a beat at 120 BPM";
    h.info.tempo = 60.0;
    h.run(1024, 512);
    EXPECT_EQ(k.m_delay.getDelayTime(), 22050);
    EXPECT_EQ(k.m_hostTempo, 60.0);

    // The new delay time must be there right after the set, without a block in between.
    k.setParameter(kSyncType, 0.5f); // internal clock at 120 BPM
    EXPECT_EQ(k.m_delay.getDelayTime(), 11025);
    h.info.tempo = 90.0;
    h.run(1024, 512);
    EXPECT_EQ(k.m_delay.getDelayTime(), 11025) << "the host tempo no longer times it";
    EXPECT_EQ(k.m_hostTempo, 90.0);
}

TEST(Bounded, EveryParameterValueKeepsTheOutputFinite) {
    const float values[] = {0.0f, 0.3f, 0.5f, 0.77f, 1.0f};
    for (int index = 0; index < kNumParams; ++index) {
        for (float v : values) {
            PlayHost h(44100.0f, 256);
            Korvane& k = h.k();
            k.setParameter(kDisto, 1.0f);
            k.setParameter(kDelayOn, 1.0f);
            k.setParameter(kDelayFeedback, 1.0f);
            k.setParameter(kDistParam1, 1.0f);
            k.setParameter(kResonance, 1.0f);
            // Comes after the extreme settings, so when index is one of those five, v replaces the
            // 1.0.
            k.setParameter(index, v);
            h.play(0.0);
            for (int b = 0; b < 200; ++b) {
                if (b == 100)
                    k.setParameter(kDistSel, v);
                h.block(256);
                for (int i = 0; i < 256; ++i) {
                    ASSERT_TRUE(std::isfinite(h.left()[i])) << index << " " << v;
                    ASSERT_LE(std::fabs(h.left()[i]), 8.0f) << index << " " << v;
                    // A NaN on the right fails here as well, since comparing it with 8 is false.
                    ASSERT_LE(std::fabs(h.right()[i]), 8.0f) << index << " " << v;
                }
            }
        }
    }
}
