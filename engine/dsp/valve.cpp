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

// 2^(j / 64), rounded to double.
// clang-format off
alignas(64) constexpr double kExp2Table[64] = {
    0x1.0000000000000p+0, 0x1.02c9a3e778061p+0, 0x1.059b0d3158574p+0, 0x1.0874518759bc8p+0,
    0x1.0b5586cf9890fp+0, 0x1.0e3ec32d3d1a2p+0, 0x1.11301d0125b51p+0, 0x1.1429aaea92de0p+0,
    0x1.172b83c7d517bp+0, 0x1.1a35beb6fcb75p+0, 0x1.1d4873168b9aap+0, 0x1.2063b88628cd6p+0,
    0x1.2387a6e756238p+0, 0x1.26b4565e27cddp+0, 0x1.29e9df51fdee1p+0, 0x1.2d285a6e4030bp+0,
    0x1.306fe0a31b715p+0, 0x1.33c08b26416ffp+0, 0x1.371a7373aa9cbp+0, 0x1.3a7db34e59ff7p+0,
    0x1.3dea64c123422p+0, 0x1.4160a21f72e2ap+0, 0x1.44e086061892dp+0, 0x1.486a2b5c13cd0p+0,
    0x1.4bfdad5362a27p+0, 0x1.4f9b2769d2ca7p+0, 0x1.5342b569d4f82p+0, 0x1.56f4736b527dap+0,
    0x1.5ab07dd485429p+0, 0x1.5e76f15ad2148p+0, 0x1.6247eb03a5585p+0, 0x1.6623882552225p+0,
    0x1.6a09e667f3bcdp+0, 0x1.6dfb23c651a2fp+0, 0x1.71f75e8ec5f74p+0, 0x1.75feb564267c9p+0,
    0x1.7a11473eb0187p+0, 0x1.7e2f336cf4e62p+0, 0x1.82589994cce13p+0, 0x1.868d99b4492edp+0,
    0x1.8ace5422aa0dbp+0, 0x1.8f1ae99157736p+0, 0x1.93737b0cdc5e5p+0, 0x1.97d829fde4e50p+0,
    0x1.9c49182a3f090p+0, 0x1.a0c667b5de565p+0, 0x1.a5503b23e255dp+0, 0x1.a9e6b5579fdbfp+0,
    0x1.ae89f995ad3adp+0, 0x1.b33a2b84f15fbp+0, 0x1.b7f76f2fb5e47p+0, 0x1.bcc1e904bc1d2p+0,
    0x1.c199bdd85529cp+0, 0x1.c67f12e57d14bp+0, 0x1.cb720dcef9069p+0, 0x1.d072d4a07897cp+0,
    0x1.d5818dcfba487p+0, 0x1.da9e603db3285p+0, 0x1.dfc97337b9b5fp+0, 0x1.e502ee78b3ff6p+0,
    0x1.ea4afa2a490dap+0, 0x1.efa1bee615a27p+0, 0x1.f50765b6e4540p+0, 0x1.fa7c1819e90d8p+0,
};
// clang-format on

// What the table's rounding leaves out, relative: 2^(j / 64) is
// kExp2Table[j] (1 + kExp2Tail[j]) to far below a double ulp.
// clang-format off
alignas(64) constexpr double kExp2Tail[64] = {
    0x0p+0, -0x1.160139cd8dc5dp-56, 0x1.cd2523567f613p-55, 0x1.0f74e61e6c861p-57,
    0x1.79aa65d837b6dp-54, 0x1.ebe3d702f9cd1p-60, -0x1.556522a2fbd0ep-54, -0x1.1c923b9d5f416p-54,
    -0x1.01b15eaa59348p-55, 0x1.b898c3f1353bfp-55, 0x1.aecf73e3a2f60p-54, 0x1.a6f4144a6c38dp-55,
    0x1.68efde3a8a894p-54, 0x1.0472b981fe7f2p-55, 0x1.2f7e16d09ab31p-55, 0x1.b3782720c0ab4p-55,
    0x1.34d754db0abb6p-55, 0x1.fdd395dd3f84ap-55, -0x1.24aedcc4b5068p-54, -0x1.1d1e83e9436d2p-56,
    0x1.59f48a72a4c6dp-55, -0x1.8a78f4817895bp-58, 0x1.363ed60c2ac11p-59, 0x1.ecce1daa10379p-57,
    0x1.690cebb7aafb0p-56, -0x1.f94340071a38ep-55, -0x1.8dec6bd0f385fp-56, 0x1.3350518fdd78ep-54,
    0x1.063e1e21c5409p-54, 0x1.432e62b64c035p-54, -0x1.c33c53bef4da8p-55, -0x1.3cedd78565858p-54,
    -0x1.3b3efbf5e2228p-54, -0x1.367efb86da9eep-57, -0x1.81f647e5a3ecfp-56, -0x1.619321e55e68ap-55,
    -0x1.b32dcb94da51dp-56, 0x1.5ebe1abd66c55p-57, -0x1.369b6f13b3734p-54, -0x1.4d450d872576ep-54,
    0x1.db72fc1f0eab4p-55, 0x1.bf68359f35f44p-56, -0x1.da9b88b6c1e29p-58, -0x1.2434322f4f9aap-54,
    0x1.1affc2b91ce27p-56, -0x1.7c50422622263p-55, -0x1.1bbd1d3bcbb15p-54, 0x1.469846e735ab3p-55,
    0x1.c1a7792cb3387p-55, -0x1.5c3d956dcaebap-58, -0x1.8d6f438ad9334p-57, 0x1.4ffd70a5fddcdp-56,
    0x1.36eae30af0cb3p-56, 0x1.4e08fd10959acp-55, 0x1.76b2c6c921968p-57, -0x1.fad5d3ffffa6fp-55,
    0x1.4a385a63d07a7p-56, 0x1.e5a50d5c192acp-55, -0x1.2d52107b43e1fp-55, 0x1.4b604603a88d3p-56,
    -0x1.ff7128fd391f0p-55, 0x1.ec3bc41aa2008p-55, 0x1.a64a931d185eep-55, 0x1.7893b4d91cd9dp-56,
};
// clang-format on

// e^z = 2^(k / 64) e^r with |r| <= ln 2 / 128, for z in [-708, 709] (or
// NaN); k sits in the low bits of t = k + 1.5 * 2^52.
template <int N>
struct Reduced {
    typename Lanes<N>::D r;
    typename Lanes<N>::U t;
};

template <int N, class D = typename Lanes<N>::D>
[[gnu::always_inline]] inline Reduced<N> reduce(const D& z) {
    using U = typename Lanes<N>::U;
    const double magic = 6755399441055744.0; // 1.5 * 2^52: rounds to an integer
    const D t = z * 92.33248261689366 + magic; // 64 / ln 2
    const D k = t - magic;
    // ln 2 / 64 in two parts; k times the high part is exact.
    const D r = (z - k * (6.93147180369123816490e-01 / 64.0)) - k * (1.90821492927058770002e-10 / 64.0);
    return {r, __builtin_bit_cast(U, t)};
}

// 2^(k / 64): the low six bits of k index the table, the rest (the low six
// bits of 1.5 * 2^52 are clear) shifted into the exponent field scale by
// 2^floor(k / 64). The indices are read lane by lane: from memory, where
// the kernels keep them, that costs loads rather than shuffles.
template <int N, class D = typename Lanes<N>::D>
[[gnu::always_inline]] inline D scaleOf(const Reduced<N>& e) {
    using U = typename Lanes<N>::U;
    U s;
    for (int l = 0; l < N; ++l) {
        s[l] = __builtin_bit_cast(unsigned long long, kExp2Table[e.t[l] & 63u]);
    }
    return __builtin_bit_cast(D, s + ((e.t >> 6) << 52));
}

// e^r - 1 for |r| <= ln 2 / 128: the Taylor series to r^6 leaves a
// remainder below 1e-17 of the result; a tree keeps the dependency chain
// short.
template <class D>
[[gnu::always_inline]] inline D expm1Small(const D& r) {
    const D r2 = r * r;
    const D hi = ((1.0 / 24.0) + r * (1.0 / 120.0)) + r2 * (1.0 / 720.0);
    return (r + r2 * (0.5 + r * (1.0 / 6.0))) + (r2 * r2) * hi;
}

template <int N, class D = typename Lanes<N>::D>
[[gnu::always_inline]] inline D expOf(const Reduced<N>& e) {
    const D s = scaleOf<N>(e);
    return s + s * expm1Small(e.r);
}

// Near 0 expm1 is far smaller than the table's rounding error, which the
// tail takes out.
template <int N, class D = typename Lanes<N>::D>
[[gnu::always_inline]] inline D expm1Of(const Reduced<N>& e) {
    const D s = scaleOf<N>(e);
    D tail;
    for (int l = 0; l < N; ++l) {
        tail[l] = kExp2Tail[e.t[l] & 63u];
    }
    return s * (expm1Small(e.r) + tail) + (s - 1.0);
}

template <int N, class D = typename Lanes<N>::D>
[[gnu::always_inline]] inline D expLanes(const D& z) {
    return expOf<N>(reduce<N>(atMost(atLeast(z, -708.0), 709.0)));
}

// A settled level G: c = G / (1.3 (G + 1/4)) is one number.
template <class D>
struct FixedGain {
    D g;
    D c;
    // The curve from e^(-x/4) and expm1(-2|h|), without the sign of x.
    [[gnu::always_inline]] D shape(const D& ex, const D& em) const { return (ex * c) * ((0.0 - em) / (2.0 + em)); }
};

template <class D>
struct GlidingGain {
    D g;
    [[gnu::always_inline]] D shape(const D& ex, const D& em) const {
        return (ex * (g * kOut)) * (0.0 - em) / ((2.0 + em) * (g + 0.25));
    }
};

// The level stays put: one factor for every sample.
struct OneLevel {
    double g;
    double c;
    template <int N>
    [[gnu::always_inline]] void prepare(int) const {}
    template <int N, class D = typename Lanes<N>::D>
    [[gnu::always_inline]] FixedGain<D> at(int) const {
        return {D{} + g, D{} + c};
    }
};

// The level glides: lv[i] is sample i's level / 20, until prepare turns it
// into the factor 10^(level / 20).
struct GlidingLevels {
    double* lv; // padded to a whole number of vectors
    template <int N>
    [[gnu::always_inline]] void prepare(int n) const {
        using D = typename Lanes<N>::D;
        for (int i = 0; i < n; i += N) {
            D v;
            std::memcpy(&v, lv + i, sizeof v);
            v = expLanes<N>(v * kLn10);
            std::memcpy(lv + i, &v, sizeof v);
        }
    }
    template <int N, class D = typename Lanes<N>::D>
    [[gnu::always_inline]] GlidingGain<D> at(int i) const {
        D g;
        std::memcpy(&g, lv + i, sizeof g);
        return {g};
    }
};

// A vector of samples after the first pass: the reduced arguments of
// exp(-2|h|) and exp(-x / 4).
template <int N>
struct Halfway {
    typename Lanes<N>::D x;
    Reduced<N> tanhArg;
    Reduced<N> expArg;
};

// Shapes n <= kChunk samples in three passes (arguments, exponentials,
// the curve): one chain from input to output is longer than the processor
// can overlap between vectors; the short chains of a pass overlap well.
template <int N, class Levels>
[[gnu::always_inline]] inline void shapeChunk(float* buf, int n, int first, const Levels& levels, float comp) {
    using D = typename Lanes<N>::D;
    using U = typename Lanes<N>::U;
    using F = typename Lanes<N>::F;
    const U signBit = U{} + (1ULL << 63);
    Halfway<N> mid[kChunk / N];
    // A last partial vector is read from and written to a padded copy, so
    // every access is a whole vector straight from a register.
    const int whole = n / N * N;
    float tail[N] = {};
    for (int i = whole; i < n; ++i) {
        tail[i - whole] = buf[i];
    }
    const int groups = (n + N - 1) / N;
    for (int q = 0; q < groups; ++q) {
        const int i = q * N;
        F x;
        std::memcpy(&x, i < whole ? buf + i : tail, sizeof x);
        const D xd = __builtin_convertvector(x, D);
        const D h = levels.template at<N>(first + i).g * xd;
        const D ah = __builtin_bit_cast(D, __builtin_bit_cast(U, h) & ~signBit);
        mid[q] = {xd, reduce<N>(atLeast(ah * -2.0, -708.0)), reduce<N>(atMost(atLeast(xd * -0.25, -708.0), 709.0))};
    }
    D em[kChunk / N];
    D ex[kChunk / N];
    for (int q = 0; q < groups; ++q) {
        em[q] = expm1Of<N>(mid[q].tanhArg);
        ex[q] = expOf<N>(mid[q].expArg);
    }
    for (int q = 0; q < groups; ++q) {
        const int i = q * N;
        const D y = levels.template at<N>(first + i).shape(ex[q], em[q]);
        // h has the sign of x.
        const D ys = __builtin_bit_cast(D, __builtin_bit_cast(U, y) | (__builtin_bit_cast(U, mid[q].x) & signBit));
        const F out = __builtin_convertvector(ys, F) * comp;
        std::memcpy(i < whole ? buf + i : tail, &out, sizeof out);
    }
    for (int i = whole; i < n; ++i) {
        buf[i] = tail[i - whole];
    }
}

template <int N, class Levels>
[[gnu::always_inline]] inline void shapeAll(float* buf, int n, const Levels& levels, float comp) {
    levels.template prepare<N>(n);
    for (int start = 0; start < n; start += kChunk) {
        shapeChunk<N>(buf + start, n - start < kChunk ? n - start : kChunk, start, levels, comp);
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
            m_curveScale = m_curveGain * kOut / (m_curveGain + 0.25);
            m_curveLevel = m_level;
        }
        shape(buf, n, OneLevel{m_curveGain, m_curveScale}, m_gainComp);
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
