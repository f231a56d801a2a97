#include "engine/dsp/param_smooth.h"

CParamSmooth::CParamSmooth(float ms, float rate) {
    init(ms, rate);
}

void CParamSmooth::init(float ms, float rate) {
    m_z = 0.0f;
    // Negative or zero time constants would give a pole of 1 or more.
    if (!(std::isfinite(ms) && std::isfinite(rate) && ms > 0.0f && rate > 0.0f)) {
        return;
    }
    m_a = std::exp(-6.2831855f / (ms * 0.001f * rate));
    m_b = 1.0f - m_a;
}
