// What the three ladder breeds share: the 1 ms glide, pieces of 64, the
// channel-count change.
#include "dsplib/studio/genlib/idol/filter_breed_moog_classic.h"
#include "dsplib/studio/genlib/idol/filter_breed_squeezer.h"

#include "tests/dsplib/breed_rig.h"
#include "tests/dsplib/signals.h"
#include "tests/dsplib/sine_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

using namespace ohm::studio::genlib::idol;
using breed_rig::Rig;

// Reads what the breed keeps inside.
template <class Breed>
class Probe : public Breed {
public:
    // The base class is a template parameter, so its members are found only through this->; a bare
    // _filter_arr would not compile.
    float filter_freq(int c) const { return this->_filter_arr[c].get_freq(); }
    float filter_reso(int c) const { return this->_filter_arr[c].get_reso(); }
    double glide() const { return this->_freq_glide.get_val(); }
};

template <class Breed>
class LadderBreed : public ::testing::Test {};

using Breeds = ::testing::Types<FilterBreedMoogClassic, FilterBreedSqueezer<ohm::dsp::FilterSqueezerOpBypass>,
                                FilterBreedSqueezer<ohm::dsp::FilterSqueezerOpDefect>>;
// Each test body below is built and run once for each breed in the list, so it may use only what
// the three have in common.
TYPED_TEST_SUITE(LadderBreed, Breeds);

TYPED_TEST(LadderBreed, ResonanceMapsThroughItsEighthPower) {
    Probe<TypeParam> b;
    Rig rig(b, 2);
    struct Case {
        double reso;
        float mapped;
    };
    // The three pairs fit (r + r^8) / 2: for 0.5 that is (0.5 + 0.00390625) / 2 = 0.251953125,
    // which a float holds exactly, hence the exact comparison.
    for (const Case c : {Case{0.0, 0.0f}, Case{0.5, 0.251953125f}, Case{1.0, 1.0f}}) {
        b.set_reso(c.reso);
        EXPECT_EQ(b.filter_reso(0), c.mapped) << c.reso;
        EXPECT_EQ(b.filter_reso(1), c.mapped) << c.reso;
    }
}

TYPED_TEST(LadderBreed, ACutoffJumpGlidesForFortyFourPointOneSamples) {
    Probe<TypeParam> b;
    Rig rig(b, 1);
    b.set_freq(2000.0);
    rig.run(std::vector<float>(44, 0.1f));
    // One millisecond is 44.1 samples at 44.1 kHz, so after 44 samples a glide from 1000 to 2000
    // Hz is just short of its end; a straight line would stand at 1997.7. The 45th sample must
    // land on the target exactly, without overshoot or a rounding remainder.
    EXPECT_GT(b.filter_freq(0), 1990.0f);
    EXPECT_LT(b.filter_freq(0), 2000.0f);
    rig.run(std::vector<float>(1, 0.1f));
    EXPECT_EQ(b.filter_freq(0), 2000.0f);
    EXPECT_EQ(b.glide(), 2000.0);
}

TYPED_TEST(LadderBreed, AfterAGlideTheExactCoefficientsTakeOver) {
    // At 1 kHz and resonance 0.855 the fast coefficients (feedback 12/11 of
    // the exact) self-oscillate; a finished glide used to leave them in.
    TypeParam glided;
    TypeParam set_directly;
    Rig a(glided, 1);
    Rig b(set_directly, 1);
    glided.set_reso(0.855);
    glided.set_freq(2000.0);
    a.run(std::vector<float>(128, 0.0f));
    glided.set_freq(1000.0);
    a.run(std::vector<float>(128, 0.0f));
    set_directly.set_reso(0.855);
    b.run(std::vector<float>(128, 0.0f));
    const long n = 2 * 44100;
    const std::vector<float> ya = a.run(signals::impulse(n));
    const std::vector<float> yb = b.run(signals::impulse(n));
    // A self-oscillating filter would still be sounding in the last tenth of a second, two seconds
    // after the impulse, while a stable one has died away.
    EXPECT_LT(sine_fit::peak(ya, n - 4410, n), 1e-4);
    // Only the smoothed output gain, still settling, tells them apart.
    double worst = 0.0;
    for (long i = 0; i < n; ++i) {
        worst = std::max(worst, double(std::fabs(ya[std::size_t(i)] - yb[std::size_t(i)])));
    }
    EXPECT_LT(worst, 1e-3);
}

TYPED_TEST(LadderBreed, LongDirectCallsRunInPiecesOfSixtyFour) {
    TypeParam whole;
    TypeParam chunked;
    Rig a(whole, 2);
    Rig b(chunked, 2);
    for (TypeParam* p : {&whole, &chunked}) {
        p->set_reso(0.6);
        p->set_fatness(0.5);
        p->set_freq(3000.0);
    }
    std::vector<std::vector<float>> xa{signals::noise(200, 1), signals::noise(200, 2)};
    std::vector<std::vector<float>> xb = xa;
    // The first call hands over all 200 samples, the second cuts them into 64, 64, 64 and 8. The
    // glide to 3 kHz is still running in the first piece, so a different cut inside the breed
    // would show up in the exact comparison.
    a.run(xa, 200);
    b.run(xb, 64);
    EXPECT_TRUE(a.guard_intact());
    EXPECT_EQ(xa, xb);
}

TYPED_TEST(LadderBreed, AChannelCountChangeLandsAGlideOnItsTarget) {
    Probe<TypeParam> b;
    Rig rig(b, 1);
    b.set_freq(3000.0);
    rig.run(std::vector<float>(10, 0.0f));
    // Ten of the 44.1 samples have passed, so the glide is caught midway; without this check the
    // test could pass with nothing left to land.
    ASSERT_LT(b.glide(), 3000.0);
    b.set_nbr_chn(2);
    EXPECT_EQ(b.glide(), 3000.0);
    EXPECT_EQ(b.filter_freq(0), 3000.0f);
    EXPECT_EQ(b.filter_freq(1), 3000.0f);
    EXPECT_FALSE(b.is_update_needed());
}

TYPED_TEST(LadderBreed, ChannelsAreFilteredAlike) {
    TypeParam b;
    Rig rig(b, 3);
    b.set_reso(0.7);
    b.set_fatness(0.3);
    b.set_freq(800.0);
    const std::vector<float> x = signals::noise(300, 9);
    // Two equal channels expose state that differs between channels, and the silent third one
    // exposes leakage from its neighbours.
    std::vector<std::vector<float>> chn{x, x, std::vector<float>(300, 0.0f)};
    rig.run(chn);
    EXPECT_EQ(chn[0], chn[1]);
    EXPECT_EQ(chn[2], std::vector<float>(300, 0.0f));
    EXPECT_NE(chn[0], x);
}

} // namespace
