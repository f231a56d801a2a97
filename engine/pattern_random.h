// The random draws of the pattern and parameter randomisers.
#pragma once

#include "engine/model/pattern.h"

#include <cstdint>

namespace pattern_random {

// A draw in 0..1 from a generator value in 0..2^31-1.
inline float unit(int value) {
    return float(value) * 4.656613e-10f;
}
// 15..29; 30 only when the draw is exactly 1.
inline int note(float r) {
    return int(r * 15.0f) + 15;
}
// On with probability 24 %.
inline bool flag(float r) {
    return int(r * 100.0f) > 75;
}

// For the audio thread: no lock and no allocation, unlike the C library's
// rand. Values 0..2^31-1 as rand gives them.
class Generator {
public:
    explicit Generator(std::uint64_t seed) : m_state(seed) {}
    int next() {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return int(z >> 33);
    }
    std::uint64_t state() const { return m_state; }

private:
    std::uint64_t m_state;
};

// New notes, accents and slides for every step below the length, three
// draws per step in that order. next() gives 0..2^31-1.
template <class Next>
void randomizeSteps(Pattern& p, Next next) {
    const int n = p.getNBStep();
    for (int i = 0; i < n; ++i) {
        p.setStepNote(note(unit(next())), i);
        p.setStepAccent(flag(unit(next())), i);
        p.setStepSlide(flag(unit(next())), i);
    }
}

} // namespace pattern_random
