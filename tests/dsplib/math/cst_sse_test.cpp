/*
 * Checks shared SSE constants lane by lane: their values, their alignment, and what the bit masks
 * and the rounding constant do to sample floats. Vectors are copied into Lanes, which shows the
 * same 16 bytes as floats and as raw bits.
 */
#include "dsplib/math/cst_sse.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

using ohm::math::CstSse;

struct Lanes {
    float f[4];
    std::uint32_t u[4];
};

// Copying the bytes avoids reading a vector through a pointer of another type. Index 0 is the
// lowest lane.
Lanes lanes(const __m128& v) {
    Lanes l{};
    std::memcpy(l.f, &v, 16);
    std::memcpy(l.u, &v, 16);
    return l;
}

TEST(CstSse, FloatConstants) {
    struct Case {
        const __m128* v;
        float f[4];
    };
    // clang-format off
    const Case cases[] = {
        {&CstSse::_zero,     {0, 0, 0, 0}},
        {&CstSse::_one,      {1, 1, 1, 1}},
        {&CstSse::_one_neg,  {-1, -1, -1, -1}},
        {&CstSse::_half,     {0.5f, 0.5f, 0.5f, 0.5f}},
        {&CstSse::_half_neg, {-0.5f, -0.5f, -0.5f, -0.5f}},
        {&CstSse::_round,    {8388608, 8388608, 8388608, 8388608}},
        {&CstSse::_lerp_0,   {0, 0.25f, 0.5f, 0.75f}},
        {&CstSse::_lerp_1,   {0.25f, 0.5f, 0.75f, 1}},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Aligned SSE loads fault on an address that is not a multiple of 16.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(c.v) % 16, 0u);
        const Lanes l = lanes(*c.v);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(l.f[k], c.f[k]);
        }
    }
}

TEST(CstSse, MasksSplitAFloat) {
    // _mm_set_ps takes the highest lane first, so lane 0 is 2, lane 1 is -3.5, lane 2 the denormal
    // and lane 3 the negative zero.
    const __m128 x = _mm_set_ps(-0.0f, 1e-40f, -3.5f, 2.0f);
    const Lanes abs = lanes(_mm_and_ps(x, CstSse::_mask_abs));
    EXPECT_EQ(abs.f[0], 2.0f);
    EXPECT_EQ(abs.f[1], 3.5f);
    // Compared as bits, since -0.0f == 0.0f would hold even with the sign left in.
    EXPECT_EQ(abs.u[3], 0u);
    const Lanes sign = lanes(_mm_and_ps(x, CstSse::_mask_sign));
    EXPECT_EQ(sign.u[0], 0u);
    EXPECT_EQ(sign.u[1], 0x80000000u);
    EXPECT_EQ(sign.u[3], 0x80000000u);
    const Lanes expo = lanes(_mm_and_ps(x, CstSse::_mask_exp));
    const Lanes mant = lanes(_mm_and_ps(x, CstSse::_mask_mant));
    const Lanes all = lanes(x);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(expo.u[k] | mant.u[k] | sign.u[k], all.u[k]);
        EXPECT_EQ(expo.u[k] & mant.u[k], 0u);
    }
    EXPECT_EQ(expo.u[2], 0u); // a denormal has no exponent bits
}

// From 2^23 = 8388608 up to 2^24 neighbouring floats are 1 apart, so the addition itself rounds
// away the fraction and the subtraction restores the size. For 1.5 the sum 8388609.5 ties to the
// even 8388610, leaving 2. The lanes checked are the non-negative ones, whose sums lie in that
// range.
TEST(CstSse, RoundingConstantRoundsToNearest) {
    const __m128 x = _mm_set_ps(-2.5f, 3.7f, 1.5f, 0.4f);
    const Lanes r = lanes(_mm_sub_ps(_mm_add_ps(x, CstSse::_round), CstSse::_round));
    EXPECT_EQ(r.f[0], 0.0f);
    EXPECT_EQ(r.f[1], 2.0f); // ties to even
    EXPECT_EQ(r.f[2], 4.0f);
}

} // namespace
