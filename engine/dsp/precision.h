#pragma once

// The one type of the voice chain's per-sample arithmetic: the voice, its
// filter, the one-pole primitives and the clipper's first stage. Double by
// default, in SSE registers; the build option KORVANE_EXTENDED_PRECISION
// gives the x87 extended precision the voice was first written for, with
// the measures only that unit needs. Both render the same float output.

#include <limits>

#if defined(KORVANE_EXTENDED_PRECISION) && KORVANE_EXTENDED_PRECISION
using VoiceReal = long double;
inline constexpr bool kExtendedPrecision = true;
static_assert(std::numeric_limits<long double>::digits == 64, "the extended build needs x87 extended precision");
#else
using VoiceReal = double;
inline constexpr bool kExtendedPrecision = false;
#endif
