#include "engine/dsp/valve.h"

#include <cmath>
#include <cstring>

// The curve (exp(h (1 - a)) - exp(-h k)) / ((exp(h) + exp(-h)) k), with
// h = G x, a = 0.25 / G and k = 1 + a, is exp(-x / 4) tanh(G x) G / (G + 1/4).
// That form is evaluated several samples at a time in double precision, with
// an exponential accurate to a few double ulps (far below the float output's
// rounding) and tanh taken from expm1, so that small inputs keep their
// precision. The kernel is built for two lanes (plain x86-64) and for four
// (AVX2), picked once at load time; both do the same IEEE operations (no
// fused multiply-add), so the output does not depend on the processor.

// The vector helpers below are always inlined into the kernels, so no call
// passes a vector between code built for the two instruction sets.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

template <int N>
struct Lanes;
template <>
struct Lanes<2> {
    typedef double D __attribute__((vector_size(16)));
    typedef unsigned long long U __attribute__((vector_size(16)));
    typedef float F __attribute__((vector_size(8)));
};
template <>
struct Lanes<4> {
    typedef double D __attribute__((vector_size(32)));
    typedef unsigned long long U __attribute__((vector_size(32)));
    typedef float F __attribute__((vector_size(16)));
};

constexpr int kChunk = 64;
constexpr double kLevelPole = 0.99;
constexpr double kLevelStep = 0.010000000000000009; // 1 - 0.99
constexpr double kOut = 0.7692307692307692; // 1 / 1.3
constexpr double kLn10 = 2.302585092994046;

// z below lo gives lo; NaN stays NaN.
template <class D>
[[gnu::always_inline]] inline D atLeast(const D& z, double lo) {
    const D l = D{} + lo;
    return z < l ? l : z;
}

template <class D>
[[gnu::always_inline]] inline D atMost(const D& z, double hi) {
    const D h = D{} + hi;
    return z > h ? h : z;
}

// e^z = 2^n (1 + p) with p = e^r - 1 and |r| <= ln 2 / 2, for z in
// [-708, 709] (or NaN).
template <class D>
struct ExpParts {
    D scale; // 2^n
    D p;
};

template <int N, class D = typename Lanes<N>::D>
[[gnu::always_inline]] inline ExpParts<D> expParts(const D& z) {
    using U = typename Lanes<N>::U;
    const double magic = 6755399441055744.0; // 1.5 * 2^52: rounds to an integer
    const D t = z * 1.4426950408889634 + magic;
    const D n = t - magic;
    // ln 2 in two parts; n times the high part is exact.
    const D r = (z - n * 6.93147180369123816490e-01) - n * 1.90821492927058770002e-10;
    // Taylor series to r^12 (the remainder stays below 1e-16), evaluated
    // as a tree to keep the dependency chain short.
    const D r2 = r * r;
    const D r4 = r2 * r2;
    const D a0 = 1.0 + r * (1.0 / 2.0);
    const D a1 = (1.0 / 6.0) + r * (1.0 / 24.0);
    const D a2 = (1.0 / 120.0) + r * (1.0 / 720.0);
    const D a3 = (1.0 / 5040.0) + r * (1.0 / 40320.0);
    const D a4 = (1.0 / 362880.0) + r * (1.0 / 3628800.0);
    const D a5 = (1.0 / 39916800.0) + r * (1.0 / 479001600.0);
    const D q = (a0 + r2 * a1) + r4 * (a2 + r2 * a3) + (r4 * r4) * (a4 + r2 * a5);
    // n sits in the low bits of t; |n| <= 1023 fits the exponent field.
    const U e = (__builtin_bit_cast(U, t) + 1023u) << 52;
    return {__builtin_bit_cast(D, e), q * r};
}

template <int N, class D = typename Lanes<N>::D>
[[gnu::always_inline]] inline D expLanes(const D& z) {
    const ExpParts<D> e = expParts<N>(atMost(atLeast(z, -708.0), 709.0));
    return e.scale + e.scale * e.p;
}

// For z <= 0 (or NaN).
template <int N, class D = typename Lanes<N>::D>
[[gnu::always_inline]] inline D expm1Lanes(const D& z) {
    const ExpParts<D> e = expParts<N>(atLeast(z, -708.0));
    return e.scale * e.p + (e.scale - 1.0);
}

// The curve at level factors g, scaled by 1 / 1.3.
template <int N, class D = typename Lanes<N>::D>
[[gnu::always_inline]] inline D curve(const D& x, const D& g) {
    using U = typename Lanes<N>::U;
    const U signBit = U{} + (1ULL << 63);
    const D ah = __builtin_bit_cast(D, __builtin_bit_cast(U, g * x) & ~signBit); // |h|
    // tanh |h| = -expm1(-2|h|) / (2 + expm1(-2|h|)).
    const D em = expm1Lanes<N>(ah * -2.0);
    const D ex = expLanes<N>(x * -0.25);
    const D y = (ex * g) * (0.0 - em) / ((2.0 + em) * (g + 0.25)) * kOut;
    // h has the sign of x.
    return __builtin_bit_cast(D, __builtin_bit_cast(U, y) | (__builtin_bit_cast(U, x) & signBit));
}

// The level stays put: one factor for every sample.
struct OneLevel {
    double g;
    template <int N>
    [[gnu::always_inline]] typename Lanes<N>::D at(int) const {
        return typename Lanes<N>::D{} + g;
    }
};

// The level glides: lv[i] is sample i's level / 20.
struct GlidingLevels {
    const double* lv; // padded to a whole number of vectors
    template <int N>
    [[gnu::always_inline]] typename Lanes<N>::D at(int i) const {
        typename Lanes<N>::D v;
        std::memcpy(&v, lv + i, sizeof v);
        return expLanes<N>(v * kLn10);
    }
};

// Shapes count (at most N) samples from buf + i.
template <int N, class Levels>
[[gnu::always_inline]] inline void shapeGroup(float* buf, int i, int count, const Levels& levels, float comp) {
    using D = typename Lanes<N>::D;
    using F = typename Lanes<N>::F;
    F x{};
    std::memcpy(&x, buf + i, sizeof(float) * std::size_t(count));
    const D y = curve<N>(__builtin_convertvector(x, D), levels.template at<N>(i));
    const F out = __builtin_convertvector(y, F) * comp;
    std::memcpy(buf + i, &out, sizeof(float) * std::size_t(count));
}

template <int N, class Levels>
[[gnu::always_inline]] inline void shapeAll(float* buf, int n, const Levels& levels, float comp) {
    int i = 0;
    for (; i + N <= n; i += N) {
        shapeGroup<N>(buf, i, N, levels, comp);
    }
    if (i < n) {
        shapeGroup<N>(buf, i, n - i, levels, comp);
    }
}

// Chosen once, when the library is loaded.
const bool g_avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

template <class Levels>
__attribute__((target("avx2"))) void shapeAvx2(float* buf, int n, const Levels& levels, float comp) {
    shapeAll<4>(buf, n, levels, comp);
}

template <class Levels>
void shape(float* buf, int n, const Levels& levels, float comp) {
    if (g_avx2) {
        shapeAvx2(buf, n, levels, comp);
    } else {
        shapeAll<2>(buf, n, levels, comp);
    }
}

} // namespace

Valve::Valve() : m_driveSmoother(4.0f, 44100.0f) {}

void Valve::setSamplerate(int rate) {
    if (rate <= 0) {
        return;
    }
    m_driveSmoother.init(4.0f, m_oversampling ? 4.0f * float(rate) : float(rate));
}

void Valve::process(float* buf, int n) {
    if (buf == nullptr || n <= 0) {
        return;
    }
    const float ds = m_driveSmoother.process(clampUnitParam(m_drive.load(std::memory_order_relaxed)));
    m_gainComp = float(1.0 + 0.5 * (-0.75 * std::log(100.0 * ds + 1.0) / 2.302585092994046));
    const double pull = kLevelStep * double(32.0f * ds + 3.0f);

    if (kLevelPole * m_level + pull == m_level) {
        // The level sits on its fixed point for the whole call.
        if (!(m_curveLevel == m_level)) {
            m_curveGain = std::pow(10.0, m_level * 0.05);
            m_curveLevel = m_level;
        }
        shape(buf, n, OneLevel{m_curveGain}, m_gainComp);
        return;
    }
    double lv[kChunk];
    double level = m_level;
    for (int start = 0; start < n; start += kChunk) {
        const int len = n - start < kChunk ? n - start : kChunk;
        for (int i = 0; i < len; ++i) {
            level = kLevelPole * level + pull;
            lv[i] = level * 0.05;
        }
        for (int i = len; i % 4 != 0; ++i) {
            lv[i] = 0.0;
        }
        shape(buf + start, len, GlidingLevels{lv}, m_gainComp);
    }
    m_level = level;
}
