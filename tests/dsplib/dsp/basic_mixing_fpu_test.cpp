/*
 * Tests the plain C++ mixing kernels by comparing each with a one-sample-at-a-time model of what
 * it should do. Two identical buffer sets are made; the kernel runs on one, the model on the
 * other, and all destinations are then compared, including the parts that should stay untouched.
 * Tables hold the kernel and model pairs, one for kernels with gain variants and one for those
 * without. Separate tests cover ramps, level matrices, interleaved gaps and exact results, and a
 * last one calls the whole kernel list with counts of zero and below.
 */
#include "dsplib/dsp/basic_mixing.h"
#include "dsplib/dsp/basic_mixing_fpu.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace {

using ohm::dsp::BasicMixingFpu;
using ohm::dsp::StereoLevel;
using Fpu = BasicMixingFpu;

// The largest sample count a test may use with Bufs; the buffers are sized from it.
constexpr long max_spl = 40;
// Lies far outside the test data, which stays within -2 to 2, so a stray write of a sample shows
// up.
constexpr float guard = 777.0f;

// Four planar and one quad-interleaved destination and source, each with guard
// floats past the longest region a kernel may write. Tests compare the whole
// set against an expected copy, so that writes out of place show too.
struct Bufs {
    // Room for 40 frames of four channels, 160 floats, plus 8 guard floats.
    static constexpr long len = 4 * max_spl + 8;
    std::array<std::vector<float>, 5> d;
    std::array<std::vector<float>, 5> s;

    // The contents depend only on the indices, so any two new sets are equal. The tests rely on
    // this to build the expected set and to recover the values from before a call.
    Bufs() {
        for (int c = 0; c < 5; ++c) {
            d[c].assign(len, guard);
            s[c].assign(len, guard);
            for (long i = 0; i < 4 * max_spl; ++i) {
                // The factors and offsets make neighbouring samples and different channels differ,
                // so a kernel that reads the wrong channel or position is noticed. The values are
                // multiples of 1/8 and 1/4, which floats hold exactly.
                d[c][i] = 0.125f * float((i * 7 + c * 3) % 23) - 1.0f;
                s[c][i] = 0.25f * float((i * 5 + c * 11) % 17) - 2.0f;
            }
        }
    }
    // Buffer 4 serves every interleaved layout, whether the frames are two, three or four floats
    // wide.
    float* di() { return d[4].data(); }
    const float* si() const { return s[4].data(); }
};

// Runs over the full length of all five destinations, so samples past n and the guards are
// compared as well. A failed ASSERT leaves only this function; the calling test goes on with its
// next case.
void expect_same(const Bufs& actual, const Bufs& expected, const std::string& what) {
    for (int c = 0; c < 5; ++c) {
        for (long i = 0; i < Bufs::len; ++i) {
            const float e = expected.d[c][i];
            // The tolerance is 1e-5 near zero and grows with the expected value. It leaves room
            // for ramp kernels that round differently from Gain::at; tests that need exact results
            // use EXPECT_EQ instead.
            ASSERT_NEAR(actual.d[c][i], e, 1e-5f * (1.0f + std::fabs(e)))
                << what << ": destination " << c << " float " << i;
        }
    }
}

// Selects the kernel's name suffix: plain has none, v takes one gain, vlr two. Both vlrauto kinds
// call the same function, once with differing and once with equal ends, to reach its ramp and its
// constant path.
enum class Kind { plain, v, vlr, vlrauto_ramp, vlrauto_flat };

// One gain setting for a kernel call. For the constant kinds beg and end are equal.
struct Gain {
    Kind kind;
    float beg;
    float end;
    // The gain of sample i of n by the kernels' definition.
    float at(long i, long n) const {
        // A ramp divides by n, so its last sample stops one step before end: from 0.5 to 2.5 over
        // 8 samples, sample 7 gets 0.5 + 7 * 2 / 8 = 2.25. Computed in double from the index, so
        // no error builds up along the ramp. Needs n above zero.
        switch (kind) {
        case Kind::plain:
            return 1.0f;
        case Kind::v:
        case Kind::vlrauto_flat:
            return beg;
        default:
            return float(beg + double(i) * (double(end) - beg) / double(n));
        }
    }
};

// clang-format off
const Gain gains[] = {
    {Kind::plain, 1.0f, 1.0f},
    {Kind::v, 0.75f, 0.75f},
    {Kind::vlr, 0.5f, 2.5f},
    {Kind::vlrauto_ramp, 2.0f, -1.0f},
    {Kind::vlrauto_flat, 1.25f, 1.25f},
};
// clang-format on

#define CALL_GAIN(name, ...)                                                                                           \
    switch (g.kind) {                                                                                                  \
    case Kind::plain:                                                                                                  \
        return false;                                                                                                  \
    case Kind::v:                                                                                                      \
        Fpu::name##_v(__VA_ARGS__, n, g.beg);                                                                          \
        return true;                                                                                                   \
    case Kind::vlr:                                                                                                    \
        Fpu::name##_vlr(__VA_ARGS__, n, g.beg, g.end);                                                                 \
        return true;                                                                                                   \
    default:                                                                                                           \
        Fpu::name##_vlrauto(__VA_ARGS__, n, g.beg, g.end);                                                             \
        return true;                                                                                                   \
    }

// For kernels that also exist without a gain. The plain case must be taken before CALL_GAIN, which
// answers it with false. Both macros expect g and n in the enclosing function and return from it;
// the pasted name picks the variant, and n follows the buffer arguments.
#define CALL_ALL(name, ...)                                                                                            \
    if (g.kind == Kind::plain) {                                                                                       \
        Fpu::name(__VA_ARGS__, n);                                                                                     \
        return true;                                                                                                   \
    }                                                                                                                  \
    CALL_GAIN(name, __VA_ARGS__)

// Pairs a kernel with its model. When adding one, write the model from the meaning of a single
// sample and keep it independent of the kernel's code, since it is the only reference.
struct Family {
    const char* name;
    // Runs the variant of gain g over n samples; false when it does not exist.
    std::function<bool(Bufs&, long n, const Gain& g)> call;
    // Applies sample i with gain gv to the expected buffers.
    std::function<void(Bufs&, long i, float gv)> apply;
};

// clang-format off
const Family families[] = {
    {"scale_1", [](Bufs& b, long n, const Gain& g) { CALL_GAIN(scale_1, b.d[0].data()) },
     [](Bufs& b, long i, float gv) { b.d[0][i] *= gv; }},
    {"scale_2", [](Bufs& b, long n, const Gain& g) { CALL_GAIN(scale_2, b.d[0].data(), b.d[1].data()) },
     [](Bufs& b, long i, float gv) { b.d[0][i] *= gv; b.d[1][i] *= gv; }},
    {"copy_1_1", [](Bufs& b, long n, const Gain& g) { CALL_ALL(copy_1_1, b.d[0].data(), b.s[0].data()) },
     [](Bufs& b, long i, float gv) { b.d[0][i] = b.s[0][i] * gv; }},
    {"copy_1_2", [](Bufs& b, long n, const Gain& g) { CALL_ALL(copy_1_2, b.d[0].data(), b.d[1].data(), b.s[0].data()) },
     [](Bufs& b, long i, float gv) { b.d[0][i] = b.d[1][i] = b.s[0][i] * gv; }},
    {"copy_2_1", [](Bufs& b, long n, const Gain& g) { CALL_ALL(copy_2_1, b.d[0].data(), b.s[0].data(), b.s[1].data()) },
     [](Bufs& b, long i, float gv) { b.d[0][i] = (b.s[0][i] + b.s[1][i]) * gv; }},
    {"copy_2_2", [](Bufs& b, long n, const Gain& g) {
         CALL_ALL(copy_2_2, b.d[0].data(), b.d[1].data(), b.s[0].data(), b.s[1].data()) },
     [](Bufs& b, long i, float gv) { b.d[0][i] = b.s[0][i] * gv; b.d[1][i] = b.s[1][i] * gv; }},
    {"copy_xfade_2_1", [](Bufs& b, long n, const Gain& g) {
         // Here the gain is the blend position: 0 gives the first source, 1 the second. There is
         // no plain variant, so CALL_GAIN is used and that case is skipped.
         CALL_GAIN(copy_xfade_2_1, b.d[0].data(), b.s[0].data(), b.s[1].data()) },
     [](Bufs& b, long i, float gv) { b.d[0][i] = b.s[0][i] + (b.s[1][i] - b.s[0][i]) * gv; }},
    {"copy_1_2i", [](Bufs& b, long n, const Gain& g) { CALL_ALL(copy_1_2i, b.di(), b.s[0].data()) },
     [](Bufs& b, long i, float gv) { b.d[4][2 * i] = b.d[4][2 * i + 1] = b.s[0][i] * gv; }},
    {"copy_2_2i", [](Bufs& b, long n, const Gain& g) { CALL_ALL(copy_2_2i, b.di(), b.s[0].data(), b.s[1].data()) },
     [](Bufs& b, long i, float gv) { b.d[4][2 * i] = b.s[0][i] * gv; b.d[4][2 * i + 1] = b.s[1][i] * gv; }},
    {"copy_2i_1", [](Bufs& b, long n, const Gain& g) { CALL_ALL(copy_2i_1, b.d[0].data(), b.si()) },
     [](Bufs& b, long i, float gv) { b.d[0][i] = (b.s[4][2 * i] + b.s[4][2 * i + 1]) * gv; }},
    {"copy_2i_2", [](Bufs& b, long n, const Gain& g) { CALL_ALL(copy_2i_2, b.d[0].data(), b.d[1].data(), b.si()) },
     [](Bufs& b, long i, float gv) { b.d[0][i] = b.s[4][2 * i] * gv; b.d[1][i] = b.s[4][2 * i + 1] * gv; }},
    {"mix_1_1", [](Bufs& b, long n, const Gain& g) { CALL_ALL(mix_1_1, b.d[0].data(), b.s[0].data()) },
     [](Bufs& b, long i, float gv) { b.d[0][i] += b.s[0][i] * gv; }},
    {"mix_1_2", [](Bufs& b, long n, const Gain& g) { CALL_ALL(mix_1_2, b.d[0].data(), b.d[1].data(), b.s[0].data()) },
     [](Bufs& b, long i, float gv) { b.d[0][i] += b.s[0][i] * gv; b.d[1][i] += b.s[0][i] * gv; }},
    {"mix_2_1", [](Bufs& b, long n, const Gain& g) { CALL_ALL(mix_2_1, b.d[0].data(), b.s[0].data(), b.s[1].data()) },
     [](Bufs& b, long i, float gv) { b.d[0][i] += (b.s[0][i] + b.s[1][i]) * gv; }},
    {"mix_2_2", [](Bufs& b, long n, const Gain& g) {
         // The mix kernels add to the destination, so the starting contents of d matter to the
         // result; a kernel that overwrote them would fail.
         CALL_ALL(mix_2_2, b.d[0].data(), b.d[1].data(), b.s[0].data(), b.s[1].data()) },
     [](Bufs& b, long i, float gv) { b.d[0][i] += b.s[0][i] * gv; b.d[1][i] += b.s[1][i] * gv; }},
    {"mix_1_2i", [](Bufs& b, long n, const Gain& g) { CALL_ALL(mix_1_2i, b.di(), b.s[0].data()) },
     [](Bufs& b, long i, float gv) { b.d[4][2 * i] += b.s[0][i] * gv; b.d[4][2 * i + 1] += b.s[0][i] * gv; }},
    {"mix_2_2i", [](Bufs& b, long n, const Gain& g) { CALL_ALL(mix_2_2i, b.di(), b.s[0].data(), b.s[1].data()) },
     [](Bufs& b, long i, float gv) { b.d[4][2 * i] += b.s[0][i] * gv; b.d[4][2 * i + 1] += b.s[1][i] * gv; }},
    {"mix_2i_1", [](Bufs& b, long n, const Gain& g) { CALL_ALL(mix_2i_1, b.d[0].data(), b.si()) },
     [](Bufs& b, long i, float gv) { b.d[0][i] += (b.s[4][2 * i] + b.s[4][2 * i + 1]) * gv; }},
    {"mix_2i_2", [](Bufs& b, long n, const Gain& g) { CALL_ALL(mix_2i_2, b.d[0].data(), b.d[1].data(), b.si()) },
     [](Bufs& b, long i, float gv) { b.d[0][i] += b.s[4][2 * i] * gv; b.d[1][i] += b.s[4][2 * i + 1] * gv; }},
};
// clang-format on

TEST(BasicMixingFpu, GainFamiliesWriteExactlyTheirDestinations) {
    for (const Family& f : families) {
        for (const Gain& g : gains) {
            // Counts below, at and beyond a multiple of eight, a single sample, and the most the
            // buffers are meant for.
            for (long n : {1L, 7L, 8L, 19L, max_spl}) {
                Bufs actual;
                Bufs expected;
                // False means that the family has no such variant, and nothing was run.
                if (!f.call(actual, n, g)) {
                    continue;
                }
                // The model runs on its own set, whose sources hold the same data as those the
                // kernel read.
                for (long i = 0; i < n; ++i) {
                    f.apply(expected, i, g.at(i, n));
                }
                expect_same(actual, expected,
                            std::string(f.name) + " gain kind " + std::to_string(int(g.kind)) + " n " +
                                std::to_string(n));
            }
        }
    }
}

// As Family, but for kernels with no gain variants; constants, strides and offsets are fixed in
// each entry. An entry's call and apply must agree on them: copy_nip_mip writes from float 1 with
// a stride of 4 and reads with a stride of 3, so sample 1 copies source floats 3 and 4 to
// destination floats 5 and 6.
struct Plain {
    const char* name;
    std::function<void(Bufs&, long n)> call;
    // Sees only sample i, so it must not depend on other samples. Where one result needs a value
    // that another overwrites, as in add_sub_ip_2_2, the entry saves it first.
    std::function<void(Bufs&, long i)> apply;
};

// clang-format off
const Plain plains[] = {
    {"copy_4_4i", [](Bufs& b, long n) { Fpu::copy_4_4i(b.di(), b.s[0].data(), b.s[1].data(), b.s[2].data(), b.s[3].data(), n); },
     [](Bufs& b, long i) { for (int k = 0; k < 4; ++k) { b.d[4][4 * i + k] = b.s[k][i]; } }},
    {"copy_2_4i2", [](Bufs& b, long n) { Fpu::copy_2_4i2(b.di(), b.s[0].data(), b.s[1].data(), n); },
     [](Bufs& b, long i) { b.d[4][4 * i] = b.s[0][i]; b.d[4][4 * i + 1] = b.s[1][i]; }},
    {"copy_1_ni1", [](Bufs& b, long n) { Fpu::copy_1_ni1(b.di() + 2, b.s[0].data(), n, 3); },
     [](Bufs& b, long i) { b.d[4][2 + 3 * i] = b.s[0][i]; }},
    {"copy_4i_1", [](Bufs& b, long n) { Fpu::copy_4i_1(b.d[0].data(), b.si(), n); },
     [](Bufs& b, long i) { b.d[0][i] = b.s[4][4 * i] + b.s[4][4 * i + 1] + b.s[4][4 * i + 2] + b.s[4][4 * i + 3]; }},
    {"copy_4i_4", [](Bufs& b, long n) { Fpu::copy_4i_4(b.d[0].data(), b.d[1].data(), b.d[2].data(), b.d[3].data(), b.si(), n); },
     [](Bufs& b, long i) { for (int k = 0; k < 4; ++k) { b.d[k][i] = b.s[4][4 * i + k]; } }},
    {"copy_4i2_2", [](Bufs& b, long n) { Fpu::copy_4i2_2(b.d[0].data(), b.d[1].data(), b.si(), n); },
     [](Bufs& b, long i) { b.d[0][i] = b.s[4][4 * i]; b.d[1][i] = b.s[4][4 * i + 1]; }},
    {"copy_ni1_1", [](Bufs& b, long n) { Fpu::copy_ni1_1(b.d[0].data(), b.si() + 1, n, 3); },
     [](Bufs& b, long i) { b.d[0][i] = b.s[4][1 + 3 * i]; }},
    {"copy_nip_mip", [](Bufs& b, long n) { Fpu::copy_nip_mip(b.di() + 1, b.si(), n, 4, 3, 2); },
     [](Bufs& b, long i) { b.d[4][1 + 4 * i] = b.s[4][3 * i]; b.d[4][2 + 4 * i] = b.s[4][3 * i + 1]; }},
    {"mix_ni1_1", [](Bufs& b, long n) { Fpu::mix_ni1_1(b.d[0].data(), b.si() + 2, n, 4); },
     [](Bufs& b, long i) { b.d[0][i] += b.s[4][2 + 4 * i]; }},
    {"mult_1_1", [](Bufs& b, long n) { Fpu::mult_1_1(b.d[0].data(), b.s[0].data(), b.s[1].data(), n); },
     [](Bufs& b, long i) { b.d[0][i] = b.s[0][i] * b.s[1][i]; }},
    {"mult_ip_1_1", [](Bufs& b, long n) { Fpu::mult_ip_1_1(b.d[0].data(), b.s[0].data(), n); },
     [](Bufs& b, long i) { b.d[0][i] *= b.s[0][i]; }},
    {"mult_ip_1_2", [](Bufs& b, long n) { Fpu::mult_ip_1_2(b.d[0].data(), b.d[1].data(), b.s[0].data(), n); },
     [](Bufs& b, long i) { b.d[0][i] *= b.s[0][i]; b.d[1][i] *= b.s[0][i]; }},
    {"mult_ip_2_2", [](Bufs& b, long n) { Fpu::mult_ip_2_2(b.d[0].data(), b.d[1].data(), b.s[0].data(), b.s[1].data(), n); },
     [](Bufs& b, long i) { b.d[0][i] *= b.s[0][i]; b.d[1][i] *= b.s[1][i]; }},
    {"clear", [](Bufs& b, long n) { Fpu::clear(b.d[0].data(), n); },
     [](Bufs& b, long i) { b.d[0][i] = 0; }},
    {"clear_nim gap 0", [](Bufs& b, long n) { Fpu::clear_nim(b.di(), n, 3, 0); },
     [](Bufs& b, long i) { for (int k = 0; k < 3; ++k) { b.d[4][3 * i + k] = 0; } }},
    {"fill", [](Bufs& b, long n) { Fpu::fill(b.d[0].data(), n, -0.5f); },
     [](Bufs& b, long i) { b.d[0][i] = -0.5f; }},
    {"fill_lrauto flat", [](Bufs& b, long n) { Fpu::fill_lrauto(b.d[0].data(), n, 3.0f, 3.0f); },
     [](Bufs& b, long i) { b.d[0][i] = 3.0f; }},
    {"add_cst_1_1", [](Bufs& b, long n) { Fpu::add_cst_1_1(b.d[0].data(), n, 0.5f); },
     [](Bufs& b, long i) { b.d[0][i] += 0.5f; }},
    {"add_cst_1_2", [](Bufs& b, long n) { Fpu::add_cst_1_2(b.d[0].data(), b.d[1].data(), n, 0.5f); },
     [](Bufs& b, long i) { b.d[0][i] += 0.5f; b.d[1][i] += 0.5f; }},
    {"linop_cst_1_1", [](Bufs& b, long n) { Fpu::linop_cst_1_1(b.d[0].data(), b.s[0].data(), n, 3.0f, -1.0f); },
     [](Bufs& b, long i) { b.d[0][i] = b.s[0][i] * 3.0f - 1.0f; }},
    {"linop_cst_ip_1", [](Bufs& b, long n) { Fpu::linop_cst_ip_1(b.d[0].data(), n, 3.0f, -1.0f); },
     [](Bufs& b, long i) { b.d[0][i] = b.d[0][i] * 3.0f - 1.0f; }},
    {"add_sub_ip_2_2", [](Bufs& b, long n) { Fpu::add_sub_ip_2_2(b.d[0].data(), b.d[1].data(), n); },
     [](Bufs& b, long i) { const float a = b.d[0][i]; const float c = b.d[1][i]; b.d[0][i] = a + c; b.d[1][i] = a - c; }},
};
// clang-format on

TEST(BasicMixingFpu, UnityKernelsWriteExactlyTheirDestinations) {
    for (const Plain& p : plains) {
        // At most 13 samples, so even four floats per sample reach only 52 of the 160 data floats,
        // and the rest must stay unchanged.
        for (long n : {1L, 3L, 13L}) {
            Bufs actual;
            Bufs expected;
            p.call(actual, n);
            for (long i = 0; i < n; ++i) {
                p.apply(expected, i);
            }
            expect_same(actual, expected, std::string(p.name) + " n " + std::to_string(n));
        }
    }
}

TEST(BasicMixingFpu, RampStartsAtTheBeginningAndStopsOneStepShort) {
    // With a source of ones the output is the gain itself.
    const float src[4] = {1, 1, 1, 1};
    float dst[5] = {9, 9, 9, 9, guard};
    // Four steps of 0.25 from 0: the end gain of 1 belongs to the sample after the block, so a
    // following block can start there without repeating it. Each step is exact in binary, which
    // allows the exact comparisons.
    Fpu::copy_1_1_vlr(dst, src, 4, 0.0f, 1.0f);
    EXPECT_EQ(dst[0], 0.0f);
    EXPECT_EQ(dst[1], 0.25f);
    EXPECT_EQ(dst[2], 0.5f);
    EXPECT_EQ(dst[3], 0.75f);
    EXPECT_EQ(dst[4], guard);

    float fill[5] = {9, 9, 9, 9, guard};
    // A falling ramp without a source: the step is (0 - 2) / 4 = -0.5, so the last value is 0.5
    // and 0 is not reached.
    Fpu::fill_lr(fill, 4, 2.0f, 0.0f);
    EXPECT_EQ(fill[0], 2.0f);
    EXPECT_EQ(fill[1], 1.5f);
    EXPECT_EQ(fill[3], 0.5f);
    EXPECT_EQ(fill[4], guard);
}

// With equal ends, the automatic variants must give exactly what one multiplication by the gain
// gives.
TEST(BasicMixingFpu, EqualGainsTakeTheConstantPathExactly) {
    Bufs b;
    const long n = 33;
    // 0.3 has no exact binary form, so rounding from any extra arithmetic on the gain is likely to
    // break the equality below.
    const float g = 0.3f;
    Fpu::copy_1_1_vlrauto(b.d[0].data(), b.s[0].data(), n, g, g);
    Fpu::mix_2_2_vlrauto(b.d[1].data(), b.d[2].data(), b.s[1].data(), b.s[2].data(), n, g, g);
    // Made after the calls, yet holds the values from before them, because every new Bufs starts
    // out the same.
    const Bufs before;
    for (long i = 0; i < n; ++i) {
        EXPECT_EQ(b.d[0][i], b.s[0][i] * g);
        EXPECT_EQ(b.d[1][i], before.d[1][i] + b.s[1][i] * g);
        EXPECT_EQ(b.d[2][i], before.d[2][i] + b.s[2][i] * g);
    }
}

// Each output is the sum of both sources, weighted by the levels that lead to it. With the third
// matrix and sample 0, where left is -2 and right 0.75, the left output is 0.5 * -2 - 1 * 0.75 =
// -1.75 and the right one 0.25 * -2 + 2 * 0.75 = 1.
TEST(BasicMixingFpu, MatrixRoutesEachSourceByItsLevels) {
    // clang-format off
    const StereoLevel levels[] = {
        {1, 0, 0, 1},        // through
        {0, 1, 1, 0},        // swap
        {0.5f, 0.25f, -1, 2}, // l2l, l2r, r2l, r2r all different
    };
    // clang-format on
    for (const StereoLevel& m : levels) {
        Bufs copy;
        Bufs mix;
        Bufs expected_copy;
        Bufs expected_mix;
        const long n = 9;
        Fpu::copy_mat_2_2_v(copy.d[0].data(), copy.d[1].data(), copy.s[0].data(), copy.s[1].data(), n, m);
        // The same matrix at both ends asks for constant levels, so one set of expected values per
        // sample is enough.
        Fpu::mix_mat_2_2_vlrauto(mix.d[0].data(), mix.d[1].data(), mix.s[0].data(), mix.s[1].data(), n, m, m);
        for (long i = 0; i < n; ++i) {
            // Both expected sets have the same sources, so one read serves the copy and the mix.
            const float l = expected_copy.s[0][i];
            const float r = expected_copy.s[1][i];
            expected_copy.d[0][i] = m._l2l * l + m._r2l * r;
            expected_copy.d[1][i] = m._l2r * l + m._r2r * r;
            expected_mix.d[0][i] += m._l2l * l + m._r2l * r;
            expected_mix.d[1][i] += m._l2r * l + m._r2r * r;
        }
        expect_same(copy, expected_copy, "copy_mat_2_2_v");
        expect_same(mix, expected_mix, "mix_mat_2_2_vlrauto");
    }
    // Unity routing copies exactly.
    Bufs b;
    // The swap matrix: the left output takes the second source and the right output the first,
    // with no tolerance allowed.
    Fpu::copy_mat_2_2_v(b.d[0].data(), b.d[1].data(), b.s[0].data(), b.s[1].data(), 5, StereoLevel{0, 1, 1, 0});
    for (long i = 0; i < 5; ++i) {
        EXPECT_EQ(b.d[0][i], b.s[1][i]);
        EXPECT_EQ(b.d[1][i], b.s[0][i]);
    }
}

TEST(BasicMixingFpu, SeveralGainsRampTogether) {
    // One level differing is enough to ramp the whole matrix.
    const StereoLevel beg{1, 0, 0, 1};
    // Only the right to right level changes, from 1 to 0, so the left output must stay at 1 while
    // the right one falls by 0.25 a sample.
    const StereoLevel end{1, 0, 0, 0};
    const float one[4] = {1, 1, 1, 1};
    float l[4] = {};
    float r[4] = {};
    Fpu::copy_mat_2_2_vlrauto(l, r, one, one, 4, beg, end);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(l[i], 1.0f);
        EXPECT_FLOAT_EQ(r[i], 1.0f - 0.25f * float(i));
    }
    // Adds to the result of the copy above, so the order of these calls matters. At sample 2 the
    // left output goes from 1 to 1.5, and the right one from 0.5 to 1.
    Fpu::mix_spread_1_2_vlr(l, r, one, 4, 0.0f, 1.0f, 1.0f, 0.0f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(l[i], 1.0f + 0.25f * float(i));
        EXPECT_FLOAT_EQ(r[i], 2.0f - 0.25f * float(i) - 0.25f * float(i));
    }
    // The gains come as left and right at the start, then left and right at the end. Here neither
    // side changes, so both outputs are constant, and the copy replaces what the mix left behind.
    Fpu::copy_spread_1_2_vlrauto(l, r, one, 4, 0.5f, 2.0f, 0.5f, 2.0f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(l[i], 0.5f);
        EXPECT_EQ(r[i], 2.0f);
    }
}

// Three frames of two cleared floats and a gap of two start at 0, 4 and 8. The gap after the last
// frame must survive too, as must the two floats beyond it.
TEST(BasicMixingFpu, ClearNimLeavesTheGaps) {
    float buf[14];
    for (float& x : buf) {
        x = guard;
    }
    Fpu::clear_nim(buf, 3, 2, 2);
    // clang-format off
    const float expected[14] = {0, 0, guard, guard, 0, 0, guard, guard, 0, 0, guard, guard, guard, guard};
    // clang-format on
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(buf[i], expected[i]) << i;
    }
}

// Both results need the old inputs: 1 + 3 = 4 and 1 - 3 = -2. A kernel that stored the sum first
// and then subtracted from it would give 4 - 3 = 1.
TEST(BasicMixingFpu, AddSubGivesSumAndDifference) {
    float a[2] = {1, guard};
    float b[2] = {3, guard};
    Fpu::add_sub_ip_2_2(a, b, 1);
    EXPECT_EQ(a[0], 4.0f);
    EXPECT_EQ(b[0], -2.0f);
    EXPECT_EQ(a[1], guard);
    EXPECT_EQ(b[1], guard);
}

// Calls any kernel with every buffer argument pointing at a guarded buffer,
// every gain 0.5, every int (stride, channels, gap) 2 and the count n.
struct AnyCall {
    // Borrowed from the test, which looks for stray writes after the calls.
    std::vector<std::vector<float>>& bufs;
    long n;
    // Counts the pointers and gains handed out so far. A new AnyCall is made for each kernel, so
    // it starts again at 0.
    std::size_t next = 0;

    template <class T>
    T arg() {
        if constexpr (std::is_same_v<T, float*> || std::is_same_v<T, const float*>) {
            // Gives each pointer a buffer of its own, in argument order. The index isn't checked,
            // so bufs must hold at least as many buffers as a kernel takes pointers.
            return bufs[next++].data();
        } else if constexpr (std::is_same_v<T, long>) {
            return n;
        } else if constexpr (std::is_same_v<T, float>) {
            // The counter also covers the pointers, so gains differ within a call: after two
            // buffers the first gain is 1.0 and the next 1.25. A start and an end gain are
            // therefore never equal.
            return 0.5f + 0.25f * float(next++);
        } else if constexpr (std::is_same_v<T, int>) {
            return 2;
        } else {
            // Static because a kernel may take its levels by reference, and the object must
            // outlive this function. Any type not handled above ends up here, and fails to compile
            // if a StereoLevel can't be returned for it.
            static const StereoLevel lvl{0.5f, 1, 2, 3};
            return lvl;
        }
    }

    // The parameter types are deduced from the function pointer, so a new kernel needs no code
    // here as long as its types are among those arg handles.
    template <class... A>
    void operator()(void (*f)(A...)) {
        // Braced so that the arguments are evaluated in order.
        struct Args {
            std::tuple<A...> t;
        } args{{arg<A>()...}};
        std::apply(f, args.t);
    }
};

// The count is signed, so negative values can reach a kernel and must act like zero.
TEST(BasicMixingFpu, NoSampleCountWritesNothing) {
    for (long n : {0L, -1L, -64L}) {
        std::vector<std::vector<float>> bufs(8, std::vector<float>(16, guard));
        int count = 0;
// The kernel list applies this macro to each name, so every listed kernel is called once for each
// n.
#define CALL_EMPTY(name)                                                                                               \
    AnyCall{bufs, n}(&BasicMixingFpu::name);                                                                           \
    ++count;
        OHM_DSP_BASIC_MIXING_KERNELS(CALL_EMPTY)
#undef CALL_EMPTY
        EXPECT_EQ(count, 108);
        // The buffers are shared by all the calls and checked once at the end, so a failure tells
        // the count n but not which kernel wrote.
        for (const auto& buf : bufs) {
            for (float x : buf) {
                ASSERT_EQ(x, guard) << "n " << n;
            }
        }
    }
}

} // namespace
