// MIDI input: what processEvents records for the renderers and for step
// recording, and what it refuses.
#include "tests/support/engine_fixture.h"
#include "tests/support/midi_events.h"
#include "tests/support/play_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

using testing_support::makeEngine;
using testing_support::MidiBlock;
using testing_support::PlayHost;

namespace {

void send(Korvane& k, MidiBlock block) {
    EXPECT_EQ(k.processEvents(block.events()), 1);
}

// Reads up to the first end marker without looking at m_noteEventCount, so a test can compare the
// two. If no marker were there, the whole table would come back.
std::vector<NoteEvent> noteList(const Korvane& k) {
    std::vector<NoteEvent> out;
    for (const NoteEvent& e : k.m_noteEvents) {
        if (e.type == kNoteEventEnd)
            break;
        out.push_back(e);
    }
    return out;
}

// Orders 1..n without gaps, each once, only for notes 32..127.
void expectCompactOrder(const Korvane& k) {
    // Only non-zero orders are collected, then sorted, so that the i-th must be i + 1. Held orders
    // {2, 1} pass, while {1, 3} and {1, 1} both fail at the second entry, one for a gap and the
    // other for a tie.
    std::vector<int> orders;
    for (int note = 0; note < kMidiNotes; ++note) {
        const int order = k.m_heldOrder[std::size_t(note)];
        if (order == 0)
            continue;
        EXPECT_GE(note, 32);
        orders.push_back(order);
    }
    std::sort(orders.begin(), orders.end());
    for (std::size_t i = 0; i < orders.size(); ++i)
        ASSERT_EQ(orders[i], int(i) + 1);
}

// Everything processEvents may change, for "nothing changed" checks.
struct Snapshot {
    std::array<int, kMidiNotes> held;
    std::vector<std::array<int, 4>> list;
    int count, velocity, patternIndex, triggerIndex;
    bool slideOn, slideOff, switchPending;

    explicit Snapshot(const Korvane& k)
        : held(k.m_heldOrder), count(k.m_noteEventCount), velocity(k.m_lastVelocity),
          patternIndex(k.m_currentPatternIndex), triggerIndex(k.m_triggerIndex), slideOn(k.m_bendSlideOn),
          slideOff(k.m_bendSlideOff), switchPending(k.m_switchPending) {
        // Copies every record, those behind the end marker too, so a stale record rewritten beyond
        // the end also counts as a change. The fields go into plain int arrays, which lets the
        // defaulted comparison work without one for NoteEvent.
        for (const NoteEvent& e : k.m_noteEvents)
            list.push_back({e.type, e.note, e.delta, e.velocity});
    }
    bool operator==(const Snapshot&) const = default;
};

} // namespace

TEST(MidiInHeldOrder, PressAndReleaseKeepOrdersWithoutGaps) {
    auto k = makeEngine();
    send(*k, MidiBlock().on(40, 90).on(45, 70).on(50, 100));
    EXPECT_EQ(k->m_heldOrder[40], 1);
    EXPECT_EQ(k->m_heldOrder[45], 2);
    EXPECT_EQ(k->m_heldOrder[50], 3);
    EXPECT_EQ(k->m_lastVelocity, 100);

    // Closing the gap is what matters here: the orders were 40:1, 45:2, 50:3, and taking 45 out
    // must pull 50 down to 2 while 40 keeps 1.
    send(*k, MidiBlock().off(45));
    EXPECT_EQ(k->m_heldOrder[40], 1);
    EXPECT_EQ(k->m_heldOrder[45], 0);
    EXPECT_EQ(k->m_heldOrder[50], 2);

    // Three releases without a held note: 60 was never pressed, 45 has just been let go, and 61
    // comes as a note-on with velocity 0. If an unmatched release still pulled the later orders
    // down, 50 would lose its place.
    const auto before = k->m_heldOrder;
    send(*k, MidiBlock().off(60).off(45).add(0x90, 61, 0)); // none of them held
    EXPECT_EQ(k->m_heldOrder, before);
}

TEST(MidiInHeldOrder, NotePressedAgainBecomesTheLatest) {
    auto k = makeEngine();
    // Pressing a held note must first give up its old order: 40:1, 45:2 turns into 45:1, 40:2. If
    // 40 merely took a new number, order 1 would be left empty.
    send(*k, MidiBlock().on(40, 90).on(45, 90).on(40, 90));
    EXPECT_EQ(k->m_heldOrder[45], 1);
    EXPECT_EQ(k->m_heldOrder[40], 2);
    send(*k, MidiBlock().on(50, 90)); // no tie with the re-pressed note
    EXPECT_EQ(k->m_heldOrder[50], 3);
    expectCompactOrder(*k);
}

TEST(MidiInHeldOrder, VelocityZeroNoteOnReleases) {
    auto k = makeEngine();
    send(*k, MidiBlock().on(64, 100).on(67, 100));
    send(*k, MidiBlock().on(64, 0));
    EXPECT_EQ(k->m_heldOrder[64], 0);
    EXPECT_EQ(k->m_heldOrder[67], 1);
    EXPECT_EQ(k->m_lastVelocity, 100); // a release is not a velocity
}

TEST(MidiInHeldOrder, StaysBoundedOverAnyLongPlaying) {
    auto k = makeEngine();
    // The fixed seed makes a failure repeatable with the same standard library. One event in three
    // on average is a plain release, and a press drawn with velocity 0 is a release too, so the
    // table both fills and drains over the 16000 events.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> note(0, 127), kind(0, 2), vel(0, 127);
    for (int block = 0; block < 2000; ++block) {
        MidiBlock b;
        for (int e = 0; e < 8; ++e) {
            const int n = note(rng);
            if (kind(rng) == 0)
                b.off(n);
            else
                b.on(n, vel(rng));
        }
        send(*k, b);
        expectCompactOrder(*k);
        // Notes 32 to 127 are 96 keys, so orders without gaps cannot pass 96 however long the
        // playing lasts.
        for (int order : k->m_heldOrder)
            ASSERT_LE(order, 96);
    }
}

TEST(MidiInHeldOrder, ReleaseInAnotherSyncTypeStillClears) {
    auto k = makeEngine();
    send(*k, MidiBlock().on(48, 90).on(52, 90));
    // Each held note is released under a different sync type, internal at 0.5 and MIDI at 0.9.
    // Both must be gone on the return to host sync; a release missed on the way would leave a key
    // held for good, as no second one follows.
    k->setParameter(kSyncType, 0.5f);
    send(*k, MidiBlock().off(48));
    k->setParameter(kSyncType, 0.9f);
    send(*k, MidiBlock().off(52));
    k->setParameter(kSyncType, 0.0f);
    for (int order : k->m_heldOrder)
        EXPECT_EQ(order, 0);
}

TEST(MidiInTriggers, LowestNotesSelectPatternsInHostSync) {
    struct Case {
        int note;
        int slot; // expected current slot, -1: unchanged
    };
    const Case cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, -1}, {20, -1}, {31, -1}};
    for (const Case& c : cases) {
        auto k = makeEngine();
        // Slot 5 is one that no case selects, so an untouched index can be told from a switch to
        // slot 0. With the transport stopped the trigger acts at once, which the next assertion
        // confirms.
        k->triggerPattern(5);
        ASSERT_EQ(k->m_currentPatternIndex, 5);
        send(*k, MidiBlock().on(c.note, 100));
        EXPECT_EQ(k->m_currentPatternIndex, c.slot < 0 ? 5 : c.slot) << "note " << c.note;
        EXPECT_EQ(k->m_currentPattern.load(), k->m_song->getPattern(k->m_currentPatternIndex)) << "note " << c.note;
        for (int order : k->m_heldOrder)
            EXPECT_EQ(order, 0) << "note " << c.note;
        // A trigger note's release touches nothing.
        send(*k, MidiBlock().off(c.note));
        EXPECT_EQ(k->m_currentPatternIndex, c.slot < 0 ? 5 : c.slot);
    }
}

TEST(MidiInTriggers, WhilePlayingTheSwitchWaitsForItsSyncPoint) {
    auto k = makeEngine();
    // Setting the flag by hand is enough: no block is rendered, so no sync point can arrive and
    // the switch must still be waiting. The chosen slot shows in m_triggerIndex, and the parameter
    // reads back as slot / 32, here 2 / 32 = 0.0625.
    k->m_hostPlaying = true;
    send(*k, MidiBlock().on(2, 64));
    EXPECT_EQ(k->m_currentPatternIndex, 0);
    EXPECT_EQ(k->m_triggerIndex, 2);
    EXPECT_TRUE(k->m_switchPending);
    EXPECT_FLOAT_EQ(k->getParameter(kTriggerPt), 2 * 0.03125f);
}

TEST(MidiInTriggers, OnlyInHostSync) {
    for (float sync : {0.5f, 0.9f}) {
        auto k = makeEngine();
        k->setParameter(kSyncType, sync);
        send(*k, MidiBlock().on(3, 100));
        EXPECT_EQ(k->m_currentPatternIndex, 0);
        EXPECT_EQ(k->m_triggerIndex, 0);
    }
}

TEST(MidiInNoteList, MidiSyncQueuesNotesAtTheBlockStart) {
    auto k = makeEngine();
    k->setParameter(kSyncType, 1.0f);
    send(*k, MidiBlock().on(60, 100, 100000).on(64, 0, -5).off(67, 40, 511)); // stamps are not used
    const auto list = noteList(*k);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(k->m_noteEventCount, 3);
    const int expected[3][3] = {{kNoteEventOn, 60, 100}, {kNoteEventOff, 64, 0}, {kNoteEventOff, 67, 40}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list[std::size_t(i)].type, expected[i][0]);
        EXPECT_EQ(list[std::size_t(i)].note, expected[i][1]);
        EXPECT_EQ(list[std::size_t(i)].velocity, expected[i][2]);
        EXPECT_EQ(list[std::size_t(i)].delta, 0);
    }
    EXPECT_EQ(k->m_noteEvents[3].type, kNoteEventEnd);
    // Step recording's table is left alone in MIDI sync.
    for (int order : k->m_heldOrder)
        EXPECT_EQ(order, 0);

    send(*k, MidiBlock());
    EXPECT_EQ(k->m_noteEventCount, 0);
    EXPECT_EQ(k->m_noteEvents[0].type, kNoteEventEnd);
    EXPECT_EQ(k->processEvents(nullptr), 1);
    EXPECT_EQ(k->m_noteEvents[0].type, kNoteEventEnd);
}

TEST(MidiInNoteList, HostAndInternalSyncQueueNothing) {
    for (float sync : {0.0f, 0.5f}) {
        auto k = makeEngine();
        k->setParameter(kSyncType, sync);
        send(*k, MidiBlock().on(60, 100).off(60));
        EXPECT_EQ(k->m_noteEventCount, 0);
        EXPECT_EQ(k->m_noteEvents[0].type, kNoteEventEnd);
    }
}

TEST(MidiInNoteList, InternalSyncChangesNoState) {
    auto k = makeEngine();
    k->setParameter(kSyncType, 0.5f);
    const Snapshot before(*k);
    send(*k, MidiBlock().on(40, 100).on(2, 100).on(70, 127).off(40));
    EXPECT_TRUE(Snapshot(*k) == before);
}

TEST(MidiInNoteList, AFullBlockNeverOverrunsAndKeepsItsReleases) {
    auto k = makeEngine();
    k->setParameter(kSyncType, 1.0f);
    // The voice holds 60 and 90 from earlier blocks; a panic sends 128
    // releases after a flood of presses.
    k->m_heldNoteCount[60] = 1;
    k->m_heldNoteCount[90] = 2;
    MidiBlock b;
    // The presses run twice over notes 36 to 85, so 90 is released without a press in this block,
    // and with the 128 releases and the last press the block carries 229 events. The list may thin
    // these out, but it may not lose the release of 90, which was held before.
    for (int i = 0; i < 100; ++i)
        b.on(36 + i % 50, 100);
    for (int n = 0; n < 128; ++n)
        b.off(n);
    b.on(70, 90);
    send(*k, b);
    ASSERT_GE(k->m_noteEventCount, 0);
    ASSERT_LT(k->m_noteEventCount, kNoteEventCapacity);
    EXPECT_EQ(k->m_noteEvents[k->m_noteEventCount].type, kNoteEventEnd);

    // Applied in order, the list leaves the voice holding exactly what the
    // whole block leaves it holding: only 70.
    std::array<bool, kMidiNotes> held{};
    // The replay starts from the voice's own state before the block. The last record for each note
    // decides, so 60 and 90 end released only if their releases are in the list, and 70 ends held
    // only if its press comes after its release.
    held[60] = held[90] = true;
    for (const NoteEvent& e : noteList(*k))
        held[std::size_t(e.note)] = e.type == kNoteEventOn;
    for (int n = 0; n < kMidiNotes; ++n)
        EXPECT_EQ(held[std::size_t(n)], n == 70) << "note " << n;
}

TEST(MidiInNoteList, SixtyThreeEventsFitAsTheyCame) {
    auto k = makeEngine();
    k->setParameter(kSyncType, 1.0f);
    MidiBlock b;
    // Velocities start at 1, since 0 would turn the first press into a release. Sixty-three
    // records fill indices 0 to 62 and the end marker stands at 63; at this size nothing may be
    // dropped or reordered.
    for (int i = 0; i < 63; ++i)
        b.on(i, 1 + i);
    send(*k, b);
    ASSERT_EQ(k->m_noteEventCount, 63);
    for (int i = 0; i < 63; ++i)
        EXPECT_EQ(k->m_noteEvents[i].note, i);
    EXPECT_EQ(k->m_noteEvents[63].type, kNoteEventEnd);
}

TEST(MidiInPitchBend, SetsSlideFlagsWhileRecording) {
    struct Case {
        int value;
        bool on, off;
    };
    const Case cases[] = {
        {8193, true, false}, {16383, true, false}, {8192, false, false}, {8191, false, true}, {0, false, true}};
    for (float sync : {0.0f, 0.5f, 1.0f}) {
        for (const Case& c : cases) {
            auto k = makeEngine();
            k->setParameter(kSyncType, sync);
            k->setParameter(kRecPatt, 1.0f);
            k->m_bendSlideOn = !c.on; // the opposite, so both flags must be written
            k->m_bendSlideOff = !c.off;
            send(*k, MidiBlock().bend(c.value));
            EXPECT_EQ(k->m_bendSlideOn, c.on) << c.value;
            EXPECT_EQ(k->m_bendSlideOff, c.off) << c.value;
        }
    }
}

TEST(MidiInPitchBend, IgnoredWhileNotRecordingAndKeptAfter) {
    auto k = makeEngine();
    k->setParameter(kRecPatt, 1.0f);
    send(*k, MidiBlock().bend(12000));
    k->setParameter(kRecPatt, 0.0f);
    EXPECT_TRUE(k->m_bendSlideOn);
    send(*k, MidiBlock().bend(100));
    EXPECT_TRUE(k->m_bendSlideOn);
    EXPECT_FALSE(k->m_bendSlideOff);
}

TEST(MidiInMalformed, ChangesNothing) {
    struct Bad {
        const char* what;
        MidiBlock block;
    };
    std::vector<Bad> bad;
    // The data bytes carry a set high bit. Cutting them to seven bits would make valid input, 0xC0
    // becoming note 64 for instance, so these cases show that such events are refused whole and
    // not masked.
    bad.push_back({"note on, note above 127", MidiBlock().add(0x90, 0xC0, 100)});
    bad.push_back({"note on, velocity above 127", MidiBlock().add(0x90, 40, 0xFF)});
    bad.push_back({"note off, note above 127", MidiBlock().add(0x80, 0xA8, 0)});
    bad.push_back({"pitch bend, byte above 127", MidiBlock().add(0xE0, 0x80, 0x7F)});
    bad.push_back({"controller", MidiBlock().add(0xB0, 40, 100)});
    bad.push_back({"aftertouch", MidiBlock().add(0xA0, 40, 100).add(0xD0, 40, 0)});
    bad.push_back({"program change", MidiBlock().add(0xC0, 2, 0)});
    bad.push_back({"system and real-time", MidiBlock().add(0xF0, 40, 100).add(0xF8, 0, 0).add(0xFF, 3, 3)});
    bad.push_back({"data byte as status", MidiBlock().add(0x10, 40, 100).add(0x7F, 2, 100)});
    bad.push_back(
        {"another event type", MidiBlock().add(0x90, 40, 100, 0, vst2::kVstSysExType).add(0x90, 2, 100, 0, 0)});
    bad.push_back({"empty pointers", MidiBlock().hole().hole()});
    for (float sync : {0.0f, 0.5f, 1.0f}) {
        for (Bad& b : bad) {
            auto k = makeEngine();
            k->setParameter(kSyncType, sync);
            k->setParameter(kRecPatt, 1.0f);
            send(*k, MidiBlock().on(50, 90)); // something held, so a stray release would show
            // In MIDI sync the press above is still in the list, and the next block clears it.
            // Emptying it beforehand keeps that normal clearing from showing up as a change made
            // by the bad block.
            k->m_noteEventCount = 0;
            k->m_noteEvents[0] = NoteEvent{};
            const Snapshot before(*k);
            send(*k, b.block);
            EXPECT_TRUE(Snapshot(*k) == before) << b.what << ", sync " << sync;
        }
    }
}

TEST(MidiInMalformed, NegativeCountIsAnEmptyBlock) {
    auto k = makeEngine();
    k->setParameter(kSyncType, 1.0f);
    MidiBlock b;
    b.on(60, 100);
    vst2::VstEvents* events = b.events();
    events->numEvents = -5;
    EXPECT_EQ(k->processEvents(events), 1);
    EXPECT_EQ(k->m_noteEventCount, 0);
    EXPECT_EQ(k->m_noteEvents[0].type, kNoteEventEnd);
}

TEST(MidiInHelpers, AppendAndRecordRefuseNotesOutsideTheTables) {
    auto k = makeEngine();
    // These calls go straight to the helpers, past the checks that events get in processEvents, so
    // each helper has to guard its own table index. Notes outside 0 to 127 add no record, while
    // too high a velocity is cut to 127 and the note kept.
    k->addNoteOn(-1, 100, 0);
    k->addNoteOn(128, 100, 0);
    k->addNoteOff(1000, 100, 0);
    EXPECT_EQ(k->m_noteEventCount, 0);
    k->addNoteOn(60, 300, 0);
    ASSERT_EQ(k->m_noteEventCount, 1);
    EXPECT_EQ(k->m_noteEvents[0].velocity, 127);
    EXPECT_EQ(k->m_noteEvents[1].type, kNoteEventEnd);

    k->recordPattern(31, 100, true);
    k->recordPattern(128, 100, true);
    k->recordPattern(-40, 100, true);
    for (int order : k->m_heldOrder)
        EXPECT_EQ(order, 0);
    k->setPitchBend(200, 64);
    EXPECT_FALSE(k->m_bendSlideOn);
    EXPECT_FALSE(k->m_bendSlideOff);

    k->addDelayedNoteOff(47);
    k->addDelayedNoteOff(128);
    k->addDelayedNoteOff(-1);
    for (int n = 0; n < kMidiNotes; ++n)
        EXPECT_EQ(k->m_delayedNoteOff[std::size_t(n)], n == 47) << n;
}

TEST(MidiInRecording, AHeldChordAndTheBendRecordIntoTheStartingSteps) {
    PlayHost h;
    Korvane& k = h.k();
    h.info.tempo = 2646000.0 / 32768.0; // 8192 samples per step
    k.setParameter(kRecPatt, 1.0f);
    send(k, MidiBlock().on(60, 100).on(48, 90).on(55, 70).bend(9000));
    h.play(0.0);
    h.run(4 * 8192, 512);
    Pattern* p = k.getCurrentPattern();
    // Step notes are MIDI notes less 35: 60, 48 and 55 give 25, 13 and 20. Three held notes over
    // four steps bring the first one back on the fourth.
    const int notes[4] = {25, 13, 20, 25}; // press order, rotating
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p->getStep(i)->getNote(), notes[i]) << i;
        EXPECT_TRUE(p->getStep(i)->getSlide()) << i;
        EXPECT_FALSE(p->getStep(i)->getAccent()) << i << ": the last velocity was 70";
    }

    // Bend below the centre and let go: slides are cleared, notes stay.
    send(k, MidiBlock().bend(100).off(60).off(48).off(55));
    const int before = p->getStep(5)->getNote();
    h.run(2 * 8192, 512);
    EXPECT_FALSE(p->getStep(4)->getSlide());
    EXPECT_FALSE(p->getStep(5)->getSlide());
    EXPECT_EQ(p->getStep(5)->getNote(), before);
}
