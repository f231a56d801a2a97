/*
 * Checks the squeezer breeds in two ways: against the classic ladder, which they must match bit
 * for bit at fatness 0, and against Model, a scalar copy of the filter's step. expectSameOutput()
 * drives two breeds through the same cutoff moves and noise, while Model takes its coefficients
 * from a configured filter and is then ticked sample by sample. The comparisons are exact, so the
 * order of the float operations matters as much as the formulas.
 */
#include "dsplib/studio/genlib/idol/filter_breed_moog_classic.h"
#include "dsplib/studio/genlib/idol/filter_breed_squeezer.h"

#include "tests/dsplib/breed_rig.h"
#include "tests/dsplib/signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

using namespace ohm::studio::genlib::idol;
using breed_rig::Rig;
using ohm::dsp::FilterSqueezerOpBypass;
using ohm::dsp::FilterSqueezerOpDefect;
using ohm::dsp::FilterSqueezerSse;

// The same settings and the same gliding cutoff on two breeds.
template <class A, class B>
void expectSameOutput(A& a, B& b, float amp) {
    Rig ra(a, 2);
    Rig rb(b, 2);
    struct Move {
        double freq;
        double reso;
    };
    unsigned seed = 1;
    // Each move runs 300 samples, longer than the 1 ms glide, so both the gliding and the settled
    // coefficients are compared, with state carried over from move to move.
    for (const Move m : {Move{1000.0, 0.0}, Move{3000.0, 0.5}, Move{500.0, 0.9}, Move{4500.0, 0.3}}) {
        for (FilterBreedInterface* p :
             {static_cast<FilterBreedInterface*>(&a), static_cast<FilterBreedInterface*>(&b)}) {
            p->set_freq(m.freq);
            p->set_reso(m.reso);
        }
        std::vector<std::vector<float>> xa{signals::noise(300, seed, amp), signals::noise(300, seed + 1, amp)};
        std::vector<std::vector<float>> xb = xa;
        seed += 2;
        ra.run(xa);
        rb.run(xb);
        ASSERT_EQ(xa, xb) << m.freq;
    }
}

TEST(FilterBreedSqueezer, BypassAtFatnessZeroIsTheMoogClassic) {
    FilterBreedMoogClassic moog;
    FilterBreedSqueezer<FilterSqueezerOpBypass> squeezer;
    squeezer.set_fatness(0.0);
    expectSameOutput(moog, squeezer, 2.0f);
}

TEST(FilterBreedSqueezer, DefectAtFatnessZeroIsTheMoogClassicWhileTheThirdStageStaysLow) {
    FilterBreedMoogClassic moog;
    FilterBreedSqueezer<FilterSqueezerOpDefect> squeezer;
    squeezer.set_fatness(0.0);
    // At fatness 0 the op flips the third stage beyond 1.25 - 0.125 x resonance, so at 1.125 or
    // higher. Quiet noise stays below that, where the op does nothing.
    expectSameOutput(moog, squeezer, 0.2f);
}

TEST(FilterBreedSqueezer, FatnessSurvivesAChannelCountChange) {
    // New channels used to start at fatness 0 until it was set again.
    FilterBreedSqueezer<FilterSqueezerOpDefect> changed;
    FilterBreedSqueezer<FilterSqueezerOpDefect> fresh;
    Rig rc(changed, 1);
    changed.set_fatness(1.0);
    changed.set_reso(0.7);
    changed.set_nbr_chn(2);
    Rig rf(fresh, 2);
    fresh.set_fatness(1.0);
    fresh.set_reso(0.7);
    std::vector<std::vector<float>> xc{signals::noise(500, 3, 1.0f), signals::noise(500, 4, 1.0f)};
    std::vector<std::vector<float>> xf = xc;
    rc.run(xc);
    rf.run(xf);
    EXPECT_EQ(xc, xf);
    EXPECT_TRUE(changed.is_using_fatness());
}

// The squeezer's ladder step written out plainly, summed in the filter's
// order: the shaped feedback pulled towards its grid, the op on the third
// stage, the limited memories through the four stages.
class Model {
public:
    // The coefficients are copied here, so the filter must have its final settings and an
    // update_coef() behind it before the model is built.
    Model(const FilterSqueezerSse<FilterSqueezerOpDefect>& f, float fatness) {
        const auto k = f.get_ladder().get_coefs();
        _k = k.fdbk;
        _a = k.a;
        _b = k.b;
        _gain_tgt = k.gain_tgt;
        _smooth = 1378.125f / f.get_ladder().get_sample_freq();
        // The floor of 1 / 1024 keeps _k / _step finite at fatness 0.
        _step = std::max(1.0f / 1024.0f, fatness);
        _mix = 1.5f * (1.0f - (1.0f - fatness) * (1.0f - fatness) * (1.0f - fatness));
        _thr = 1.25f - fatness - 0.125f * f.get_reso();
    }

    float tick(float u) {
        _gain = (_gain_tgt - _gain) * _smooth + _gain;
        // The flip changes the stored stage, so the limiter below sees the new sign, while _e was
        // taken in the previous tick and keeps the old one.
        if (std::fabs(_y[2]) > _thr) {
            _y[2] = -_y[2];
        }
        float l[4];
        for (int i = 0; i < 4; ++i) {
            const float c = std::clamp(_y[i], -1.0f, 1.0f);
            const float d = std::clamp(_y[i] - c, -1.0f, 1.0f);
            // Values up to 1 pass unchanged, then the curve bends and flattens at 1.5: 1.5 gives 1
            // + 0.5 - 0.125 = 1.375, and 2 or more gives 1.5.
            l[i] = (c + d) - 0.5f * d * std::fabs(d);
        }
        const float e = std::clamp(_e, -1.0f, 1.0f);
        const float s = (std::fabs(e) - e * e) * e + (e - 0.138671875f);
        // fb = k s, pulled 'mix' of the way to step x nearest(fb / step).
        const float n = std::nearbyint((_k / _step) * s);
        // At fatness 0.5 the step is 0.5 and the mix 1.3125, so a feedback of 0.6 has n = 1 and
        // becomes 0.6 x -0.3125 + 0.65625 = 0.46875, past the grid point 0.5. A mix above 1
        // overshoots in this way.
        const float keep = _k * (1.0f - _mix);
        const float grid = _mix * _step;
        const float x = (u - keep * s) - grid * n;
        const float c0 = (_in_old * _b - _a * l[0]) + u * _b;
        const float lin0 = c0 - (_b * keep) * s;
        _y[0] = lin0 - (_b * grid) * n;
        // In exact arithmetic this is _b * (_y[0] + l[0]) - _a * l[1]. The grid part is carried
        // separately because using _y[0] would round differently and break the exact match.
        _y[1] = (lin0 * _b + (l[0] * _b - _a * l[1])) - ((_b * grid) * _b) * n;
        _y[2] = _y[1] * _b + (l[1] * _b - _a * l[2]);
        const float c3 = l[2] * _b - _a * l[3];
        _y[3] = _y[2] * _b + c3;
        _e = _y[2] * _b + (c3 + 0.125f);
        _in_old = x;
        return _gain * _y[3];
    }

private:
    float _y[4] = {};
    float _in_old = 0.0f;
    // At rest _e is 0.125, where the shaper gives 0.013671875 + 0.125 - 0.138671875 = 0, so
    // silence feeds nothing back.
    float _e = 0.125f;
    float _gain = 1.0f;
    float _k, _a, _b, _gain_tgt, _smooth, _step, _mix, _thr;
};

TEST(FilterSqueezerSse, FollowsTheWrittenOutStep) {
    for (float fatness : {1.0f, 0.5f, 0.25f}) {
        FilterSqueezerSse<FilterSqueezerOpDefect> f;
        f.set_sample_freq(176400.0f);
        f.set_freq(1500.0f);
        f.set_reso(0.8f);
        f.set_fatness(fatness);
        f.update_coef();
        Model m(f, fatness);
        std::vector<float> x = signals::noise(20000, 7, 2.0f);
        const std::vector<float> src = x;
        f.process_block(x.data(), long(x.size()));
        for (std::size_t i = 0; i < x.size(); ++i) {
            ASSERT_EQ(x[i], m.tick(src[i])) << fatness << " " << i;
        }
    }
}

} // namespace
