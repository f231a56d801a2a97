// The host block's entry: processReplacing cuts the block into slices that
// fit every buffer; each slice runs a renderer, then the output stage, the
// delay and the master volume (output_stage.cpp).
#include "engine/korvane.h"

#include "dsplib/archi/flush_denormals_scope.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kLowRateLimit = 22050.0f;
constexpr float kInternalRate = 44100.0f;

void silence(float** out, int n) {
    std::memset(out[0], 0, sizeof(float) * std::size_t(n));
    std::memset(out[1], 0, sizeof(float) * std::size_t(n));
}

} // namespace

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
    [[maybe_unused]] VoicePrecisionScope precision;

    // Hosts may hand more frames than they announced: the block is rendered
    // in slices that fit every buffer.
    int maxSlice = std::min(m_oscBlockCapacity, kCrossfadeFrames);
    if (lowRate)
        maxSlice = std::min(maxSlice, m_lowRateCapacity / int(std::ceil(kInternalRate / rate)));
    maxSlice = std::max(maxSlice, 1);

    m_hostTime = readHostTime();
    const double startPpq = m_hostTime.ppq;
    const double samplesPerBeat = 60.0 * rate / m_hostTime.tempo;
    m_hostBlockFrames = n;
    m_midiHandedFrame = 0;
    for (int offset = 0; offset < n;) {
        const int len = std::min(n - offset, maxSlice);
        float* slice[2] = {outputs[0] + offset, outputs[1] + offset};
        m_midiFrameOffset = offset;
        m_hostTime.ppq = startPpq + offset / samplesPerBeat;
        renderSlice(inputs, slice, len, lowRate);
        offset += len;
        // Only a block too long for the ring hands its notes over before it ends.
        if (offset < n && kMidiOutRingSize - 1 - midiOutQueued() < kMidiOutSliceRoom)
            handMidiToHost();
    }
    m_midiFrameOffset = 0;
    // A fade that outlasts the block that holds the stop: its notes end
    // with this block all the same.
    if (m_stopRequested && !m_voiceStopped)
        endOwedNotes(n - 1);
    handMidiToHost();
    m_hostBlockFrames = 0;
    m_midiHandedFrame = 0;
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
    m_blockDistoType = m_distoType;
    // While distortion is off a type change waits for it to come back on.
    const bool typeFade = distoOn && takeRequest(m_distoTypeChanged);
    if (typeFade)
        std::memcpy(m_crossfadeBuffers[0], out[0], sizeof(float) * std::size_t(n));
    if (takeRequest(m_distoSwitched))
        processCrossfadeType(out, n, distoOn, m_blockDistoType);
    else if (distoOn)
        processDisto(out, n);
    if (typeFade)
        processCrossfade2(out, n);

    m_delay.process(out, n);
    processGlobalVolume(out, n);
}
