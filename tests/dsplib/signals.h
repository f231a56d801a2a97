#pragma once

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

// Test signals for the DSP library.
namespace signals {

// amp sin(2 pi f_rel i), f_rel in cycles per sample.
inline std::vector<float> sine(long n, double f_rel, double amp = 1.0) {
    std::vector<float> v(static_cast<std::size_t>(n));
    for (long i = 0; i < n; ++i) {
        v[std::size_t(i)] = float(amp * std::sin(2.0 * std::numbers::pi * f_rel * double(i)));
    }
    return v;
}

// Uniform noise in [-amp, amp], the same for the same seed.
inline std::vector<float> noise(long n, unsigned seed, float amp = 1.0f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-amp, amp);
    std::vector<float> v(static_cast<std::size_t>(n));
    for (float& s : v) {
        s = d(rng);
    }
    return v;
}

inline std::vector<float> impulse(long n) {
    std::vector<float> v(static_cast<std::size_t>(n), 0.0f);
    v[0] = 1.0f;
    return v;
}

} // namespace signals
