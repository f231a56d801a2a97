#include "engine/dsp/valve.h"

#include <cmath>

namespace {

// Below this |h| every exponential of the recipe is far from overflow.
constexpr double kExpSafe = 700.0;

} // namespace

Valve::Valve() : m_driveSmoother(4.0f, 44100.0f) {}

void Valve::setSamplerate(int rate) {
    if (rate <= 0) {
        return;
    }
    m_driveSmoother.init(4.0f, m_oversampling ? 4.0f * float(rate) : float(rate));
}

void Valve::process(float* buf, int n) {
    if (buf == nullptr || n <= 0) {
        return;
    }
    const float ds = m_driveSmoother.process(clampUnitParam(m_drive.load(std::memory_order_relaxed)));
    m_gainComp = float(1.0 + 0.5 * (-0.75 * std::log(100.0 * ds + 1.0) / 2.302585092994046));
    const double target = 32.0f * ds + 3.0f;

    double level = m_level;
    for (int i = 0; i < n; ++i) {
        level = 0.99 * level + 0.010000000000000009 * target;
        const double gl = std::pow(10.0, level * 0.05);
        const double h = gl * double(buf[i]);
        const double a = 0.25 / gl;
        const double k = 1.0 + a;
        double y;
        if (std::fabs(h) < kExpSafe) {
            y = (std::exp(h * (1.0 - a)) - std::exp(-h * k)) / ((std::exp(h) + std::exp(-h)) * k);
        } else {
            // The same curve as exp(-h a) tanh(h) / k, which does not
            // overflow to inf / inf for large inputs.
            y = std::exp(-h * a) * std::tanh(h) / k;
        }
        buf[i] = float(y * 0.7692307692307692) * m_gainComp;
    }
    m_level = level;
}
