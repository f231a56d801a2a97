#pragma once

// Doubles side by side in one register, for the voice's loops over
// independent samples: Lanes (two, SSE) and Lanes4 (four, for functions
// compiled for AVX). Formulas written once as templates run on a plain real
// (one sample) or on lanes: the operators act lane by lane, comparisons give
// masks and `mask ? a : b` selects lane by lane, so every form gives the same
// numbers. The helpers below fill the gaps.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

using Lanes = double __attribute__((vector_size(16)));
using Lanes4 = double __attribute__((vector_size(32)));

template <class R>
inline constexpr bool kIsLanes = std::is_same_v<R, Lanes> || std::is_same_v<R, Lanes4>;

template <class L>
inline constexpr int kLaneCount = int(sizeof(L) / sizeof(double));

// The masks, indices and floats that go with lanes L, and the lanes that go
// with indices K.
using LaneMask = std::int64_t __attribute__((vector_size(16)));
using LaneMask4 = std::int64_t __attribute__((vector_size(32)));
using LaneInts = std::int32_t __attribute__((vector_size(8)));
using LaneInts4 = std::int32_t __attribute__((vector_size(16)));
using LaneFloats = float __attribute__((vector_size(8)));
using LaneFloats4 = float __attribute__((vector_size(16)));

template <class L>
using LaneMaskOf = std::conditional_t<std::is_same_v<L, Lanes>, LaneMask, LaneMask4>;
template <class L>
using LaneIntsOf = std::conditional_t<std::is_same_v<L, Lanes>, LaneInts, LaneInts4>;
template <class L>
using LaneFloatsOf = std::conditional_t<std::is_same_v<L, Lanes>, LaneFloats, LaneFloats4>;
template <class K>
using LanesOfInts = std::conditional_t<std::is_same_v<K, LaneInts>, Lanes, Lanes4>;

// What R holds in double precision: R itself for lanes, else double.
template <class R>
using LaneDouble = std::conditional_t<kIsLanes<R>, R, double>;

template <class R>
inline LaneDouble<R> toDouble(R x) {
    return static_cast<LaneDouble<R>>(x);
}

// A constant in the type of R: the value itself, or in every lane.
template <class R, class V>
inline R splat(V v) {
    if constexpr (kIsLanes<R>)
        return R{} + double(v);
    else
        return R(v);
}

template <class L>
inline L loadLanes(const double* p) {
    L v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class L>
inline void storeLanes(double* p, L v) {
    std::memcpy(p, &v, sizeof v);
}

// Rounds the lanes to float and stores them.
template <class L>
inline void storeFloats(float* p, L v) {
    const LaneFloatsOf<L> f = __builtin_convertvector(v, LaneFloatsOf<L>);
    std::memcpy(p, &f, sizeof f);
}

// Truncation toward zero, as a cast to int does; the values fit an int.
inline int truncToInt(double x) {
    return static_cast<int>(x);
}
inline int truncToInt(long double x) {
    return static_cast<int>(x);
}
template <class L>
requires kIsLanes<L>
inline LaneIntsOf<L> truncToInt(L x) {
    return __builtin_convertvector(x, LaneIntsOf<L>);
}

inline double intToReal(int k) {
    return k;
}
template <class K>
requires(!std::is_same_v<K, int>) inline LanesOfInts<K> intToReal(K k) {
    return __builtin_convertvector(k, LanesOfInts<K>);
}

// k lowered to at most top.
inline int intAtMost(int k, int top) {
    return k > top ? top : k;
}
template <class K>
requires(!std::is_same_v<K, int>) inline K intAtMost(K k, int top) {
    const K t = K{} + top;
    return k > t ? t : k;
}

// Entry k of a table, lane by lane.
inline double tableAt(const double* table, int k) {
    return table[k];
}
template <class K>
requires(!std::is_same_v<K, int>) inline LanesOfInts<K> tableAt(const double* table, K k) {
    LanesOfInts<K> v;
    for (int i = 0; i < kLaneCount<LanesOfInts<K>>; ++i)
        v[i] = table[k[i]];
    return v;
}

inline double absReal(double x) {
    return std::fabs(x);
}
inline long double absReal(long double x) {
    return std::fabs(x);
}
template <class L>
requires kIsLanes<L>
inline L absReal(L x) {
    using M = LaneMaskOf<L>;
    return L(M(x) & ~(M{} + INT64_MIN));
}

// x with the sign of s (s's sign bit, as std::copysign).
inline double signOf(double s, double x) {
    return std::copysign(x, s);
}
inline long double signOf(long double s, long double x) {
    return std::copysign(x, s);
}
template <class L>
requires kIsLanes<L>
inline L signOf(L s, L x) {
    using M = LaneMaskOf<L>;
    const M sign = M{} + INT64_MIN;
    return L((M(x) & ~sign) | (M(s) & sign));
}
