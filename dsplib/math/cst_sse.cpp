#include "dsplib/math/cst_sse.h"

#include <bit>
#include <cstdint>

namespace ohm::math {

namespace {

// Bit patterns as floats, so that the masks are constant-initialised like the
// other vectors and can be used before any dynamic initialiser has run.
constexpr float bits(std::uint32_t u) {
    return std::bit_cast<float>(u);
}

constexpr float sign = bits(0x80000000u);
constexpr float abs = bits(0x7FFFFFFFu);
constexpr float expo = bits(0x7F800000u);
constexpr float mant = bits(0x007FFFFFu);

} // namespace

const __m128 CstSse::_zero = {0.0f, 0.0f, 0.0f, 0.0f};
const __m128 CstSse::_one = {1.0f, 1.0f, 1.0f, 1.0f};
const __m128 CstSse::_one_neg = {-1.0f, -1.0f, -1.0f, -1.0f};
const __m128 CstSse::_half = {0.5f, 0.5f, 0.5f, 0.5f};
const __m128 CstSse::_half_neg = {-0.5f, -0.5f, -0.5f, -0.5f};
const __m128 CstSse::_round = {8388608.0f, 8388608.0f, 8388608.0f, 8388608.0f};
const __m128 CstSse::_lerp_0 = {0.0f, 0.25f, 0.5f, 0.75f};
const __m128 CstSse::_lerp_1 = {0.25f, 0.5f, 0.75f, 1.0f};
const __m128 CstSse::_mask_sign = {sign, sign, sign, sign};
const __m128 CstSse::_mask_abs = {abs, abs, abs, abs};
const __m128 CstSse::_mask_exp = {expo, expo, expo, expo};
const __m128 CstSse::_mask_mant = {mant, mant, mant, mant};

} // namespace ohm::math
