// Per-block processing: the voice, then the distortion stage with its
// crossfades, the delay and the smoothed master volume.
#include "engine/korvane.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <xmmintrin.h>

namespace {

// A host rate strictly below this takes the low-rate path; 22050 itself takes the normal one.
constexpr float kLowRateLimit = 22050.0f;
constexpr float kInternalRate = 44100.0f;
// Far above anything the chain makes in normal use; keeps the host safe
// from an echo that was left to build up.
constexpr float kOutputLimit = 8.0f;

// Denormals flush to zero inside a block; the host's mode comes back after.
class FlushDenormalsScope {
public:
    // Bit 15 flushes denormal results and bit 6 reads denormal inputs as zero; or-ing them in
    // keeps the host's rounding and exception bits.
    FlushDenormalsScope() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x8040u); }
    ~FlushDenormalsScope() { _mm_setcsr(saved_); }
    FlushDenormalsScope(const FlushDenormalsScope&) = delete;
    FlushDenormalsScope& operator=(const FlushDenormalsScope&) = delete;

private:
    unsigned saved_;
};

void copyLeftToRight(float** out, int n) {
    std::memcpy(out[1], out[0], sizeof(float) * std::size_t(n));
}

void silence(float** out, int n) {
    std::memset(out[0], 0, sizeof(float) * std::size_t(n));
    std::memset(out[1], 0, sizeof(float) * std::size_t(n));
}

} // namespace

// PatternRetireList::reclaim takes an odd epoch to mean that a block is running, so each call must
// make both increments. An early return belongs in renderHostBlock, where it cannot skip the
// second one.
void Korvane::processReplacing(float** inputs, float** outputs, vst2::int32 sampleFrames) {
    m_audioEpoch.fetch_add(1, std::memory_order_seq_cst);
    renderHostBlock(inputs, outputs, sampleFrames);
    m_audioEpoch.fetch_add(1, std::memory_order_seq_cst);
}

void Korvane::renderHostBlock(float** inputs, float** outputs, int n) {
    if (!outputs || !outputs[0] || !outputs[1] || n <= 0)
        return;
    const float rate = getSampleRate();
    const bool lowRate = rate < kLowRateLimit;
    // Before resume there is nothing to render into.
    if (!m_oscBlock || m_oscBlockCapacity <= 0 || !m_crossfadeBuffers[0] || !m_crossfadeBuffers[1] ||
        (lowRate && !m_lowRateBuffer)) {
        silence(outputs, n);
        return;
    }

    FlushDenormalsScope flush;
    ExtendedPrecisionScope precision;

    // Hosts may hand more frames than they announced: the block is rendered
    // in slices that fit every buffer.
    int maxSlice = std::min(m_oscBlockCapacity, kCrossfadeFrames);
    // The rate ratio is rounded up before it divides the capacity: at 16000 Hz, 44100 / 16000 =
    // 2.76 gives 3, so a capacity of 3000 allows slices of 1000 frames.
    if (lowRate)
        maxSlice = std::min(maxSlice, m_lowRateCapacity / int(std::ceil(kInternalRate / rate)));
    // The integer division above can give 0, and slices of 0 frames would never advance the loop.
    maxSlice = std::max(maxSlice, 1);

    // Read once per host block; each slice then derives its own position. At 48000 Hz and tempo
    // 120 a beat is 24000 samples, so a slice at offset 12000 starts half a beat after startPpq.
    m_hostTime = readHostTime();
    const double startPpq = m_hostTime.ppq;
    const double samplesPerBeat = 60.0 * rate / m_hostTime.tempo;
    m_hostBlockFrames = n;
    for (int offset = 0; offset < n;) {
        const int len = std::min(n - offset, maxSlice);
        float* slice[2] = {outputs[0] + offset, outputs[1] + offset};
        m_midiFrameOffset = offset;
        m_hostTime.ppq = startPpq + offset / samplesPerBeat;
        renderSlice(inputs, slice, len, lowRate);
        offset += len;
        // A very long host block hands its notes over before the ring fills.
        if (offset < n && midiOutQueued() > kMidiOutRingSize / 2)
            handMidiToHost();
    }
    handMidiToHost();
    m_midiFrameOffset = 0;
    m_hostBlockFrames = 0;
}

void Korvane::renderSlice(float** inputs, float** out, int n, bool lowRate) {
    if (lowRate)
        processLowRate(out, n);
    else
        processGravelin(inputs, out, n);

    const double tempo = m_hostTime.tempo;
    if (tempo != m_hostTempo && m_syncType == kSyncHost) {
        m_delay.setSamplePerBeat(tempo, getSampleRate());
        m_delay.update();
        m_play.sampleCounter = m_samplesPerBeat * m_hostTime.ppq;
        m_sampleCounter = m_play.sampleCounter;
    }
    m_hostTempo = tempo;

    const bool distoOn = storedParam(kDisto) >= 0.5f;
    // One copy serves the whole slice, so a type change from another thread cannot take effect
    // between two pieces.
    m_blockDistoType = m_distoType;
    // While distortion is off a type change waits for it to come back on.
    const bool typeFade = distoOn && m_distoTypeChanged.exchange(false);
    // Taken before the distortion overwrites out[0] in place; processCrossfade2 later runs the
    // previous type over this copy.
    if (typeFade)
        std::memcpy(m_crossfadeBuffers[0], out[0], sizeof(float) * std::size_t(n));
    if (m_distoSwitched.exchange(false))
        processCrossfadeType(out, n, distoOn, m_blockDistoType);
    else if (distoOn)
        processDisto(out, n);
    if (typeFade)
        processCrossfade2(out, n);

    m_delay.process(out, n);
    processGlobalVolume(out, n);
}

// Works in place. An oversampling unit expands n frames to 4 * n in m_oversampleBuffer, so both
// callers pass at most kDistoPiece frames.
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
    case 0:
        m_overdrive.process(buf, n);
        break;
    case 1:
        oversampled(m_clipper);
        break;
    case 2:
        oversampled(m_valve);
        break;
    case 3:
        oversampled(m_cruncher);
        break;
    default:
        break; // no unit: the signal passes
    }
}

// Distorts the left channel alone and copies it over the right, so out[1] must be writable for n
// frames too.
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

// The blend sits at the edge that meets the other state: the head when switching on, the tail when
// switching off. With a fade of 4 frames g runs 1, 0.75, 0.5, 0.25, so switching on starts fully
// undistorted and switching off ends a quarter distorted, just before the undistorted next slice.
// n must be above 0, since step divides by the fade length.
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
    // processDistoType copied the channels before the blend changed the left one, so the right has
    // to be matched again.
    copyLeftToRight(out, n);
}

void Korvane::processCrossfade(float** out, int n) {
    m_distoSwitched = false;
    processCrossfadeType(out, n, storedParam(kDisto) >= 0.5f, m_blockDistoType);
}

// The caller has consumed m_distoTypeChanged and saved the block, undistorted,
// in the first crossfade buffer.
void Korvane::processCrossfade2(float** out, int n) {
    // The copy to the right channel lands in the second buffer. Both buffers then hold the same
    // sound, so one pointer serves both channels below.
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
    for (int i = 0; i < n; ++i) {
        const float l = left[i] * m_volumeSmoother.process(volume);
        const float r = right[i] * m_volumeSmoother.process(volume);
        // The finite test comes first because clamp lets NaN through. NaN and infinity become 0,
        // while a finite 9.5 becomes 8.
        left[i] = std::isfinite(l) ? std::clamp(l, -kOutputLimit, kOutputLimit) : 0.0f;
        right[i] = std::isfinite(r) ? std::clamp(r, -kOutputLimit, kOutputLimit) : 0.0f;
    }
}
