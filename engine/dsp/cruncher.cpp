/*
 * The setters publish scaled parameters through relaxed atomics, and process() reads each once, so
 * a change waits for the next call.
 */
#include "engine/dsp/cruncher.h"

#include "engine/dsp/param_smooth.h"

#include <cmath>

void Cruncher::setDrive(float v) {
    if (std::isnan(v)) {
        return;
    }
    m_drive.store(float(clampUnitParam(v) * 0.3 + 0.11), std::memory_order_relaxed);
}

void Cruncher::setThreshold(float v) {
    if (std::isnan(v)) {
        return;
    }
    m_threshold.store(float(clampUnitParam(v) * 0.4 + 0.2), std::memory_order_relaxed);
}

void Cruncher::process(float* buf, int n) {
    if (buf == nullptr || n <= 0) {
        return;
    }
    const float drive = m_drive.load(std::memory_order_relaxed);
    // Cubing turns the stored 0.11..0.41 into a gain of about 1.33..68.9.
    const float d = drive * drive * drive * 1000.0f;
    const float th = m_threshold.load(std::memory_order_relaxed);
    for (int i = 0; i < n; ++i) {
        const float x = buf[i];
        const float u = d * x;
        // With both defaults at 0.25, d is 15.625, so inputs above 0.016 become 0.25; NaN fails
        // both tests and passes through.
        const float y = u > th ? th : (u < -th ? -th : x);
        buf[i] = y * m_outGain;
    }
}
