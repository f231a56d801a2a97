/*
 * Feeds the 16x upsampler and downsampler with constants, sines and odd calls, and checks levels,
 * written ranges and filter memory. Samples run from a source vector through up() and, in the
 * round-trip tests, on through down(), with block counts given at the base rate. Filter memory
 * carries over from call to call, so tests take a new Pair where they need a clean start. Level
 * tests skip the settling time first; state tests compare floats exactly with a second instance or
 * with zeros.
 */
#include "dsplib/studio/genlib/downsampler16x.h"
#include "dsplib/studio/genlib/upsampler16x.h"

#include "tests/dsplib/signals.h"
#include "tests/dsplib/sine_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using ohm::studio::genlib::Downsampler16x;
using ohm::studio::genlib::Upsampler16x;

constexpr double kRate = 44100.0;
// Tones on whole bins of this length repeat exactly at both rates.
constexpr long kPeriod = 4096;
// Base-rate samples passed over before a fit, so that the filters' start-up does not enter the
// level; at the 16x rate the same time is 16 * 8192 = 131072 samples.
constexpr long kSettle = 8192;

double bin(long k) {
    return double(k) * kRate / double(kPeriod);
}

std::vector<float> up(Upsampler16x& u, const std::vector<float>& x) {
    std::vector<float> y(16 * x.size());
    u.process_block_1ch(0, y.data(), x.data(), long(x.size()));
    return y;
}

std::vector<float> down(Downsampler16x& d, const std::vector<float>& x) {
    // The block counts in output samples, so a remainder of up to 15 input samples is left out.
    std::vector<float> y(x.size() / 16);
    d.process_block_1ch(0, y.data(), x.data(), long(y.size()));
    return y;
}

// One channel each, designed and cleared.
struct Pair {
    Pair() {
        u.set_nbr_chn(1);
        d.set_nbr_chn(1);
    }
    Upsampler16x u;
    Downsampler16x d;
};

double db(double v) {
    return 20.0 * std::log10(v);
}

TEST(Oversampler16x, AConstantComesBackAsOne) {
    Pair p;
    Upsampler16x& u = p.u;
    Downsampler16x& d = p.d;
    const std::vector<float> x(kSettle, 1.0f);
    const std::vector<float> y = up(u, x);
    const std::vector<float> z = down(d, y);
    // Only the last 64 base samples are checked, 1024 at the 16x rate, when the step at the start
    // has died away.
    for (long i = 16 * (kSettle - 64); i < long(y.size()); ++i) {
        ASSERT_NEAR(y[std::size_t(i)], 1.0f, 1e-5f) << i;
    }
    for (long i = kSettle - 64; i < kSettle; ++i) {
        ASSERT_NEAR(z[std::size_t(i)], 1.0f, 1e-5f) << i;
    }
}

TEST(Oversampler16x, PassBandTonesComeBackWhole) {
    for (long k : {93L, 929L, 1765L}) { // about 1, 10 and 19 kHz
        Pair p;
        Upsampler16x& u = p.u;
        Downsampler16x& d = p.d;
        const double f = bin(k) / kRate;
        const std::vector<float> z = down(d, up(u, signals::sine(kSettle + kPeriod, f)));
        EXPECT_NEAR(sine_fit::amplitude(z, kSettle, f), 1.0, 2e-3) << bin(k);
    }
}

TEST(Upsampler16x, ImagesStayBelowSixtyNineDecibels) {
    for (long k : {93L, 929L, 1765L}) {
        Pair p;
        Upsampler16x& u = p.u;
        const double f = bin(k);
        const std::vector<float> y = up(u, signals::sine(kSettle + kPeriod, f / kRate));
        const double rate16 = 16.0 * kRate;
        const double tone = sine_fit::amplitude(y, 16 * kSettle, f / rate16);
        EXPECT_NEAR(tone, 1.0, 2e-3) << f;
        for (int m = 1; m < 16; ++m) {
            // For m = 8 only the lower image is under the 16x Nyquist of 352800 Hz, and from 9 on
            // both are skipped, which leaves 15 images per tone.
            for (double image : {m * kRate - f, m * kRate + f}) {
                if (image >= rate16 / 2.0) {
                    continue;
                }
                const double level = sine_fit::amplitude(y, 16 * kSettle, image / rate16) / tone;
                EXPECT_LT(db(level), -69.0) << f << " image " << image;
            }
        }
    }
}

TEST(Downsampler16x, AliasesLandingBelowTwentyKilohertzStayBelowSixtyNineDecibels) {
    const double rate16 = 16.0 * kRate;
    int checked = 0;
    // Tones across the 16x band above the base rate's pass band.
    for (long k = 2300; k < 16 * kPeriod / 2; k += 499) {
        // Decimation folds a tone about multiples of the base rate. Bin 2300, about 24763 Hz, is
        // past half the period and lands on 4096 - 2300 = 1796, about 19337 Hz; bin 4296 lands on
        // 200.
        const long folded = k % kPeriod;
        const long alias = folded <= kPeriod / 2 ? folded : kPeriod - folded;
        if (bin(alias) > 20000.0 || alias == 0) {
            continue;
        }
        Pair p;
        Downsampler16x& d = p.d;
        const std::vector<float> z = down(d, signals::sine(16 * (kSettle + kPeriod), bin(k) / rate16));
        EXPECT_LT(db(sine_fit::amplitude(z, kSettle, bin(alias) / kRate)), -69.0) << bin(k) << " to " << bin(alias);
        ++checked;
    }
    // Tones that fold to above 20 kHz or to zero are skipped, so the count proves that the loop
    // still tested a fair number.
    EXPECT_GT(checked, 40);
}

struct Call {
    int chn;
    long nbr_spl;
};

class Oversampler16xLength : public ::testing::TestWithParam<Call> {};

// Guards around each destination show what a call writes.
TEST_P(Oversampler16xLength, WritesExactlyItsSamples) {
    const Call c = GetParam();
    // Only channel 0 exists, so another channel, or a count of zero or less, must write nothing.
    const long n = c.nbr_spl > 0 && c.chn == 0 ? c.nbr_spl : 0;
    const float guard = -7.0f;
    Pair p;
    Upsampler16x& u = p.u;
    Downsampler16x& d = p.d;
    const std::vector<float> src(16 * 70, 0.25f);
    std::vector<float> up_dst(16 * 70 + 8, guard);
    std::vector<float> down_dst(80, guard);
    u.process_block_1ch(c.chn, up_dst.data() + 4, src.data(), c.nbr_spl);
    d.process_block_1ch(c.chn, down_dst.data() + 4, src.data(), c.nbr_spl);
    for (long i = 0; i < long(up_dst.size()); ++i) {
        const bool inside = i >= 4 && i < 4 + 16 * n;
        // One comparison covers both sides: a sample inside must have been overwritten and one
        // outside must still be -7. For Call{0, 3} the inside is 4 to 51 here and 4 to 6 in the
        // loop below.
        ASSERT_EQ(up_dst[std::size_t(i)] == guard, !inside) << i;
    }
    for (long i = 0; i < long(down_dst.size()); ++i) {
        const bool inside = i >= 4 && i < 4 + n;
        ASSERT_EQ(down_dst[std::size_t(i)] == guard, !inside) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, Oversampler16xLength,
                         ::testing::Values(Call{0, 1}, Call{0, 3}, Call{0, 64}, Call{0, 0}, Call{0, -4}, Call{1, 16},
                                           Call{-1, 16}));

TEST(Oversampler16x, PiecesFilterAsOneStream) {
    Pair p1, p2;
    Upsampler16x &u1 = p1.u, &u2 = p2.u;
    Downsampler16x &d1 = p1.d, &d2 = p2.d;
    const std::vector<float> x = signals::sine(100, 0.031);
    std::vector<float> whole(1600), pieces(1600), back_whole(100), back_pieces(100);
    u1.process_block_1ch(0, whole.data(), x.data(), 100);
    u2.process_block_1ch(0, pieces.data(), x.data(), 64);
    u2.process_block_1ch(0, pieces.data() + 16 * 64, x.data() + 64, 36);
    EXPECT_EQ(whole, pieces);
    d1.process_block_1ch(0, back_whole.data(), whole.data(), 100);
    d2.process_block_1ch(0, back_pieces.data(), whole.data(), 64);
    d2.process_block_1ch(0, back_pieces.data() + 64, whole.data() + 16 * 64, 36);
    EXPECT_EQ(back_whole, back_pieces);
    // In place, the decimator gives the same.
    d2.clear_buffers();
    std::vector<float> in_place = whole;
    // Output i replaces input i, which belongs to group i / 16, so no later group loses its input.
    d2.process_block_1ch(0, in_place.data(), in_place.data(), 100);
    EXPECT_EQ(std::vector<float>(in_place.begin(), in_place.begin() + 100), back_whole);
}

TEST(Oversampler16x, AddedChannelsStartSilentAndMatchAFreshOne) {
    Pair p;
    Upsampler16x& u = p.u;
    Downsampler16x& d = p.d;
    const std::vector<float> x = signals::sine(64, 0.02);
    up(u, x);
    down(d, std::vector<float>(16 * 64, 0.5f));
    // Growing to two channels after both filters have run must also reset channel 0, since it is
    // compared below with an instance that starts fresh.
    u.set_nbr_chn(2);
    d.set_nbr_chn(2);
    Pair fresh;
    Upsampler16x& uf = fresh.u;
    Downsampler16x& df = fresh.d;
    const std::vector<float> ref_up = up(uf, x);
    const std::vector<float> ref_down = down(df, ref_up);
    std::vector<float> y0(16 * 64), y1(16 * 64), z0(64), z1(64);
    const float* src[2] = {x.data(), x.data()};
    float* dst[2] = {y0.data(), y1.data()};
    u.process_block(dst, src, 0, 0, 64);
    const float* up_src[2] = {y0.data(), y1.data()};
    float* down_dst[2] = {z0.data(), z1.data()};
    d.process_block(down_dst, up_src, 0, 0, 64);
    EXPECT_EQ(y0, ref_up);
    EXPECT_EQ(y1, ref_up);
    EXPECT_EQ(z0, ref_down);
    EXPECT_EQ(z1, ref_down);
}

TEST(Oversampler16x, NonFiniteInputLeavesTheChannelSilentAfter) {
    Pair p;
    Upsampler16x& u = p.u;
    Downsampler16x& d = p.d;
    std::vector<float> x(64, 0.1f);
    x[5] = std::numeric_limits<float>::quiet_NaN();
    up(u, x);
    std::vector<float> y(16 * 64, 0.1f);
    y[77] = std::numeric_limits<float>::infinity();
    down(d, y);
    // In a filter with feedback one NaN would stay in the memory for good. Exact zeros show that
    // the whole channel state was reset, as a leftover of the finite 0.1 samples would ring on.
    const std::vector<float> silent_up = up(u, std::vector<float>(64, 0.0f));
    const std::vector<float> silent_down = down(d, std::vector<float>(16 * 64, 0.0f));
    EXPECT_EQ(silent_up, std::vector<float>(16 * 64, 0.0f));
    EXPECT_EQ(silent_down, std::vector<float>(64, 0.0f));
}

} // namespace
