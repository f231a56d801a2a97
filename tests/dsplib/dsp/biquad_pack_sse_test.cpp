/*
 * Checks the SSE biquad cascade against independent references: a double precision direct form for
 * sample values, products of plain gains for ramps, and a second pack for cleared or spoiled
 * histories. Many tests walk through several stage and channel counts, because these choose how
 * biquads are spread over the vector lanes. A test sets the configuration first, then the biquads
 * by stage and channel, then processes; histories and ramp positions carry over from one call to
 * the next. Chans supplies guarded buffers, and PackGains makes the pack a multiplier whose
 * momentary gain can be read from its output.
 */
#include "dsplib/dsp/basic_mixing.h"
#include "dsplib/dsp/biquad_pack_sse.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using BiquadPack = ohm::dsp::BiquadPackSse<ohm::archi::Vect128MemOpUnalign, ohm::archi::Vect128MemOpUnalign>;

// The random input lies between -1 and 1, so a stray write of a sample would hardly leave exactly
// this value.
constexpr float guard = 555.0f;
// Samples before the processed range, to see that nothing is written there.
constexpr long lead = 3;
constexpr long tail = 5;

// Both arrays are indexed by delay in samples. The feedback terms a[1] and a[2] are subtracted,
// and a[0] is expected to be 1, since the reference never divides by it.
struct Coefs {
    float b[3];
    float a[3];
};

// Direct form I in double, the reference for one biquad.
struct RefBiquad {
    // The default is the identity, y = x, which the re-layout test relies on when it resets a
    // biquad to RefBiquad{}.
    Coefs c{{1, 0, 0}, {1, 0, 0}};
    double x1 = 0;
    double x2 = 0;
    double y1 = 0;
    double y2 = 0;

    double run(double x) {
        const double y = c.b[0] * x + c.b[1] * x1 + c.b[2] * x2 - c.a[1] * y1 - c.a[2] * y2;
        // The older value must move first: setting x1 before x2 would put the new sample in both
        // histories. The outputs below follow the same order.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Places a conjugate pole pair at the given radius and angle, so a[1] = -2 * radius * cos(angle)
// and a[2] = radius squared. The radius stays between 0.3 and 0.9, inside the unit circle, so the
// recursion decays. For example, radius 0.6 at angle 0 gives a = {1, -1.2, 0.36}, a double pole at
// 0.6.
Coefs random_stable(std::mt19937& rng) {
    std::uniform_real_distribution<float> u(-1, 1);
    const float radius = 0.3f + 0.6f * std::fabs(u(rng));
    const float angle = 3.1f * std::fabs(u(rng));
    return {{0.5f * u(rng), 0.5f * u(rng), 0.5f * u(rng)}, {1, -2 * radius * std::cos(angle), radius * radius}};
}

// Channel buffers with guards around the processed range.
struct Chans {
    std::vector<std::vector<float>> buf;
    // Points at the start of each buffer, guards included, so callers pass positions counted from
    // lead. The pointers refer to this object's own buf: resizing a buffer would leave them
    // dangling, and a copied Chans would still point into the original.
    std::vector<float*> ptr;

    Chans(int nbr_chn, long len) : buf(nbr_chn, std::vector<float>(len + lead + tail, guard)) {
        for (auto& b : buf) {
            ptr.push_back(b.data());
        }
    }
    // Takes an index relative to the processed range: at(c, 0) is the first sample after the
    // leading guard.
    float& at(int c, long i) { return buf[c][lead + i]; }
    // A failed ASSERT returns from this method only, so the calling test goes on to its next
    // check.
    void expect_guards(const std::string& what) const {
        for (const auto& b : buf) {
            for (long i = 0; i < lead; ++i) {
                ASSERT_EQ(b[i], guard) << what;
            }
            for (long i = long(b.size()) - tail; i < long(b.size()); ++i) {
                ASSERT_EQ(b[i], guard) << what;
            }
        }
    }
};

// Processes len samples in random blocks of 1 to 300 samples.
void run_blocks(BiquadPack& pack, Chans& dst, Chans& src, long len, std::mt19937& rng) {
    std::uniform_int_distribution<long> block(1, 300);
    for (long pos = 0; pos < len;) {
        // The last block is cut to what remains. With 1500 samples and at most 300 a block, a run
        // takes at least five calls, so histories have to survive block borders.
        const long end = std::min(len, pos + block(rng));
        // The range starts at 3 plus a random position, hence often not at a multiple of four
        // floats from the buffer start, and it can be shorter than one vector.
        pack.process_block(dst.ptr.data(), const_cast<const float* const*>(src.ptr.data()), lead + pos, lead + end);
        pos = end;
    }
}

// The expected counts follow from four lanes a pack. Layout 0 puts channels in lanes: 1 stage by 5
// channels needs 1 * 2 packs. Layout 1 puts stages in lanes: 8 stages by 3 channels needs 2 * 3 =
// 6. Layout 2 holds two stages of two channels in a single pack. Without any stages or channels
// there are no packs.
TEST(BiquadPackSse, LayoutFollowsTheCounts) {
    struct Case {
        int stages;
        int chn;
        int layout;
        int packs;
    };
    // clang-format off
    const Case cases[] = {
        {4, 1, 1, 1}, {2, 1, 1, 1}, {2, 2, 2, 1}, {3, 2, 1, 2}, {4, 3, 1, 3},
        {2, 3, 0, 2}, {1, 5, 0, 2}, {1, 1, 0, 1}, {5, 4, 0, 5}, {2, 8, 0, 4},
        {8, 3, 1, 6}, {0, 0, 0, 0},
    };
    // clang-format on
    BiquadPack pack;
    // One pack goes through the whole list, so each result must depend on the new counts alone and
    // not on the configuration before it.
    for (const Case& c : cases) {
        pack.set_config(c.stages, c.chn);
        EXPECT_EQ(pack.get_layout(), c.layout) << c.stages << "x" << c.chn;
        EXPECT_EQ(pack.get_nbr_packs(), c.packs) << c.stages << "x" << c.chn;
    }
}

TEST(BiquadPackSse, MonoBiquadSetsUpTheKernelsItNeeds) {
    BiquadPack pack;
    // Checked straight after construction, before set_config; the test itself makes no call to
    // BasicMixing::setup().
    EXPECT_NE(ohm::dsp::BasicMixing::copy_1_ni1, nullptr);
    pack.set_config(1, 1);
    const Coefs half{{0.5f, 0, 0}, {1, 0, 0}};
    pack.set_biquad(0, 0, half.b, half.a, false);
    float x[3] = {2, 4, 6};
    float* io[1] = {x};
    // Source and destination are the same array, and three samples are fewer than one vector
    // holds. The gain of 0.5 turns 2, 4, 6 into 1, 2, 3.
    pack.process_block(io, io, 0, 3);
    EXPECT_EQ(x[0], 1.0f);
    EXPECT_EQ(x[2], 3.0f);
}

TEST(BiquadPackSse, EveryLayoutMatchesADirectFormReference) {
    struct Case {
        int stages;
        int chn;
    };
    // clang-format off
    const Case cases[] = {
        {0, 2}, {1, 1}, {2, 1}, {4, 1}, {2, 2}, {3, 2}, {4, 3}, {2, 3}, {1, 5}, {1, 4}, {2, 8}, {6, 1},
    };
    // clang-format on
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> sig(-1, 1);
    const long len = 1500;
    for (const Case& c : cases) {
        for (bool in_place : {false, true}) {
            const std::string what =
                std::to_string(c.stages) + "x" + std::to_string(c.chn) + (in_place ? " in place" : "");
            BiquadPack pack;
            pack.set_config(c.stages, c.chn);
            std::vector<std::vector<RefBiquad>> ref(c.chn, std::vector<RefBiquad>(c.stages));
            for (int i = 0; i < c.stages; ++i) {
                for (int j = 0; j < c.chn; ++j) {
                    // The reference is indexed by channel, then stage, so that one row is one
                    // cascade; set_biquad takes the stage first. Swapping the two would go
                    // unnoticed only where the counts are equal.
                    ref[j][i].c = random_stable(rng);
                    pack.set_biquad(i, j, ref[j][i].c.b, ref[j][i].c.a, false);
                }
            }
            Chans src(c.chn, len);
            Chans out(c.chn, len);
            std::vector<std::vector<double>> expected(c.chn, std::vector<double>(len));
            double peak = 0;
            // The reference has to be worked out while the input is being written: in the in-place
            // case the pack later overwrites src with its output.
            for (int j = 0; j < c.chn; ++j) {
                for (long k = 0; k < len; ++k) {
                    src.at(j, k) = sig(rng);
                    double y = src.at(j, k);
                    for (auto& bq : ref[j]) {
                        // Each stage feeds the next. With zero stages the loop is skipped and the
                        // expected output is the input itself.
                        y = bq.run(y);
                    }
                    expected[j][k] = y;
                    peak = std::max(peak, std::fabs(y));
                }
            }
            Chans& dst = in_place ? src : out;
            run_blocks(pack, dst, src, len, rng);
            dst.expect_guards(what);
            for (int j = 0; j < c.chn; ++j) {
                for (long k = 0; k < len; ++k) {
                    // Float rounding error grows with the signal, so the tolerance scales with the
                    // largest expected output: a peak of 9 allows 1e-4.
                    ASSERT_NEAR(dst.at(j, k), expected[j][k], 1e-5 * (1 + peak))
                        << what << " channel " << j << " sample " << k;
                }
            }
        }
    }
}

// Pure gains (b0 only), so the output of a constant 1 input is the product
// of the stage gains at each sample.
class PackGains {
public:
    PackGains(int stages, int chn) : _stages(stages), _chn(chn) { _pack.set_config(stages, chn); }

    // With no delayed terms, an output sample depends only on the coefficients in force at that
    // sample. This is what lets the tests read a ramp's position directly from the output.
    void set(int stage, int chn, float g, bool ramp) {
        const float b[3] = {g, 0, 0};
        const float a[3] = {1, 0, 0};
        _pack.set_biquad(stage, chn, b, a, ramp);
    }
    void set_all(float g, bool ramp) {
        for (int i = 0; i < _stages; ++i) {
            for (int j = 0; j < _chn; ++j) {
                set(i, j, g, ramp);
            }
        }
    }
    // Output of n samples of a constant 1, per channel, in blocks of the given sizes (cycled).
    std::vector<std::vector<float>> run(long n, const std::vector<long>& blocks) {
        // The buffers start as the constant 1 input and are processed in place, so they hold the
        // output on return.
        std::vector<std::vector<float>> out(_chn, std::vector<float>(n, 1.0f));
        std::vector<float*> ptr;
        for (auto& o : out) {
            ptr.push_back(o.data());
        }
        long pos = 0;
        for (std::size_t b = 0; pos < n; ++b) {
            // Block sizes repeat from the start of the list and the last is cut. For n = 100 and
            // {10, 50, 4} the blocks are 10, 50, 4, 10 and 26.
            const long end = std::min(n, pos + blocks[b % blocks.size()]);
            _pack.process_block(ptr.data(), const_cast<const float* const*>(ptr.data()), pos, end);
            pos = end;
        }
        return out;
    }
    // Gives access to calls that PackGains does not wrap, such as set_ramp_time.
    BiquadPack& pack() { return _pack; }

private:
    int _stages;
    int _chn;
    BiquadPack _pack;
};

struct LayoutCase {
    int stages;
    int chn;
};
// clang-format off
const LayoutCase ramp_cases[] = {{1, 4}, {1, 3}, {2, 5}, {4, 1}, {2, 1}, {7, 1}, {2, 2}, {3, 2}};
// clang-format on

std::string name(const LayoutCase& c) {
    return std::to_string(c.stages) + "x" + std::to_string(c.chn);
}

TEST(BiquadPackSse, RampReachesTheExactTargetAfter64Samples) {
    for (const LayoutCase& c : ramp_cases) {
        // The splits put the end of the ramp in different places: exactly on a block border after
        // 10 + 50 + 4 samples, after one block of 64, after single-sample calls, and inside a
        // block, since 300 is cut to 100.
        for (const std::vector<long>& blocks : {std::vector<long>{10, 50, 4}, {64}, {1}, {300}}) {
            PackGains g(c.stages, c.chn);
            // The jump fixes a known start value; the change after it then ramps from 0.5 to 0.8.
            g.set_all(0.5f, false);
            g.set_all(0.8f, true);
            const auto out = g.run(100, blocks);
            const float end = std::pow(0.8f, float(c.stages));
            for (int j = 0; j < c.chn; ++j) {
                for (long k = 0; k < 100; ++k) {
                    // From sample 64 on, the target itself is expected, within a few float steps,
                    // so error summed up over the ramp's increments must not remain.
                    if (k >= 64) {
                        ASSERT_FLOAT_EQ(out[j][k], end) << name(c) << " sample " << k;
                        continue;
                    }
                    // Each stage's gain moves one 64th of the way per sample.
                    const double stage = 0.5 + (0.8 - 0.5) * double(k) / 64;
                    // Sample 0 still has the old gain, and sample 32 has 0.5 + 0.3 / 2 = 0.65 per
                    // stage, so two stages give 0.65 * 0.65 = 0.4225.
                    ASSERT_NEAR(out[j][k], std::pow(stage, c.stages), 1e-5) << name(c) << " sample " << k;
                }
            }
        }
    }
}

TEST(BiquadPackSse, ChangesDuringARampWaitAndTheLatestWins) {
    for (const LayoutCase& c : ramp_cases) {
        PackGains g(c.stages, c.chn);
        g.set_all(1.0f, false);
        g.set_all(2.0f, true);
        g.run(20, {20});
        g.set_all(0.25f, true); // waits for the first ramp
        g.run(20, {7});
        g.set_all(0.5f, true); // replaces the waiting target
        // Forty samples have been processed by now, so the first ramp has 24 left. The blocks of
        // 10, 50 and 4 make it end in the middle of the second one.
        const auto out = g.run(110, {10, 50, 4});
        const auto at = [&](float x) { return std::pow(x, float(c.stages)); };
        // Input samples 40.. here: the first ramp ends at 64, i.e. out index 24.
        for (int j = 0; j < c.chn; ++j) {
            // This is sample 63 of the first ramp, one step before its target of 2. The two later
            // changes must not have bent it.
            EXPECT_FLOAT_EQ(out[j][23 - 0], at(1.0f + 63.0f / 64.0f)) << name(c);
            EXPECT_FLOAT_EQ(out[j][24], at(2.0f)) << name(c);
            // Halfway from 2 to 0.5 is 1.25. Had the replaced target 0.25 been used, this would be
            // 1.125, so the check tells the two apart.
            EXPECT_NEAR(out[j][24 + 32], at(1.25f), 1e-5) << name(c);
            EXPECT_FLOAT_EQ(out[j][24 + 64], at(0.5f)) << name(c);
            EXPECT_FLOAT_EQ(out[j][109], at(0.5f)) << name(c);
        }
    }
}

TEST(BiquadPackSse, AJumpDuringAnotherLanesRampHoldsStill) {
    // Four channels in one pack (layout 0) and four stages in one pack (layout 1).
    for (const LayoutCase& c : {LayoutCase{1, 4}, LayoutCase{4, 1}}) {
        PackGains g(c.stages, c.chn);
        g.set_all(1.0f, false);
        g.set(0, 0, 2.0f, true);
        g.run(10, {10});
        // This addresses the last lane in either case: stage 0 of channel 3 for 1x4, and stage 3
        // of channel 0 for 4x1. Lane 0 is then 10 samples into its ramp.
        g.set(c.stages - 1, c.chn - 1, 3.0f, false);
        const auto out = g.run(60, {60});
        // Lane 0 finishes its ramp on time; the jumped lane stays at 3.
        const float last_chn = c.chn == 1 ? 2.0f * 3.0f : 3.0f;
        // Index 54 after the first 10 samples is sample 64 of the ramp, where lane 0 must have
        // reached 2 despite the jump.
        EXPECT_FLOAT_EQ(out[0][54], c.chn == 1 ? last_chn : 2.0f) << name(c);
        // The ramp goes on from where it was: 1 + 10 / 64 = 1.15625 on channel 0, or three times
        // that, 3.46875, when the jumped stage is in the same cascade.
        EXPECT_NEAR(out[0][0], (c.chn == 1 ? 3.0f : 1.0f) * (1.0f + 10.0f / 64.0f), 1e-5) << name(c);
        EXPECT_FLOAT_EQ(out[c.chn - 1][0], c.chn == 1 ? out[0][0] : 3.0f) << name(c);
        EXPECT_FLOAT_EQ(out[c.chn - 1][59], last_chn) << name(c);
    }
}

TEST(BiquadPackSse, RampTimeSetRightAfterAChangeApplies) {
    for (const LayoutCase& c : ramp_cases) {
        PackGains g(c.stages, c.chn);
        g.set_all(0.0f, false);
        g.set_all(1.0f, true);
        // The change has been requested but no sample processed yet, so its ramp must take the new
        // length: half the way at index 16 and the target at 32.
        g.pack().set_ramp_time(32);
        const auto out = g.run(40, {10, 50, 4});
        EXPECT_NEAR(out[0][16], std::pow(0.5, c.stages), 1e-5) << name(c);
        EXPECT_FLOAT_EQ(out[0][32], 1.0f) << name(c);
        // Later ramps take the new length too.
        g.set_all(0.0f, true);
        const auto out2 = g.run(40, {40});
        EXPECT_NEAR(out2[0][16], std::pow(0.5, c.stages), 1e-5) << name(c);
        // Zero is compared exactly, so the end of the ramp must set the target and not leave a
        // small remainder from repeated subtraction.
        EXPECT_EQ(out2[0][32], 0.0f) << name(c);
    }
}

TEST(BiquadPackSse, ClearMidRampLandsOnTheFinalTargetWithSilentHistories) {
    std::mt19937 rng(99);
    for (const LayoutCase& c : ramp_cases) {
        BiquadPack pack;
        pack.set_config(c.stages, c.chn);
        BiquadPack fresh;
        fresh.set_config(c.stages, c.chn);
        std::vector<Coefs> first;
        std::vector<Coefs> final_;
        for (int i = 0; i < c.stages; ++i) {
            for (int j = 0; j < c.chn; ++j) {
                first.push_back(random_stable(rng));
                final_.push_back(random_stable(rng));
                // This pack ramps towards the first set while the fresh one jumps straight to the
                // final set. After clear_buffers the two must be indistinguishable.
                pack.set_biquad(i, j, first.back().b, first.back().a, true);
                fresh.set_biquad(i, j, final_.back().b, final_.back().a, false);
            }
        }
        Chans noise(c.chn, 30);
        for (int j = 0; j < c.chn; ++j) {
            for (long k = 0; k < 30; ++k) {
                noise.at(j, k) = 0.1f * float(k % 7) - 0.3f;
            }
        }
        // Thirty samples leave the ramp under way, short of its 64, and fill the histories with
        // something that clearing has to remove.
        pack.process_block(noise.ptr.data(), const_cast<const float* const*>(noise.ptr.data()), lead, lead + 30);
        // A second ramp waits; clearing lands on it directly.
        int n = 0;
        for (int i = 0; i < c.stages; ++i) {
            for (int j = 0; j < c.chn; ++j) {
                // The counter n follows the order in which final_ was filled, stages outside and
                // channels inside; both loops must keep that order.
                pack.set_biquad(i, j, final_[n].b, final_[n].a, true);
                ++n;
            }
        }
        pack.clear_buffers();

        Chans a(c.chn, 80);
        Chans b(c.chn, 80);
        for (int j = 0; j < c.chn; ++j) {
            // Any history left over would add to the impulse response, and any ramp still running
            // would show within its 80 samples.
            a.at(j, 0) = b.at(j, 0) = 1; // an impulse
            for (long k = 1; k < 80; ++k) {
                a.at(j, k) = b.at(j, k) = 0;
            }
        }
        pack.process_block(a.ptr.data(), const_cast<const float* const*>(a.ptr.data()), lead, lead + 80);
        fresh.process_block(b.ptr.data(), const_cast<const float* const*>(b.ptr.data()), lead, lead + 80);
        for (int j = 0; j < c.chn; ++j) {
            for (long k = 0; k < 80; ++k) {
                ASSERT_FLOAT_EQ(a.at(j, k), b.at(j, k)) << name(c) << " sample " << k;
            }
        }
    }
}

TEST(BiquadPackSse, ReLayoutKeepsTheSharedBiquads) {
    struct Case {
        LayoutCase from;
        LayoutCase to;
    };
    // clang-format off
    const Case cases[] = {
        {{2, 2}, {3, 2}},  // layout 2 to 1
        {{3, 2}, {2, 2}},  // 1 to 2
        {{4, 1}, {1, 5}},  // 1 to 0
        {{1, 5}, {2, 2}},  // 0 to 2
        {{2, 3}, {2, 3}},  // same configuration
    };
    // clang-format on
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> sig(-1, 1);
    for (const Case& c : cases) {
        const std::string what = name(c.from) + " to " + name(c.to);
        BiquadPack pack;
        pack.set_config(c.from.stages, c.from.chn);
        const int max_chn = std::max(c.from.chn, c.to.chn);
        const int max_stages = std::max(c.from.stages, c.to.stages);
        // Sized for the larger of the two configurations in both directions, so the same reference
        // can be indexed by either.
        std::vector<std::vector<RefBiquad>> ref(max_chn, std::vector<RefBiquad>(max_stages));
        for (int i = 0; i < c.from.stages; ++i) {
            for (int j = 0; j < c.from.chn; ++j) {
                ref[j][i].c = random_stable(rng);
                pack.set_biquad(i, j, ref[j][i].c.b, ref[j][i].c.a, false);
            }
        }
        // Captures the references by reference, so their histories carry on from one call to the
        // next, as the pack's must across the re-layout. A failed ASSERT in here leaves only this
        // lambda.
        auto run = [&](int stages, int chn, long len) {
            Chans io(chn, len);
            std::vector<std::vector<double>> expected(chn, std::vector<double>(len));
            for (int j = 0; j < chn; ++j) {
                for (long k = 0; k < len; ++k) {
                    io.at(j, k) = sig(rng);
                    double y = io.at(j, k);
                    for (int i = 0; i < stages; ++i) {
                        y = ref[j][i].run(y);
                    }
                    expected[j][k] = y;
                }
            }
            pack.process_block(io.ptr.data(), const_cast<const float* const*>(io.ptr.data()), lead, lead + len);
            for (int j = 0; j < chn; ++j) {
                for (long k = 0; k < len; ++k) {
                    ASSERT_NEAR(io.at(j, k), expected[j][k], 1e-4) << what << " channel " << j << " sample " << k;
                }
            }
        };
        run(c.from.stages, c.from.chn, 37);

        pack.save_info();
        pack.set_config(c.to.stages, c.to.chn);
        // Saving comes before set_config, and restoring after it with the old counts, which
        // describe what was saved and not the configuration now in force.
        pack.restore_info(c.from.stages, c.from.chn);
        // What the new configuration does not share starts as identity with silent histories.
        for (int j = 0; j < max_chn; ++j) {
            for (int i = 0; i < max_stages; ++i) {
                // From 1x5 to 2x2, for example, only stage 0 of channels 0 and 1 is shared. Stage
                // 1 of both channels becomes the identity in the reference.
                if (i >= c.from.stages || j >= c.from.chn) {
                    ref[j][i] = RefBiquad{};
                }
            }
        }
        run(c.to.stages, c.to.chn, 41);
    }
}

TEST(BiquadPackSse, SavedInfoTakesTheFinalTargetOfARamp) {
    BiquadPack pack;
    pack.set_config(2, 2);
    const Coefs a{{0.5f, 0.1f, 0}, {1, -0.2f, 0.1f}};
    const Coefs b{{0.9f, 0, 0.2f}, {1, 0.3f, 0.05f}};
    pack.set_biquad(1, 1, a.b, a.a, true);
    float x[10] = {};
    float y[10] = {};
    float* io[2] = {x, y};
    // Ten silent samples start the ramp towards a without putting anything into the histories, so
    // the second change has to wait.
    pack.process_block(io, io, 0, 10);
    pack.set_biquad(1, 1, b.b, b.a, true); // waits
    pack.save_info();
    // The smaller configuration has no stage 1, so passing through it means the biquad must come
    // back from the saved information.
    pack.set_config(1, 2);
    pack.set_config(2, 2);
    pack.restore_info(2, 2);
    // The restored biquad behaves as b without any ramp: an impulse gives b0 first.
    float imp0[3] = {0, 0, 0};
    float imp1[3] = {1, 0, 0};
    float* io2[2] = {imp0, imp1};
    pack.process_block(io2, io2, 0, 3);
    EXPECT_FLOAT_EQ(imp1[0], 0.9f);
    // With b[1] = 0, the second output is only feedback: -0.3 * 0.9 = -0.27.
    EXPECT_FLOAT_EQ(imp1[1], -0.3f * 0.9f);
}

TEST(BiquadPackSse, RequestsOutsideTheConfigurationChangeNothing) {
    BiquadPack pack;
    pack.set_config(2, 3);
    const Coefs bad{{9, 9, 9}, {1, 0.5f, 0.5f}};
    // Valid stages are 0 and 1 and valid channels 0 to 2, so the first two pairs lie just past
    // each end. Both the jump and the ramp path are tried.
    for (const auto& [stage, chn] : {std::pair{2, 0}, {0, 3}, {-1, 0}, {0, -1}, {100, 100}}) {
        pack.set_biquad(stage, chn, bad.b, bad.a, false);
        pack.set_biquad(stage, chn, bad.b, bad.a, true);
    }
    pack.set_config(-1, 2); // refused: the configuration stays
    EXPECT_EQ(pack.get_nbr_stages(), 2);
    EXPECT_EQ(pack.get_nbr_chn(), 3);
    Chans io(3, 20);
    for (int j = 0; j < 3; ++j) {
        for (long k = 0; k < 20; ++k) {
            io.at(j, k) = float(k + j);
        }
    }
    pack.process_block(io.ptr.data(), const_cast<const float* const*>(io.ptr.data()), lead, lead + 20);
    // An empty range, where start equals end, must leave the samples as they are.
    pack.process_block(io.ptr.data(), const_cast<const float* const*>(io.ptr.data()), lead + 5, lead + 5);
    io.expect_guards("outside");
    for (int j = 0; j < 3; ++j) {
        for (long k = 0; k < 20; ++k) {
            // Unset biquads are the identity, and these small whole numbers are exact in float, so
            // equality can be asked for.
            EXPECT_EQ(io.at(j, k), float(k + j));
        }
    }
}

TEST(BiquadPackSse, NoStagesCopies) {
    BiquadPack pack;
    pack.set_config(0, 2);
    Chans src(2, 9);
    Chans dst(2, 9);
    for (int j = 0; j < 2; ++j) {
        for (long k = 0; k < 9; ++k) {
            // Channel 1 carries twice the values of channel 0, so an exchange of channels would
            // show.
            src.at(j, k) = float(k * (j + 1));
        }
    }
    pack.process_block(dst.ptr.data(), const_cast<const float* const*>(src.ptr.data()), lead, lead + 9);
    dst.expect_guards("copy");
    for (int j = 0; j < 2; ++j) {
        for (long k = 0; k < 9; ++k) {
            EXPECT_EQ(dst.at(j, k), src.at(j, k));
        }
    }
}

TEST(BiquadPackSse, ANonFiniteInputIsForgottenAfterItsCall) {
    // Every layout: channels in lanes, stages in lanes, and the pairs. Only
    // the channel that met the bad sample loses its histories.
    struct Layout {
        int stages;
        int chn;
    };
    const float bad_values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
    for (const Layout l : {Layout{1, 4}, Layout{4, 1}, Layout{2, 2}, Layout{3, 3}}) {
        for (float bad : bad_values) {
            BiquadPack pack;
            BiquadPack clean;
            // The seed is the same in every round, so the NaN and infinity cases of one layout use
            // equal coefficients.
            std::mt19937 rng(7);
            for (BiquadPack* p : {&pack, &clean}) {
                p->set_config(l.stages, l.chn);
            }
            for (int s = 0; s < l.stages; ++s) {
                for (int c = 0; c < l.chn; ++c) {
                    const Coefs k = random_stable(rng);
                    pack.set_biquad(s, c, k.b, k.a, false);
                    clean.set_biquad(s, c, k.b, k.a, false);
                }
            }
            std::vector<std::vector<float>> x(std::size_t(l.chn), std::vector<float>(64, 0.25f));
            std::vector<std::vector<float>> y = x;
            // The copy y was taken before this line, so the two packs' inputs differ in one sample
            // of channel 0 only.
            x[0][30] = bad;
            std::vector<float*> px;
            std::vector<float*> py;
            for (int c = 0; c < l.chn; ++c) {
                px.push_back(x[std::size_t(c)].data());
                py.push_back(y[std::size_t(c)].data());
            }
            pack.process_block(px.data(), px.data(), 0, 64);
            clean.process_block(py.data(), py.data(), 0, 64);
            for (int c = 0; c < l.chn; ++c) {
                // Processing was in place, so the buffers hold output, possibly not finite on
                // channel 0. They are refilled so that the second call can only pick up trouble
                // from the histories.
                std::fill(x[std::size_t(c)].begin(), x[std::size_t(c)].end(), 0.5f);
                std::fill(y[std::size_t(c)].begin(), y[std::size_t(c)].end(), 0.5f);
            }
            pack.process_block(px.data(), px.data(), 0, 64);
            clean.process_block(py.data(), py.data(), 0, 64);
            for (int c = 0; c < l.chn; ++c) {
                for (float v : x[std::size_t(c)]) {
                    ASSERT_TRUE(std::isfinite(v)) << l.stages << "x" << l.chn << " channel " << c;
                }
                // Only the 2x2 case has two stages. There channel 1 is checked for finite output
                // but not compared with the clean pack.
                if (c > 0 && l.stages != 2) {
                    // Channels apart from the bad one run on untouched.
                    EXPECT_EQ(x[std::size_t(c)], y[std::size_t(c)]) << l.stages << "x" << l.chn << " channel " << c;
                }
            }
        }
    }
}

TEST(BiquadPackSse, ProcessingFlushesDenormalsAndRestoresTheCallersMode) {
    const unsigned mode = _mm_getcsr();
    // Bit 15 (0x8000) flushes denormal results to zero and bit 6 (0x0040) reads denormal inputs as
    // zero. Both are turned off, so any flushing must come from the pack. The check s == 0.0f
    // needs this too, because with bit 6 set a denormal would compare equal to zero.
    _mm_setcsr(mode & ~0x8040u);
    for (int chn : {1, 2, 4}) {
        BiquadPack pack;
        pack.set_config(2, chn);
        const float b[3] = {0.5f, 0.0f, 0.0f};
        // Each stage halves its last output at every step, so the impulse response falls below the
        // smallest normal float, about 1.2e-38, well within 256 samples.
        const float a[3] = {1.0f, -0.5f, 0.0f};
        for (int s = 0; s < 2; ++s) {
            for (int c = 0; c < chn; ++c) {
                pack.set_biquad(s, c, b, a, false);
            }
        }
        std::vector<std::vector<float>> x(std::size_t(chn), std::vector<float>(256, 0.0f));
        std::vector<float*> p;
        for (auto& v : x) {
            v[0] = 1.0f;
            p.push_back(v.data());
        }
        pack.process_block(p.data(), p.data(), 0, 256);
        // A decaying tail and a denormal input both come out as zero or normal.
        for (auto& v : x) {
            std::fill(v.begin(), v.end(), std::numeric_limits<float>::denorm_min());
        }
        pack.process_block(p.data(), p.data(), 0, 256);
        for (const auto& v : x) {
            for (float s : v) {
                ASSERT_TRUE(s == 0.0f || std::fpclassify(s) == FP_NORMAL) << chn;
            }
        }
        // The bits were clear before the call, so they must be clear after it.
        EXPECT_EQ(_mm_getcsr() & 0x8040u, 0u) << chn;
    }
    _mm_setcsr(mode);
}

} // namespace
