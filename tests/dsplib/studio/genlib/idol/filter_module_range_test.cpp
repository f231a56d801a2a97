// The filter module over its whole parameter range: changes that never
// burst, settings outside the range that stay finite, non-finite input that
// is forgotten.
#include "dsplib/studio/genlib/idol/filter_module.h"

#include "tests/dsplib/signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace ohm::studio::genlib::idol;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Setting {
    int type;
    double freq;
    double reso;
};

void apply(FilterModule& m, const Setting& s) {
    m.set_type(IdolType(s.type));
    m.set_freq(s.freq);
    m.set_reso(s.reso);
}

void run(FilterModule& m, float* x, long n) {
    float* p[1] = {x};
    m.process_block(p, p, 0, n);
}

bool all_finite(const float* x, long n) {
    return std::all_of(x, x + n, [](float v) { return std::isfinite(v); });
}

float peak(const float* x, long n) {
    float p = 0.0f;
    for (long i = 0; i < n; ++i) {
        p = std::max(p, std::fabs(x[i]));
    }
    return p;
}

// White noise through a module that runs on `from` for `settle` seconds
// and then changes to `to`: the peak over the window after the change (inf
// when not finite). Every call sees the same noise in the window.
float peak_of_change(const Setting& from, const Setting& to, double fs, double settle) {
    const long lead = long(2.0 * fs);
    const long window = long(0.1 * fs);
    std::vector<float> x = signals::noise(lead + window, 1);
    FilterModule m;
    m.set_sample_freq(fs);
    apply(m, from);
    const long start = lead - long(settle * fs);
    run(m, x.data() + start, lead - start);
    apply(m, to);
    const float* y = x.data() + lead;
    run(m, x.data() + lead, window);
    return all_finite(y, window) ? peak(y, window) : std::numeric_limits<float>::infinity();
}

// The same window through a module that has been on s for long enough to
// settle, narrow bands included.
float settled_peak(const Setting& s, double fs) {
    static std::map<std::tuple<int, double, double, double>, float> cache;
    const auto key = std::make_tuple(s.type, s.freq, s.reso, fs);
    auto it = cache.find(key);
    if (it == cache.end()) {
        it = cache.emplace(key, peak_of_change(s, s, fs, 2.0)).first;
    }
    return it->second;
}

std::string describe(const Setting& a, const Setting& b, double fs) {
    auto one = [](const Setting& s) {
        return "type " + std::to_string(s.type) + " " + std::to_string(int(s.freq)) + " Hz reso " +
               std::to_string(s.reso);
    };
    return one(a) + " -> " + one(b) + " at " + std::to_string(int(fs));
}

struct Change {
    Setting from;
    Setting to;
};

std::vector<Change> changes() {
    std::vector<Change> v;
    for (int t = 0; t < IdolType_NBR_ELT; ++t) {
        for (double r : {0.0, 0.5}) {
            v.push_back({{t, 20.0, r}, {t, 20000.0, r}});
            v.push_back({{t, 20000.0, r}, {t, 20.0, r}});
        }
        for (double f : {20.0, 5000.0}) {
            v.push_back({{t, f, 0.0}, {t, f, 1.0}});
            v.push_back({{t, f, 1.0}, {t, f, 0.0}});
            for (int u = 0; u < IdolType_NBR_ELT; ++u) {
                if (u != t) {
                    v.push_back({{t, f, 0.0}, {u, f, 0.0}});
                }
            }
        }
    }
    return v;
}

TEST(FilterModuleRange, ChangesNeverLiftTheOutputAboveTwiceEitherSettledPeak) {
    for (double fs : {44100.0, 96000.0}) {
        for (const Change& c : changes()) {
            // About twice: the worst row, a high-pass 4 at resonance 0.5 from
            // 20 kHz to 20 Hz, reaches 2.05 times.
            const float bound = 2.1f * std::max(settled_peak(c.from, fs), settled_peak(c.to, fs));
            ASSERT_TRUE(std::isfinite(bound)) << describe(c.from, c.to, fs);
            EXPECT_LE(peak_of_change(c.from, c.to, fs, 0.15), bound) << describe(c.from, c.to, fs);
        }
    }
}

TEST(FilterModuleRange, AFreshModuleStartsWithoutABurst) {
    // Band-pass 4 at resonance 0 is a wide band; reaching it used to pass
    // through unstable filters.
    for (int t = 0; t < IdolType_NBR_ELT; ++t) {
        FilterModule m;
        m.set_type(IdolType(t));
        std::vector<float> x = signals::noise(4410, 2);
        run(m, x.data(), long(x.size()));
        EXPECT_TRUE(all_finite(x.data(), long(x.size()))) << t;
        EXPECT_LT(peak(x.data(), long(x.size())), 4.0f) << t;
    }
}

struct OutOfRange {
    const char* what;
    double freq_rel; // of the rate; 0: the value itself
    double freq;
    double reso;
    double fatness;
};

// clang-format off
const OutOfRange kOutOfRange[] = {
    {"cutoff 0", 0.0, 0.0, 0.0, 1.0},
    {"cutoff -100", 0.0, -100.0, 0.0, 1.0},
    {"cutoff NaN", 0.0, kNaN, 0.0, 1.0},
    {"cutoff inf", 0.0, kInf, 0.0, 1.0},
    {"cutoff -inf", 0.0, -kInf, 0.0, 1.0},
    {"cutoff fs/2", 0.5, 0.0, 0.0, 1.0},
    {"cutoff fs", 1.0, 0.0, 0.0, 1.0},
    {"cutoff 2fs", 2.0, 0.0, 0.0, 1.0},
    {"cutoff 1e6", 0.0, 1e6, 0.0, 1.0},
    {"reso NaN", 0.0, 1000.0, kNaN, 1.0},
    {"reso -1", 0.0, 1000.0, -1.0, 1.0},
    {"reso 5", 0.0, 1000.0, 5.0, 1.0},
    {"fatness NaN", 0.0, 1000.0, 0.7, kNaN},
    {"fatness -1", 0.0, 1000.0, 0.7, -1.0},
    {"fatness 5", 0.0, 1000.0, 0.7, 5.0},
};
// clang-format on

TEST(FilterModuleRange, SettingsOutOfRangeStayFiniteAndLeaveNoTrace) {
    for (double fs : {44100.0, 96000.0}) {
        const long n = long(fs);
        for (int t = 0; t < IdolType_NBR_ELT; ++t) {
            for (const OutOfRange& o : kOutOfRange) {
                FilterModule m;
                m.set_sample_freq(fs);
                m.set_type(IdolType(t));
                m.set_freq(o.freq_rel > 0.0 ? o.freq_rel * fs : o.freq);
                m.set_reso(o.reso);
                m.set_fatness(o.fatness);
                std::vector<float> x = signals::noise(n / 4, 3);
                run(m, x.data(), long(x.size()));
                ASSERT_TRUE(all_finite(x.data(), long(x.size()))) << o.what << " type " << t << " at " << fs;
                // Resonance 1 and fatness 1 lift a band-pass by 1000.
                const float level = peak(x.data(), long(x.size()));
                EXPECT_LT(level, 1e4f) << o.what << " type " << t << " at " << fs;

                // Back at 1 kHz it sounds as a fresh module there, once the
                // old setting has rung out.
                m.set_freq(1000.0);
                m.set_reso(0.0);
                m.set_fatness(1.0);
                FilterModule fresh;
                fresh.set_sample_freq(fs);
                fresh.set_type(IdolType(t));
                std::vector<float> y = signals::noise(3 * n / 4, 4);
                std::vector<float> want = y;
                run(m, y.data(), long(y.size()));
                run(fresh, want.data(), long(want.size()));
                float err = 0.0f;
                for (long i = n / 2; i < 3 * n / 4; ++i) {
                    err = std::max(err, std::fabs(y[std::size_t(i)] - want[std::size_t(i)]));
                }
                // A narrow band rings on for a while at its old level. The
                // comb's 15 Hz DC blocker, a float direct form, carries
                // rounding noise of about 1e-3 that depends on its history.
                const bool comb = t == IdolType_COMB_POS || t == IdolType_COMB_NEG;
                const float tol = comb ? 5e-3f : 1e-5f + 5e-4f * level;
                EXPECT_LT(err, tol) << o.what << " type " << t << " at " << fs;
            }
        }
    }
}

TEST(FilterModuleRange, ResonanceAndFatnessAreHeldToTheirRange) {
    struct Case {
        double asked;
        double held;
    };
    for (const Case c : {Case{kNaN, 0.0}, Case{-1.0, 0.0}, Case{5.0, 1.0}, Case{kInf, 1.0}, Case{0.25, 0.25}}) {
        FilterModule m;
        m.set_reso(c.asked);
        m.set_fatness(c.asked);
        EXPECT_EQ(m.get_reso(), c.held) << c.asked;
        EXPECT_EQ(m.get_fatness(), c.held) << c.asked;
        // A later type takes the held values.
        FilterModule ref;
        for (FilterModule* p : {&m, &ref}) {
            p->set_type(IdolType_BAND_PASS_2);
        }
        ref.set_reso(c.held);
        ref.set_fatness(c.held);
        std::vector<float> x = signals::noise(2000, 8);
        std::vector<float> y = x;
        run(m, x.data(), 2000);
        run(ref, y.data(), 2000);
        EXPECT_EQ(x, y) << c.asked;
    }
}

TEST(FilterModuleRange, ANonFiniteInputSampleIsForgottenAfterItsBlock) {
    // Blocks of one chunk or less, and a bad sample late in its block, too:
    // the next block still starts clean.
    struct Where {
        long len;
        long at;
    };
    for (const Where w : {Where{256, 100}, Where{64, 32}, Where{256, 253}, Where{37, 35}}) {
        for (int t = 0; t < IdolType_NBR_ELT; ++t) {
            for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
                FilterModule m;
                m.set_type(IdolType(t));
                m.set_reso(0.5);
                std::vector<float> x = signals::noise(w.len, 5);
                run(m, x.data(), w.len);
                x = signals::noise(w.len, 6);
                x[std::size_t(w.at)] = bad;
                run(m, x.data(), w.len);
                for (int block = 0; block < 8; ++block) {
                    x = signals::noise(w.len, unsigned(7 + block));
                    run(m, x.data(), w.len);
                    ASSERT_TRUE(all_finite(x.data(), w.len)) << "type " << t << " input " << bad << " block " << block
                                                             << " of " << w.len << ", bad sample at " << w.at;
                }
                EXPECT_GT(peak(x.data(), w.len), 0.0f) << "type " << t;
            }
        }
    }
}

} // namespace
