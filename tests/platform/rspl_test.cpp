/*
 * Tests band-limited playback of a looped table from its parts upwards: the decimation filter, the
 * store of halved levels made with it, the interpolation kernel, and the resampler that reads a
 * level through the kernel. A store is set up by init_sample and then filled by fill_sample; Rig
 * does this and hands kernel and store to a resampler. The tests then set pitch and position and
 * render blocks, each going on from where the last one stopped. Expected values come from
 * formulas, from the source table, or from another rig whose fade was cleared.
 */
#include "platform/rspl/interp_pack.h"
#include "platform/rspl/mip_map_flt.h"
#include "platform/rspl/resampler_flt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

using rspl::InterpPack;
using rspl::MipMapFlt;
using rspl::ResamplerFlt;

constexpr int64_t kOne = int64_t(1) << 32; // one table sample, 32.32
// Pitch is counted in fractions of an octave, relative to one table sample per output sample.
// Adding this much doubles the step.
constexpr int64_t kOct = ResamplerFlt::PITCH_OCT;

// `cycles` whole cycles of a sine over len samples, so the loop is seamless.
std::vector<float> sine(long len, long cycles, double amp = 1.0) {
    std::vector<float> v(static_cast<std::size_t>(len));
    for (long i = 0; i < len; ++i) {
        v[std::size_t(i)] = float(amp * std::sin(2.0 * M_PI * double(cycles) * i / len));
    }
    return v;
}

// The margins are the ones the kernel needs on either side of a sample. If the set-up is refused,
// the fill is not tried and the result is false.
bool build(MipMapFlt& mm, const std::vector<float>& data, int levels = 12) {
    return mm.init_sample(long(data.size()), InterpPack::get_len_pre(), InterpPack::get_len_post(), levels,
                          ResamplerFlt::mip_map_fir(), ResamplerFlt::MIP_MAP_FIR_LEN) &&
           mm.fill_sample(data.data(), long(data.size()));
}

double peak(const std::vector<float>& v) {
    double m = 0;
    for (float x : v) {
        m = std::max(m, double(std::fabs(x)));
    }
    return m;
}

// A small rig: a kernel, a store and a resampler wired together.
struct Rig {
    InterpPack interp;
    MipMapFlt table;
    ResamplerFlt rs;

    explicit Rig(const std::vector<float>& data, int levels = 12) {
        // A fatal assertion returns from its function and cannot be used in a constructor, so a
        // failed build is recorded and the rig is still wired.
        EXPECT_TRUE(build(table, data, levels));
        rs.set_interp(interp);
        rs.set_sample(table);
    }
    std::vector<float> render(long n) {
        // The position is kept between calls, so two calls in a row give one continuous stretch of
        // output.
        std::vector<float> out(static_cast<std::size_t>(n));
        rs.interpolate_block(out.data(), n);
        return out;
    }
};

// ---------------------------------------------------------------------------
// The level filter

TEST(RsplMipMapFir, IsASymmetricHalfBandWithUnityGain) {
    const double* h = ResamplerFlt::mip_map_fir();
    const int n = ResamplerFlt::MIP_MAP_FIR_LEN;
    ASSERT_EQ(n, 81);
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        // The sum is the gain at frequency 0. It must be 1, or each further level would be louder
        // or quieter than the one before.
        sum += h[i];
        EXPECT_DOUBLE_EQ(h[i], h[n - 1 - i]);
        // In a half-band filter the taps at even distances from the centre are zero. The centre is
        // tap 40 of 81, so taps 38, 36 and 42 are tested here and tap 39 is not.
        if (i != n / 2 && (i - n / 2) % 2 == 0) {
            EXPECT_NEAR(h[i], 0.0, 1e-15) << i;
        }
    }
    EXPECT_NEAR(sum, 1.0, 1e-12);
    EXPECT_NEAR(h[n / 2], 0.5, 1e-6);
}

// ---------------------------------------------------------------------------
// MipMapFlt

TEST(RsplMipMap, RefusesBadSetUp) {
    MipMapFlt mm;
    const double* fir = ResamplerFlt::mip_map_fir();
    struct Case {
        long len, pre, post;
        int tables;
        const double* imp;
        int taps;
    };
    // Each row has one bad value among good ones: length, a margin, the number of levels, the
    // filter or its tap count. The rows with a bad filter ask for two levels, since a single level
    // needs no decimation.
    const Case bad[] = {
        {0, 4, 4, 1, fir, 81},      {-5, 4, 4, 1, fir, 81},
        {64, -1, 4, 1, fir, 81},    {64, 4, -1, 1, fir, 81},
        {64, 4, 4, 0, fir, 81},     {64, 4, 4, 25, fir, 81},
        {64, 4, 4, 2, nullptr, 81}, {64, 4, 4, 2, fir, 80},
        {64, 4, 4, 2, fir, 0},      {MipMapFlt::MAX_LEN + 1, 4, 4, 1, fir, 81},
    };
    for (const Case& c : bad) {
        EXPECT_FALSE(mm.init_sample(c.len, c.pre, c.post, c.tables, c.imp, c.taps)) << c.len;
    }
    EXPECT_FALSE(mm.is_ready());
    EXPECT_EQ(mm.use_table(0), nullptr);
}

TEST(RsplMipMap, FillNeedsTheWholeSample) {
    MipMapFlt mm;
    ASSERT_TRUE(mm.init_sample(64, 2, 2, 3, ResamplerFlt::mip_map_fir(), 81));
    std::vector<float> data(64, 0.5f);
    // A short or null sample is refused without undoing the set-up, so the full sample can be
    // given afterwards with no second init_sample.
    EXPECT_FALSE(mm.fill_sample(data.data(), 63));
    EXPECT_FALSE(mm.fill_sample(nullptr, 64));
    EXPECT_FALSE(mm.is_ready());
    EXPECT_TRUE(mm.fill_sample(data.data(), 64));
    EXPECT_TRUE(mm.is_ready());
    // Three levels were asked for, so 0 to 2 are valid and both neighbours of that range give
    // null.
    EXPECT_EQ(mm.use_table(3), nullptr);
    EXPECT_EQ(mm.use_table(-1), nullptr);
}

TEST(RsplMipMap, LevelsHalveInLength) {
    MipMapFlt mm;
    ASSERT_TRUE(build(mm, std::vector<float>(32768, 0.0f)));
    ASSERT_EQ(mm.get_nbr_tables(), 12);
    for (int k = 0; k < 12; ++k) {
        EXPECT_EQ(mm.get_lev_len(k), 32768 >> k);
    }
    MipMapFlt odd;
    ASSERT_TRUE(build(odd, std::vector<float>(100, 0.0f), 4));
    // The lengths go 100, 50, 25, 13: the last halving gives 12.5 and is rounded up.
    EXPECT_EQ(odd.get_lev_len(1), 50);
    EXPECT_EQ(odd.get_lev_len(3), 13); // rounded up: every position has a sample
}

TEST(RsplMipMap, LevelsKeepLowContentAndDropHighContent) {
    // 2048 cycles in 32768 samples: 0.0625 cycle per sample at level 0, so
    // 0.125 at level 1 and 0.25 at level 2: all in the pass band.
    MipMapFlt low;
    ASSERT_TRUE(build(low, sine(32768, 2048), 3));
    for (int k = 0; k < 3; ++k) {
        const float* t = low.use_table(k);
        const long n = low.get_lev_len(k);
        double err = 0;
        for (long i = 0; i < n; ++i) {
            // Every level spans the same loop, so the same 2048 cycles fit its n samples.
            // Comparing with the sine at zero phase also shows that decimation adds no delay.
            err = std::max(err, std::fabs(t[i] - std::sin(2.0 * M_PI * 2048.0 * i / n)));
        }
        EXPECT_LT(err, 1e-5) << "level " << k;
    }
    // 0.35 cycle per sample lies in the stop band of the first decimation.
    MipMapFlt high;
    // The cycles come to 11469 / 32768 = 0.35 per sample. Halving the rate without a filter would
    // make that 0.7, which folds back to 0.3 and would be heard as a wrong tone.
    ASSERT_TRUE(build(high, sine(32768, 11469), 2));
    const float* t = high.use_table(1);
    for (long i = 0; i < high.get_lev_len(1); ++i) {
        ASSERT_LT(std::fabs(t[i]), 1e-5f) << i;
    }
}

TEST(RsplMipMap, MarginsContinueTheLoop) {
    MipMapFlt mm;
    std::vector<float> data(16);
    for (int i = 0; i < 16; ++i) {
        data[std::size_t(i)] = float(i);
    }
    // Margins longer than the shortest levels still wrap.
    ASSERT_TRUE(build(mm, data, 5));
    // The levels are 16, 8, 4, 2 and 1 samples long. At the last one every margin sample has to
    // equal the only sample there is.
    for (int k = 0; k < 5; ++k) {
        const float* t = mm.use_table(k);
        const long n = mm.get_lev_len(k);
        for (long i = 1; i <= InterpPack::get_len_pre(); ++i) {
            // The remainder keeps the sign of a negative number in C++, so n is added and the
            // remainder taken again: for i = 5 and n = 4, -1 becomes 3.
            EXPECT_EQ(t[-i], t[((-i) % n + n) % n]) << k << " " << i;
        }
        for (long i = 0; i < InterpPack::get_len_post(); ++i) {
            EXPECT_EQ(t[n + i], t[i % n]) << k << " " << i;
        }
    }
}

// ---------------------------------------------------------------------------
// InterpPack

TEST(RsplInterp, HoldsAConstantAtEveryPhase) {
    InterpPack ip;
    std::vector<float> ones(InterpPack::NBR_TAPS + 8, 0.75f);
    const float* at = ones.data() + InterpPack::get_len_pre() + 2;
    // The counter has 64 bits because the end value, 2 to the 32nd, does not fit in 32; a 32-bit
    // counter could not reach it and the loop would not end. The taps have to add up to 1 at each
    // phase tried.
    for (uint64_t f = 0; f < (uint64_t(1) << 32); f += 0x01234567) {
        ASSERT_NEAR(ip.interpolate(at, uint32_t(f)), 0.75f, 1e-5f) << f;
    }
}

TEST(RsplInterp, FollowsABandLimitedSignalBetweenSamples) {
    InterpPack ip;
    // 0.3 cycle per sample: inside the kernel's pass band.
    const double w = 2.0 * M_PI * 0.3;
    std::vector<float> x(200);
    for (int i = 0; i < 200; ++i) {
        x[std::size_t(i)] = float(std::cos(w * i));
    }
    for (double frac : {0.0, 0.1, 0.25, 0.5, 0.77, 0.999}) {
        const uint32_t f = uint32_t(frac * 4294967296.0);
        // The time is worked out from the truncated 32-bit fraction, not from the decimal one, so
        // the conversion does not count as an error of the kernel.
        const double t = 100.0 + double(f) / 4294967296.0;
        EXPECT_NEAR(ip.interpolate(x.data() + 100, f), std::cos(w * t), 2e-4) << frac;
    }
}

// The eight-lane form must give the very same floats: which one plays
// depends on the processor.
TEST(RsplInterp, AvxFormGivesTheSameValues) {
    if (!__builtin_cpu_supports("avx")) {
        GTEST_SKIP() << "no AVX here";
    }
    InterpPack ip;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(4096);
    for (float& v : x) {
        v = dist(rng);
    }
    // The bounds keep the whole kernel inside the data. A step of 37 is odd, so the start passes
    // through all eight alignments of an eight-float register.
    for (long i = InterpPack::get_len_pre(); i + InterpPack::get_len_post() < long(x.size()); i += 37) {
        const uint32_t f = uint32_t(rng());
        ASSERT_EQ(ip.interpolate_avx(x.data() + i, f), ip.interpolate(x.data() + i, f)) << i;
    }
}

// ---------------------------------------------------------------------------
// ResamplerFlt

TEST(RsplResampler, PlaysSilenceWithoutAPlayableTable) {
    InterpPack ip;
    MipMapFlt empty;
    MipMapFlt thin; // margins too short for the kernel
    const std::vector<float> data = sine(1024, 4);
    // Set up directly and not through build(), which would give it wide enough margins. One sample
    // on each side is valid for the store but too little for the kernel.
    ASSERT_TRUE(thin.init_sample(1024, 1, 1, 2, ResamplerFlt::mip_map_fir(), 81));
    ASSERT_TRUE(thin.fill_sample(data.data(), 1024));
    // Filled with a loud value so that silence has to be written; a resampler that just returned
    // would leave the 5.0 behind and fail.
    std::vector<float> out(64, 5.0f);

    ResamplerFlt none;
    none.interpolate_block(out.data(), 64);
    EXPECT_EQ(peak(out), 0.0);

    ResamplerFlt noInterp;
    MipMapFlt good;
    ASSERT_TRUE(build(good, data));
    noInterp.set_sample(good);
    out.assign(64, 5.0f);
    noInterp.interpolate_block(out.data(), 64);
    EXPECT_EQ(peak(out), 0.0);

    for (const MipMapFlt* t : {&empty, &thin}) {
        ResamplerFlt rs;
        rs.set_interp(ip);
        rs.set_sample(*t);
        out.assign(64, 5.0f);
        rs.interpolate_block(out.data(), 64);
        EXPECT_EQ(peak(out), 0.0);
    }
}

TEST(RsplResampler, PitchSetsTheStepInOctaves) {
    Rig rig(sine(32768, 32));
    struct Case {
        int64_t pitch;
        int64_t step;
    };
    // The step is 2 to the power of pitch over kOct. In the last row kOct / 12 is an integer
    // division, so the expected step uses the truncated pitch and not an exact semitone.
    const Case cases[] = {
        {0, kOne},
        {kOct, 2 * kOne},
        {-kOct, kOne / 2},
        {3 * kOct, 8 * kOne},
        {-5 * kOct, kOne / 32},
        {kOct / 12, int64_t(std::llround(std::exp2(double(kOct / 12) / double(kOct)) * 4294967296.0))},
    };
    for (const Case& c : cases) {
        rig.rs.set_pitch(c.pitch);
        rig.rs.set_playback_pos(100 * kOne);
        rig.render(10);
        // The position is fixed point and must be exact. Three octaves up, 10 output samples move
        // it by 80 table samples, from 100 to 180.
        EXPECT_EQ(rig.rs.get_playback_pos(), 100 * kOne + 10 * c.step) << c.pitch;
    }
}

TEST(RsplResampler, PitchZeroReplaysTheTable) {
    const std::vector<float> data = sine(32768, 3000, 0.8); // 0.09 cycle per sample
    Rig rig(data);
    rig.rs.set_pitch(0);
    // Starting at 5 shows that output i is table sample 5 + i, so neither the kernel nor the
    // position adds an offset.
    rig.rs.set_playback_pos(5 * kOne);
    const std::vector<float> out = rig.render(1000);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_NEAR(out[std::size_t(i)], data[std::size_t(5 + i)], 1e-4) << i;
    }
}

TEST(RsplResampler, ClampsThePitch) {
    Rig rig(sine(32768, 32));
    // The extremes of the integer type must end at the limits. The ordinary value afterwards shows
    // that pitches in range pass unchanged.
    rig.rs.set_pitch(std::numeric_limits<int64_t>::max());
    EXPECT_EQ(rig.rs.get_pitch(), ResamplerFlt::PITCH_MAX);
    rig.rs.set_pitch(std::numeric_limits<int64_t>::min());
    EXPECT_EQ(rig.rs.get_pitch(), ResamplerFlt::PITCH_MIN);
    rig.rs.set_pitch(-3 * kOct);
    EXPECT_EQ(rig.rs.get_pitch(), -3 * kOct);
}

TEST(RsplResampler, PositionWrapsAroundTheTable) {
    Rig rig(sine(1024, 4));
    const int64_t len = 1024 * kOne;
    struct Case {
        int64_t set, want;
    };
    // A position of -1 becomes 1023, and 5.5 table lengths' worth of wrapping is not needed for
    // the third row: five whole turns drop out and half a sample stays. The lowest integer gives 0
    // because the length is 2 to the 42nd in these units and divides it exactly.
    const Case cases[] = {
        {-kOne, len - kOne},
        {len + 3 * kOne, 3 * kOne},
        {5 * len + kOne / 2, kOne / 2},
        {std::numeric_limits<int64_t>::min(), 0},
        {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max() % len},
    };
    for (const Case& c : cases) {
        rig.rs.set_playback_pos(c.set);
        EXPECT_EQ(rig.rs.get_playback_pos(), c.want) << c.set;
    }
    // Playing across the end comes back round.
    rig.rs.set_pitch(2 * kOct);
    // Two octaves up the step is 4, so three samples go from 1022 to 1034, which is 10 after the
    // wrap at 1024.
    rig.rs.set_playback_pos(len - 2 * kOne);
    rig.render(3);
    EXPECT_EQ(rig.rs.get_playback_pos(), 10 * kOne);
}

// A tone at 0.35 of the table rate played 0.6 octave up would sound at 0.53
// of the output rate, above its Nyquist frequency: the level the resampler
// reads must not hold it. Played an octave down it sounds at 0.175, untouched.
TEST(RsplResampler, PlaysNothingAboveTheOutputNyquist) {
    Rig rig(sine(32768, 11469));
    rig.rs.set_pitch(kOct * 6 / 10);
    // Rendered and thrown away, so that a fade from the previous level is over before the peak is
    // measured.
    rig.render(256);
    EXPECT_LT(peak(rig.render(4096)), 1e-4);
    rig.rs.set_pitch(-kOct);
    rig.render(256);
    EXPECT_NEAR(peak(rig.render(4096)), 1.0, 2e-3);
}

// Moving up one level in a small step fades from the old level to the new
// over FADE_LEN samples; a table holding only the old level plays the old side.
TEST(RsplResampler, CrossfadesBetweenNeighbourLevels) {
    std::vector<float> saw(32768);
    for (int i = 0; i < 32768; ++i) {
        // One period is 1024 samples and runs from -1 to exactly 1, as 1023 / 511.5 = 2. It fits
        // 32 times into the table, so the loop has no extra jump.
        saw[std::size_t(i)] = float((i % 1024) / 511.5 - 1.0);
    }
    Rig fading(saw);
    Rig fresh(saw);
    // With only two levels, a pitch that calls for level 2 has to be played from level 1. That
    // gives the old side of the fade at the new speed.
    Rig oldOnly(saw, 2); // levels 0 and 1
    const int64_t before = kOct; // level 1, one level-1 sample per output sample
    const int64_t after = kOct + 100; // level 2
    fading.rs.set_pitch(before);
    fading.rs.set_playback_pos(777 * kOne);
    fading.render(32);
    // Read before the pitch changes, so that all three rigs start the compared stretch from the
    // same place.
    const int64_t pos = fading.rs.get_playback_pos();
    fading.rs.set_pitch(after);
    for (Rig* r : {&fresh, &oldOnly}) {
        r->rs.set_pitch(after);
        // Drops any fade the pitch change has started, so these two play a single level from the
        // first sample.
        r->rs.clear_buffers();
        r->rs.set_playback_pos(pos);
    }
    const std::vector<float> a = fading.render(200);
    const std::vector<float> n = fresh.render(200);
    const std::vector<float> o = oldOnly.render(200);
    const int fade = ResamplerFlt::FADE_LEN;
    for (int i = 0; i < fade; ++i) {
        // The weight runs from FADE_LEN / (FADE_LEN + 1) down to 1 / (FADE_LEN + 1). The old level
        // never counts fully or not at all within the fade, so neither end repeats a pure sample.
        const float w = float(fade - i) / float(fade + 1); // weight of the old level
        ASSERT_NEAR(a[std::size_t(i)], n[std::size_t(i)] + w * (o[std::size_t(i)] - n[std::size_t(i)]), 1e-6) << i;
    }
    for (int i = fade; i < 200; ++i) {
        // After the fade the old level must be gone entirely, so the floats have to be equal and
        // not merely close.
        ASSERT_EQ(a[std::size_t(i)], n[std::size_t(i)]) << i;
    }
}

// A jump of several levels up would read the old level far too fast: it
// switches at once. clear_buffers drops a fade in progress.
TEST(RsplResampler, JumpsUpAndClearedFadesSwitchAtOnce) {
    const std::vector<float> data = sine(32768, 320);
    struct Case {
        int64_t to;
        bool clear;
    };
    const Case cases[] = {{3 * kOct + 5, false}, {kOct / 16, true}};
    for (const Case& c : cases) {
        Rig moving(data);
        Rig fresh(data);
        for (Rig* r : {&moving, &fresh}) {
            r->rs.set_pitch(0);
            r->rs.set_playback_pos(123 * kOne);
            // The pitch changes after the position is set and before anything is rendered, so both
            // rigs hold the same state up to here.
            r->rs.set_pitch(c.to);
        }
        // This rig is always cleared and gives the output of the new level alone. The other is
        // cleared only in the second case; in the first, the size of the jump must have the same
        // effect.
        fresh.rs.clear_buffers();
        if (c.clear) {
            moving.rs.clear_buffers();
        }
        EXPECT_EQ(moving.render(100), fresh.render(100)) << c.to;
    }
}

// Whatever pitch and position reach it, the resampler reads inside its
// tables (the address sanitizer build watches) and writes bounded values.
TEST(RsplResampler, StaysInsideItsTablesAtAnyPitchAndPosition) {
    std::vector<float> saw(32768);
    for (int i = 0; i < 32768; ++i) {
        saw[std::size_t(i)] = float((i % 1024) / 511.5 - 1.0);
    }
    Rig big(saw);
    // Three samples shrink to 2 and then to 1, so most of the twelve levels are a single sample
    // and the kernel reads mainly margins.
    Rig tiny(std::vector<float>{1.0f, -1.0f, 0.5f}, 12);
    std::mt19937_64 rng(7);
    std::vector<float> out(97);
    for (int round = 0; round < 400; ++round) {
        for (Rig* r : {&big, &tiny}) {
            r->rs.set_pitch(int64_t(rng()));
            // In the other rounds the position stays where the last block ended, so pitch changes
            // during running playback are tried too.
            if (round % 3 == 0) {
                r->rs.set_playback_pos(int64_t(rng()));
            }
            r->rs.interpolate_block(out.data(), long(1 + rng() % 97));
            // Looks at the whole buffer although the block may be shorter; the rest holds earlier
            // output, which has to meet the same limits. The limit is above 1 because
            // interpolation can overshoot the samples.
            for (float v : out) {
                ASSERT_TRUE(std::isfinite(v));
                ASSERT_LT(std::fabs(v), 2.0f);
            }
        }
    }
}

TEST(RsplResampler, IgnoresEmptyBlocks) {
    Rig rig(sine(1024, 4));
    rig.rs.set_playback_pos(7 * kOne);
    float x = 3.0f;
    // A length of zero, a negative length and a null output must each return before anything is
    // written or the position moves.
    rig.rs.interpolate_block(&x, 0);
    rig.rs.interpolate_block(&x, -4);
    rig.rs.interpolate_block(nullptr, 16);
    EXPECT_EQ(x, 3.0f);
    EXPECT_EQ(rig.rs.get_playback_pos(), 7 * kOne);
}

} // namespace
