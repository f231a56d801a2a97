#pragma once

#include <cmath>

// One-pole smoother for control values: each process() call is one step
// toward the target.
class CParamSmooth {
public:
    CParamSmooth(float ms, float rate);

    // ms > 0 and rate > 0 (finite); other values leave the coefficients as
    // they were. Always restarts the state at 0.
    void init(float ms, float rate);

    // One step toward x; a non-finite x is refused and the state holds.
    float process(float x) {
        if (std::isfinite(x)) {
            m_z = x * m_b + m_z * m_a;
        }
        return m_z;
    }

    // Whether a step toward x leaves the state as it is: then every further
    // step does too, and process(x) keeps returning value().
    bool holds(float x) const { return !std::isfinite(x) || x * m_b + m_z * m_a == m_z; }
    float value() const { return m_z; }

private:
    float m_a = 0.0f;
    float m_b = 1.0f;
    float m_z = 0.0f;
};

// Host parameters of the units are 0..1. Clamps into that range; NaN stays
// NaN so that CParamSmooth::process refuses it.
inline float clampUnitParam(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}
