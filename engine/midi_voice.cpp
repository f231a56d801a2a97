// The MIDI-driven voice (sync type "midi in"): monophonic with legato. A
// note pressed while others are held glides to its pitch without a new
// attack, a release returns to the latest note still held, and the last
// release fades the voice out over 441 samples.
#include "engine/dsp/voice_clip.h"
#include "engine/dsp/voice_tables.h"
#include "engine/korvane.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr VoiceReal kTwoPi = 6.283185306L;
constexpr int kAccentVelocity = 83; // this and above play accented
constexpr int kQueuedReleaseVelocity = 48;
constexpr float kDeclickSamples = 110.0f;
constexpr VoiceReal kAccentCap = 5.0;

// Step note value of a MIDI note the voice plays.
VoiceReal voiceNoteFrequency(int note) {
    return noteFrequency(note - kStepNoteMidiOffset);
}

} // namespace

void Korvane::play(int note, int velocity, int) {
    if (m_syncType == kSyncMidi)
        m_keyboardNotes.push(NoteEvent{kNoteEventOn, note, 0, std::clamp(velocity, 0, 127)});
}

void Korvane::stop(int note, int velocity, int) {
    if (m_syncType == kSyncMidi)
        m_keyboardNotes.push(NoteEvent{kNoteEventOff, note, 0, std::clamp(velocity, 0, 127)});
}

// The MIDI-driven voice takes the block while sync type 2 is on and the
// sequencer has faded out, and after a change away from it until its own
// fade has ended. Once the sequencer sounds, the voice state is its own.
bool Korvane::midiVoiceTakesBlock(int sync) {
    if (!m_voiceStopped) {
        m_midiVoiceActive = false;
        m_midiVoiceReleasing = false;
        return false;
    }
    return sync == kSyncMidi || m_midiVoiceActive;
}

void Korvane::midiVoicePress(int note, int velocity) {
    // Checked before anything changes: such a note neither restarts a glide
    // nor brings back a voice that is fading out.
    if (m_syncType != kSyncMidi || !midiVoiceNote(note))
        return;
    const bool accent = velocity >= kAccentVelocity;
    if (heldCount(m_heldNoteCount) > 0) {
        m_stepSampleCount = 0;
        if (accent) {
            m_accentEnv = 0;
            m_accentLevel = 0.6f;
            m_accentTarget = 2.0f;
        }
        m_glideFactor = voiceGlideFactor(voiceNoteFrequency(note), m_slideSamples);
        pressHeld(m_heldNoteCount, note);
        return;
    }
    if (m_midiVoiceReleasing) {
        m_midiVoiceReleasing = false;
        m_midiVoiceGain = 1.0;
        dist_initdist();
        IIR_resetIIR(m_voiceFilter);
        m_declickOffset = m_lastOutput;
        m_declickStep = m_lastOutput / kDeclickSamples;
    }
    m_oscPhase = 0;
    m_oscillator.retrigger();
    m_glideFactor = 1;
    m_filterEnv = 4.0;
    m_oscFreq = voiceNoteFrequency(note);
    m_stepSampleCount = 0;
    if (accent) {
        m_accentLevel = 0.6f;
        m_accentTarget = std::min(m_accentEnv + 2.0f, kAccentCap);
    }
    m_midiVoiceActive = true;
    m_midiVoiceGain = 1.0;
    pressHeld(m_heldNoteCount, note);
}

void Korvane::midiVoiceRelease(int note, int velocity) {
    // A note that is not held (never pressed, out of range, released twice)
    // changes nothing.
    if (m_syncType != kSyncMidi || note < 0 || note >= kMidiNotes || m_heldNoteCount[std::size_t(note)] == 0)
        return;
    releaseHeld(m_heldNoteCount, note);
    const int target = latestHeld(m_heldNoteCount);
    if (target < 0) {
        m_midiVoiceReleasing = true;
        return;
    }
    m_stepSampleCount = 0;
    if (velocity >= kAccentVelocity) {
        m_accentLevel = 0.6f;
        m_accentTarget = std::min(m_accentEnv + 2.0f, kAccentCap);
    }
    if (midiVoiceNote(target))
        m_glideFactor = voiceGlideFactor(voiceNoteFrequency(target), m_slideSamples);
}

void Korvane::processTest(float**, float** outputs, int n) {
    renderMidiVoice(outputs[0], n, false);
    std::copy(outputs[0], outputs[0] + n, outputs[1]);
}

void Korvane::renderMidiVoice(float* out, int n, bool lowRate) {
    std::fill(out, out + n, 0.0f);
    m_oscBlockOffset = 0;
    const double engineRate = getSampleRate();
    const double sr = lowRate ? LowRate::kRate : engineRate;
    voiceBlockSetup(sr, n);
    VoiceBlock& b = m_voiceBlock;
    b.midiDriven = true;
    b.phaseStep = kTwoPi * (1.0f / (4.0f * float(sr)));
    if (lowRate) {
        // Key tracking stays on the host's rate here, unlike the rest.
        const VoiceReal freq = std::isfinite(m_oscFreq) ? m_oscFreq : 0.0;
        b.keyCut += freq / engineRate * 0.33f - freq / sr * 0.33f;
    }

    // The keyboard's notes come first, at the block's first sample; outside
    // sync type 2 nothing is held and a sounding voice fades out.
    const bool midiSync = m_syncType == kSyncMidi;
    NoteEvent key;
    while (m_keyboardNotes.pop(key)) {
        if (key.type == kNoteEventOn)
            midiVoicePress(key.note, key.velocity);
        else if (key.type == kNoteEventOff)
            midiVoiceRelease(key.note, key.velocity);
    }
    if (!midiSync)
        for (auto& order : m_heldNoteCount)
            order = 0;
    if (m_midiVoiceActive && !m_midiVoiceReleasing && heldCount(m_heldNoteCount) == 0)
        m_midiVoiceReleasing = true;

    const int slide = std::max(1, m_slideSamples.load());
    m_noteEventCount = 0;
    for (int i = 0; i < n; ++i) {
        // Records act at their sample, clamped into the block, so none is
        // left unread however it was stamped.
        while (m_noteEventCount < kNoteEventCapacity) {
            const NoteEvent& e = m_noteEvents[m_noteEventCount];
            if (e.type == kNoteEventEnd || std::clamp(e.delta, 0, n - 1) > i)
                break;
            if (e.type == kNoteEventOn)
                midiVoicePress(e.note, e.velocity);
            else if (e.type == kNoteEventOff)
                midiVoiceRelease(e.note, kQueuedReleaseVelocity);
            ++m_noteEventCount;
        }
        if (!m_midiVoiceActive)
            continue;
        // The oscillator renders in sub-blocks from the block start; a voice
        // that woke up later in the block catches up with the sub-block it
        // is in.
        if (b.bandLimited && m_oscBlockOffset <= i) {
            m_oscBlockOffset = i - i % Oscillator::kUpdateInterval;
            if (m_oscBlockOffset != i)
                processResampler2(std::min(n - m_oscBlockOffset, Oscillator::kUpdateInterval));
        }

        if (m_midiVoiceReleasing) {
            m_midiVoiceGain -= m_fadeStep;
            // Within rounding of the last step the fade has ended.
            if (m_midiVoiceGain <= m_fadeStep * 1e-6) {
                m_midiVoiceGain = 0.0;
                m_midiVoiceReleasing = false;
                m_midiVoiceActive = false;
                dist_initdist();
                IIR_resetIIR(m_voiceFilter);
            }
        }
        if (m_declickOffset != 0.0f) {
            const double step = std::fabs(m_declickStep);
            const double d = m_declickOffset;
            const double next = d > 0.0 ? d - step : d + step;
            m_declickOffset = (d > 0.0) == (next > 0.0) && next != 0.0 && step > 0.0 ? float(next) : 0.0f;
        }

        const float y = float((voiceSample(i) + m_declickOffset) * m_midiVoiceGain);
        out[i] = y;
        m_lastOutput = y;

        if (m_stepSampleCount < slide)
            m_oscFreq *= m_glideFactor;
        else
            m_glideFactor = 1;
        ++m_stepSampleCount;
    }
    for (NoteEvent& e : m_noteEvents)
        e = NoteEvent{};
}
