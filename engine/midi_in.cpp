// MIDI input: records what the host sends for the coming block. Nothing
// sounds here; the renderers and step recording read what is left behind.
#include "engine/korvane.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr int kNoteOff = 0x80;
constexpr int kNoteOn = 0x90;
constexpr int kPitchBend = 0xE0;
constexpr int kBendCentre = 8192;
constexpr int kLastTriggerNote = 3; // notes 0..3 select patterns 1..4
constexpr int kFirstRecordNote = 32; // lower notes never enter the held-note order

bool dataByte(int b) {
    return b >= 0 && b <= 0x7F;
}

} // namespace

vst2::int32 Korvane::processEvents(vst2::VstEvents* events) {
    // Trigger notes switch patterns here: inside the audio epoch like a block.
    m_audioEpoch.fetch_add(1, std::memory_order_seq_cst);
    m_noteEventCount = 0;
    m_noteEvents[0] = NoteEvent{};
    const int count = events ? int(events->numEvents) : 0;
    // The host's array really holds numEvents pointers; reach it through a
    // plain pointer rather than the two-entry member array.
    vst2::VstEvent* const* list = events ? events->events : nullptr;
    for (int e = 0; e < count; ++e) {
        const vst2::VstEvent* event = list[e];
        if (!event || event->type != vst2::kVstMidiType)
            continue;
        const auto* midi = reinterpret_cast<const vst2::VstMidiEvent*>(event);
        const int status = std::uint8_t(midi->midiData[0]) & 0xF0;
        const int d1 = std::uint8_t(midi->midiData[1]);
        const int d2 = std::uint8_t(midi->midiData[2]);
        // A data byte with its top bit set is not MIDI: drop the whole message.
        if (!dataByte(d1) || !dataByte(d2))
            continue;
        processMidiMessage(status, d1, d2);
    }
    m_noteEvents[m_noteEventCount] = NoteEvent{};
    m_audioEpoch.fetch_add(1, std::memory_order_seq_cst);
    return 1;
}

void Korvane::processMidiMessage(int status, int d1, int d2) {
    const int sync = m_syncType;
    if (status == kPitchBend) {
        if (m_recordPattern)
            setPitchBend(d1, d2);
        return;
    }
    const bool on = status == kNoteOn && d2 > 0;
    const bool off = status == kNoteOff || (status == kNoteOn && d2 == 0);
    if (on) {
        if (sync == kSyncHost) {
            if (d1 >= kFirstRecordNote)
                recordPattern(d1, d2, true);
            else if (d1 <= kLastTriggerNote)
                setParameter(kTriggerPt, float(d1) * 0.03125f);
        } else if (sync == kSyncMidi) {
            addNoteOn(d1, d2, 0);
        }
        if (m_editor)
            m_editor->sendMidiMessage(kNoteOn, d1, d2);
    } else if (off) {
        if (sync == kSyncMidi)
            addNoteOff(d1, d2, 0);
        // A release always clears the note from the step-recording order, so
        // a note let go while another sync type was active cannot stay held.
        recordPattern(d1, d2, false);
        if (m_editor)
            m_editor->sendMidiMessage(kNoteOff, d1, d2);
    }
}

void Korvane::setPitchBend(int lsb, int msb) {
    if (!dataByte(lsb) || !dataByte(msb))
        return;
    const int value = msb * 128 + lsb;
    m_bendSlideOn = value > kBendCentre;
    m_bendSlideOff = value < kBendCentre;
}

void Korvane::recordPattern(int note, int velocity, bool on) {
    if (note < kFirstRecordNote || note >= kMidiNotes)
        return;
    if (on) {
        pressHeld(m_heldOrder, note);
        m_lastVelocity = std::clamp(velocity, 0, 127);
    } else {
        releaseHeld(m_heldOrder, note);
    }
}

void Korvane::addDelayedNoteOff(int note) {
    if (note >= 0 && note < kMidiNotes)
        m_delayedNoteOff[std::size_t(note)] = true;
}

void Korvane::addNoteOn(int note, int velocity, int delta) {
    queueNoteEvent(kNoteEventOn, note, velocity, delta);
}

void Korvane::addNoteOff(int note, int velocity, int delta) {
    queueNoteEvent(kNoteEventOff, note, velocity, delta);
}

void Korvane::queueNoteEvent(int type, int note, int velocity, int delta) {
    if (note < 0 || note >= kMidiNotes || (type != kNoteEventOn && type != kNoteEventOff))
        return;
    constexpr int kLast = kNoteEventCapacity - 1; // the end record's place when full
    m_noteEventCount = std::clamp(m_noteEventCount, 0, kLast);
    if (m_noteEventCount == kLast)
        compactNoteEvents();
    if (m_noteEventCount == kLast)
        return;
    m_noteEvents[m_noteEventCount] = NoteEvent{type, note, delta, std::clamp(velocity, 0, 127)};
    ++m_noteEventCount;
    m_noteEvents[m_noteEventCount] = NoteEvent{};
}

// A full list keeps, for each note, only its last record and only records
// that change what the voice holds. The voice takes a block's notes at one
// sample, so what it holds afterwards is unchanged, and no release is lost:
// at most one record per playable note remains, fewer than the list holds.
void Korvane::compactNoteEvents() {
    bool seen[kMidiNotes] = {};
    NoteEvent kept[kNoteEventCapacity];
    int n = 0;
    for (int i = std::min(m_noteEventCount, kNoteEventCapacity) - 1; i >= 0; --i) {
        const NoteEvent& e = m_noteEvents[i];
        if (e.note < 0 || e.note >= kMidiNotes || seen[e.note])
            continue;
        seen[e.note] = true;
        if (!midiVoiceNote(e.note))
            continue;
        const bool changes =
            e.type == kNoteEventOn || (e.type == kNoteEventOff && m_heldNoteCount[std::size_t(e.note)] != 0);
        if (changes)
            kept[n++] = e;
    }
    for (int i = 0; i < n; ++i)
        m_noteEvents[i] = kept[n - 1 - i];
    m_noteEventCount = n;
    m_noteEvents[n] = NoteEvent{};
}
