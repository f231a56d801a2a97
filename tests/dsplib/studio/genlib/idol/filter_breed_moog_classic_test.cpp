/*
 * Checks the classic ladder breed against the closed-form response of four equal poles, and checks
 * that fatness has no effect on it.
 */
#include "dsplib/studio/genlib/idol/filter_breed_moog_classic.h"

#include "tests/dsplib/breed_rig.h"
#include "tests/dsplib/signals.h"
#include "tests/dsplib/sine_fit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using breed_rig::Rig;
using ohm::studio::genlib::idol::FilterBreedMoogClassic;

TEST(FilterBreedMoogClassic, MagnitudesFollowTheFourPolePrototypeThroughThe4xPair) {
    struct Case {
        double freq;
        double mag;
    };
    // |1 / (1 + j f / 1000)|^4, prewarped at 4 x 44100 Hz.
    for (const Case c : {Case{100.0, 0.980297}, Case{1000.0, 0.25}, Case{2000.0, 0.039959}}) {
        // No setting is touched, so this also pins the defaults of 1 kHz and resonance 0. At 2 kHz
        // the plain formula gives (1 / 5)^2 = 0.04; prewarping stretches the ratio 2 to 2.00063
        // and yields 0.039959.
        FilterBreedMoogClassic b;
        Rig rig(b, 1);
        const std::vector<float> y = rig.run(signals::sine(44100, c.freq / 44100.0));
        EXPECT_NEAR(sine_fit::amplitude(y, 22050, c.freq / 44100.0), c.mag, 2e-4) << c.freq;
    }
}

TEST(FilterBreedMoogClassic, FatnessChangesNothing) {
    FilterBreedMoogClassic a;
    FilterBreedMoogClassic b;
    Rig ra(a, 1);
    Rig rb(b, 1);
    a.set_reso(0.8);
    b.set_reso(0.8);
    b.set_fatness(0.3);
    EXPECT_FALSE(b.is_using_fatness());
    const std::vector<float> x = signals::sine(500, 0.01);
    // Exact equality is meant: even a change in rounding would show that fatness reaches the
    // signal.
    EXPECT_EQ(ra.run(x), rb.run(x));
}

} // namespace
