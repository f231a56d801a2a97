// The output stage after the renderers: distortion in 64-sample pieces, its
// on/off and type crossfades, and the smoothed master volume.
#include "engine/korvane.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Far above anything the chain makes in normal use; keeps the host safe
// from an echo that was left to build up.
constexpr float kOutputLimit = 8.0f;

void copyLeftToRight(float** out, int n) {
    std::memcpy(out[1], out[0], sizeof(float) * std::size_t(n));
}

} // namespace

void Korvane::runDistoPiece(float* buf, int n, int type) {
    auto oversampled = [&](auto& unit) {
        if (!unit.m_oversampling) {
            unit.process(buf, n);
            return;
        }
        m_upsampler.process_block_1ch(0, m_oversampleBuffer, buf, n);
        unit.process(m_oversampleBuffer, 4 * n);
        m_downsampler.process_block_1ch(0, buf, m_oversampleBuffer, n);
    };
    switch (type) {
    case kDistoOverdrive:
        m_overdrive.process(buf, n);
        break;
    case kDistoClipInferno:
        oversampled(m_clipper);
        break;
    case kDistoValve:
        oversampled(m_valve);
        break;
    case kDistoUltraCrunch:
        oversampled(m_cruncher);
        break;
    default:
        break; // no unit: the signal passes
    }
}

void Korvane::processDistoType(float** out, int n, int type) {
    for (int start = 0; start < n; start += kDistoPiece)
        runDistoPiece(out[0] + start, std::min(kDistoPiece, n - start), type);
    copyLeftToRight(out, n);
}

void Korvane::processDisto(float** out, int n) {
    processDistoType(out, n, m_blockDistoType);
}

void Korvane::processInternalDisto(float** out, int n) {
    runDistoPiece(out[0], std::min(n, kDistoPiece), m_blockDistoType);
}

void Korvane::processCrossfadeType(float** out, int n, bool on, int type) {
    const int fade = std::min(n, kDistoPiece);
    float* left = out[0];
    const double step = 1.0 / fade;
    if (on) {
        std::memcpy(m_fadeBuffer, left, sizeof(float) * std::size_t(fade));
        processDistoType(out, n, type);
        double g = 1.0;
        for (int i = 0; i < fade; ++i, g -= step)
            left[i] = float(m_fadeBuffer[i] * g + left[i] * (1.0 - g));
    } else {
        const int from = n - fade;
        std::memcpy(m_fadeBuffer, left + from, sizeof(float) * std::size_t(fade));
        processDistoType(out, n, type);
        double g = 1.0;
        for (int i = 0; i < fade; ++i, g -= step)
            left[from + i] = float(left[from + i] * g + m_fadeBuffer[i] * (1.0 - g));
    }
    copyLeftToRight(out, n);
}

void Korvane::processCrossfade(float** out, int n) {
    m_distoSwitched = false;
    processCrossfadeType(out, n, storedParam(kDisto) >= 0.5f, m_blockDistoType);
}

// The caller has consumed m_distoTypeChanged and saved the block, undistorted,
// in the first crossfade buffer.
void Korvane::processCrossfade2(float** out, int n) {
    processDistoType(m_crossfadeBuffers, n, m_previousDistoType);
    const float* old = m_crossfadeBuffers[0];
    const double step = 1.0 / n;
    double g = 1.0;
    for (int i = 0; i < n; ++i, g -= step) {
        out[0][i] = float(old[i] * g + out[0][i] * (1.0 - g));
        out[1][i] = float(old[i] * g + out[1][i] * (1.0 - g));
    }
}

void Korvane::processGlobalVolume(float** out, int n) {
    const float volume = storedParam(kVolume);
    float* left = out[0];
    float* right = out[1];
    const auto limited = [](float v) { return std::isfinite(v) ? std::clamp(v, -kOutputLimit, kOutputLimit) : 0.0f; };
    // Once the smoother rests on the volume the gain is one number, and the
    // block is a plain product.
    if (m_volumeSmoother.holds(volume)) {
        const float g = m_volumeSmoother.value();
        for (int i = 0; i < n; ++i) {
            left[i] = limited(left[i] * g);
            right[i] = limited(right[i] * g);
        }
        return;
    }
    for (int i = 0; i < n; ++i) {
        left[i] = limited(left[i] * m_volumeSmoother.process(volume));
        right[i] = limited(right[i] * m_volumeSmoother.process(volume));
    }
}
