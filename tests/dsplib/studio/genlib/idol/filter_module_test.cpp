/*
 * Checks the module that puts the breeds behind one type setting: its defaults, how it cuts long
 * calls, how it switches types and channel counts, and which arguments it refuses. Several tests
 * run the module beside a bare breed or a second module on the same noise and ask for identical
 * samples. The run() helpers process in place, so a test that still needs the input keeps a copy.
 */
#include "dsplib/studio/genlib/idol/filter_module.h"

#include "tests/dsplib/breed_rig.h"
#include "tests/dsplib/signals.h"
#include "tests/dsplib/sine_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <xmmintrin.h>

namespace {

using namespace ohm::studio::genlib::idol;
using breed_rig::Rig;

constexpr double kRate = 44100.0;

// One call over the whole buffer, in place.
void run(FilterModule& m, std::vector<float>& x) {
    float* p[1] = {x.data()};
    m.process_block(p, p, 0, long(x.size()));
}

void run(FilterModule& m, std::vector<std::vector<float>>& x) {
    std::vector<float*> p;
    for (auto& c : x) {
        p.push_back(c.data());
    }
    // The number of pointers comes from the buffer list, not from the module, so a list may hold
    // more channels than the module processes.
    m.process_block(p.data(), p.data(), 0, long(x[0].size()));
}

TEST(FilterModule, ANewModuleIsTheMoogClassicAtItsDefaults) {
    FilterModule m;
    FilterBreedMoogClassic b;
    Rig rig(b, 1, kRate);
    b.set_freq(1000.0);
    b.set_reso(0.0);
    b.set_fatness(1.0);
    std::vector<float> x = signals::noise(1000, 1);
    const std::vector<float> want = rig.run(x);
    run(m, x);
    EXPECT_EQ(x, want);
    EXPECT_EQ(m.get_type(), IdolType_MOOG_CLASSIC);
    EXPECT_EQ(m.get_nbr_chn(), 1);
    EXPECT_FALSE(m.is_using_fatness());
}

TEST(FilterModule, LongCallsReachTheBreedInChunksOfSixtyFour) {
    // The comb ramps its settings over each call it is handed, so its
    // output shows how a block was cut: 200 as 64, 64, 64, 8; 65 as 64, 1.
    for (long n : {200L, 65L, 64L, 3L}) {
        FilterModule m;
        m.set_type(IdolType_COMB_POS);
        FilterBreedComb chunked;
        FilterBreedComb whole;
        Rig rc(chunked, 1, kRate);
        Rig rw(whole, 1, kRate);
        for (auto* set : {&chunked, &whole}) {
            set->set_flavor(FilterBreedComb::Polarity_POS);
            set->clear_buffers();
        }
        // The second round starts from the settings the first one left, so the ramp from 1000 to
        // 300 Hz is compared as well as the start.
        for (double f : {1000.0, 300.0}) {
            m.set_freq(f);
            m.set_reso(0.8);
            chunked.set_freq(f);
            chunked.set_reso(0.8);
            chunked.set_fatness(1.0);
            whole.set_freq(f);
            whole.set_reso(0.8);
            whole.set_fatness(1.0);
            std::vector<float> x = signals::noise(n, unsigned(f));
            const std::vector<float> want = rc.run(x, 64);
            const std::vector<float> other = rw.run(x, n);
            run(m, x);
            EXPECT_EQ(x, want) << n;
            // Up to 64 samples both rigs make a single call and agree, so only longer blocks can
            // tell the two ways of cutting apart.
            if (n > 64) {
                EXPECT_NE(x, other) << n;
            }
        }
    }
}

TEST(FilterModule, TheSameTypeAgainKeepsTheBreedRunning) {
    FilterModule a;
    FilterModule b;
    for (FilterModule* m : {&a, &b}) {
        m->set_type(IdolType_LOW_PASS_2);
        m->set_reso(0.7);
    }
    std::vector<float> xa = signals::noise(300, 2);
    std::vector<float> xb = xa;
    run(a, xa);
    run(b, xb);
    b.set_type(IdolType_LOW_PASS_2);
    // Fresh noise meets the filter memory of the first 300 samples; a reset or a rebuilt breed in
    // b would change the output.
    xa = signals::noise(300, 3);
    xb = xa;
    run(a, xa);
    run(b, xb);
    EXPECT_EQ(xa, xb);
}

TEST(FilterModule, TypesOutsideTheTableKeepTheBreed) {
    for (int bad : {20, 17, -1, -100}) {
        FilterModule m;
        m.set_type(IdolType_HIGH_PASS_1);
        m.set_freq(1000.0);
        m.set_type(IdolType(bad));
        // The type reads back as asked although the breed stays, so get_type() alone does not tell
        // which breed is playing.
        EXPECT_EQ(int(m.get_type()), bad);
        EXPECT_TRUE(m.is_using_fatness());
        // Still the high-pass: -40 dB an octave and a bit below.
        std::vector<float> x = signals::sine(long(kRate), 100.0 / kRate);
        run(m, x);
        // A second-order high-pass at a tenth of its cutoff passes about 0.1^2 = 0.01, or -40 dB;
        // the bilinear frequency warping at 44.1 kHz adds the other -0.03 dB.
        EXPECT_NEAR(20.0 * std::log10(sine_fit::amplitude(x, long(kRate) / 2, 100.0 / kRate)), -40.03, 0.02) << bad;
        // And a following type in the table switches.
        m.set_type(IdolType_MOOG_CLASSIC);
        EXPECT_FALSE(m.is_using_fatness());
    }
}

TEST(FilterModule, ANewTypeTakesTheStoredSettings) {
    FilterModule m;
    // The cutoff is set while the default breed is active, so the low-pass can know it only from
    // the module. At its cutoff the gain is 1 / sqrt(2) = 0.7071.
    m.set_freq(500.0);
    m.set_type(IdolType_LOW_PASS_1);
    std::vector<float> x = signals::sine(long(kRate), 500.0 / kRate);
    run(m, x);
    EXPECT_NEAR(sine_fit::amplitude(x, long(kRate) / 2, 500.0 / kRate), 0.7071, 1e-3);
    EXPECT_EQ(m.get_freq(), 500.0);
}

TEST(FilterModule, EveryBreedFollowsTheChannelCount) {
    FilterModule m;
    m.set_type(IdolType_COMB_NEG);
    // The count changes once, with the comb active; the types selected afterwards must pick it up
    // without being told again.
    m.set_nbr_chn(2);
    for (int t = 0; t < IdolType_NBR_ELT; ++t) {
        m.set_type(IdolType(t));
        m.set_reso(0.5);
        std::vector<std::vector<float>> x(2, signals::noise(300, unsigned(t)));
        // The third buffer lies beyond the module's two channels and stays dry, which makes it the
        // reference for "was filtered at all".
        x.push_back(x[0]);
        run(m, x);
        EXPECT_EQ(x[0], x[1]) << t;
        EXPECT_NE(x[0], x[2]) << t;
        EXPECT_TRUE(std::isfinite(x[0].back())) << t;
    }
}

TEST(FilterModule, BadSettingsAreRefused) {
    FilterModule m;
    m.set_sample_freq(48000.0);
    for (double fs :
         {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        m.set_sample_freq(fs);
        EXPECT_EQ(m.get_sample_freq(), 48000.0);
    }
    m.set_nbr_chn(-1);
    EXPECT_EQ(m.get_nbr_chn(), 1);
    std::vector<float> x(8, 0.5f);
    float* p[1] = {x.data()};
    // An empty range and a reversed one, 4 to 4 and 4 to 2, must both leave the buffer untouched.
    m.process_block(p, p, 4, 4);
    m.process_block(p, p, 4, 2);
    EXPECT_EQ(x, std::vector<float>(8, 0.5f));
}

TEST(FilterModule, ProcessingFlushesDenormalsAndRestoresTheCallersMode) {
    const unsigned mode = _mm_getcsr();
    // Clears the flush-to-zero and denormals-are-zero bits of the SSE control register, so that a
    // flush seen below must come from the module itself.
    _mm_setcsr(mode & ~0x8040u);
    for (int t = 0; t < IdolType_NBR_ELT; ++t) {
        FilterModule m;
        m.set_type(IdolType(t));
        m.set_reso(0.9);
        std::vector<float> x(256, 0.0f);
        x[0] = 1.0f;
        run(m, x);
        // A long silent tail would decay into denormals without the flush.
        std::vector<float> tail(20000, std::numeric_limits<float>::denorm_min());
        run(m, tail);
        for (float v : tail) {
            // With the caller's mode back in force, a denormal does not compare equal to zero, so
            // one left in the output would be caught here.
            ASSERT_TRUE(v == 0.0f || std::fpclassify(v) == FP_NORMAL) << t;
        }
        EXPECT_EQ(_mm_getcsr() & 0x8040u, 0u) << t;
    }
    _mm_setcsr(mode);
}

} // namespace
