// Host rates below 22050 Hz: the renderers run at an internal 44100 Hz into a
// mono buffer that is taken down to the host rate by linear interpolation.
// The part of an internal sample left over at a slice's end carries into the
// next slice, so the sequencer keeps the host's tempo and the voice its pitch.
#include "engine/korvane.h"

#include <algorithm>
#include <cmath>

void Korvane::processLowRate(float** out, int n) {
    const float rate = getSampleRate();
    const double b = rate > 0.0f ? LowRate::kRate / double(rate) : 1.0;
    if (rate != m_lowRateRate) {
        m_lowRateRate = rate;
        m_lowRate.origin = 0.0;
    }
    // Internal time of the slice's first host sample, 0 <= origin < 1 past
    // the first buffer sample; the buffer ends where the next slice begins.
    const double origin = m_lowRate.origin;
    const int m = std::clamp(int(std::floor(origin + n * b)), 1, m_lowRateCapacity);
    float* buf = m_lowRateBuffer;
    std::fill(buf, buf + m_lowRateCapacity, 0.0f);
    processGravelin2(buf, m, b);
    for (int i = 0; i < n; ++i) {
        const double x = origin + i * b;
        const int k = std::min(int(x), m - 1);
        float v = buf[k];
        if (k + 1 < m) {
            const float d = buf[k + 1] - buf[k];
            v = float(buf[k] + d * (x - k));
        }
        out[0][i] = v;
        out[1][i] = v;
    }
    const double next = origin + n * b - m;
    m_lowRate.origin = next >= 0.0 && next < 1.0 ? next : 0.0;
}

void Korvane::processGravelin2(float* out, int n, double factor) {
    std::fill(out, out + n, 0.0f);
    const bool wasActive = m_lowRate.active;
    m_lowRate.active = true;
    m_lowRate.factor = std::isfinite(factor) && factor >= 1.0 ? factor : 1.0;
    float* outputs[2] = {out, nullptr};
    processGravelin(nullptr, outputs, n);
    m_lowRate.active = wasActive;
}

void Korvane::processTest2(float* out, int n, double) {
    renderMidiVoice(out, n, true);
}

int Korvane::hostFrame(int internalIndex) const {
    if (!m_lowRate.active)
        return internalIndex;
    const double frame = (internalIndex - m_lowRate.origin) / m_lowRate.factor;
    return frame > 0.0 ? int(frame) : 0;
}
