/*
 * Checks the filter design formulas by evaluating the designed sections on the frequency axis and
 * comparing their gains with closed forms. The s-plane prototypes have their characteristic
 * frequency at w = 1; TransSZBilin then maps such a section to a sample rate, and TransS turns
 * roots into polynomials and low-pass poles into band-pass ones. Double arrays are indexed by
 * rising power of s or z^-1, while the float arrays of make_nyq_peak run the other way, so
 * gain_nyq reverses them before use.
 */
#include "dsplib/dsp/design_eq2p.h"
#include "dsplib/dsp/trans_s.h"
#include "dsplib/dsp/trans_s_z_bilin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

namespace {

using ohm::dsp::DesignEq2p;
using ohm::dsp::TransS;
using ohm::dsp::TransSZBilin;
using cplx = std::complex<double>;

constexpr double pi = std::numbers::pi;

// |H(jw)| of an s-plane section indexed by power of s.
double gain_s(const double b[3], const double a[3], double w) {
    // On the imaginary axis, w = 0 leaves b[0] / a[0], and a very large w approaches b[2] / a[2].
    // The tests use both ends to read the outer coefficients.
    const cplx s(0, w);
    return std::abs((b[0] + b[1] * s + b[2] * s * s) / (a[0] + a[1] * s + a[2] * s * s));
}

// |H| at f Hz of a z-plane section indexed by power of z^-1.
double gain_z(const double b[3], const double a[3], double f, double fs) {
    // One sample of delay is a turn by -2 * pi * f / fs, so f = 0 gives 1 and f = fs / 2 gives -1.
    const cplx z1 = std::polar(1.0, -2 * pi * f / fs);
    return std::abs((b[0] + b[1] * z1 + b[2] * z1 * z1) / (a[0] + a[1] * z1 + a[2] * z1 * z1));
}

// The same for the reversed float arrays of make_nyq_peak.
double gain_nyq(const float b[3], const float a[3], double f, double fs) {
    const double bz[3] = {b[2], b[1], b[0]};
    const double az[3] = {a[2], a[1], a[0]};
    return gain_z(bz, az, f, fs);
}

TEST(DesignEq2p, PrototypesMeetTheirClosedForms) {
    const double q = 0.7;
    const double lvl = 5;
    struct Case {
        const char* name;
        void (*make)(double*, double*, double, double);
        double dc;
        double at_1;
        double hf;
    };
    // At s = j the terms s * s + 1 cancel and the denominator is j / q. For the low 3 dB shelf the
    // numerator is 4 + 3.194j, so its gain there is 5.119 * 0.7, about 3.58. The mid shelves pass
    // through sqrt(5), half of the level in decibels.
    const double s = std::sqrt(lvl);
    // clang-format off
    const Case cases[] = {
        {"3db_shelf_lo", DesignEq2p::make_3db_shelf_lo, lvl, std::abs(cplx(lvl - 1, s / q) / cplx(0, 1 / q)), 1},
        {"3db_shelf_hi", DesignEq2p::make_3db_shelf_hi, 1, std::abs(cplx(1 - lvl, s / q) / cplx(0, 1 / q)), lvl},
        {"3db_peak",     DesignEq2p::make_3db_peak,     1, lvl, 1},
        {"mid_shelf_lo", DesignEq2p::make_mid_shelf_lo, lvl, s, 1},
        {"mid_shelf_hi", DesignEq2p::make_mid_shelf_hi, 1, s, lvl},
        {"mid_peak",     DesignEq2p::make_mid_peak,     1, lvl, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        double b[3];
        double a[3];
        c.make(b, a, q, lvl);
        EXPECT_NEAR(gain_s(b, a, 0), c.dc, 1e-9) << c.name;
        EXPECT_NEAR(gain_s(b, a, 1), c.at_1, 1e-9) << c.name;
        // w = 1e7 stands in for infinity, hence the wider tolerance.
        EXPECT_NEAR(gain_s(b, a, 1e7), c.hf, 1e-5) << c.name;
    }
    // A mid peak's cut mirrors its boost in decibels.
    double b[3];
    double a[3];
    double bc[3];
    double ac[3];
    DesignEq2p::make_mid_peak(b, a, q, lvl);
    // With 1 / lvl the gains must multiply to 1 at each frequency: a boost of 5 and a cut of 0.2
    // cancel.
    DesignEq2p::make_mid_peak(bc, ac, q, 1 / lvl);
    for (double w : {0.3, 0.8, 1.7}) {
        EXPECT_NEAR(gain_s(b, a, w) * gain_s(bc, ac, w), 1, 1e-12) << w;
    }
}

TEST(DesignEq2p, PassFilters) {
    double b[3];
    double a[3];
    DesignEq2p::make_low_pass(b, a, 2);
    EXPECT_NEAR(gain_s(b, a, 0), 1, 1e-12);
    // At w = 1 the gain of both pass filters is q itself, here 2.
    EXPECT_NEAR(gain_s(b, a, 1), 2, 1e-12);
    EXPECT_LT(gain_s(b, a, 1e4), 1e-7);
    DesignEq2p::make_hi_pass(b, a, 2);
    EXPECT_NEAR(gain_s(b, a, 0), 0, 1e-12);
    EXPECT_NEAR(gain_s(b, a, 1), 2, 1e-12);
    EXPECT_NEAR(gain_s(b, a, 1e6), 1, 1e-5);
}

TEST(DesignEq2p, NyquistPeakMeetsItsGains) {
    float b[3];
    float a[3];
    const double fs = 44100;
    DesignEq2p::make_nyq_peak(b, a, 2, 4, 1000, fs);
    EXPECT_EQ(a[2], 1.0f);
    EXPECT_NEAR(gain_nyq(b, a, 1000, fs), 4, 1e-4);
    EXPECT_NEAR(gain_nyq(b, a, 0, fs), 1, 1e-5);
    // The gain is sqrt(4) = 2 at the two band edges. They are 500 Hz apart, which is 1000 / q, and
    // their product is about 1000 squared.
    EXPECT_NEAR(gain_nyq(b, a, 780.8, fs), 2, 2e-3);
    EXPECT_NEAR(gain_nyq(b, a, 1280.8, fs), 2, 2e-3);
    // The analog peak (s^2 + s + 1) / (s^2 + s / 4 + 1) has this gain at w = 22050 / 1000 = 22.05.
    // A plain bilinear map would give 1 here, as it moves infinity to half the rate.
    EXPECT_NEAR(gain_nyq(b, a, fs / 2, fs), 1.00097, 1e-5);
}

TEST(DesignEq2p, NyquistPeakOfUnityGainIsFlat) {
    // A double can tell 1 + 1e-12 from 1, so these levels are not equal to unity and must still
    // give a flat, finite response.
    for (double lvl : {1.0, 1.0 + 1e-12, 1.0 - 1e-12}) {
        float b[3];
        float a[3];
        DesignEq2p::make_nyq_peak(b, a, 2, lvl, 1000, 44100);
        for (double f : {0.0, 1000.0, 5000.0, 22050.0}) {
            const double g = gain_nyq(b, a, f, 44100);
            ASSERT_TRUE(std::isfinite(g)) << lvl;
            EXPECT_NEAR(g, 1, 1e-6) << lvl << " at " << f;
        }
    }
    // Just outside the flat case the design still holds.
    for (double lvl : {1.0 + 1e-6, 1.0 - 1e-6, 1.001}) {
        float b[3];
        float a[3];
        DesignEq2p::make_nyq_peak(b, a, 2, lvl, 1000, 44100);
        for (double f : {0.0, 1000.0, 22050.0}) {
            const double g = gain_nyq(b, a, f, 44100);
            ASSERT_TRUE(std::isfinite(g)) << lvl;
            // For the levels 1e-6 away from 1 this mainly shows that the result stays bounded;
            // 1.001 also shows the peak at 1000 Hz.
            EXPECT_NEAR(g, f == 1000.0 ? lvl : 1.0, 1e-4) << lvl << " at " << f;
        }
    }
}

TEST(DesignEq2p, NyquistPeakRefusesWhatItCannotDesign) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double q;
        double lvl;
        double f0;
    };
    for (const Case c : {Case{2, 0, 1000}, Case{2, -4, 1000}, Case{0, 4, 1000}, Case{-2, 4, 1000}, Case{nan, 4, 1000},
                         Case{2, nan, 1000}, Case{2, 4, 0}, Case{2, 4, -1000}, Case{2, 4, nan}}) {
        // The arrays are not initialised, so a refused design must still write coefficients, and
        // they must amount to a gain of 1.
        float b[3];
        float a[3];
        DesignEq2p::make_nyq_peak(b, a, c.q, c.lvl, c.f0, 44100);
        for (double f : {0.0, 1000.0, 22050.0}) {
            EXPECT_NEAR(gain_nyq(b, a, f, 44100), 1, 1e-6) << c.q << " " << c.lvl << " " << c.f0 << " at " << f;
        }
    }
}

TEST(DesignEq2p, NyquistPeakAtOrAboveHalfTheRateStaysStable) {
    for (double f0 : {22050.0, 30000.0, 1e6}) {
        for (double lvl : {0.01, 4.0, 100.0}) {
            float b[3];
            float a[3];
            DesignEq2p::make_nyq_peak(b, a, 2, lvl, f0, 44100);
            // Poles inside the unit circle: |a0| < 1 and |a1| < 1 + a0.
            EXPECT_LT(std::fabs(a[0]), 1.0f) << f0 << " " << lvl;
            EXPECT_LT(std::fabs(a[1]), 1.0f + a[0]) << f0 << " " << lvl;
            EXPECT_NEAR(gain_nyq(b, a, 0, 44100), 1, 1e-3) << f0 << " " << lvl;
            // The expected place of the peak does not depend on f0 here: even for 1 MHz the full
            // level is looked for at 0.498 * 44100 = 21961.8 Hz.
            EXPECT_NEAR(gain_nyq(b, a, 0.498 * 44100, 44100), lvl, 0.02 * lvl) << f0 << " " << lvl;
        }
    }
}

TEST(TransSZBilin, DcKillerMapsToTheDigitalDomain) {
    double bs[3];
    double as[3];
    DesignEq2p::make_dc_killer(bs, as);
    double bz[3];
    double az[3];
    const double fs = 44100;
    // Maps w = 1 of the prototype to 15 Hz, so the gains at these two points must agree. Zero and
    // infinity go to 0 Hz and half the rate.
    TransSZBilin::map_s_to_z(bz, az, bs, as, 15, fs);
    EXPECT_EQ(az[0], 1);
    EXPECT_NEAR(gain_z(bz, az, 0, fs), 0, 1e-12);
    EXPECT_NEAR(gain_z(bz, az, 15, fs), 0.75, 1e-9);
    EXPECT_NEAR(gain_z(bz, az, 15, fs), gain_s(bs, as, 1), 1e-9);
    EXPECT_NEAR(gain_z(bz, az, fs / 2, fs), 1, 1e-9);
}

TEST(TransSZBilin, Prewarping) {
    const double fs = 48000;
    // The second argument is the reference frequency, which stays where it is.
    EXPECT_DOUBLE_EQ(TransSZBilin::prewarp_freq_rel(1000, 1000, fs), 1000);
    for (double f : {20.0, 5000.0, 20000.0}) {
        // The _mul form returns a factor, so it has to be multiplied by f to be compared with the
        // other form.
        EXPECT_NEAR(TransSZBilin::prewarp_freq_rel_mul(f, 1000, fs) * f, TransSZBilin::prewarp_freq_rel(f, 1000, fs),
                    1e-9 * f);
    }
    // Prewarping moves high frequencies up: their tangent grows faster.
    EXPECT_GT(TransSZBilin::prewarp_freq_rel(20000, 1000, fs), 20000);

    // A section with a0 = a2 is left as it is.
    double b[3] = {1, 0.5, 1};
    double a[3] = {2, 0.3, 2};
    // Works on b and a in place. sqrt(a0 / a2) = sqrt(2 / 2) = 1 puts the section's natural
    // frequency on the reference itself, which prewarping does not move.
    TransSZBilin::prewarp_biquad(b, a, 3000, fs);
    EXPECT_NEAR(a[1], 0.3, 1e-12);
    EXPECT_NEAR(b[2], 1, 1e-12);
    EXPECT_NEAR(a[2], 2, 1e-12);
}

TEST(TransS, PolynomialsVanishAtTheirRoots) {
    double p1[2];
    TransS::conv_roots_real_to_poly_1(p1, 3, -2);
    EXPECT_EQ(p1[1], 3);
    // The polynomial is 3 * (x + 2) = 6 + 3x, lowest power first, and 6 - 6 = 0 is exact in
    // double.
    EXPECT_EQ(p1[0] + p1[1] * -2, 0);

    double p2[3];
    TransS::conv_roots_real_to_poly_2(p2, 2, -1, -4);
    for (double r : {-1.0, -4.0}) {
        // 2 * (x + 1) * (x + 4) is 8 + 10x + 2x^2: at -4 that is 8 - 40 + 32 = 0, again without
        // rounding.
        EXPECT_EQ(p2[0] + p2[1] * r + p2[2] * r * r, 0);
    }
    EXPECT_EQ(p2[2], 2);

    const cplx r(-0.3, 1.2);
    // The second root is taken to be the conjugate, which keeps the coefficients real: 0.5 * (x^2
    // + 0.6x + 1.53). Rounding is possible here, so the check uses a tolerance.
    TransS::conv_roots_cplx_to_poly_2(p2, 0.5, r);
    for (cplx x : {r, std::conj(r)}) {
        EXPECT_LT(std::abs(p2[0] + p2[1] * x + p2[2] * x * x), 1e-12);
    }
}

TEST(TransS, BandPassRootsArePairsOfReciprocals) {
    // clang-format off
    const struct { cplx p; double bw; } cases[] = {
        {{-1, 0}, 1}, {{-0.5, 0.866}, 0.3}, {{-0.2, -0.98}, 2.5}, {{-2, 0}, 1}, {{-0.1, 3}, 0.01},
    };
    // clang-format on
    for (const auto& c : cases) {
        cplx r1;
        cplx r2;
        TransS::conv_lp_pz_to_pb_pz(r1, r2, c.p, c.bw);
        // Both roots solve r^2 - bw * p * r + 1 = 0, whose constant term makes their product 1.
        // With p = -2 and bw = 1 they coincide at -1.
        EXPECT_LT(std::abs(r1 * r2 - 1.0), 1e-12) << c.p;
        for (cplx r : {r1, r2}) {
            EXPECT_LT(std::abs(r * r - c.bw * c.p * r + 1.0), 1e-12) << c.p;
        }
    }
    // A negative real discriminant takes the -pi branch.
    cplx r1;
    cplx r2;
    TransS::conv_lp_pz_to_pb_pz(r1, r2, {-1, 0}, 1);
    EXPECT_NEAR(r1.real(), -0.5, 1e-12);
    // The equation is r^2 + r + 1 = 0 with discriminant -3. Its square root is taken as -j *
    // sqrt(3), so r1 is the root below the real axis; the other branch would swap r1 and r2.
    EXPECT_NEAR(r1.imag(), -std::sqrt(3.0) / 2, 1e-12);
    EXPECT_NEAR(r2.imag(), std::sqrt(3.0) / 2, 1e-12);
}

TEST(TransS, BandPassBiquadsOfALowPassPole) {
    const cplx p(-0.4, 0.9);
    const double bw = 0.5;
    double b1[3];
    double a1[3];
    double b2[3];
    double a2[3];
    TransS::conv_lp_ap_to_pb_biq(b1, a1, b2, a2, p, bw);
    cplx r1;
    cplx r2;
    TransS::conv_lp_pz_to_pb_pz(r1, r2, p, bw);
    EXPECT_EQ(a1[0], 1);
    EXPECT_EQ(b1[1], bw);
    // The cascade's poles are the band-pass roots and their conjugates.
    for (cplx r : {r1, std::conj(r1), r2, std::conj(r2)}) {
        // Multiplying the two denominators gives zero if either biquad holds the root, so the
        // check does not depend on which pole pair went to which section.
        const cplx d = (a1[0] + a1[1] * r + a1[2] * r * r) * (a2[0] + a2[1] * r + a2[2] * r * r);
        EXPECT_LT(std::abs(d), 1e-9) << r;
    }
}

} // namespace
