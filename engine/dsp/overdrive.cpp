/*
 * Shapes a block in place with a rational curve; drive and mix step once per call, while the
 * make-up gain glides per sample and carries over between calls.
 */
#include "engine/dsp/overdrive.h"

#include <cmath>

Overdrive::Overdrive() : m_driveSmoother(4.0f, 44100.0f), m_mixSmoother(4.0f, 44100.0f) {}

void Overdrive::process(float* buf, int n) {
    if (buf == nullptr || n <= 0) {
        return;
    }
    const double ds = m_driveSmoother.process(clampUnitParam(m_drive.load(std::memory_order_relaxed)));
    const double c = 1.0 + 19.0 * ds;
    const double g100 = 100.0 * double(m_mixSmoother.process(clampUnitParam(m_mix.load(std::memory_order_relaxed))));
    const double g = 0.01 * g100;
    const double g2 = g100 * g100 * 0.0001;
    // Drive 0 gives c = 1 and a gain near 0.94; full drive gives c = 20 and about 0.32.
    const double target = std::pow(10.0, -0.5 * c * 0.05);

    double h = m_gain;
    for (int i = 0; i < n; ++i) {
        const double x = buf[i];
        h = 0.999 * h + 0.0010000000000000009 * target;
        const double ax = std::fabs(g * x);
        buf[i] = float(x * ((1.0 - g) + g * h * (c + ax) / (1.0 + (c - 1.0) * ax + g2 * x * x)));
    }
    m_gain = h;
}
