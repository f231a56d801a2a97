#include "engine/dsp/clipper12.h"

#include "engine/dsp/clipper_tables.h"

#include <algorithm>
#include <cmath>
#include <immintrin.h>
#include <limits>

namespace {

// The network's fixed coefficients.
constexpr double kA = 1.1846463462940695;
constexpr double kB = -1.6874744750945754;
constexpr double kC = 0.8433408300428958;
constexpr double kD = 2303912060.7361693;
constexpr double kF = 1.095880362452828;
constexpr double kG = -0.14108955456562763;
constexpr double kH = -0.7697603331553252;
constexpr double kL = 0.804528311900251;
constexpr double kM = -0.804528311900251;
constexpr double kO = 0.0041454;
constexpr double kR0 = 0.05350095357567101;
constexpr double kR1 = 0.9023598644364358;
constexpr double kT = -0.9999951753867531;
constexpr double kU = 1.088435160816422;
constexpr double kV = -0.91874796376781;
constexpr double kW = 0.91874796376781;
constexpr double kE = 44100.0;
constexpr double kK1 = 3.91923990498812e-05;
constexpr double kK2 = 0.0593824228028504;
constexpr double kStep = 0.007000000000000006; // 1 - 0.993
constexpr double kP = 9.26800656732889e-10;
constexpr double kP2 = 1.85360131346578e-09;
constexpr double kRC = 0.000829239653576842;

// Products of them: the network's sums regrouped into short dependency
// chains, rounded differently only far below float precision.
constexpr double kFG = kF * kG;
constexpr double kFH = kF * kH;
constexpr double kUW = kU * kW;
constexpr double kAB = kA * kB;
constexpr double kAC = kA * kC;
constexpr double kP2P = kP2 / kP; // 2 to within the constants' rounding
static_assert(kM == -kL && kV == -kW, "R and O take differences");

// shaperRead on two lanes, of the tables whose first lines the low two
// 32-bit lanes of first give.
// Ops: PlainOps or FusedOps, below.
template <class Ops, int kTables>
inline __m128d readLines(const ShaperLines<kTables>& t, __m128i first, __m128d input) {
    const __m128d pos = _mm_mul_pd(_mm_set1_pd(t.scale), _mm_sub_pd(input, _mm_set1_pd(t.x0)));
    // Below -1 (or NaN) the first value: position 0 reads exactly that.
    const __m128d valid = _mm_cmpgt_pd(pos, _mm_set1_pd(-1.0));
    const __m128d p = _mm_and_pd(valid, _mm_min_pd(pos, _mm_set1_pd(ShaperTable::kSize - 1)));
    const __m128i k = _mm_cvttpd_epi32(p);
    const __m128d fr = _mm_sub_pd(p, _mm_cvtepi32_pd(k));
    // Byte offsets of the two lines.
    const __m128i at = _mm_slli_epi32(_mm_add_epi32(k, first), 4);
    static_assert(sizeof(typename ShaperLines<kTables>::Line) == 16);
    const char* lines = reinterpret_cast<const char*>(t.line);
    const double* l0 = reinterpret_cast<const double*>(lines + _mm_cvtsi128_si32(at));
    const double* l1 = reinterpret_cast<const double*>(lines + _mm_cvtsi128_si32(_mm_shuffle_epi32(at, 1)));
    const __m128d base = _mm_loadh_pd(_mm_load_sd(l0), l1);
    const __m128d slope = _mm_loadh_pd(_mm_load_sd(l0 + 1), l1 + 1);
    return Ops::mulAdd(slope, fr, base);
}

inline __m128d absLanes(__m128d v) {
    return _mm_andnot_pd(_mm_set1_pd(-0.0), v);
}

// The value with its sign flipped where the mask is set.
inline __m128d negateWhere(__m128d mask, __m128d v) {
    return _mm_xor_pd(v, _mm_and_pd(mask, _mm_set1_pd(-0.0)));
}

// The compressing element's signed output on two samples.
template <class Ops>
inline __m128d compressLanes(__m128d dlt) {
    const __m128d ad = absLanes(dlt);
    const __m128d in = _mm_div_pd(ad, _mm_add_pd(ad, _mm_set1_pd(3.0)));
    const __m128d cv = absLanes(readLines<Ops>(g_clipT1Lines, _mm_setzero_si128(), in));
    return negateWhere(_mm_cmplt_pd(dlt, _mm_setzero_pd()), cv);
}

// The saturating element's signed output on two samples.
template <class Ops>
inline __m128d saturateLanes(__m128d pin) {
    const __m128d neg = _mm_cmplt_pd(pin, _mm_setzero_pd());
    // Tneg's lines follow Tpos's.
    const __m128i second = _mm_shuffle_epi32(_mm_castpd_si128(neg), _MM_SHUFFLE(3, 1, 2, 0));
    const __m128i first = _mm_and_si128(second, _mm_set1_epi32(ShaperTable::kSize));
    const __m128d sv = absLanes(readLines<Ops>(g_clipTsignLines, first, absLanes(pin)));
    return negateWhere(neg, sv);
}

// The four-lane forms of the above, for FusedOps: lane by lane the same
// operations.
#define KORVANE_FUSED __attribute__((target("avx2,fma")))

KORVANE_FUSED inline __m256d absLanes4(__m256d v) {
    return _mm256_andnot_pd(_mm256_set1_pd(-0.0), v);
}

KORVANE_FUSED inline __m256d negateWhere4(__m256d mask, __m256d v) {
    return _mm256_xor_pd(v, _mm256_and_pd(mask, _mm256_set1_pd(-0.0)));
}

template <int kTables>
KORVANE_FUSED inline __m256d readLines4(const ShaperLines<kTables>& t, __m128i first, __m256d input) {
    const __m256d pos = _mm256_mul_pd(_mm256_set1_pd(t.scale), _mm256_sub_pd(input, _mm256_set1_pd(t.x0)));
    const __m256d valid = _mm256_cmp_pd(pos, _mm256_set1_pd(-1.0), _CMP_GT_OQ);
    const __m256d p = _mm256_and_pd(valid, _mm256_min_pd(pos, _mm256_set1_pd(ShaperTable::kSize - 1)));
    const __m128i k = _mm256_cvttpd_epi32(p);
    const __m256d fr = _mm256_sub_pd(p, _mm256_cvtepi32_pd(k));
    const __m128i at = _mm_slli_epi32(_mm_add_epi32(k, first), 4);
    const char* lines = reinterpret_cast<const char*>(t.line);
    auto line = [&](int offset) { return _mm_loadu_pd(reinterpret_cast<const double*>(lines + offset)); };
    // Lines 0 and 2, 1 and 3 side by side; their low halves are the bases,
    // their high halves the slopes.
    const __m256d l02 =
        _mm256_insertf128_pd(_mm256_castpd128_pd256(line(_mm_cvtsi128_si32(at))), line(_mm_extract_epi32(at, 2)), 1);
    const __m256d l13 =
        _mm256_insertf128_pd(_mm256_castpd128_pd256(line(_mm_extract_epi32(at, 1))), line(_mm_extract_epi32(at, 3)), 1);
    return _mm256_fmadd_pd(_mm256_unpackhi_pd(l02, l13), fr, _mm256_unpacklo_pd(l02, l13));
}

KORVANE_FUSED inline __m256d compressLanes4(__m256d dlt) {
    const __m256d ad = absLanes4(dlt);
    const __m256d in = _mm256_div_pd(ad, _mm256_add_pd(ad, _mm256_set1_pd(3.0)));
    const __m256d cv = absLanes4(readLines4(g_clipT1Lines, _mm_setzero_si128(), in));
    return negateWhere4(_mm256_cmp_pd(dlt, _mm256_setzero_pd(), _CMP_LT_OQ), cv);
}

KORVANE_FUSED inline __m256d saturateLanes4(__m256d pin) {
    const __m256d neg = _mm256_cmp_pd(pin, _mm256_setzero_pd(), _CMP_LT_OQ);
    const __m256i low =
        _mm256_permutevar8x32_epi32(_mm256_castpd_si256(neg), _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
    const __m128i first = _mm_and_si128(_mm256_castsi256_si128(low), _mm_set1_epi32(ShaperTable::kSize));
    const __m256d sv = absLanes4(readLines4(g_clipTsignLines, first, absLanes4(pin)));
    return negateWhere4(neg, sv);
}

// The arithmetic of the loops below: PlainOps everywhere, FusedOps (one
// rounding per multiply-add, four lanes) in the copies compiled for
// processors with AVX2 and FMA, where it also shortens the recursions. The
// group functions work on four aligned values.
struct PlainOps {
    static double mulAdd(double a, double b, double c) { return a * b + c; }
    static __m128d mulAdd(__m128d a, __m128d b, __m128d c) { return _mm_add_pd(_mm_mul_pd(a, b), c); }
    static void store4(double* p, double a, double b, double c, double d) {
        _mm_store_pd(p, _mm_set_pd(b, a));
        _mm_store_pd(p + 2, _mm_set_pd(d, c));
    }
    // The first stage's float steps: gain, clip to +-0.8, trim (the
    // inputs are finite).
    static void clip4(float* out, double a, double b, double c, double d, float gain, float trim) {
        const __m128 y = _mm_movelh_ps(_mm_cvtpd_ps(_mm_set_pd(b, a)), _mm_cvtpd_ps(_mm_set_pd(d, c)));
        const __m128 g = _mm_mul_ps(y, _mm_set1_ps(gain));
        const __m128 clipped = _mm_min_ps(_mm_max_ps(g, _mm_set1_ps(-0.8f)), _mm_set1_ps(0.8f));
        _mm_storeu_ps(out, _mm_mul_ps(clipped, _mm_set1_ps(trim)));
    }
    static void compress4(const double* in, double* out) {
        _mm_store_pd(out, compressLanes<PlainOps>(_mm_load_pd(in)));
        _mm_store_pd(out + 2, compressLanes<PlainOps>(_mm_load_pd(in + 2)));
    }
    static void saturate4(const double* in, double* out) {
        _mm_store_pd(out, saturateLanes<PlainOps>(_mm_load_pd(in)));
        _mm_store_pd(out + 2, saturateLanes<PlainOps>(_mm_load_pd(in + 2)));
    }
};

bool processorFuses() {
    static const bool fuses = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0;
    }();
    return fuses;
}

struct FusedOps {
    KORVANE_FUSED static double mulAdd(double a, double b, double c) { return __builtin_fma(a, b, c); }
    KORVANE_FUSED static __m128d mulAdd(__m128d a, __m128d b, __m128d c) { return _mm_fmadd_pd(a, b, c); }
    // One store: a load from several would wait for all to reach the cache.
    KORVANE_FUSED static void store4(double* p, double a, double b, double c, double d) {
        _mm256_store_pd(p, _mm256_set_pd(d, c, b, a));
    }
    KORVANE_FUSED static void clip4(float* out, double a, double b, double c, double d, float gain, float trim) {
        const __m128 y = _mm256_cvtpd_ps(_mm256_set_pd(d, c, b, a));
        const __m128 g = _mm_mul_ps(y, _mm_set1_ps(gain));
        const __m128 clipped = _mm_min_ps(_mm_max_ps(g, _mm_set1_ps(-0.8f)), _mm_set1_ps(0.8f));
        _mm_storeu_ps(out, _mm_mul_ps(clipped, _mm_set1_ps(trim)));
    }
    KORVANE_FUSED static void compress4(const double* in, double* out) {
        _mm256_store_pd(out, compressLanes4(_mm256_load_pd(in)));
    }
    KORVANE_FUSED static void saturate4(const double* in, double* out) {
        _mm256_store_pd(out, saturateLanes4(_mm256_load_pd(in)));
    }
};

#undef KORVANE_FUSED

} // namespace

// Stage 1 over one call.
class Clipper12::ClipPass {
public:
    explicit ClipPass(Clipper12& unit) : m_unit(unit), m_hp(unit.m_hp), m_trim(unit.m_trim) {
        const float ds = unit.m_driveSmoother.process(clampUnitParam(unit.m_drive.load(std::memory_order_relaxed)));
        m_gain = std::max(4.0f, float(100.0 * ds * 0.32));
        const double r = unit.m_oversampling ? 4.0 * unit.m_rate : double(unit.m_rate);
        // Beyond 1 the high-pass would diverge; only rates below about 88 Hz
        // get there.
        m_hc = std::min(double(float(unit.m_tone * 0.025 + 0.0017006750)) * (44100.0 / r), 1.0);
        m_keep = 1.0 - m_hc;
    }

    // Whether all of buf is finite: only a non-finite input makes the
    // high-pass memories non-finite.
    static bool finiteInput(const float* buf, int n) {
        unsigned bad = 0;
        for (int i = 0; i < n; ++i) {
            bad |= !(std::fabs(buf[i]) <= std::numeric_limits<float>::max());
        }
        return bad == 0;
    }

    // kChecked: the input may hold non-finite samples; each clears the
    // memories and gives 0.
    template <bool kChecked, class Ops>
    float step(float x) {
        if (kChecked && !(std::fabs(x) <= std::numeric_limits<float>::max())) {
            IIR_resetIIR(m_hp);
            return 0.0f;
        }
        // Beyond +-1 the product is above 4 and clips anyway.
        const float y = float(highStages<Ops>(x)) * m_gain;
        return std::min(std::max(y, -0.8f), 0.8f) * m_trim;
    }

    // step<false> on four samples in place: the same numbers, the float
    // steps four at a time.
    template <class Ops>
    void group(float* p) {
        if constexpr (kExtendedPrecision) {
            for (int i = 0; i < 4; ++i) {
                p[i] = step<false, Ops>(p[i]);
            }
        } else {
            const double h0 = highStages<Ops>(p[0]);
            const double h1 = highStages<Ops>(p[1]);
            const double h2 = highStages<Ops>(p[2]);
            const double h3 = highStages<Ops>(p[3]);
            Ops::clip4(p, h0, h1, h2, h3, m_gain, m_trim);
        }
    }

    // Memories that decay in silence reach 1e-300 only after thousands of
    // samples, so cutting them once per call keeps them as far from the
    // subnormal range as cutting them per sample does.
    void finish() {
        IIR_flushTiny(m_hp.s0);
        IIR_flushTiny(m_hp.s1);
        IIR_flushTiny(m_hp.s2);
        m_unit.m_hp = m_hp;
    }

private:
    // IIR_highStages with each memory's update as s (1 - k) + k x: at the
    // oversampled rate the memories' recursions set the pace, and this way
    // k x stays off them. The extended build keeps the shared form.
    template <class Ops>
    VoiceReal highStages(float x) {
        if constexpr (kExtendedPrecision) {
            return IIR_highStages(m_hp, m_hc, x);
        } else {
            m_hp.s0 = Ops::mulAdd(m_hp.s0, m_keep, m_hc * x);
            const double h1 = x - m_hp.s0;
            m_hp.s1 = Ops::mulAdd(m_hp.s1, m_keep, m_hc * h1);
            const double h2 = h1 - m_hp.s1;
            m_hp.s2 = Ops::mulAdd(m_hp.s2, m_keep, m_hc * h2);
            return h2 - m_hp.s2;
        }
    }

    Clipper12& m_unit;
    tbiquad m_hp;
    VoiceReal m_hc;
    VoiceReal m_keep;
    float m_gain;
    float m_trim;
};

// Stage 2 over one call. The control states sc, st and H glide toward
// fixed points and then stay there; a call that starts on all three keeps
// what follows from them for the whole call.
class Clipper12::NetworkPass {
public:
    explicit NetworkPass(Clipper12& unit) : m_unit(unit), m_n(unit.m_net) {
        const float scream = clampUnitParam(unit.m_scream.load(std::memory_order_relaxed));
        if (!std::isnan(scream)) {
            unit.m_screamHeld = scream;
        }
        const double s = unit.m_screamSmoother.process(unit.m_screamHeld);
        const float c = float(0.45 - 0.2 * unit.m_screamHeld);
        m_level = std::pow(10.0, double(32.0f * c - 20.0f) / 20.0);
        m_in = double(float(0.3 * s));
        m_settled = 0.993 * m_n.sc + kStep * m_in == m_n.sc && 0.993 * m_n.st + kStep == m_n.st &&
                    0.993 * m_n.H + kStep * m_level == m_n.H;
        updateControls();
    }

    bool settled() const { return m_settled; }

    // What the control states give to the parts below.
    struct Controls {
        double b0; // first part
        double b1;
        double dp; // middle part
        double back; // last part: the output filter's feedback
        double out; // and its output factor
    };

    const Controls& controls() const { return m_c; }

    // Steps the control states by one sample (while they glide).
    void stepControls() {
        Network& n = m_n;
        n.sc = 0.993 * n.sc + kStep * m_in;
        n.st = 0.993 * n.st + kStep;
        n.H = 0.993 * n.H + kStep * m_level;
        updateControls();
    }

    // The network in three parts, from the input to the compressing
    // element, from there to the saturating element, and from there to the
    // output. Each part keeps its own memories, so the parts may work on
    // different samples at the same time.
    struct Front {
        double dlt;
        double fR;
    };

    template <class Ops>
    Front front(double x, const Controls& c) {
        Network& n = m_n;
        const double S = Ops::mulAdd(-kFG, n.S1, Ops::mulAdd(-kFH, n.S2, x));
        const double R = Ops::mulAdd(kRC, n.S1, kL * (S - n.S2));
        n.M = Ops::mulAdd(kR1, n.M, Ops::mulAdd(c.b1, n.R1, c.b0 * R));
        n.S2 = n.S1;
        n.S1 = S;
        n.R1 = R;
        const double fR = kF * R;
        return {n.M - fR, fR};
    }

    // One sample through the lanes' forms of the two elements, so that a
    // sample gives the same value in a group and alone.
    template <class Ops>
    static double compress(double dlt) {
        return _mm_cvtsd_f64(compressLanes<Ops>(_mm_set_sd(dlt)));
    }

    template <class Ops>
    static double saturate(double pin) {
        return _mm_cvtsd_f64(saturateLanes<Ops>(_mm_set_sd(pin)));
    }

    template <class Ops>
    double middle(double fR, double cvs, const Controls& c) {
        Network& n = m_n;
        // The input's two terms first: only kT Q1 waits for the last sample.
        const double Q = Ops::mulAdd(-kT, n.Q1, fR + cvs);
        const double O = Ops::mulAdd(-kAB, n.O1, Ops::mulAdd(-kAC, n.O2, kUW * (Q - n.Q1)));
        const double pin = c.dp * (Ops::mulAdd(kP2P, n.O1, -n.O2) - O);
        n.Q1 = Q;
        n.O2 = n.O1;
        n.O1 = O;
        return pin;
    }

    template <class Ops>
    float back(double pv, const Controls& c) {
        Network& n = m_n;
        const double P = Ops::mulAdd(-c.back, n.P1, pv);
        const float y = float((n.P1 + P) * c.out);
        n.P1 = P;
        return y;
    }

    // One sample through the whole network, the control states stepped
    // first while they glide.
    template <class Ops>
    float whole(double x) {
        if (!m_settled) {
            stepControls();
        }
        const Front f = front<Ops>(x, m_c);
        return back<Ops>(saturate<Ops>(middle<Ops>(f.fR, compress<Ops>(f.dlt), m_c)), m_c);
    }

    void finish() {
        m_unit.m_net = m_n;
        // A non-finite input would otherwise stay in the network for good.
        if (!m_unit.networkFinite()) [[unlikely]] {
            m_unit.resetNetwork();
        }
    }

private:
    void updateControls() {
        const double w = (500000.0 * m_n.sc + 5700.0) * kO;
        m_c.b1 = kR0 * (1.0 - w);
        m_c.b0 = kR0 * (1.0 + w);
        const double gm = 0.75 * m_n.sc + 0.5;
        m_c.dp = kD * gm * kP;
        const double den = kK1 * (1.0 - m_n.st) * kE + kK2;
        m_c.back = (kK1 * (m_n.st - 1.0) * kE + kK2) / den;
        m_c.out = kK2 * m_n.H / den;
    }

    Clipper12& m_unit;
    Network m_n;
    double m_level;
    double m_in;
    bool m_settled;
    Controls m_c{};
};

Clipper12::Clipper12() : m_fused(processorFuses()), m_driveSmoother(4.0f, 44100.0f), m_screamSmoother(4.0f, 44100.0f) {
    clear();
}

void Clipper12::clear() {
    IIR_resetIIR(m_hp);
    resetNetwork();
}

void Clipper12::resetNetwork() {
    m_net = Network{};
}

bool Clipper12::networkFinite() const {
    const Network& n = m_net;
    const double sum = n.sc + n.st + n.S1 + n.S2 + n.R1 + n.M + n.Q1 + n.O1 + n.O2 + n.P1 + n.H;
    return std::isfinite(sum);
}

bool Clipper12::useFusedArithmetic(bool on) {
    m_fused = on && processorFuses();
    return m_fused;
}

void Clipper12::setSamplerate(int rate) {
    if (rate <= 0) {
        return;
    }
    m_rate = rate;
    m_driveSmoother.init(4.0f, 4.0f * float(rate));
    m_screamSmoother.init(4.0f, 4.0f * float(rate));
}

namespace {

// Samples per group of the pipeline below.
constexpr int kGroup = 4; // the group functions' four

// Hand-over buffers of the pipeline: group b sits in slot b & 1, fR (read
// two steps on) in slot b & 3, and its samples' controls (while they
// glide) in slot b & 7.
template <class Controls>
struct Groups {
    alignas(32) double dlt[2][kGroup] = {};
    alignas(32) double fR[4][kGroup] = {};
    alignas(32) double cvs[2][kGroup] = {};
    alignas(32) double pin[2][kGroup] = {};
    alignas(32) double pv[2][kGroup] = {};
    Controls ctl[8][kGroup] = {};
};

// Parts of the pipeline after the input's (pre) own.
constexpr int kLag = 5;

// Step g of the pipeline over groups 0 .. groups - 1: pre on g in place,
// the first part on g - 1, the compressing element on g - 2, the middle
// part on g - 3, the saturating element on g - 4 and the last part on
// g - 5. Each part runs a step after the one that feeds it, and in that
// order as far apart from it as a step allows, so that one part's latency
// overlaps the others' work; a part whose group does not exist skips the
// step. kGliding: the first part steps the controls for each of its
// samples and hands them on.
template <class Ops, bool kGliding, class Pass, class H, class Pre>
inline void pipelineStep(Pass& net, float* buf, H& h, int g, int groups, Pre& pre) {
    auto has = [&](int b) { return b >= 0 && b < groups; };
    auto ctl = [&](int b, int i) -> const auto& {
        return kGliding ? h.ctl[b & 7][i] : net.controls();
    };
    if (has(g)) {
        pre.group(buf + g * kGroup);
    }
    if (const int b = g - 1; has(b)) {
        auto one = [&](int i) {
            if constexpr (kGliding) {
                net.stepControls();
                h.ctl[b & 7][i] = net.controls();
            }
            return net.template front<Ops>(buf[b * kGroup + i], ctl(b, i));
        };
        const auto f0 = one(0);
        const auto f1 = one(1);
        const auto f2 = one(2);
        const auto f3 = one(3);
        Ops::store4(h.dlt[b & 1], f0.dlt, f1.dlt, f2.dlt, f3.dlt);
        Ops::store4(h.fR[b & 3], f0.fR, f1.fR, f2.fR, f3.fR);
    }
    if (const int b = g - 2; has(b)) {
        Ops::compress4(h.dlt[b & 1], h.cvs[b & 1]);
    }
    if (const int b = g - 3; has(b)) {
        auto one = [&](int i) { return net.template middle<Ops>(h.fR[b & 3][i], h.cvs[b & 1][i], ctl(b, i)); };
        const double p0 = one(0);
        const double p1 = one(1);
        const double p2 = one(2);
        const double p3 = one(3);
        Ops::store4(h.pin[b & 1], p0, p1, p2, p3);
    }
    if (const int b = g - 4; has(b)) {
        Ops::saturate4(h.pin[b & 1], h.pv[b & 1]);
    }
    if (const int b = g - 5; has(b)) {
        for (int i = 0; i < kGroup; ++i) {
            buf[b * kGroup + i] = net.template back<Ops>(h.pv[b & 1][i], ctl(b, i));
        }
    }
}

template <class Ops, bool kGliding, class Pass, class Pre>
void runPipeline(Pass& net, float* buf, int groups, Pre& pre) {
    Groups<typename Pass::Controls> h;
    for (int g = 0; g < groups + kLag; ++g) {
        pipelineStep<Ops, kGliding>(net, buf, h, g, groups, pre);
    }
}

// The network over buf, each sample first through pre. Whole groups of four
// run as a pipeline of the network's parts, so that the recursions of the
// three parts overlap and the table reads run two samples at a time; every
// part still sees its samples in order, so the result is that of one
// sample after the other. kPipelined false: one sample after the other
// throughout, for the rare calls not worth the code.
template <class Ops, bool kPipelined = true, class Pass, class Pre>
void runNetwork(Pass& net, float* buf, int n, Pre pre) {
    const int groups = kPipelined ? n / kGroup : 0;
    if constexpr (kPipelined) {
        if (net.settled()) {
            runPipeline<Ops, false>(net, buf, groups, pre);
        } else {
            runPipeline<Ops, true>(net, buf, groups, pre);
        }
    }
    for (int i = groups * kGroup; i < n; ++i) {
        buf[i] = net.template whole<Ops>(pre(buf[i]));
    }
    net.finish();
}

// What runNetwork does to each sample first: one sample, or a group in
// place.
template <class Ops, class Clip>
struct ClipFirst {
    Clip& clip;
    float operator()(float x) const { return clip.template step<false, Ops>(x); }
    void group(float* p) const { clip.template group<Ops>(p); }
};

struct NothingFirst {
    float operator()(float x) const { return x; }
    void group(float*) const {}
};

template <class Body>
__attribute__((target("avx2,fma"), flatten)) void runFused(const Body& body) {
    body(FusedOps{});
}

// body(ops) with the arithmetic this processor runs fastest; a call keeps
// one arithmetic throughout. body makes its passes itself, so that their
// memories can live in registers.
template <class Body>
void withOps(bool fused, const Body& body) {
    if (fused) {
        runFused(body);
    } else {
        body(PlainOps{});
    }
}

} // namespace

// Both stages in one loop: the per-call steps and the results are those of
// processDisto12 followed by processDisto.
void Clipper12::process(float* buf, int n) {
    if (buf == nullptr || n <= 0) {
        return;
    }
    withOps(m_fused, [this, buf, n](auto ops) {
        using Ops = decltype(ops);
        ClipPass clip(*this);
        NetworkPass net(*this);
        if (ClipPass::finiteInput(buf, n)) {
            runNetwork<Ops>(net, buf, n, ClipFirst<Ops, ClipPass>{clip});
        } else {
            runNetwork<Ops, false>(net, buf, n, [&clip](float x) { return clip.step<true, Ops>(x); });
        }
        clip.finish();
    });
}

void Clipper12::processDisto12(float* buf, int n) {
    if (buf == nullptr || n <= 0) {
        return;
    }
    withOps(m_fused, [this, buf, n](auto ops) {
        using Ops = decltype(ops);
        ClipPass clip(*this);
        const bool finite = ClipPass::finiteInput(buf, n);
        for (int i = 0; i < n; ++i) {
            buf[i] = finite ? clip.step<false, Ops>(buf[i]) : clip.step<true, Ops>(buf[i]);
        }
        clip.finish();
    });
}

void Clipper12::processDisto(float* buf, int n) {
    if (buf == nullptr || n <= 0) {
        return;
    }
    withOps(m_fused, [this, buf, n](auto ops) {
        NetworkPass net(*this);
        runNetwork<decltype(ops)>(net, buf, n, NothingFirst{});
    });
}
