/*
 * Checks the 4x upsampler and downsampler sample by sample against a double-precision model, and
 * measures their frequency response with an FFT. The model chains two half-band stages and copies
 * the latency with queues, so that outputs can be compared index by index. Models and filters both
 * carry memory, so in a comparison both must see the same samples in the same order. Other tests
 * need no model: they compare two instances exactly, or look for untouched marker values, to pin
 * down block splitting, offsets, channel changes, refused calls and recovery from NaN and
 * infinity.
 */
#include "dsplib/studio/genlib/downsampler4x.h"
#include "dsplib/studio/genlib/upsampler4x.h"

#include "platform/hiir/PolyphaseIir2Designer.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <deque>
#include <limits>
#include <random>
#include <vector>

namespace {

using ohm::studio::genlib::Downsampler4x;
using ohm::studio::genlib::Upsampler4x;

// Asks for 69 dB of stop-band attenuation; a narrower transition costs more coefficients. Only the
// n entries that compute_coefs reports are returned, not the whole array.
std::vector<double> designed(double transition) {
    double c[hiir::PolyphaseIir2Designer::kMaxNbrCoefs];
    const int n = hiir::PolyphaseIir2Designer::compute_coefs(c, 69.0, transition);
    return {c, c + n};
}

// Textbook two-path half-band stage in double precision, coefficients
// rounded to float as the pair stores them.
class TextbookStage {
public:
    explicit TextbookStage(const std::vector<double>& coefs) {
        // Coefficients go to the two paths in turn: eight give four sections each, three give two
        // even and one odd. Without the cast through float the model would describe a slightly
        // different filter.
        for (std::size_t i = 0; i < coefs.size(); ++i) {
            (i % 2 == 0 ? m_even : m_odd).push_back({double(float(coefs[i])), 0.0, 0.0});
        }
    }
    // Each path has its own memory and moves one step per call, so callers run even and odd once
    // each per stage step.
    double even(double x) { return run(m_even, x); }
    double odd(double x) { return run(m_odd, x); }

private:
    struct Section {
        double c, x, y;
    };
    // A chain of first-order all-pass sections, each fed by the one before. With c = 0.5 and an
    // impulse of 1, a single section gives 0.5, then 0.5 * (0 - 0.5) + 1 = 0.75, then -0.375.
    static double run(std::vector<Section>& path, double x) {
        for (Section& s : path) {
            const double y = s.c * (x - s.y) + s.x;
            s.x = x;
            s.y = y;
            x = y;
        }
        return x;
    }
    std::vector<Section> m_even;
    std::vector<Section> m_odd;
};

// Pure delay of `lag` steps on a stream of values.
template <class T>
class Lag {
public:
    Lag(int lag, T zero) : m_q(std::size_t(lag), zero) {}
    // Pushing before popping keeps the queue at its lag length between calls: with a lag of 2, the
    // inputs a, b, c return zero, zero, a.
    T push(T v) {
        m_q.push_back(v);
        const T out = m_q.front();
        m_q.pop_front();
        return out;
    }

private:
    std::deque<T> m_q;
};

using Pair = std::pair<double, double>;

// Model of the pair: textbook stages, each behind its pipeline lag (two
// steps for the 8-coefficient stage, one for the 3-coefficient stage).
class ModelUp {
public:
    std::vector<double> process(double s) {
        const Pair l = m_lagL.push({m_L.even(s), m_L.odd(s)});
        std::vector<double> out;
        // The second stage steps twice per input sample, so its lag of one step is two output
        // samples. With the first stage's two steps, worth eight, an impulse at input 0 first
        // shows at output 10.
        for (double u : {l.first, l.second}) {
            const Pair h = m_lagH.push({m_H.even(u), m_H.odd(u)});
            out.push_back(h.first);
            out.push_back(h.second);
        }
        return out;
    }

private:
    TextbookStage m_L{designed(0.01)};
    // The second stage can be far less steep. By the formula used in check() its stop band starts
    // at 0.35 of 176400 Hz, or 61740 Hz, while the lowest image left for it begins at 88200 -
    // 22491 = 65709 Hz.
    TextbookStage m_H{designed(0.2)};
    Lag<Pair> m_lagL{2, {0.0, 0.0}};
    Lag<Pair> m_lagH{1, {0.0, 0.0}};
};

class ModelDown {
public:
    double process(const float* x) {
        // The even path takes the later sample of a pair, the odd path the earlier. Both pass a
        // constant unchanged, so halving the sum keeps its level. This push must come before the
        // one for b: the lag makes a the last pair of the previous call and b the first pair of
        // this one.
        const double a = m_lagH.push(0.5 * (m_H.even(x[1]) + m_H.odd(x[0])));
        const double b = m_lagH.push(0.5 * (m_H.even(x[3]) + m_H.odd(x[2])));
        return m_lagL.push(0.5 * (m_L.even(b) + m_L.odd(a)));
    }

private:
    TextbookStage m_L{designed(0.01)};
    TextbookStage m_H{designed(0.2)};
    Lag<double> m_lagL{2, 0.0};
    Lag<double> m_lagH{1, 0.0};
};

std::vector<float> up(Upsampler4x& u, const std::vector<float>& x) {
    std::vector<float> y(4 * x.size());
    u.process_block_1ch(0, y.data(), x.data(), long(x.size()));
    return y;
}

std::vector<float> down(Downsampler4x& d, const std::vector<float>& x) {
    std::vector<float> y(x.size() / 4);
    d.process_block_1ch(0, y.data(), x.data(), long(y.size()));
    return y;
}

std::vector<float> noise(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& s : v) {
        s = dist(rng);
    }
    return v;
}

// Magnitude response in dB of an impulse response, at bins 0..n/2.
std::vector<double> responseDb(const std::vector<double>& h, double gain) {
    const int n = int(h.size());
    std::vector<double> in(h);
    std::vector<std::complex<double>> out(n / 2 + 1);
    // Planning with FFTW_ESTIMATE leaves the arrays alone, so the input can be filled first. A
    // real transform of n points gives n / 2 + 1 bins, 16385 for 32768.
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in.data(), reinterpret_cast<fftw_complex*>(out.data()), FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    std::vector<double> db(out.size());
    for (std::size_t k = 0; k < out.size(); ++k) {
        // The tiny offset keeps the logarithm finite on an empty bin, which then reads -600 dB.
        db[k] = 20.0 * std::log10(std::abs(out[k]) / gain + 1e-30);
    }
    return db;
}

constexpr int kFftSize = 32768; // at the 4x rate
constexpr double kHostRate = 44100.0;

struct BandCheck {
    double worst_pass_dev; // dB, largest |deviation| from 0 up to 20 kHz
    double worst_stop; // dB, highest level from 22.5 kHz to the 4x Nyquist
};

BandCheck check(const std::vector<double>& db) {
    BandCheck r{0.0, -400.0};
    const double bin_hz = 4.0 * kHostRate / kFftSize;
    // Stop band of the 2x stage: (0.5 + 0.01) / 2 of the 2x rate.
    const double stop_hz = 0.255 * 2.0 * kHostRate;
    for (std::size_t k = 0; k < db.size(); ++k) {
        const double f = double(k) * bin_hz;
        // Bins are 176400 / 32768, about 5.4 Hz, apart. Those between 20000 and 22491 Hz lie in
        // the transition band and count for neither limit.
        if (f <= 20000.0) {
            r.worst_pass_dev = std::max(r.worst_pass_dev, std::fabs(db[k]));
        } else if (f >= stop_hz) {
            r.worst_stop = std::max(r.worst_stop, db[k]);
        }
    }
    return r;
}

// --- Time-domain behaviour ------------------------------------------------

TEST(Upsampler4xTest, ImpulseMatchesTextbookFilterBehindPipelineLag) {
    Upsampler4x u;
    u.set_nbr_chn(1);
    std::vector<float> x(512, 0.0f);
    x[0] = 1.0f;
    const std::vector<float> y = up(u, x);
    // The zeros are exact rather than near, because the impulse is still held back in the
    // pipeline.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(y[i], 0.0f) << i;
    }
    ModelUp model;
    double peak = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const std::vector<double> m = model.process(x[i]);
        for (int j = 0; j < 4; ++j) {
            ASSERT_NEAR(y[4 * i + j], m[j], 1e-6) << i << " " << j;
            peak = std::max(peak, std::fabs(m[j]));
        }
    }
    // Keeps the comparison from passing on two silent signals.
    EXPECT_GT(peak, 0.5);
}

TEST(Downsampler4xTest, ImpulsesMatchTextbookFilterBehindPipelineLag) {
    // Each position in a group of four enters the model by a different path or pair, so a single
    // impulse would exercise only part of the filter.
    for (int pos = 0; pos < 4; ++pos) {
        Downsampler4x d;
        d.set_nbr_chn(1);
        std::vector<float> x(2048, 0.0f);
        x[std::size_t(pos)] = 1.0f;
        const std::vector<float> y = down(d, x);
        ModelDown model;
        for (std::size_t i = 0; i < y.size(); ++i) {
            ASSERT_NEAR(y[i], model.process(&x[4 * i]), 1e-6) << pos << " " << i;
        }
        EXPECT_EQ(y[0], 0.0f);
    }
}

TEST(OversamplerTest, LongNoiseRunStaysOnTextbookFilter) {
    // Rounding in the pass-through section must not build up.
    Upsampler4x u;
    Downsampler4x d;
    u.set_nbr_chn(1);
    d.set_nbr_chn(1);
    ModelUp mu;
    ModelDown md;
    double worst_up = 0.0;
    double worst_down = 0.0;
    // 4000 blocks of 256 are 1,024,000 input samples, about 23 seconds at 44.1 kHz, through the
    // same instances, so a slow drift has time to show.
    for (int block = 0; block < 4000; ++block) {
        const std::vector<float> x = noise(256, unsigned(block));
        const std::vector<float> y = up(u, x);
        const std::vector<float> z = down(d, y);
        for (std::size_t i = 0; i < x.size(); ++i) {
            const std::vector<double> m = mu.process(x[i]);
            for (int j = 0; j < 4; ++j) {
                worst_up = std::max(worst_up, std::fabs(y[4 * i + j] - m[std::size_t(j)]));
            }
            // The down model is fed the real upsampler output, which keeps the upsampler's error
            // out of this figure.
            worst_down = std::max(worst_down, std::fabs(z[i] - md.process(&y[4 * i])));
        }
    }
    EXPECT_LT(worst_up, 2e-5);
    EXPECT_LT(worst_down, 2e-5);
}

TEST(OversamplerTest, UpThenDownSettlesOnConstant) {
    Upsampler4x u;
    Downsampler4x d;
    u.set_nbr_chn(1);
    d.set_nbr_chn(1);
    std::vector<float> buf(256);
    std::vector<float> x(64, 1.0f);
    std::vector<float> y(64);
    // 12800 input samples pass; the checks below look only at the last block, long after the step
    // at the start.
    for (int i = 0; i < 200; ++i) {
        u.process_block_1ch(0, buf.data(), x.data(), 64);
        d.process_block_1ch(0, y.data(), buf.data(), 64);
    }
    for (float v : y) {
        EXPECT_NEAR(v, 1.0f, 1e-5);
    }
    for (float v : buf) {
        EXPECT_NEAR(v, 1.0f, 1e-5);
    }
}

TEST(OversamplerTest, ClearBuffersGivesExactSilence) {
    Upsampler4x u;
    Downsampler4x d;
    u.set_nbr_chn(1);
    d.set_nbr_chn(1);
    std::vector<float> x = noise(64, 7);
    std::vector<float> y = up(u, x);
    down(d, y);
    // Noise has filled the memories by now. A tail that merely decayed would fail the exact
    // comparison with zero.
    u.clear_buffers();
    d.clear_buffers();
    const std::vector<float> y0 = up(u, std::vector<float>(64, 0.0f));
    const std::vector<float> z0 = down(d, std::vector<float>(256, 0.0f));
    for (float v : y0) {
        ASSERT_EQ(v, 0.0f);
    }
    for (float v : z0) {
        ASSERT_EQ(v, 0.0f);
    }
}

TEST(OversamplerTest, PiecesFilterAsOneStream) {
    Upsampler4x u1, u2;
    Downsampler4x d1, d2;
    for (auto* u : {&u1, &u2}) {
        u->set_nbr_chn(1);
    }
    for (auto* d : {&d1, &d2}) {
        d->set_nbr_chn(1);
    }
    const std::vector<float> x = noise(100, 3);
    std::vector<float> whole(400), pieces(400), back_whole(100), back_pieces(100);
    u1.process_block_1ch(0, whole.data(), x.data(), 100);
    u2.process_block_1ch(0, pieces.data(), x.data(), 64);
    u2.process_block_1ch(0, pieces.data() + 256, x.data() + 64, 36);
    EXPECT_EQ(whole, pieces);
    d1.process_block_1ch(0, back_whole.data(), whole.data(), 100);
    // Both downsamplers read the unsplit signal, so this half of the test does not depend on how
    // the upsampler handled the pieces.
    d2.process_block_1ch(0, back_pieces.data(), whole.data(), 64);
    d2.process_block_1ch(0, back_pieces.data() + 64, whole.data() + 256, 36);
    EXPECT_EQ(back_whole, back_pieces);
}

TEST(Downsampler4xTest, DestinationMayBeSource) {
    Downsampler4x a, b;
    a.set_nbr_chn(1);
    b.set_nbr_chn(1);
    std::vector<float> x = noise(256, 11);
    std::vector<float> y(64);
    a.process_block_1ch(0, y.data(), x.data(), 64);
    // Output i replaces input i, which belongs to group i / 4, so no later group of four loses its
    // input.
    b.process_block_1ch(0, x.data(), x.data(), 64);
    EXPECT_EQ(std::vector<float>(x.begin(), x.begin() + 64), y);
}

TEST(OversamplerTest, AddingChannelKeepsChannelZeroAndMatchesIt) {
    Upsampler4x u;
    u.set_nbr_chn(1);
    up(u, noise(64, 5));
    u.set_nbr_chn(2);
    // Memories cleared, coefficients kept: channel 0 behaves as new, and
    // channel 1 is configured the same.
    Upsampler4x fresh;
    fresh.set_nbr_chn(1);
    const std::vector<float> x = noise(64, 6);
    std::vector<float> y0(256), y1(256), yf(256);
    const float* src[2] = {x.data(), x.data()};
    float* dst[2] = {y0.data(), y1.data()};
    u.process_block(dst, src, 0, 0, 64);
    fresh.process_block_1ch(0, yf.data(), x.data(), 64);
    EXPECT_EQ(y0, yf);
    EXPECT_EQ(y1, yf);
}

TEST(OversamplerTest, ProcessBlockAppliesOffsets) {
    Downsampler4x d, ref;
    d.set_nbr_chn(2);
    ref.set_nbr_chn(2);
    const std::vector<float> a = noise(300, 1);
    const std::vector<float> b = noise(300, 2);
    std::vector<float> oa(40, 9.0f), ob(40, 9.0f), ra(16), rb(16);
    const float* src[2] = {a.data(), b.data()};
    float* dst[2] = {oa.data(), ob.data()};
    // Each offset counts samples of its own buffer: the source starts at 20 in 4x samples, not at
    // 80, and the 16 outputs fill 5 to 20, with markers left at 4 and 21.
    d.process_block(dst, src, 20, 5, 16);
    ref.process_block_1ch(0, ra.data(), a.data() + 20, 16);
    ref.process_block_1ch(1, rb.data(), b.data() + 20, 16);
    EXPECT_EQ(std::vector<float>(oa.begin() + 5, oa.begin() + 21), ra);
    EXPECT_EQ(std::vector<float>(ob.begin() + 5, ob.begin() + 21), rb);
    EXPECT_EQ(oa[4], 9.0f);
    EXPECT_EQ(oa[21], 9.0f);
}

struct BadCall {
    int chn;
    long nbr_spl;
};

class BadCallTest : public ::testing::TestWithParam<BadCall> {};

TEST_P(BadCallTest, WritesNothing) {
    Upsampler4x u;
    Downsampler4x d;
    u.set_nbr_chn(1);
    d.set_nbr_chn(1);
    std::vector<float> src(256, 0.5f);
    std::vector<float> dst(256, -3.0f);
    u.process_block_1ch(GetParam().chn, dst.data(), src.data(), GetParam().nbr_spl);
    d.process_block_1ch(GetParam().chn, dst.data(), src.data(), GetParam().nbr_spl);
    for (float v : dst) {
        ASSERT_EQ(v, -3.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, BadCallTest,
                         ::testing::Values(BadCall{0, 0}, BadCall{0, -5}, BadCall{1, 16}, BadCall{-1, 16},
                                           BadCall{1000, 16}));

TEST(OversamplerTest, WithoutChannelsNothingHappens) {
    Upsampler4x u;
    Downsampler4x d;
    std::vector<float> src(64, 0.5f);
    std::vector<float> dst(256, -3.0f);
    u.process_block_1ch(0, dst.data(), src.data(), 16);
    d.process_block_1ch(0, dst.data(), src.data(), 16);
    // A negative channel count must act like zero, so the call after it still writes nothing.
    u.set_nbr_chn(-2);
    u.process_block_1ch(0, dst.data(), src.data(), 16);
    EXPECT_EQ(dst, std::vector<float>(256, -3.0f));
}

TEST(OversamplerTest, RecoversFromNonFiniteInput) {
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()}) {
        Upsampler4x u, uref;
        Downsampler4x d, dref;
        for (auto* p : {&u, &uref}) {
            p->set_nbr_chn(1);
        }
        for (auto* p : {&d, &dref}) {
            p->set_nbr_chn(1);
        }
        std::vector<float> x = noise(64, 1);
        x[10] = bad;
        std::vector<float> y = up(u, x);
        std::vector<float> dx = noise(256, 2);
        dx[17] = bad;
        down(d, dx);
        // A channel hit by a bad value starts again from silence.
        for (int i = 0; i < 3; ++i) {
            const std::vector<float> n = noise(64, unsigned(10 + i));
            const std::vector<float> yu = up(u, n);
            // The reference instances skip the bad block, and equality is exact: the hit channel
            // may keep nothing from that block, not even from its finite samples.
            EXPECT_EQ(yu, up(uref, n)) << bad;
            EXPECT_EQ(down(d, yu), down(dref, yu)) << bad;
        }
    }
}

// --- Frequency response -----------------------------------------------------

TEST(Upsampler4xTest, FlatPassBandAndImagesAtLeast69dBDown) {
    Upsampler4x u;
    u.set_nbr_chn(1);
    std::vector<float> x(kFftSize / 4, 0.0f);
    x[0] = 1.0f;
    // A constant 1 must come out as 1, so the taps of each of the four output phases add up to 1
    // and the whole response to 4.
    const std::vector<float> y = up(u, x);
    // Interpolation filter at the 4x rate; its pass-band gain is 4.
    const BandCheck r = check(responseDb(std::vector<double>(y.begin(), y.end()), 4.0));
    EXPECT_LT(r.worst_pass_dev, 1e-3);
    EXPECT_LE(r.worst_stop, -69.0);
}

TEST(Downsampler4xTest, FlatPassBandAndAliasesAtLeast69dBDown) {
    // Output m for an impulse at input 4k - p is the decimation filter's
    // tap h[4(m - k) + p]; four phases rebuild h.
    std::vector<double> h(kFftSize, 0.0);
    for (int p = 0; p < 4; ++p) {
        Downsampler4x d;
        d.set_nbr_chn(1);
        // The four extra samples yield one more output, m = 8192. With the impulse at index 1 it
        // supplies tap 4 * 8192 - 1 = 32767, the last of h.
        std::vector<float> x(kFftSize + 4, 0.0f);
        x[std::size_t(4 - p) % 4] = 1.0f;
        const std::vector<float> y = down(d, x);
        for (std::size_t m = 0; m < y.size(); ++m) {
            // For p = 1 the impulse is at index 3, so output 1 gives tap 1, while output 0 gives
            // -3, a time before the impulse, and must be exactly zero.
            const long n = 4 * long(m) - long((4 - p) % 4);
            if (n >= 0 && n < kFftSize) {
                h[std::size_t(n)] = y[m];
            } else if (n < 0) {
                EXPECT_EQ(y[m], 0.0f);
            }
        }
    }
    const BandCheck r = check(responseDb(h, 1.0));
    EXPECT_LT(r.worst_pass_dev, 1e-3);
    EXPECT_LE(r.worst_stop, -69.0);
}

struct ToneCase {
    double hz; // at the 4x input
    double max_out_db; // output level bound relative to the input tone
    double min_out_db;
};

class DownsamplerToneTest : public ::testing::TestWithParam<ToneCase> {};

TEST_P(DownsamplerToneTest, ToneLevelAfterDecimation) {
    const ToneCase c = GetParam();
    Downsampler4x d;
    d.set_nbr_chn(1);
    const int n = 1 << 16;
    std::vector<float> x(4 * std::size_t(n));
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = float(std::sin(2.0 * M_PI * c.hz * double(i) / (4.0 * kHostRate)));
    }
    const std::vector<float> y = down(d, x);
    double e = 0.0;
    // Only the second half is measured, past the filter's start-up.
    for (std::size_t i = y.size() / 2; i < y.size(); ++i) {
        e += double(y[i]) * y[i];
    }
    // Power relative to a sine of amplitude 1, whose mean square is 0.5. The offset sets a floor
    // of -300 dB, so a lower bound of -400 demands nothing.
    const double db = 10.0 * std::log10(e / (y.size() / 2) / 0.5 + 1e-30);
    EXPECT_LE(db, c.max_out_db) << c.hz;
    EXPECT_GE(db, c.min_out_db) << c.hz;
}

// An alias lands at the distance to the nearest multiple of 44100 Hz: 24100 on 20000, 30000 on
// 14100, 70000 on 18200 and 87900 on 300.
INSTANTIATE_TEST_SUITE_P(Tones, DownsamplerToneTest,
                         ::testing::Values(
                             // Pass band.
                             ToneCase{100.0, 0.01, -0.01}, ToneCase{5000.0, 0.01, -0.01},
                             ToneCase{19000.0, 0.01, -0.01},
                             // Would alias into the audio band.
                             ToneCase{24100.0, -69.0, -400.0}, ToneCase{30000.0, -69.0, -400.0},
                             ToneCase{44100.0 + 1000.0, -69.0, -400.0}, ToneCase{70000.0, -69.0, -400.0},
                             ToneCase{88200.0 - 300.0, -69.0, -400.0}));

} // namespace
