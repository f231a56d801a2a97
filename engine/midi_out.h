// The outgoing MIDI stream: a ring of messages stamped with their frame in
// the host block, handed to the host as one VstEvents block.
#pragma once

#include "platform/vst2/aeffect_abi.h"

#include <cstdint>

inline constexpr int kMidiStatusNoteOff = 0x80;
inline constexpr int kMidiStatusNoteOn = 0x90;

// The sequencer's step notes go out this far above their step note value.
inline constexpr int kStepNoteMidiOffset = 35;

struct MidiOutSlot {
    std::uint64_t packed = 0; // status | data1 << 8 | data2 << 16
    std::uint64_t reserved = 0;
    std::int64_t delta = 0; // frame in the host block
};

// Room for a whole host block's notes, handed over in one list (the ring
// keeps one slot free: 2047 events fit). A step brings at most three events;
// a slice of the block (at most 16384 frames) at 8000 Hz and 1000 BPM brings
// some 410. A block that leaves less room than one slice needs is handed over
// in parts, each starting where the last one ended.
inline constexpr int kMidiOutRingSize = 2048;
inline constexpr int kMidiOutEvents = kMidiOutRingSize;
inline constexpr int kMidiOutSliceRoom = 512;

// A note-on is only queued while this many slots stay free, so the
// note-offs that are owed always find room.
inline constexpr int kMidiOutNoteOffReserve = 16;

// Laid out as vst2::VstEvents, with room for every event record.
struct MidiOutEventBlock {
    vst2::int32 numEvents = 0;
    vst2::intptr reserved = 0;
    vst2::VstEvent* events[kMidiOutEvents] = {};
};

inline std::uint64_t packMidi(int status, int data1, int data2) {
    return std::uint64_t(status & 0xFF) | std::uint64_t(data1 & 0xFF) << 8 | std::uint64_t(data2 & 0xFF) << 16;
}
