/*
 * Checks a value that glides linearly to its target over a set time, by advancing it with tick()
 * and comparing it with hand-computed points on the line. The time and the sample rate together
 * fix the length of a glide in samples.
 */
#include "dsplib/dsp/inertia_lin.h"

#include <gtest/gtest.h>

namespace {

using ohm::dsp::InertiaLin;

TEST(InertiaLin, GlidesLinearlyAndLandsOnTheTarget) {
    InertiaLin g;
    g.set_inertia_time(0.005);
    g.set_sample_freq(44100);
    g.force_val(1);
    g.set_val(2);
    // The glide lasts 0.005 * 44100 = 220.5 samples, so 220 ticks stop half a sample short. The
    // next tick would overshoot and must be held at exactly 2.
    for (int i = 0; i < 220; ++i) {
        g.tick(1);
    }
    EXPECT_NEAR(g.get_val(), 1 + 220 / 220.5, 1e-12);
    EXPECT_NEAR(g.get_val(), 1.99773, 1e-5);
    g.tick(1);
    EXPECT_EQ(g.get_val(), 2.0);
    g.tick(100);
    EXPECT_EQ(g.get_val(), 2.0);

    // Downwards, in one long tick.
    g.set_val(-1);
    g.tick(10000);
    EXPECT_EQ(g.get_val(), -1.0);
}

TEST(InertiaLin, ZeroTimeJumps) {
    InertiaLin g;
    g.set_inertia_time(0);
    // With no duration the value has to arrive in set_val() itself, before any tick.
    g.set_val(3.5);
    EXPECT_EQ(g.get_val(), 3.5);
    g.tick(1);
    EXPECT_EQ(g.get_val(), 3.5);
}

TEST(InertiaLin, RateChangeKeepsTheDuration) {
    InertiaLin g;
    g.set_inertia_time(0.01);
    g.set_sample_freq(44100);
    g.force_val(0);
    g.set_val(1); // 441 samples
    g.tick(141);
    const double mid = g.get_val();
    g.set_sample_freq(88200); // the remaining 300 samples become 600
    g.tick(300);
    EXPECT_NEAR(g.get_val(), mid + (1 - mid) / 2, 1e-12);
    // Of the 600 samples at the new rate, 300 + 299 are now spent, so the last single tick must
    // complete the glide.
    g.tick(299);
    EXPECT_LT(g.get_val(), 1.0);
    g.tick(1);
    EXPECT_EQ(g.get_val(), 1.0);
}

TEST(InertiaLin, DefaultsAndRetarget) {
    InertiaLin g;
    EXPECT_EQ(g.get_val(), 0.0);
    g.set_val(1); // 0.1 s at 44100 Hz
    g.tick(2205);
    EXPECT_NEAR(g.get_val(), 0.5, 1e-12);
    // A new target starts from where the glide is, over the full time again.
    g.set_val(0);
    // The second glide again takes 4410 samples, so half of it takes 0.5 to 0.25. Had it kept only
    // the 2205 samples left over, it would be at 0 here.
    g.tick(2205);
    EXPECT_NEAR(g.get_val(), 0.25, 1e-12);
    // Forcing a value also drops the glide still under way; otherwise the ticks would pull it
    // towards 0.
    g.force_val(7);
    g.tick(5);
    EXPECT_EQ(g.get_val(), 7.0);
}

} // namespace
