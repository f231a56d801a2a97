// The voice chain's passes over independent samples: one sample at a time,
// two in SSE registers and four in AVX registers give the same bits. The
// extended build has only the first form, and nothing to compare.
#include "engine/voice_chain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#if !KORVANE_EXTENDED_PRECISION
namespace {

using namespace voice_detail;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Compares bytes because == is wrong in both directions here: it takes 0.0 and -0.0 as equal, and
// a NaN as different from itself.
bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Fills in the values that stay constant over a block. r is 1 at 44100 Hz and 2 at 22050 Hz;
// resoBase runs from 0.25 at reso 0 to about 1 at reso 1; full accent gives a depth of 0.65 and an
// accentReso of 0.026.
VoiceBlock blockAt(double fs, float accent, float reso, double keyCut) {
    initFunTab1();
    initFunTab2();
    VoiceBlock b;
    b.r = 44100 / fs;
    b.keyCut = keyCut;
    b.resoBase = (std::sin(reso * 1.5707963265) * 75 + 25) / 100;
    b.accentDepth = accent * 0.65f;
    b.accentReso = 0.04f * b.accentDepth;
    b.filterRate = tolvik_rate(fs);
    return b;
}

// Inputs of a full sub-block that reach every clamp and branch: cutoffs
// below 0.01, below 0.05 and above 0.7, octaves outside the table, notes
// from rests to the top, accents and levels over their ranges.
struct Inputs {
    double accent[kSubBlock], level[kSubBlock], octaves[kSubBlock], freq[kSubBlock];
};

// The seed shifts the sequence by 7 samples, so the same values meet other neighbours and fall
// into other lanes. The lists have different periods, which varies the combinations, and every
// fourth k is a rest with frequency 0.
Inputs inputs(int seed) {
    Inputs in;
    const double octaves[] = {-9.0, -8.0, -3.75, -1.2, 0.0, 0.34125, 2.5, 4.6, 7.99, 8.0, 12.0, kInf, -kInf, kNaN};
    for (int j = 0; j < kSubBlock; ++j) {
        const int k = j + 7 * seed;
        in.accent[j] = (k % 11) * 0.11;
        in.level[j] = 0.5 + (k % 5) * 0.125;
        in.octaves[j] = octaves[k % std::size(octaves)] + (k % 3) * 0.01;
        in.freq[j] = (k % 4) == 0 ? 0.0 : 130.813 * (1 + k % 29);
    }
    return in;
}

// Takes the one-at-a-time form as the reference and compares both lane forms with it, for the
// filter maps and for the gains. Square and UnitRate are fixed at compile time, so each
// combination is a separate instance to test.
template <bool Square, bool UnitRate>
void checkMaps(const VoiceBlock& b, const Inputs& in, int len) {
    MapArrays<double> scalar, two, four;
    double gainScalar[kSubBlock], gainTwo[kSubBlock], gainFour[kSubBlock];
    for (int j = 0; j < len; ++j)
        scalar.store(j, sampleGains<Square, UnitRate>(in.accent[j], in.level[j], in.octaves[j], in.freq[j] * b.r,
                                                      gainScalar[j], b));
    // The lane passes return how many samples they have done, and finish does the rest one at a
    // time from there. With 5 samples, pairs can cover 4 and the last is left to finish.
    const auto finish = [&](MapArrays<double>& m, double* gain, int from) {
        for (int j = from; j < len; ++j)
            m.store(j, sampleGains<Square, UnitRate>(in.accent[j], in.level[j], in.octaves[j], in.freq[j] * b.r,
                                                     gain[j], b));
    };
    finish(two, gainTwo,
           mapLanesOf<Lanes, Square, UnitRate>(in.accent, in.level, in.octaves, in.freq, gainTwo, two, len, b));
    // Asked at run time, because the AVX form would fault on a processor without it. The two-lane
    // form is still checked there.
    const bool avx = __builtin_cpu_supports("avx");
    if (avx)
        finish(four, gainFour,
               mapLanesAvx<Square, UnitRate>(in.accent, in.level, in.octaves, in.freq, gainFour, four, len, b));
    for (int j = 0; j < len; ++j) {
        const VoiceFilterMap s = scalar.at(j);
        for (const MapArrays<double>* m : {&two, &four}) {
            // Without AVX the four-lane arrays were never filled, so they must not be read.
            if (m == &four && !avx)
                continue;
            const VoiceFilterMap v = m->at(j);
            const char* form = m == &two ? "two lanes" : "four lanes";
            ASSERT_TRUE(sameBits(v.a00, s.a00) && sameBits(v.a01, s.a01) && sameBits(v.a10, s.a10) &&
                        sameBits(v.a11, s.a11) && sameBits(v.b0, s.b0) && sameBits(v.b1, s.b1))
                << form << ", sample " << j << " of " << len;
        }
        ASSERT_TRUE(sameBits(gainTwo[j], gainScalar[j])) << j;
        ASSERT_TRUE(!avx || sameBits(gainFour[j], gainScalar[j])) << j;
    }
}

TEST(VoiceLanes, FilterMapsAreTheSameInEveryForm) {
    struct Case {
        double fs;
        float accent, reso;
        double keyCut;
    };
    const Case cases[] = {{44100, 0.3f, 0.92f, 0.0083},
                          {44100, 1.0f, 1.0f, 0.5},
                          {22050, 0.0f, 0.0f, 0.001},
                          {96000, 0.7f, 0.5f, 0.02},
                          {192000, 1.0f, 1.0f, 0.4}};
    for (const Case& c : cases) {
        const VoiceBlock b = blockAt(c.fs, c.accent, c.reso, c.keyCut);
        for (int seed = 0; seed < 4; ++seed) {
            const Inputs in = inputs(seed);
            // Full runs and runs that leave samples to the one-at-a-time form.
            for (int len : {kSubBlock, 1, 3, 5, 30}) {
                // The unit-rate form only fits blocks whose filterRate.unit() holds, so each block
                // goes through the form that matches it, with Square both ways.
                if (b.filterRate.unit()) {
                    checkMaps<true, true>(b, in, len);
                    checkMaps<false, true>(b, in, len);
                } else {
                    checkMaps<true, false>(b, in, len);
                    checkMaps<false, false>(b, in, len);
                }
            }
        }
    }
}

TEST(VoiceLanes, SoftClipperAndGainAreTheSameInEveryForm) {
    // Both signed zeros, tiny and ordinary levels, magnitudes whose squares come near or pass the
    // end of the double range, infinities and NaN.
    const double values[] = {0.0, -0.0, 1e-300, 1e-6,  -0.3,   0.7619, 1.0,  -1.0,  3.5,  100.0,
                             1e6, -1e6, 1e149,  1e150, -1e151, 1e300,  kInf, -kInf, kNaN, 0.25};
    std::vector<double> y, gainStage, fade;
    // 2 x 20 + 3 = 43 samples, which divides by neither 2 nor 4: pairs leave one sample over and
    // fours leave three, so the hand-over to the single form is covered too.
    for (std::size_t i = 0; i < 2 * std::size(values) + 3; ++i) {
        y.push_back(values[i % std::size(values)]);
        gainStage.push_back(0.2 + 0.1 * double(i % 9));
        fade.push_back(i % 4 == 0 ? 0.0 : 1.0 - 0.01 * double(i));
    }
    const int len = int(y.size());
    std::vector<float> scalar(y.size()), two(y.size()), four(y.size());
    // Started at 0 it computes the whole reference; started at a lane pass's return value it only
    // fills in the tail. The fade is applied after the clipper, and the result is narrowed to
    // float last.
    const auto finish = [&](std::vector<float>& out, int from) {
        for (int j = from; j < len; ++j)
            out[std::size_t(j)] =
                float(dist_dist(y[std::size_t(j)] * gainStage[std::size_t(j)]) * fade[std::size_t(j)]);
    };
    finish(scalar, 0);
    finish(two, clipLanesOf<Lanes>(y.data(), gainStage.data(), fade.data(), two.data(), len));
    const bool avx = __builtin_cpu_supports("avx");
    if (avx)
        finish(four, clipLanesAvx(y.data(), gainStage.data(), fade.data(), four.data(), len));
    for (int j = 0; j < len; ++j) {
        const std::size_t i = std::size_t(j);
        // Compared as bytes, so that a NaN result matches itself and the sign of a zero counts.
        EXPECT_EQ(std::memcmp(&two[i], &scalar[i], sizeof(float)), 0) << "two lanes, y " << y[i];
        EXPECT_TRUE(!avx || std::memcmp(&four[i], &scalar[i], sizeof(float)) == 0) << "four lanes, y " << y[i];
    }
}

} // namespace
#endif
