/*
 * Tests a wavetable oscillator at three depths: the generated tables, the mapping from note value
 * to pitch, and the rendered sound. Most render tests share one built oscillator, whose waveform
 * and read position carry over from test to test, so a test retriggers it and puts the saw back
 * after using the stored cycle. The spectral tests render a long steady note, take its windowed
 * transform, and compare the harmonics with those of the unfiltered cycle. Replaced global
 * allocation operators count heap use, so that one test can show that rendering leaves the count
 * unchanged.
 */
#include "engine/dsp/oscillator.h"

#include <gtest/gtest.h>

#include <fftw3.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "engine/dsp/osc_stored_cycle.h"

// Counts heap allocations, to prove the render path makes none.
namespace {
// Atomic because any thread in the program may allocate. Relaxed order is enough, since the
// counter guards no other data.
std::atomic<long> g_allocations{0};
}

// Replaces the allocator for the whole test program. The default array form forwards here, so it
// is counted too; direct malloc calls and the over-aligned forms are not.
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // A request for 0 bytes becomes 1, because malloc(0) may return null and that would be
    // mistaken for running out of memory.
    if (void* p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
// The replaced new takes its memory from malloc, so free is the matching release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    std::free(p);
}
// The sized form must be replaced along with the plain one, so that either kind of delete ends in
// free.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

// The high 32 bits count whole table samples and the low 32 the fraction, so a quarter sample is
// kOne / 4 = 2^30.
constexpr int64_t kOne = int64_t(1) << 32; // one table sample, 32.32

// The voice's note values: 440 Hz at note 22, 60 notes a semitone apart.
double noteValue(int note) {
    // Note 1 gives 440 x 2^(-21/12) = 130.813 and note 60 gives 3951.066, the two ends used in the
    // pitch tests.
    return 440.0 * std::exp2((note - 22) / 12.0);
}

// The note value that plays at `octaves` above one table cycle per 1024 output samples.
long double valueForPitch(double octaves, double rate) {
    // Holds at centre tuning, where the fundamental heard is a quarter of the value. At 44100 Hz
    // and 0 octaves the value is 4 x 43.07 = 172.27, and the table is read one sample per output
    // sample.
    return 4.0L * (long double)(rate / 1024.0) * std::exp2((long double)octaves);
}

// One oscillator with its tables, built once: the build is the slow part.
Oscillator& sharedOsc() {
    // Built on the first call and kept until the process ends. That first call allocates, so a
    // test that counts allocations must make it before reading the counter.
    static Oscillator* osc = [] {
        auto* o = new Oscillator;
        o->init();
        return o;
    }();
    return *osc;
}

// Renders as the engine does: 32-sample sub-blocks, after a retrigger and a settling run.
std::vector<float> play(Oscillator& osc, long double value, float tuning, double rate, int len) {
    // The retrigger makes two runs with equal arguments comparable sample by sample, as several
    // tests do. len must be a multiple of kUpdateInterval, since the last call writes a whole
    // sub-block.
    osc.retrigger();
    std::vector<float> out(std::size_t(len) + 4096);
    for (int i = 0; i < int(out.size()); i += Oscillator::kUpdateInterval) {
        osc.render(out.data() + i, Oscillator::kUpdateInterval, value, tuning, rate);
    }
    // Drops the 4096 settling samples, so the returned block starts somewhere inside a cycle and
    // not at its first sample.
    return std::vector<float>(out.begin() + 4096, out.end());
}

// Amplitudes of the harmonics of one stored cycle (index = harmonic number).
std::vector<double> cycleHarmonics(const std::vector<float>& cycle) {
    // A plain discrete Fourier sum, quadratic in the cycle length, which is affordable for one
    // short cycle. It needs no window because the block is exactly one period long.
    const int n = int(cycle.size());
    std::vector<double> amp(std::size_t(n / 2));
    for (int k = 0; k < n / 2; ++k) {
        std::complex<double> acc = 0;
        for (int i = 0; i < n; ++i) {
            acc += double(cycle[std::size_t(i)]) * std::polar(1.0, -2.0 * M_PI * k * i / n);
        }
        // The factor 2 / n makes a sine of amplitude A read as A. Entry 0 therefore holds twice
        // the mean, and no check uses it.
        amp[std::size_t(k)] = 2.0 * std::abs(acc) / n;
    }
    return amp;
}

// Windowed spectrum of a block: harmonic amplitudes and the strongest component
// that lies on no harmonic.
class Analyser {
public:
    // n: a power of two; resolves harmonics of f0 when n > 12 x rate / f0.
    explicit Analyser(int n = 65536)
        : N(n), m_in(fftw_alloc_real(std::size_t(n))), m_out(fftw_alloc_complex(std::size_t(n) / 2 + 1)),
          m_win(std::size_t(n)) {
        // The plan is bound to these two arrays, so analyse() only refills m_in and executes.
        // FFTW_ESTIMATE picks a plan without timing trial transforms.
        m_plan = fftw_plan_dft_r2c_1d(N, m_in, m_out, FFTW_ESTIMATE);
        // 4-term Blackman-Harris: side lobes at -92 dB, main lobe +-4 bins.
        for (int i = 0; i < N; ++i) {
            const double x = 2.0 * M_PI * i / N;
            m_win[std::size_t(i)] =
                0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
            // The plain sum scales the peak of a single tone; the sum of squares scales the energy
            // gathered over several bins.
            m_sum += m_win[std::size_t(i)];
            m_sumSq += m_win[std::size_t(i)] * m_win[std::size_t(i)];
        }
    }
    ~Analyser() {
        // The plan refers to both arrays, so it goes before they are freed.
        fftw_destroy_plan(m_plan);
        fftw_free(m_in);
        fftw_free(m_out);
    }

    struct Result {
        std::vector<double> harmonic; // amplitude by harmonic number (0 unused)
        double worstAlias = 0; // amplitude
        double worstAliasHz = 0;
    };

    // x must hold at least N samples. f0 must be the pitch really played, because an error in it
    // grows with the harmonic number and would push high harmonics out of their bins.
    Result analyse(const std::vector<float>& x, double f0, double rate) {
        for (int i = 0; i < N; ++i) {
            m_in[i] = double(x[std::size_t(i)]) * m_win[std::size_t(i)];
        }
        fftw_execute(m_plan);
        const double binHz = rate / N;
        std::vector<double> power(N / 2 + 1);
        for (int k = 0; k <= N / 2; ++k) {
            power[std::size_t(k)] = m_out[k][0] * m_out[k][0] + m_out[k][1] * m_out[k][1];
        }
        std::vector<bool> onHarmonic(N / 2 + 1, false);
        Result r;
        // Harmonics up to half the rate: f0 = 110 Hz at 44100 Hz gives 200.45, so 200.
        const int count = int(rate / 2 / f0);
        r.harmonic.assign(std::size_t(count) + 1, 0.0);
        // Starting at 0 marks the bins around DC as taken, so a constant offset is not reported as
        // an alias.
        for (int h = 0; h <= count; ++h) {
            const int c = int(std::lround(h * f0 / binHz));
            double sum = 0;
            // The main lobe reaches 4 bins either way and is summed; two more bins each side are
            // only excluded, to keep its skirt out of the alias search. Each harmonic thus claims
            // 13 bins, hence the constructor's demand for more than 12 bins between harmonics.
            for (int k = std::max(c - 6, 0); k <= std::min(c + 6, N / 2); ++k) {
                onHarmonic[std::size_t(k)] = true;
                if (std::abs(k - c) <= 4) {
                    sum += power[std::size_t(k)];
                }
            }
            // Summing energy over the lobe makes the amplitude nearly independent of where the
            // tone falls between bins, unlike a single peak reading.
            r.harmonic[std::size_t(h)] = 2.0 * std::sqrt(sum / (double(N) * m_sumSq));
        }
        // A tone between bins reads up to 0.83 dB low at its peak: count that in.
        const double peakScale = 2.0 / m_sum * std::pow(10.0, 0.83 / 20);
        for (int k = 0; k <= N / 2; ++k) {
            // A tone exactly on a bin reads 0.83 dB too high here, so the error goes toward a
            // stricter alias figure.
            const double a = std::sqrt(power[std::size_t(k)]) * peakScale;
            if (!onHarmonic[std::size_t(k)] && a > r.worstAlias) {
                r.worstAlias = a;
                r.worstAliasHz = k * binHz;
            }
        }
        return r;
    }

    // Public because callers render exactly this many samples for analyse().
    const int N;

private:
    double* m_in;
    fftw_complex* m_out;
    fftw_plan m_plan;
    std::vector<double> m_win;
    double m_sum = 0;
    double m_sumSq = 0;
};

// For amplitude ratios: 0.001 gives -60. A ratio of 0 gives minus infinity, which still passes the
// alias limit.
double dB(double ratio) {
    return 20.0 * std::log10(ratio);
}

// Plays one note and checks it against the stored cycle's own harmonics: no
// alias within 60 dB of the fundamental, and every harmonic below a fifth of
// the rate within 1 dB. Below one table cycle per 1024 samples the table
// itself holds no harmonic above 0.4 of its rate, so the check stops there.
void checkNote(Analyser& an, const std::vector<double>& ideal, long double value, float tuning, double rate,
               const std::string& what) {
    // The ASSERT macros return from this helper only, so a caller's loop goes on to its next note
    // after a failure.
    int64_t pitch = 0;
    ASSERT_TRUE(Oscillator::pitchFor(value, tuning, rate, pitch)) << what;
    // Pitch counts 65536 units an octave. f0 comes from this truncated number and not from the
    // value, so the analysis follows the quantised pitch.
    const double octaves = double(pitch) / 65536.0;
    const double f0 = rate / Oscillator::kPeriod * std::exp2(octaves);
    // Plays whatever waveform the shared oscillator has selected; the caller must have set the one
    // that `ideal` describes.
    const std::vector<float> y = play(sharedOsc(), value, tuning, rate, an.N);
    const Analyser::Result r = an.analyse(y, f0, rate);
    const double fund = r.harmonic[1];
    // Everything after this divides by the fundamental, so near silence has to fail here first.
    ASSERT_GT(fund, 0.1) << what;
    EXPECT_LT(dB(r.worstAlias / fund), -60.0) << what << ": alias at " << r.worstAliasHz << " Hz, f0 " << f0 << " Hz";
    // The table's own limit takes over only below -1 octave: at -1.4 it is 0.4 x 0.379 = 0.152 of
    // the rate, while at 0 the fifth applies, 8820 Hz at 44100. Both limits keep h below 0.4 x
    // kPeriod, inside the kPeriod / 2 entries of `ideal`.
    const double limitHz = rate * std::min(0.2, 0.4 * std::min(1.0, std::exp2(octaves)));
    for (int h = 2; h < int(r.harmonic.size()) && h * f0 < limitHz; ++h) {
        const double want = ideal[std::size_t(h)] / ideal[1];
        if (want < 1e-3) {
            continue; // too weak to weigh within a decibel
        }
        const double got = r.harmonic[std::size_t(h)] / fund;
        ASSERT_NEAR(dB(got / want), 0.0, 1.0) << what << ": harmonic " << h << " of f0 " << f0;
    }
}

// The unfiltered reference cycle. `true` gives the one that setSquare(true) plays, `false` the
// saw.
std::vector<float> oneCycle(bool stored) {
    std::vector<float> v;
    if (stored) {
        generate_stored_cycle(v, Oscillator::kPeriod);
    } else {
        generate_steady_saw(v, Oscillator::kPeriod, Oscillator::kPeriod);
    }
    return v;
}

// ---------------------------------------------------------------------------
// Tables

TEST(OscillatorTables, SawRampsFromMinusOneToOneInEveryPeriod) {
    std::vector<float> v;
    // 3000 is no multiple of 1024, so this covers two full periods and a third cut off after 952
    // samples.
    generate_steady_saw(v, 3000, 1024);
    ASSERT_EQ(v.size(), 3000u);
    for (long start : {0L, 1024L, 2048L}) {
        EXPECT_EQ(v[std::size_t(start)], -1.0f);
    }
    EXPECT_FLOAT_EQ(v[1023], 1.0f);
    EXPECT_FLOAT_EQ(v[2047], 1.0f);
    // The ramp takes 1023 steps, not 1024, so that the last sample of a period reaches 1 exactly.
    EXPECT_FLOAT_EQ(v[1], float(-1.0 + 2.0 / 1023));
    EXPECT_FLOAT_EQ(v[512 + 1024], float(-1.0 + 512 * 2.0 / 1023));
}

TEST(OscillatorTables, GeneratorsRefuseBadSizes) {
    // Filled beforehand, so that an empty result shows the generator cleared the vector.
    std::vector<float> v(5, 7.0f);
    generate_steady_saw(v, -3, 1024);
    EXPECT_TRUE(v.empty());
    generate_steady_square(v, 0, 1024);
    EXPECT_TRUE(v.empty());
    generate_steady_saw(v, 4, 0); // a period below 1 counts as 1: every sample starts one
    EXPECT_EQ(v, std::vector<float>(4, -1.0f));
    generate_steady_square(v, 4, -2);
    EXPECT_EQ(v, std::vector<float>(4, 1.0f));
}

TEST(OscillatorTables, SquareIsHighThenLowInEveryPeriod) {
    std::vector<float> v;
    generate_steady_square(v, 2048, 1024);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[511], 1.0f);
    EXPECT_EQ(v[512], -1.0f);
    EXPECT_EQ(v[1023], -1.0f);
    EXPECT_EQ(v[1024], 1.0f);
}

TEST(OscillatorTables, StoredCyclePassesThroughItsTellingRows) {
    // Most rows crowd around the two edges, at 0 to 4 and 525 to 528, where a shift by one row
    // changes the value most; the rest sample the slow slopes.
    const std::pair<int, float> rows[] = {
        {0, -0.4372f},   {1, -0.3226f},   {2, 0.218f},     {3, 0.7727f},    {4, 0.7104f},   {32, 0.8841f},
        {64, 0.938f},    {128, 0.8707f},  {256, 0.6841f},  {512, 0.417f},   {525, 0.3533f}, {526, -0.1259f},
        {527, -0.7737f}, {528, -0.7639f}, {576, -0.9599f}, {588, -0.9661f}, {768, -0.72f},  {1023, -0.4399f}};
    for (auto [i, want] : rows) {
        EXPECT_NEAR(kStoredCycle[i], want, 1e-3) << "row " << i;
    }
}

TEST(OscillatorTables, StoredCycleHasItsShape) {
    double mean = 0;
    for (float v : kStoredCycle) {
        mean += v;
    }
    EXPECT_NEAR(mean / kStoredCycleLen, 0.00004, 2e-4);
    // Peaks 60 samples after each edge, then a steady sag toward 0.
    const float* pos = std::max_element(kStoredCycle + 4, kStoredCycle + 525);
    // Both searches start past the steep part of their edge, at 4 and 528, and the end pointers
    // are exclusive.
    const float* neg = std::min_element(kStoredCycle + 528, kStoredCycle + kStoredCycleLen);
    EXPECT_EQ(pos - kStoredCycle, 64);
    EXPECT_EQ(neg - kStoredCycle, 588);
    // Equal neighbours are allowed: rounded table values may repeat along the sag.
    for (int i = 65; i < 525; ++i) {
        ASSERT_LE(kStoredCycle[i], kStoredCycle[i - 1]) << i;
    }
    for (int i = 589; i < kStoredCycleLen; ++i) {
        ASSERT_GE(kStoredCycle[i], kStoredCycle[i - 1]) << i;
    }
}

TEST(OscillatorTables, StoredCycleIsFilledAtItsGainInSinglePrecision) {
    std::vector<float> v;
    generate_stored_cycle(v, 3000);
    ASSERT_EQ(v.size(), 3000u);
    for (int i : {0, 3, 64, 1023, 1024 + 588, 2999}) {
        // Compared bit for bit, so the order matters: divide by 1.5f first, then multiply, all in
        // float. Index 1024 + 588 checks that the cycle repeats.
        const float want = kStoredCycle[i % 1024] / 1.5f * 1.5979443788528442f;
        EXPECT_EQ(v[std::size_t(i)], want) << i;
    }
    EXPECT_NEAR(v[64] / kStoredCycle[64], 1.0653, 1e-4);
}

// ---------------------------------------------------------------------------
// Pitch

TEST(OscillatorPitch, LowestNoteAtCentreTuningIsTruncatedTowardZero) {
    int64_t pitch = 0;
    ASSERT_TRUE(Oscillator::pitchFor(130.813L, 0.5f, 44100.0, pitch));
    // The exact result is about -26026.24. Rounding down would give -26027, so this tells
    // truncation from floor.
    EXPECT_EQ(pitch, -26026);
}

TEST(OscillatorPitch, TuningEndsShiftByAnOctave) {
    for (double value : {130.813, 440.0, 3951.066}) {
        int64_t mid = 0, low = 0, high = 0;
        ASSERT_TRUE(Oscillator::pitchFor(value, 0.5f, 44100.0, mid));
        ASSERT_TRUE(Oscillator::pitchFor(value, 0.0f, 44100.0, low));
        ASSERT_TRUE(Oscillator::pitchFor(value, 1.0f, 44100.0, high));
        // Truncation toward zero may move either end by one unit.
        EXPECT_NEAR(double(low - mid), -65536.0, 1.0) << value;
        // For 130.813 the centre is -26026.24, cut to -26026, and the upper end 39509.76, cut to
        // 39509: a distance of 65535.
        EXPECT_NEAR(double(high - mid), 65536.0, 1.0) << value;
    }
}

TEST(OscillatorPitch, ZeroAndBadValuesGiveNoPitch) {
    // A marker value: a refused call must return false and leave the output as it was.
    int64_t pitch = 1234;
    const long double bad[] = {0.0L, -10.0L, NAN, INFINITY};
    for (long double v : bad) {
        EXPECT_FALSE(Oscillator::pitchFor(v, 0.5f, 44100.0, pitch));
    }
    EXPECT_FALSE(Oscillator::pitchFor(440.0L, 0.5f, 0.0, pitch));
    EXPECT_FALSE(Oscillator::pitchFor(440.0L, 0.5f, NAN, pitch));
    EXPECT_EQ(pitch, 1234);
}

TEST(OscillatorPitch, TuningOutOfRangeIsClamped) {
    int64_t low = 0, clampedLow = 0, high = 0, clampedHigh = 0, mid = 0, nan = 0;
    Oscillator::pitchFor(440.0L, 0.0f, 44100.0, low);
    Oscillator::pitchFor(440.0L, -3.0f, 44100.0, clampedLow);
    Oscillator::pitchFor(440.0L, 1.0f, 44100.0, high);
    Oscillator::pitchFor(440.0L, 7.0f, 44100.0, clampedHigh);
    Oscillator::pitchFor(440.0L, 0.5f, 44100.0, mid);
    // NaN has no nearer end to clamp to, so it counts as centre tuning.
    Oscillator::pitchFor(440.0L, NAN, 44100.0, nan);
    EXPECT_EQ(clampedLow, low);
    EXPECT_EQ(clampedHigh, high);
    EXPECT_EQ(nan, mid);
}

// ---------------------------------------------------------------------------
// Rendering

TEST(OscillatorRender, PlaysAtOneTableSamplePerOutputSampleAtPitchZero) {
    Oscillator& osc = sharedOsc();
    osc.retrigger();
    float buf[32];
    const long double value = valueForPitch(0.0, 44100.0); // pitch exactly 0
    osc.render(buf, 32, value, 0.5f, 44100.0);
    // Equality can be exact because the step is a whole table sample; the second call adds its 4
    // samples to the same position.
    EXPECT_EQ(osc.getPlaybackPos(), 32 * kOne);
    osc.render(buf, 4, value, 0.5f, 44100.0);
    EXPECT_EQ(osc.getPlaybackPos(), 36 * kOne);
}

TEST(OscillatorRender, KeepsTheReadPositionNearTheMiddle) {
    Oscillator& osc = sharedOsc();
    const long double value = valueForPitch(0.0, 44100.0);
    float buf[1];
    const int64_t quarter = kOne / 4;
    // Starts at 19461.25. Taking off three whole periods gives 16389.25, the same place in the
    // repeating cycle, and the one rendered sample moves it to 16390.25. The quarter shows that
    // the fraction survives.
    osc.setPlaybackPos((16384 + 1024 * 3 + 5) * kOne + quarter);
    osc.render(buf, 1, value, 0.5f, 44100.0);
    EXPECT_EQ(osc.getPlaybackPos(), (16384 + 5 + 1) * kOne + quarter);
    // At the middle itself nothing moves.
    osc.setPlaybackPos(16384 * kOne + quarter);
    osc.render(buf, 1, value, 0.5f, 44100.0);
    EXPECT_EQ(osc.getPlaybackPos(), 16385 * kOne + quarter);
}

TEST(OscillatorRender, RetriggerRestartsTheCycle) {
    Oscillator& osc = sharedOsc();
    const long double value = noteValue(13);
    const std::vector<float> first = play(osc, value, 0.5f, 44100.0, 256);
    std::vector<float> more(64);
    // Moves the position on, so the retrigger below has something to reset.
    osc.render(more.data(), 64, value, 0.5f, 44100.0);
    EXPECT_NE(osc.getPlaybackPos(), 0);
    osc.retrigger();
    EXPECT_EQ(osc.getPlaybackPos(), 0);
    EXPECT_EQ(play(osc, value, 0.5f, 44100.0, 256), first);
}

TEST(OscillatorRender, WritesNothingBelowTheBandLimitedRate) {
    Oscillator& osc = sharedOsc();
    osc.retrigger();
    std::vector<float> buf(32, 9.0f);
    // One hertz under the limit the buffer and the position must both stay untouched; 22050 itself
    // is accepted further down.
    osc.render(buf.data(), 32, noteValue(20), 0.5f, 22049.0);
    osc.render(buf.data(), 32, noteValue(20), 0.5f, NAN);
    EXPECT_EQ(buf, std::vector<float>(32, 9.0f));
    EXPECT_EQ(osc.getPlaybackPos(), 0);
    osc.render(buf.data(), 32, noteValue(20), 0.5f, 22050.0);
    EXPECT_NE(buf, std::vector<float>(32, 9.0f));
}

TEST(OscillatorRender, RestKeepsThePreviousPitch) {
    Oscillator& osc = sharedOsc();
    osc.retrigger();
    float buf[32];
    osc.render(buf, 32, valueForPitch(-1.0, 44100.0), 0.5f, 44100.0); // half a sample per sample
    EXPECT_EQ(osc.getPlaybackPos(), 16 * kOne);
    osc.render(buf, 32, 0.0L, 0.5f, 44100.0);
    osc.render(buf, 32, NAN, 0.5f, 44100.0);
    // 16 samples from the note, then 16 from each of the two rests, which still advance at half a
    // sample per sample.
    EXPECT_EQ(osc.getPlaybackPos(), 48 * kOne);
    for (float v : buf) {
        ASSERT_TRUE(std::isfinite(v));
    }
}

TEST(OscillatorRender, StaysFiniteAndBoundedAtAnyValue) {
    Oscillator& osc = sharedOsc();
    osc.retrigger();
    // Far beyond any note in both directions. There is no retrigger between values, so the jumps
    // from one pitch to the next are checked as well.
    const long double values[] = {1e-30L, 1e-3L, 1.0L, 1e5L, 1e30L, 1e300L};
    std::vector<float> buf(256);
    for (long double v : values) {
        for (int i = 0; i < 256; i += 32) {
            osc.render(buf.data() + i, 32, v, 1.0f, 44100.0);
        }
        for (float s : buf) {
            ASSERT_TRUE(std::isfinite(s)) << double(v);
            ASSERT_LT(std::fabs(s), 2.0f) << double(v);
        }
    }
}

TEST(OscillatorRender, IgnoresEmptyRequests) {
    Oscillator& osc = sharedOsc();
    osc.retrigger();
    float buf[4] = {5, 5, 5, 5};
    osc.render(buf, 0, noteValue(20), 0.5f, 44100.0);
    osc.render(buf, -8, noteValue(20), 0.5f, 44100.0);
    osc.render(nullptr, 4, noteValue(20), 0.5f, 44100.0);
    EXPECT_EQ(osc.getPlaybackPos(), 0);
    EXPECT_EQ(buf[0], 5.0f);
}

TEST(OscillatorRender, SilentBeforeInit) {
    Oscillator osc;
    std::vector<float> buf(32, 3.0f);
    osc.render(buf.data(), 32, noteValue(20), 0.5f, 44100.0);
    // Before init() the block is overwritten with zeros, unlike a rate that is too low, which
    // leaves it alone.
    EXPECT_EQ(buf, std::vector<float>(32, 0.0f));
}

TEST(OscillatorRender, NeverAllocates) {
    Oscillator& osc = sharedOsc();
    // The buffer and the shared oscillator must exist before the counter is read, or their own
    // allocations would be counted.
    std::vector<float> buf(512);
    osc.retrigger();
    const long before = g_allocations.load();
    for (int block = 0; block < 40; ++block) {
        // Changes waveform during the glide, so table switching falls under the count too.
        osc.setSquare(block % 3 == 0);
        for (int i = 0; i < 512; i += 32) {
            // A glide over the whole range, across every level change.
            const double octaves = -1.5 + 8.5 * (block * 16 + i / 32) / 640.0;
            // The 640 steps run from -1.5 to just under 7 octaves.
            osc.render(buf.data() + i, 32, valueForPitch(octaves, 44100.0), 0.5f, 44100.0);
        }
        if (block % 7 == 0) {
            osc.retrigger();
        }
    }
    EXPECT_EQ(g_allocations.load(), before);
    osc.setSquare(false);
}

TEST(OscillatorWaveform, SwitchesTablesOnlyOnAChange) {
    // A reference that selects the square before it plays anything, to show that switching later
    // on gives identical samples.
    Oscillator square;
    square.init();
    square.setSquare(true);
    Oscillator& osc = sharedOsc();
    osc.setSquare(false);
    const long double value = noteValue(25);
    const std::vector<float> saw = play(osc, value, 0.5f, 44100.0, 512);
    osc.setSquare(true);
    EXPECT_TRUE(osc.isSquare());
    const std::vector<float> sq = play(osc, value, 0.5f, 44100.0, 512);
    EXPECT_EQ(sq, play(square, value, 0.5f, 44100.0, 512));
    EXPECT_NE(sq, saw);
    // Asking again for the table that plays leaves the sound untouched.
    osc.setSquare(true);
    EXPECT_EQ(play(osc, value, 0.5f, 44100.0, 512), sq);
    osc.setSquare(false);
    EXPECT_EQ(play(osc, value, 0.5f, 44100.0, 512), saw);
}

TEST(OscillatorWaveform, StoredCyclePlaysAtItsFillGain) {
    Oscillator& osc = sharedOsc();
    Analyser an;
    const std::vector<double> saw = cycleHarmonics(oneCycle(false));
    const std::vector<double> stored = cycleHarmonics(oneCycle(true));
    const long double value = noteValue(25);
    int64_t pitch = 0;
    Oscillator::pitchFor(value, 0.5f, 44100.0, pitch);
    const double f0 = 44100.0 / 1024 * std::exp2(pitch / 65536.0);
    osc.setSquare(false);
    // Compares absolute amplitudes, which checkNote() cannot do because it works only with ratios
    // to the fundamental.
    const double sawFund = an.analyse(play(osc, value, 0.5f, 44100.0, an.N), f0, 44100.0).harmonic[1];
    osc.setSquare(true);
    const double sqFund = an.analyse(play(osc, value, 0.5f, 44100.0, an.N), f0, 44100.0).harmonic[1];
    osc.setSquare(false);
    EXPECT_NEAR(sawFund / saw[1], 1.0, 1e-3);
    EXPECT_NEAR(sqFund / stored[1], 1.0, 1e-3);
}

// ---------------------------------------------------------------------------
// Band limiting

class OscillatorSpectrum : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture for each test, so each has its own plan and buffers at the
    // default size.
    Analyser an;
};

TEST_F(OscillatorSpectrum, SawIsCleanAtEveryNoteAndTuningAt44k) {
    const std::vector<double> ideal = cycleHarmonics(oneCycle(false));
    sharedOsc().setSquare(false);
    // Tuning 0 takes note 1 down to about 16.35 Hz. Its harmonics are then some 24 bins apart at
    // the default size, still above the 12 required.
    for (float tuning : {0.5f, 0.0f, 1.0f}) {
        for (int note = 1; note <= 60; ++note) {
            checkNote(an, ideal, noteValue(note), tuning, 44100.0,
                      "note " + std::to_string(note) + " tuning " + std::to_string(tuning));
        }
    }
}

TEST_F(OscillatorSpectrum, SawIsCleanAtOtherRates) {
    const std::vector<double> ideal = cycleHarmonics(oneCycle(false));
    sharedOsc().setSquare(false);
    // Starts at the lowest rate render() accepts. Bins widen with the rate, so the transform grows
    // with it: note 1 at tuning 0 needs over 140,000 points at 192 kHz.
    for (double rate : {22050.0, 48000.0, 96000.0, 192000.0}) {
        // Enough resolution for the lowest note at this rate.
        Analyser fine(rate > 100000 ? 1 << 19 : rate > 50000 ? 1 << 18 : 1 << 17);
        for (float tuning : {0.0f, 1.0f}) {
            for (int note = 1; note <= 60; note += 3) {
                checkNote(fine, ideal, noteValue(note), tuning, rate,
                          "rate " + std::to_string(rate) + " note " + std::to_string(note) + " tuning " +
                              std::to_string(tuning));
            }
        }
    }
}

// Pitches right at and beside the level changes, where the read rate is
// nearest one or one half table sample per output sample.
TEST_F(OscillatorSpectrum, SawIsCleanAtLevelEdges) {
    const std::vector<double> ideal = cycleHarmonics(oneCycle(false));
    sharedOsc().setSquare(false);
    for (int level = 0; level <= 6; ++level) {
        // 2e-4 octave is about 13 pitch units, just to either side of an edge, while half an
        // octave lands midway between two.
        for (double offset : {-0.5, -2e-4, 0.0, 2e-4, 0.5}) {
            const double octaves = level + offset;
            checkNote(an, ideal, valueForPitch(octaves, 44100.0), 0.5f, 44100.0, "pitch " + std::to_string(octaves));
        }
    }
}

TEST_F(OscillatorSpectrum, StoredCycleIsCleanAtEveryNote) {
    const std::vector<double> ideal = cycleHarmonics(oneCycle(true));
    Oscillator& osc = sharedOsc();
    osc.setSquare(true);
    for (int note = 1; note <= 60; ++note) {
        checkNote(an, ideal, noteValue(note), 0.5f, 44100.0, "note " + std::to_string(note));
    }
    // Reached even when a note fails, because checkNote() returns only from itself; later tests
    // then find the saw selected.
    osc.setSquare(false);
}

} // namespace
