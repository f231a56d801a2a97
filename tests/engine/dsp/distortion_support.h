// What the distortion units' tests share: settling, one-sample shaping,
// test signals and the recovery check every unit passes.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace distortion_test {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Runs enough silent 64-sample calls for every smoother and level state of
// a unit to reach its target.
template <class Unit>
void settle(Unit& unit, int calls) {
    std::array<float, 64> buf{};
    for (int i = 0; i < calls; ++i) {
        buf.fill(0.0f);
        unit.process(buf.data(), int(buf.size()));
    }
}

template <class Unit>
float shape(Unit& unit, float x) {
    float buf[1] = {x};
    unit.process(buf, 1);
    return buf[0];
}

inline bool allFinite(const std::vector<float>& v) {
    for (float x : v) {
        if (!std::isfinite(x)) {
            return false;
        }
    }
    return true;
}

inline std::vector<float> sine(int n, float amp, float period) {
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i) {
        v[i] = amp * std::sin(6.2831853f * float(i) / period);
    }
    return v;
}

// A point of a unit's settled static curve.
struct CurveCase {
    float p1;
    float p2;
    float x;
    double y;
};

// Non-finite input in one call leaves the unit's state finite, and within
// 200 calls it plays as a twin that never saw it.
template <class Unit>
void checkRecoversFromNonFiniteInput(Unit& unit, Unit& twin) {
    std::vector<float> bad = sine(64, 0.5f, 13.0f);
    bad[3] = kNaN;
    bad[9] = kInf;
    bad[20] = -kInf;
    std::vector<float> good = sine(64, 0.5f, 13.0f);
    unit.process(bad.data(), int(bad.size()));
    twin.process(good.data(), int(good.size()));
    for (int i = 0; i < 200; ++i) {
        std::vector<float> x = sine(64, 0.5f, 13.0f);
        std::vector<float> y = x;
        unit.process(x.data(), int(x.size()));
        twin.process(y.data(), int(y.size()));
        ASSERT_TRUE(allFinite(x)) << i;
        if (i == 199) {
            for (int j = 0; j < 64; ++j) {
                EXPECT_NEAR(x[j], y[j], 1e-5) << j;
            }
        }
    }
}

} // namespace distortion_test
