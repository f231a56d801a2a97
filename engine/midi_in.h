// Incoming notes as the renderers see them: the block's note list and the
// press-order tables of held notes.
#pragma once

#include <atomic>
#include <cstddef>

inline constexpr int kMidiNotes = 128;

// The notes the MIDI-driven voice plays; anything else it ignores.
inline constexpr int kMidiVoiceLowest = 36;
inline constexpr int kMidiVoiceHighest = 95;

inline bool midiVoiceNote(int note) {
    return note >= kMidiVoiceLowest && note <= kMidiVoiceHighest;
}

enum NoteEventType : int { kNoteEventEnd = 0, kNoteEventOn = 1, kNoteEventOff = 2 };

// One record of the block's incoming note list.
struct NoteEvent {
    int type = kNoteEventEnd;
    int note = 0; // 0..127
    int delta = 0; // sample of the block at which the voice acts on it
    int velocity = 0; // 0..127 (the release velocity for a note-off)
};

// Records in the list, the end record included: 63 events per block.
inline constexpr int kNoteEventCapacity = 64;

// A press-order table holds, per MIDI note, 0 when the note is not held, else
// its place among the held notes: 1 for the earliest, n for the latest of n.
// The orders stay 1..n without gaps or ties, so they never outgrow the table.
// Table: 128 ints (plain or atomic), indexed by note.

template <class Table>
int heldCount(const Table& table) {
    int n = 0;
    for (const auto& e : table)
        n += e != 0 ? 1 : 0;
    return n;
}

// note: any; outside the table nothing changes.
template <class Table>
void releaseHeld(Table& table, int note) {
    if (note < 0 || std::size_t(note) >= table.size())
        return;
    const int h = table[std::size_t(note)];
    if (h == 0)
        return;
    table[std::size_t(note)] = 0;
    for (auto& e : table)
        if (e > h)
            e = e - 1;
}

// The note becomes the latest held one (a note pressed again moves to the end).
// note: any; outside the table nothing changes.
template <class Table>
void pressHeld(Table& table, int note) {
    if (note < 0 || std::size_t(note) >= table.size())
        return;
    releaseHeld(table, note);
    table[std::size_t(note)] = heldCount(table) + 1;
}

// The held note pressed last (the lowest note among equal orders), or -1.
template <class Table>
int latestHeld(const Table& table) {
    int best = -1;
    int bestOrder = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const int order = table[i];
        if (order > bestOrder) {
            bestOrder = order;
            best = int(i);
        }
    }
    return best;
}

class NoteQueue {
public:
    static constexpr int kSlots = 64;

    // Producer side. Presses take at most half the ring, so a release for
    // every press queued always finds room. Returns whether it was queued.
    bool push(const NoteEvent& e) {
        const int w = m_write.load(std::memory_order_relaxed);
        const int r = m_read.load(std::memory_order_acquire);
        const int used = (w - r + kSlots) % kSlots;
        const int limit = e.type == kNoteEventOn ? kSlots / 2 - 1 : kSlots - 1;
        if (used >= limit)
            return false;
        m_slots[w] = e;
        m_write.store((w + 1) % kSlots, std::memory_order_release);
        return true;
    }

    // Consumer side (the audio thread). False when empty.
    bool pop(NoteEvent& e) {
        const int r = m_read.load(std::memory_order_relaxed);
        if (r == m_write.load(std::memory_order_acquire))
            return false;
        e = m_slots[r];
        m_read.store((r + 1) % kSlots, std::memory_order_release);
        return true;
    }

private:
    NoteEvent m_slots[kSlots] = {};
    std::atomic<int> m_write{0};
    std::atomic<int> m_read{0};
};
