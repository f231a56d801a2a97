// MIDI output: the sequencer's notes queued with their frame and handed to
// the host once per block, in frame order, each note-on with one note-off.
#include "engine/korvane.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

int nextSlot(int index) {
    return index >= kMidiOutRingSize - 1 ? 0 : index + 1;
}

bool midiNote(int note) {
    return note >= 0 && note < kMidiNotes;
}

} // namespace

void Korvane::initMidiOut() {
    for (int i = 0; i < kMidiOutEvents; ++i) {
        vst2::VstMidiEvent& e = m_midiEvents[i];
        e = {};
        e.type = vst2::kVstMidiType;
        e.byteSize = sizeof(vst2::VstMidiEvent);
        e.flags = vst2::kVstMidiEventIsRealtime;
        m_vstEvents.events[i] = reinterpret_cast<vst2::VstEvent*>(&e);
    }
    m_vstEvents.numEvents = 0;
    m_vstEvents.reserved = 0;
    m_midiOutWrite = m_midiOutRead = 0;
    m_midiOutOverflow = false;
    m_pendingNoteOn.fill(false);
    m_delayedNoteOff.fill(false);
}

bool Korvane::addMidiMsg(unsigned long packed, int delta) {
    const int next = nextSlot(m_midiOutWrite);
    if (next == m_midiOutRead) {
        m_midiOutOverflow = true;
        return false;
    }
    m_midiOutRing[m_midiOutWrite] = {std::uint64_t(packed) & 0xFFFFFFu, 0,
                                     std::int64_t(m_midiFrameOffset) + hostFrame(delta)};
    m_midiOutWrite = next;
    return !m_midiOutOverflow;
}

void Korvane::addMidiMsg(int status, int note, int velocity, int delta) {
    if (midiNote(note))
        m_pendingNoteOn[std::size_t(note)] = status == kMidiStatusNoteOn;
    sendMidiOut(status, note, velocity);
    addMidiMsg(static_cast<unsigned long>(packMidi(status, note, velocity)), delta);
}

int Korvane::midiOutQueued() const {
    const int d = m_midiOutWrite - m_midiOutRead;
    return d >= 0 ? d : d + kMidiOutRingSize;
}

void Korvane::midiNoteOn(int note, int velocity, int frame) {
    if (!midiNote(note))
        return;
    // A note still owed ends first, at the same frame.
    if (m_pendingNoteOn[std::size_t(note)])
        addMidiMsg(kMidiStatusNoteOff, note, 0, frame);
    m_delayedNoteOff[std::size_t(note)] = false;
    // A deferred note-off of this note queued for later in the block would
    // cut the new note: it moves up to this frame, ahead of the note-on.
    pullNoteOffsUp(frame, note);
    if (kMidiOutRingSize - 1 - midiOutQueued() < kMidiOutNoteOffReserve)
        return;
    addMidiMsg(kMidiStatusNoteOn, note, velocity, frame);
}

void Korvane::midiNoteOff(int note, int frame) {
    if (midiNote(note) && m_pendingNoteOn[std::size_t(note)])
        addMidiMsg(kMidiStatusNoteOff, note, 0, frame);
}

void Korvane::queueDelayedNoteOffs(int n) {
    // Eight flags at a time: nearly every block has none.
    constexpr int kWord = int(sizeof(std::uint64_t));
    static_assert(kMidiNotes % kWord == 0 && sizeof(bool) == 1);
    for (int first = 0; first < kMidiNotes; first += kWord) {
        std::uint64_t flags;
        std::memcpy(&flags, &m_delayedNoteOff[std::size_t(first)], sizeof flags);
        if (flags == 0)
            continue;
        for (int note = first; note < first + kWord; ++note) {
            if (!m_delayedNoteOff[std::size_t(note)])
                continue;
            m_delayedNoteOff[std::size_t(note)] = false;
            midiNoteOff(note, n / 2);
        }
    }
}

void Korvane::pullNoteOffsUp(int frame, int note) {
    const std::int64_t at = std::int64_t(m_midiFrameOffset) + hostFrame(frame);
    const std::uint64_t off = packMidi(kMidiStatusNoteOff, note < 0 ? 0 : note, 0);
    for (int r = m_midiOutRead; r != m_midiOutWrite; r = nextSlot(r)) {
        MidiOutSlot& s = m_midiOutRing[r];
        const bool match = note < 0 ? (s.packed & 0xF0) == std::uint64_t(kMidiStatusNoteOff) : s.packed == off;
        if (match && s.delta > at)
            s.delta = at;
    }
}

void Korvane::endOwedNotes(int frame) {
    // Nothing of the sequencer's sounds past this frame: note-offs queued for
    // later in the block (deferred ones) move up to it, owed ones go out at it.
    pullNoteOffsUp(frame, -1);
    m_delayedNoteOff.fill(false);
    for (int note = 0; note < kMidiNotes; ++note)
        if (m_pendingNoteOn[std::size_t(note)])
            addMidiMsg(kMidiStatusNoteOff, note, 0, frame);
}

void Korvane::resetPendingNote() {
    int ended = 0;
    for (int note = 0; note < kMidiNotes; ++note) {
        m_delayedNoteOff[std::size_t(note)] = false;
        if (m_pendingNoteOn[std::size_t(note)]) {
            addMidiMsg(kMidiStatusNoteOff, note, 0, 0);
            ++ended;
        }
    }
    // Inside a block, the block's own hand-over takes them along.
    if (ended > 0 && m_hostBlockFrames == 0)
        handMidiToHost();
}

void Korvane::PrepareEventList() {
    int count = 0;
    const std::int64_t last = m_hostBlockFrames > 0 ? m_hostBlockFrames - 1 : INT32_MAX;
    // A block handed over in parts: no part starts before the last one ended.
    const std::int64_t first = std::min(m_midiHandedFrame, last);
    for (int r = m_midiOutRead; r != m_midiOutWrite && count < kMidiOutEvents; r = nextSlot(r)) {
        const MidiOutSlot& s = m_midiOutRing[r];
        const std::int64_t d = std::clamp(s.delta, first, last);
        const auto delta = vst2::int32(d);
        // Insertion keeps equal frames in the order they were queued.
        int j = count;
        while (j > 0 && m_midiEvents[j - 1].deltaFrames > delta) {
            m_midiEvents[j] = m_midiEvents[j - 1];
            --j;
        }
        vst2::VstMidiEvent& e = m_midiEvents[j];
        e.deltaFrames = delta;
        e.midiData[0] = char(s.packed & 0xFF);
        e.midiData[1] = char((s.packed >> 8) & 0xFF);
        e.midiData[2] = char((s.packed >> 16) & 0xFF);
        e.midiData[3] = 0;
        ++count;
    }
    m_vstEvents.numEvents = count;
    m_midiOutRead = m_midiOutWrite;
    if (count > 0 && m_hostBlockFrames > 0)
        m_midiHandedFrame = m_midiEvents[count - 1].deltaFrames;
}

void Korvane::handMidiToHost() {
    if (m_midiOutRead == m_midiOutWrite)
        return;
    PrepareEventList();
    if (m_vstEvents.numEvents > 0)
        sendVstEventsToHost(reinterpret_cast<vst2::VstEvents*>(&m_vstEvents));
}

bool Korvane::sendMidiOut(int, int, int) {
    // A CoreMIDI mirror has no counterpart here: m_midiClient stays 0.
    return false;
}
