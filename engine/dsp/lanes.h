#pragma once

// Two doubles in one SSE register, for the voice's loops over independent
// samples. Formulas written once as templates run on a plain real (one
// sample) or on Lanes (two samples side by side): the operators act lane
// by lane, comparisons give masks and `mask ? a : b` selects lane by lane,
// so both give the same numbers. The helpers below fill the gaps.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

using Lanes = double __attribute__((vector_size(16)));
using LaneMask = std::int64_t __attribute__((vector_size(16)));
using LaneInts = std::int32_t __attribute__((vector_size(8)));

inline constexpr int kLanes = 2;

template <class R>
inline constexpr bool kIsLanes = std::is_same_v<R, Lanes>;

// What R holds in double precision: Lanes for Lanes, else double.
template <class R>
using LaneDouble = std::conditional_t<kIsLanes<R>, Lanes, double>;

template <class R>
inline LaneDouble<R> toDouble(R x) {
    return static_cast<LaneDouble<R>>(x);
}

// A constant in the type of R: the value itself, or in every lane.
template <class R, class V>
inline R splat(V v) {
    if constexpr (kIsLanes<R>)
        return Lanes{} + double(v);
    else
        return R(v);
}

inline Lanes loadLanes(const double* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void storeLanes(double* p, Lanes v) {
    std::memcpy(p, &v, sizeof v);
}

// Truncation toward zero, as a cast to int does; the values fit an int.
inline int truncToInt(double x) {
    return static_cast<int>(x);
}
inline int truncToInt(long double x) {
    return static_cast<int>(x);
}
inline LaneInts truncToInt(Lanes x) {
    return __builtin_convertvector(x, LaneInts);
}

inline double intToReal(int k) {
    return k;
}
inline Lanes intToReal(LaneInts k) {
    return __builtin_convertvector(k, Lanes);
}

// k raised to at most top.
inline int intAtMost(int k, int top) {
    return k > top ? top : k;
}
inline LaneInts intAtMost(LaneInts k, int top) {
    const LaneInts t = LaneInts{} + top;
    return k > t ? t : k;
}

// Entry k of a table.
inline double tableAt(const double* table, int k) {
    return table[k];
}
inline Lanes tableAt(const double* table, LaneInts k) {
    return Lanes{table[k[0]], table[k[1]]};
}

inline double absReal(double x) {
    return std::fabs(x);
}
inline long double absReal(long double x) {
    return std::fabs(x);
}
inline Lanes absReal(Lanes x) {
    return Lanes(LaneMask(x) & ~(LaneMask{} + INT64_MIN));
}

// x with the sign of s (s's sign bit, as std::copysign).
inline double signOf(double s, double x) {
    return std::copysign(x, s);
}
inline long double signOf(long double s, long double x) {
    return std::copysign(x, s);
}
inline Lanes signOf(Lanes s, Lanes x) {
    const LaneMask sign = LaneMask{} + INT64_MIN;
    return Lanes((LaneMask(x) & ~sign) | (LaneMask(s) & sign));
}
