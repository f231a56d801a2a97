// Voice tables, one-pole primitives, the resonant voice filter and the soft
// clipper, checked against their closed forms.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <optional>
#include <vector>

#include "dsplib/archi/flush_denormals_scope.h"
#include "engine/dsp/iir.h"
#include "engine/dsp/voice_clip.h"
#include "engine/dsp/voice_filter.h"
#include "engine/dsp/voice_tables.h"

namespace {

using cplx = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;
constexpr long double kInf = std::numeric_limits<long double>::infinity();
constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();

// Fills the two global tables before the first test of a suite. Suites derived from this one fill
// them again, which is harmless only as long as a second fill yields the same values. The filter
// reads the tables, so its tests have to build on this fixture.
class Tables : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        initFunTab1();
        initFunTab2();
    }
};

// Direct DFT of a response at normalised frequency w (radians per sample).
cplx dft(const std::vector<double>& h, double w) {
    cplx sum = 0;
    for (size_t n = 0; n < h.size(); ++n)
        sum += h[n] * std::polar(1.0, -w * static_cast<double>(n));
    return sum;
}

// ---------------------------------------------------------------- tables

TEST_F(Tables, WarpTableMatchesNestedSines) {
    // This is pi / 2 cut to ten decimals. The full value would move the lower entries by far more
    // than the few units in the last place that EXPECT_DOUBLE_EQ allows.
    const long double h = 1.5707963265L;
    for (int i : {0, 1, 2, 16, 32, 48, 63, 64}) {
        const long double x = i / 64.0L;
        const double expected = static_cast<double>(sinl(h * sinl(h * sinl(h * sinl(h * x)))));
        EXPECT_DOUBLE_EQ(funTab1[i], expected) << "entry " << i;
    }
    struct Case {
        int index;
        double value;
        double tol;
    };
    for (const Case c : {Case{0, 0.0, 0.0}, Case{1, 0.0949, 5e-5}, Case{2, 0.1884, 5e-5}, Case{32, 0.99978, 1e-5},
                         Case{64, 1.0, 1e-9}})
        EXPECT_NEAR(funTab1[c.index], c.value, c.tol) << "entry " << c.index;
}

TEST_F(Tables, Exp2TableHoldsPowersOfTwo) {
    struct Case {
        int index;
        double value;
    };
    // Entry i stands for 2^(i / 32 - 8), so 288 gives 2^(9 - 8) = 2. Whole powers have to be
    // exact, while the loop below allows a relative error of 2e-7.
    for (const Case c : {Case{0, 1.0 / 256}, Case{32, 1.0 / 128}, Case{256, 1.0}, Case{288, 2.0}, Case{512, 256.0}})
        EXPECT_EQ(funTab2[c.index], c.value) << "entry " << c.index;
    for (int i = 0; i < kFunTab2Size; ++i)
        EXPECT_NEAR(funTab2[i], std::exp2(i / 32.0 - 8), std::exp2(i / 32.0 - 8) * 2e-7) << "entry " << i;
}

TEST_F(Tables, FillingAgainChangesNothing) {
    const double warp = funTab1[17];
    const double pow2 = funTab2[300];
    initFunTab1();
    initFunTab2();
    EXPECT_EQ(funTab1[17], warp);
    EXPECT_EQ(funTab2[300], pow2);
}

TEST(NoteTable, KnownEntries) {
    struct Case {
        int note;
        long double freq;
    };
    for (const Case c :
         {Case{0, 0.0L}, Case{1, 130.813L}, Case{10, 220.0L}, Case{22, 440.0L}, Case{34, 880.0L}, Case{46, 1760.0L},
          Case{51, 2349.318L}, Case{52, 2489.016L}, Case{53, 2637.02L}, Case{60, 3951.066L}})
        EXPECT_EQ(cNoteFreq[c.note], c.freq) << "note " << c.note;
}

TEST(NoteTable, EveryEntryIsTheEqualTemperedPitchToThreeDecimals) {
    // Entry 22 is 440 Hz and entry 1 lies 21 semitones lower: 440 * 2^(-1.75) = 130.813. Entry 0
    // is the rest and follows no pitch, so the loop starts at 1.
    for (int i = 1; i < kNoteFreqCount; ++i)
        EXPECT_NEAR(static_cast<double>(cNoteFreq[i]), 440.0 * std::exp2((i - 22) / 12.0), 0.0005) << "note " << i;
}

TEST(NoteTable, LookUpOutsideTheTableIsARest) {
    // -1 and 61 lie just past the two ends of the table; the extreme ints would expose index
    // arithmetic that overflows.
    for (int note : {-1, 61, 127, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()})
        EXPECT_EQ(noteFrequency(note), 0.0L) << "note " << note;
    EXPECT_EQ(noteFrequency(0), 0.0L);
    EXPECT_EQ(noteFrequency(25), static_cast<VoiceReal>(cNoteFreq[25]));
}

TEST_F(Tables, Exp2LookUpInterpolatesAndStaysInsideTheTable) {
    struct Case {
        double x;
        double expected;
        double tol;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The position in the table is (x + 8) * 32, so 1/64 falls at 256.5. The error of a straight
    // line between entries grows with 2^x, hence 4e-3 at 4.6, whereas -3.75 lands on entry 136 and
    // needs almost no slack. NaN is expected to read the lowest entry.
    for (const Case c :
         {Case{0.0, 1.0, 0}, Case{-8.0, 1.0 / 256, 0}, Case{8.0, 256.0, 0}, Case{0.34125, std::exp2(0.34125), 2e-4},
          Case{-3.75, std::exp2(-3.75), 1e-7}, Case{4.6, std::exp2(4.6), 4e-3},
          // halfway between two entries: the mean of both
          Case{1.0 / 64, (funTab2[256] + funTab2[257]) / 2, 1e-12}, Case{-100.0, 1.0 / 256, 0}, Case{100.0, 256.0, 0},
          Case{-inf, 1.0 / 256, 0}, Case{inf, 256.0, 0}, Case{std::nan(""), 1.0 / 256, 0}})
        EXPECT_NEAR(exp2FromTable(c.x), c.expected, c.tol) << "x " << c.x;
}

// ------------------------------------------------------- one-pole low-pass

TEST(FirLowPass, StepResponseIsTheGeometricApproach) {
    // k = 1.4 overshoots but still converges, because |1 - k| = 0.4 is below 1: the outputs run
    // 1.4, 0.84, 1.064 and so on.
    for (long double k : {0.125L, 0.5L, 0.7L, 1.4L}) {
        tbiquadFIR s;
        for (int n = 1; n <= 40; ++n) {
            const long double y = IIR_FIRlp(s, k, 1.0L);
            EXPECT_NEAR(static_cast<double>(y), static_cast<double>(1 - powl(1 - k, n)), 1e-15)
                << "k " << static_cast<double>(k) << " n " << n;
        }
    }
}

TEST(FirLowPass, NonFiniteInputClearsTheState) {
    for (long double bad : {kNaN, kInf, -kInf}) {
        tbiquadFIR s;
        IIR_FIRlp(s, 0.5L, 1.0L);
        EXPECT_EQ(IIR_FIRlp(s, 0.5L, bad), 0.0L);
        // A state left at 0.5 would give 0.75 here; 0.5 is the first step from zero.
        EXPECT_EQ(IIR_FIRlp(s, 0.5L, 1.0L), 0.5L);
    }
    tbiquadFIR s;
    IIR_FIRlp(s, 0.5L, 1.0L);
    IIR_resetFIR(s);
    EXPECT_EQ(s.s, 0.0L);
}

// ----------------------------------------------------- triple high-pass

TEST(TripleHighPass, ConstantInputSettlesToZero) {
    for (long double k : {0.0068027L, 0.0136054L, 0.05L}) {
        tbiquad s;
        long double y = 1;
        for (int n = 0; n < 40000; ++n)
            y = IIR_doIIRhigh(s, k, 0.3L);
        EXPECT_NEAR(static_cast<double>(y), 0.0, 1e-12) << "k " << static_cast<double>(k);
    }
}

TEST(TripleHighPass, ResponseIsThreeCascadedOnePoleHighPasses) {
    for (double k : {0.0068027, 0.0323027, 0.3}) {
        tbiquad s;
        std::vector<double> h(1 << 16);
        for (size_t n = 0; n < h.size(); ++n)
            h[n] = static_cast<double>(IIR_doIIRhigh(s, k, n == 0 ? 0.5L : 0.0L)) / 0.5;
        for (double w : {0.0005, 0.003, 0.01, 0.05, 0.3, 1.0, 3.0}) {
            const cplx z1 = std::polar(1.0, -w);
            // One stage has its zero at w = 0, so a constant dies out, and its pole at 1 - k. The
            // factor 1 - k is the stage's first output for a unit impulse.
            const cplx stage = (1 - k) * (1.0 - z1) / (1.0 - (1 - k) * z1);
            const cplx expected = stage * stage * stage;
            EXPECT_LT(std::abs(dft(h, w) - expected), 1e-9 + 1e-9 * std::abs(expected)) << "k " << k << " w " << w;
        }
    }
}

TEST(TripleHighPass, OutputIsClampedToUnity) {
    struct Case {
        long double x;
        long double y;
    };
    for (const Case c : {Case{5.0L, 1.0L}, Case{-5.0L, -1.0L}, Case{1e30L, 1.0L}}) {
        tbiquad s;
        EXPECT_EQ(IIR_doIIRhigh(s, 0.0068027L, c.x), c.y);
    }
}

TEST(TripleHighPass, NonFiniteInputClearsTheStateAndRecovers) {
    for (long double bad : {kNaN, kInf, -kInf}) {
        tbiquad s, fresh;
        for (int n = 0; n < 50; ++n)
            IIR_doIIRhigh(s, 0.01L, 0.2L);
        EXPECT_EQ(IIR_doIIRhigh(s, 0.01L, bad), 0.0L);
        for (int n = 0; n < 50; ++n) {
            const long double x = 0.1L * (n % 7);
            // Exact equality with an unused filter shows that nothing of the 50 earlier samples is
            // left in the memories.
            ASSERT_EQ(IIR_doIIRhigh(s, 0.01L, x), IIR_doIIRhigh(fresh, 0.01L, x)) << "n " << n;
        }
    }
}

TEST(TripleHighPass, ResetClearsAllSixMemories) {
    tbiquad s{1, 2, 3, 4, 5, 6};
    IIR_resetIIR(s);
    for (long double v : {s.s0, s.s1, s.s2, s.s3, s.s4, s.s5})
        EXPECT_EQ(v, 0.0L);
}

// ----------------------------------------------------------- voice filter

struct FilterCase {
    long double cutoff, reso, track;
    double fs;
};

// The recipe's per-sample map written as a state-space system: the new state
// (s0, s1) = A (s0, s1) + B x, output s0.
struct StateSpace {
    double a00, a01, a10, a11, b0, b1;
};

// Repeats the filter's coefficient calculation in double and folds one sample into a matrix.
// Changing a constant, a clamp or the order of steps in the filter means changing it here too, or
// the response test fails.
StateSpace closedForm(const FilterCase& c) {
    // The bounds are float constants widened to double. A double 0.01 or 0.7 would be a slightly
    // different cutoff.
    const double f = std::min(std::max(static_cast<double>(c.cutoff), double(0.01f)), double(0.7f));
    const double r = std::min(std::max(static_cast<double>(c.reso), 0.0), 1.0);
    double u = 44100 / c.fs;
    // u exceeds 1.2 below 36750 Hz and then falls back to 1: 22050 Hz would give 2 and runs with
    // 1, whereas 48000 Hz keeps 0.91875.
    if (u > 1.2)
        u = 1;
    const double e = static_cast<double>(c.track) / c.fs;
    const double h = 1.5707963265;
    const auto node = [h](int i) { return std::sin(h * std::sin(h * std::sin(h * std::sin(h * i / 64.0)))); };
    // f is at most 0.7, so f * 64 stays below 45 and j + 1 is still a node within the 64
    // intervals. f = 0.5 gives j = 32 exactly.
    const int j = static_cast<int>(f * 64);
    const double warp = node(j) + (node(j + 1) - node(j)) * (f * 64 - j);
    double k =
        double(1.01f) * (r * (double(0.965f) - double(0.975f) * e) + (double(0.023f) + double(0.42f) * e) * warp);
    // The factor reaches 1 at f = 0.05, so k does not jump there; at the lowest cutoff, 0.01, it
    // is 0.92.
    if (f < double(0.05f))
        k *= 2 * f + double(0.9f);
    const double fb = (1 - k) / u, g = f * u, c1 = fb * u;
    const double d = 1 - c1 * g, m = 1 - g * fb;
    // With v = g * (x - s0) + d * s1, one sample adds g * S * v to s0. S sums the five successive
    // values of v, which shrink by d three times and then by m. The last of them, d * d * d * m *
    // v, becomes the new s1.
    const double S = 1 + d + d * d + d * d * d + d * d * d * m;
    const double d3m = d * d * d * m;
    return {1 - g * g * S, g * S * (1 - g * c1), -g * d3m, d3m * (1 - g * c1), g * g * S, g * d3m};
}

cplx response(const StateSpace& s, double w) {
    // H = C (I - A z^-1)^-1 B with C = (1, 0).
    const cplx z1 = std::polar(1.0, -w);
    const cplx m00 = 1.0 - s.a00 * z1, m01 = -s.a01 * z1, m10 = -s.a10 * z1, m11 = 1.0 - s.a11 * z1;
    const cplx det = m00 * m11 - m01 * m10;
    // The output is s0 alone, so only the first row of the inverse is needed. m01 already carries
    // its minus sign from above, and the inverse negates it once more.
    return (m11 * s.b0 - m01 * s.b1) / det;
}

const FilterCase kFilterCases[] = {
    {0.1L, 0.5L, 440.0L, 44100},    {0.005L, 0.8L, 130.813L, 44100}, // raised to 0.01, K scaled by 0.92
    {0.04L, 0.3L, 880.0L, 48000}, // below 0.05: K scaled by 2f + 0.9
    {0.7L, 1.0L, 3951.066L, 44100}, {0.3L, 0.0L, 220.0L * 44100 / 96000, 96000},
    {0.315L, 1.0L, 0.0L, 192000},   {0.2L, 0.9L, 440.0L * 2, 22050}, // u = 1 below 36750 Hz
    {0.5L, 0.6L, 1000.0L, 36000},
};

class VoiceFilter : public Tables {};

TEST_F(VoiceFilter, ResponseMatchesTheClosedForm) {
    for (const FilterCase& c : kFilterCases) {
        tbiquad s;
        std::vector<double> h(1 << 16);
        for (size_t n = 0; n < h.size(); ++n)
            h[n] = static_cast<double>(tolvik_IIR_IIRlp3pole(s, c.cutoff, c.reso, n == 0 ? 1.0L : 0.0L, c.track, c.fs));
        const StateSpace ss = closedForm(c);
        for (double w : {0.0, 0.001, 0.01, 0.05, 0.1, 0.3, 0.6, 1.0, 2.0, kPi}) {
            // The allowed error grows with the expected magnitude, so a high resonance peak is not
            // held to the absolute limit that suits the stop band.
            const cplx expected = response(ss, w);
            EXPECT_LT(std::abs(dft(h, w) - expected), 1e-7 * (1 + std::abs(expected)))
                << "cutoff " << static_cast<double>(c.cutoff) << " fs " << c.fs << " w " << w;
        }
    }
}

TEST_F(VoiceFilter, PassesDirectCurrentAtUnityGain) {
    for (const FilterCase& c : kFilterCases) {
        tbiquad s;
        long double y = 0;
        // With s0 = x and s1 = 0 the filter is at rest for any coefficients, so the gain for a
        // constant is exactly 1 whatever the cutoff and resonance.
        for (int n = 0; n < 200000; ++n)
            y = tolvik_IIR_IIRlp3pole(s, c.cutoff, c.reso, 0.25L, c.track, c.fs);
        EXPECT_NEAR(static_cast<double>(y), 0.25, 1e-9) << "cutoff " << static_cast<double>(c.cutoff);
    }
}

// Works on the closed form, not on the filter, which keeps a sweep of thousands of settings quick.
// It holds for the filter through the response test, so both are needed. 36750 Hz is included
// because u is largest there, at 1.2.
TEST_F(VoiceFilter, StaysStableOverTheWholeParameterRange) {
    for (double fs : {22050.0, 36750.0, 44100.0, 96000.0, 192000.0})
        for (int fi = 0; fi <= 70; ++fi)
            for (int ri = 0; ri <= 10; ++ri)
                for (double note : {0.0, 130.813, 3951.066, 8000.0}) {
                    const FilterCase c{0.01L * fi, 0.1L * ri, note * 44100 / fs, fs};
                    const StateSpace s = closedForm(c);
                    const cplx tr = s.a00 + s.a11, det = s.a00 * s.a11 - s.a01 * s.a10;
                    // The poles are the roots of z^2 - tr * z + det. The complex square root
                    // covers conjugate pairs as well as real poles, and the state dies out when
                    // both lie inside the unit circle.
                    const cplx root = std::sqrt(tr * tr - 4.0 * det);
                    const double radius = std::max(std::abs((tr + root) / 2.0), std::abs((tr - root) / 2.0));
                    ASSERT_LT(radius, 1.0) << "f " << 0.01 * fi << " r " << 0.1 * ri << " fs " << fs;
                }
}

TEST_F(VoiceFilter, ClampsCutoffAndResonance) {
    struct Case {
        long double cutoff, reso, sameCutoff, sameReso;
    };
    // The expected cutoffs are written as floats because the filter's bounds are; 0.01L would fail
    // the exact comparison. NaN has to count as the lower bound for both parameters.
    for (const Case c : {Case{0.005L, 0.5L, 0.01f, 0.5L}, Case{-3.0L, 0.5L, 0.01f, 0.5L}, Case{kNaN, 0.5L, 0.01f, 0.5L},
                         Case{0.9L, 0.5L, 0.7f, 0.5L}, Case{kInf, 0.5L, 0.7f, 0.5L}, Case{0.2L, 2.0L, 0.2L, 1.0L},
                         Case{0.2L, -1.0L, 0.2L, 0.0L}, Case{0.2L, kNaN, 0.2L, 0.0L}}) {
        tbiquad a, b;
        for (int n = 0; n < 300; ++n) {
            const long double x = (n % 50) < 25 ? 0.5L : -0.5L;
            ASSERT_EQ(tolvik_IIR_IIRlp3pole(a, c.cutoff, c.reso, x, 440.0L, 44100),
                      tolvik_IIR_IIRlp3pole(b, c.sameCutoff, c.sameReso, x, 440.0L, 44100))
                << "cutoff " << static_cast<double>(c.cutoff) << " reso " << static_cast<double>(c.reso);
        }
    }
}

TEST_F(VoiceFilter, NonFiniteArgumentsClearTheStateAndItRecovers) {
    struct Case {
        long double x, track;
        double fs;
    };
    // A sample rate of 0 is included because 44100 / fs and track / fs are then not finite,
    // although the argument itself is.
    for (const Case c : {Case{kNaN, 440.0L, 44100}, Case{kInf, 440.0L, 44100}, Case{0.5L, kNaN, 44100},
                         Case{0.5L, kInf, 44100}, Case{0.5L, 440.0L, 0.0}}) {
        tbiquad s, fresh;
        for (int n = 0; n < 100; ++n)
            tolvik_IIR_IIRlp3pole(s, 0.2L, 0.7L, 0.3L, 440.0L, 44100);
        EXPECT_EQ(tolvik_IIR_IIRlp3pole(s, 0.2L, 0.7L, c.x, c.track, c.fs), 0.0L);
        for (long double v : {s.s0, s.s1, s.s2})
            EXPECT_EQ(v, 0.0L);
        for (int n = 0; n < 100; ++n) {
            const long double x = (n % 20) < 10 ? 0.4L : -0.4L;
            ASSERT_EQ(tolvik_IIR_IIRlp3pole(s, 0.2L, 0.7L, x, 440.0L, 44100),
                      tolvik_IIR_IIRlp3pole(fresh, 0.2L, 0.7L, x, 440.0L, 44100));
        }
    }
}

// Subnormal long doubles stall the x87 unit for thousands of cycles, so in
// the extended build decaying memories must reach exact zero without passing
// through them. In SSE registers the flush-to-zero mode every block runs
// under keeps them out of that range: a memory whose step flushes to 0
// stops at the bottom of the normal range.
TEST_F(VoiceFilter, MemoriesDecayToZeroWithoutSubnormals) {
    // The scope is optional because flushing acts on SSE arithmetic, which the extended build does
    // not use for these values.
    std::optional<FlushDenormalsScope> flush;
    if (!kExtendedPrecision)
        flush.emplace();
    const auto clean = [](VoiceReal v) { return std::fpclassify(v) != FP_SUBNORMAL; };
    tbiquad filter, highPass;
    tbiquadFIR smoother;
    // The high-pass memories fade slowest, by a factor of 1 - 0.0068027 per sample. In 400000
    // samples that reaches only about 1e-1180, still a normal long double, so the exact zero
    // demanded below cannot come from decay alone. In double the bottom of the range is passed
    // after some 100000 samples.
    for (int n = 0; n < 400000; ++n) {
        const VoiceReal x = n < 100 ? 0.5 : 0.0;
        tolvik_IIR_IIRlp3pole(filter, 0.7L, 1.0L, x, 3951.066L, 44100);
        IIR_doIIRhigh(highPass, 0.0068027L, x);
        IIR_FIRlp(smoother, 0.125L, x);
        ASSERT_TRUE(clean(filter.s0) && clean(filter.s1) && clean(highPass.s0) && clean(highPass.s1) &&
                    clean(highPass.s2) && clean(smoother.s))
            << "sample " << n;
    }
    // Flushing ends before the final checks, so they run in the caller's floating-point mode.
    flush.reset();
    for (VoiceReal v : {filter.s0, filter.s1, highPass.s0, highPass.s1, highPass.s2, smoother.s}) {
        if (kExtendedPrecision) {
            EXPECT_EQ(v, 0.0);
        } else {
            EXPECT_LT(std::fabs(v), 1e-300);
        }
    }
}

// ------------------------------------------------------- x87 precision

class LoweredPrecision : public Tables {
protected:
    void SetUp() override {
        saved_ = x87ControlWord();
        // Bits 0x0300 select the precision: 0x0200 is 53 bits and 0x0300 is 64. The other bits,
        // such as rounding and exception masks, are kept.
        setX87ControlWord(static_cast<unsigned short>((saved_ & ~0x0300) | 0x0200)); // 53-bit mantissa
    }
    void TearDown() override { setX87ControlWord(saved_); }
    unsigned short saved_ = 0;
};

bool keepsSixtyFourBits() {
    // 1 + 2^-60 needs 61 mantissa bits, so the small term survives at 64 bits and is lost at 53.
    // volatile forces the addition to happen at run time under the current control word, where a
    // constant folded in advance would hide the setting.
    volatile long double one = 1.0L;
    volatile long double tiny = ldexpl(1.0L, -60);
    volatile long double sum = one + tiny;
    return sum != one;
}

TEST_F(LoweredPrecision, ScopeRestoresTheFullMantissaAndThenTheCallersSetting) {
    EXPECT_FALSE(keepsSixtyFourBits());
    const unsigned short lowered = x87ControlWord();
    {
        ExtendedPrecisionScope scope;
        EXPECT_TRUE(keepsSixtyFourBits());
        EXPECT_EQ(x87ControlWord() & 0x0300, 0x0300);
    }
    EXPECT_EQ(x87ControlWord(), lowered);
}

TEST_F(LoweredPrecision, FilterInsideTheScopeMatchesFullPrecision) {
    if (!kExtendedPrecision)
        GTEST_SKIP() << "the double build computes in SSE registers";
    const auto run = [] {
        tbiquad s;
        std::vector<long double> out;
        for (int n = 0; n < 2000; ++n)
            out.push_back(tolvik_IIR_IIRlp3pole(s, 0.137L, 0.93L, (n % 37) < 18 ? 0.5L : -0.5L, 440.0L, 44100));
        return out;
    };
    // The same input runs three times: lowered, lowered with the scope, and at the saved setting.
    // The scope must match the last bit for bit.
    const std::vector<long double> lowered = run();
    std::vector<long double> scoped;
    {
        ExtendedPrecisionScope scope;
        scoped = run();
    }
    setX87ControlWord(saved_);
    const std::vector<long double> full = run();
    EXPECT_EQ(scoped, full);
    // Without a difference here, the equality above would prove nothing about the scope.
    EXPECT_NE(lowered, full);
}

// In SSE registers the chain does not depend on the x87 setting a host left.
TEST_F(LoweredPrecision, InSseRegistersTheChainDoesNotDependOnIt) {
    if (kExtendedPrecision)
        GTEST_SKIP() << "the extended build computes in the x87 unit";
    const auto run = [] {
        tbiquad s, dc;
        tbiquadFIR lp;
        std::vector<VoiceReal> out;
        for (int n = 0; n < 2000; ++n) {
            // Runs low-pass, high-pass, voice filter and clipper in series, so a single stage that
            // slipped into x87 arithmetic could change the result.
            const VoiceReal x = IIR_doIIRhigh(dc, 0.0068027, IIR_FIRlp(lp, 0.7, (n % 37) < 18 ? 0.5 : -0.5));
            out.push_back(dist_dist(tolvik_IIR_IIRlp3pole(s, 0.137, 0.93, x, 440.0, 44100)));
        }
        return out;
    };
    const std::vector<VoiceReal> lowered = run();
    setX87ControlWord(saved_);
    EXPECT_EQ(lowered, run());
}

TEST(ExtendedPrecision, ScopeLeavesAFullPrecisionUnitAlone) {
    const unsigned short before = x87ControlWord();
    // The test means something only if the unit starts at full precision, so it stops here
    // otherwise. The whole control word is compared afterwards, not just the precision bits.
    ASSERT_EQ(before & 0x0300, 0x0300);
    {
        ExtendedPrecisionScope scope;
        EXPECT_EQ(x87ControlWord(), before);
    }
    EXPECT_EQ(x87ControlWord(), before);
}

// ----------------------------------------------------------- soft clipper

TEST(SoftClipper, KnownValues) {
    struct Case {
        long double x;
        double y;
        double tol;
    };
    // For large x the highest powers dominate, so the curve tends to the ratio of their
    // coefficients, about 1.0048; the output may therefore slightly exceed 1. At x = 1 all powers
    // are 1, and at1 is plain sums of coefficients.
    const double limit = 0.88080249764587 / 0.876604976262445;
    const double at1 = (0.88080249764587 + 0.940350192593669 + 2.42262961841169 + 2.39304178773957) /
                       ((1 + 0.876604976262445) * (1 + 2.36431790907668) + 2.39707251423435);
    // Squaring 1e200 overflows a double, so the limit must be reached without dividing infinity by
    // infinity. Infinities give the same limit with their sign, and NaN gives 0.
    for (const Case c :
         {Case{0.0L, 0.0, 0.0}, Case{1.0L, at1, 1e-15}, Case{-1.0L, -at1, 1e-15}, Case{100.0L, 1.0041, 5e-5},
          Case{1e6L, limit, 1e-5}, Case{1e200L, limit, 1e-12}, Case{-1e200L, -limit, 1e-12}, Case{kInf, limit, 1e-12},
          Case{-kInf, -limit, 1e-12}, Case{kNaN, 0.0, 0.0}})
        EXPECT_NEAR(static_cast<double>(dist_dist(c.x)), c.y, c.tol) << "x " << static_cast<double>(c.x);
    EXPECT_NEAR(at1, 0.7619, 1e-4);
}

TEST(SoftClipper, NearlyLinearNearZeroAndOdd) {
    // The slope at zero is the ratio of the two lowest coefficients, about 0.9983, so quiet
    // signals pass almost unchanged.
    for (long double x : {1e-6L, 1e-4L})
        EXPECT_NEAR(static_cast<double>(dist_dist(x) / x), 2.39304178773957 / 2.39707251423435, 1e-3);
    // Symmetry is checked exactly, with no tolerance: both signs must take the same arithmetic
    // path, or rounding would tell them apart.
    for (long double x : {0.01L, 0.3L, 1.7L, 12.0L, 400.0L})
        EXPECT_EQ(dist_dist(-x), -dist_dist(x));
}

} // namespace
