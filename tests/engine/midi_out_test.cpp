// MIDI output: the ring, the hand-over to the host, frame order, and one
// note-off for every note-on whatever the transport does.
#include "tests/support/play_host.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

using testing_support::MidiOut;
using testing_support::PlayHost;

namespace {

// 60 s at 44100 Hz is 2646000 samples; divided by 32768 samples per beat, or four steps of 8192,
// it gives about 80.75 BPM. Step starts then fall on whole samples, which lets the tests name
// exact frames.
constexpr double kExactTempo = 2646000.0 / 32768.0; // 8192 samples per step

std::vector<MidiOut> handedOver(const Korvane& k) {
    std::vector<MidiOut> r;
    for (int i = 0; i < k.m_vstEvents.numEvents; ++i) {
        const auto* e = reinterpret_cast<const vst2::VstMidiEvent*>(k.m_vstEvents.events[i]);
        r.push_back(
            {e->deltaFrames, std::uint8_t(e->midiData[0]), std::uint8_t(e->midiData[1]), std::uint8_t(e->midiData[2])});
    }
    return r;
}

// Every note strictly alternates on, off; nothing may be left sounding.
void expectPaired(const std::vector<MidiOut>& events, bool allEnded, const char* what) {
    // A note not seen before starts as false, so a note-off that comes first fails just like a
    // doubled one. Each status other than 0x90 is treated as a note-off. Pass allEnded as false
    // when the run stops in mid-pattern, where a note may rightly still sound.
    std::map<int, bool> sounding;
    for (const MidiOut& e : events) {
        bool& on = sounding[e.data1];
        if (e.status == 0x90) {
            ASSERT_FALSE(on) << what << ": note " << e.data1 << " struck again at " << e.frame << " without a note-off";
            on = true;
        } else {
            ASSERT_TRUE(on) << what << ": note-off of " << e.data1 << " at " << e.frame << " for no note-on";
            on = false;
        }
    }
    if (allEnded) {
        for (const auto& [note, on] : sounding)
            EXPECT_FALSE(on) << what << ": note " << note << " never ended";
    }
}

} // namespace

TEST(MidiRing, HoldsAllButOneSlot) {
    PlayHost h;
    Korvane& k = h.k();
    // Writes one message more than the ring can hold. Each is packed with the status in the low
    // byte, then note and velocity: i = 1 gives 0x400190. The last one must be dropped, not the
    // oldest overwritten, so the newest frame handed over is the ring size less 2.
    for (int i = 0; i < kMidiOutRingSize; ++i)
        k.addMidiMsg(0x90ul | (unsigned long)(i % 128) << 8 | 64ul << 16, i);
    EXPECT_TRUE(k.m_midiOutOverflow);
    k.PrepareEventList();
    const auto events = handedOver(k);
    ASSERT_EQ(events.size(), std::size_t(kMidiOutRingSize - 1));
    EXPECT_EQ(events.back().frame, kMidiOutRingSize - 2);
    k.PrepareEventList();
    EXPECT_EQ(k.m_vstEvents.numEvents, 0) << "the ring is empty after a hand-over";
}

TEST(MidiRing, EventRecordsCarryFrameAndBytes) {
    PlayHost h;
    Korvane& k = h.k();
    k.addMidiMsg(0x90, 60, 127, 17);
    EXPECT_TRUE(k.m_pendingNoteOn[60]);
    EXPECT_FALSE(k.sendMidiOut(0x90, 60, 127)) << "no CoreMIDI port here";
    k.PrepareEventList();
    ASSERT_EQ(k.m_vstEvents.numEvents, 1);
    const auto* e = reinterpret_cast<const vst2::VstMidiEvent*>(k.m_vstEvents.events[0]);
    EXPECT_EQ(e->type, vst2::kVstMidiType);
    EXPECT_EQ(e->byteSize, 32);
    EXPECT_EQ(e->flags, vst2::kVstMidiEventIsRealtime);
    EXPECT_EQ(e->deltaFrames, 17);
    EXPECT_EQ(std::uint8_t(e->midiData[0]), 0x90);
    EXPECT_EQ(e->midiData[1], 60);
    EXPECT_EQ(e->midiData[2], 127);
}

TEST(MidiRing, EventsGoOutInFrameOrder) {
    PlayHost h;
    Korvane& k = h.k();
    // Sorting goes by frame and must keep the queue order within a frame: both events of note 41
    // are at frame 10, and swapped they would be a note-off before its note-on, leaving the note
    // hanging.
    k.addMidiMsg(0x80, 40, 0, 256);
    k.addMidiMsg(0x90, 41, 64, 10);
    k.addMidiMsg(0x80, 41, 0, 10);
    k.addMidiMsg(0x90, 42, 64, 300);
    k.PrepareEventList();
    const auto events = handedOver(k);
    const std::vector<MidiOut> expected = {
        {10, 0x90, 41, 64}, {10, 0x80, 41, 0}, {256, 0x80, 40, 0}, {300, 0x90, 42, 64}};
    EXPECT_EQ(events, expected);
}

// Hosts that keep only the last list, or append each list to the block's
// events, both get every note of a block in frame order.
TEST(MidiHandOver, ALongBlockGoesOutInOneListInFrameOrder) {
    struct Case {
        float rate;
        double tempo;
        int frames;
    } cases[] = {{8000.0f, 300.0, 16384},  {8000.0f, 1000.0, 16384},  {11025.0f, 600.0, 8192},
                 {16000.0f, 999.0, 16384}, {44100.0f, 1000.0, 16384}, {192000.0f, 300.0, 16384}};
    for (const Case& c : cases) {
        PlayHost h(c.rate, 512); // announced far shorter
        h.info.tempo = c.tempo;
        h.play(0.0);
        h.run(4 * std::int64_t(c.frames), c.frames);
        const std::string at = std::to_string(int(c.rate)) + " Hz, " + std::to_string(c.tempo) + " BPM";
        EXPECT_EQ(h.mostHandOversInABlock, 1) << at;
        EXPECT_FALSE(h.descendingSeen) << at;
        EXPECT_FALSE(h.k().m_midiOutOverflow) << at;
        // A block holds frames * tempo / (15 * rate) steps; the first case gives 16384 * 300 /
        // 120000, or 40 whole ones. Over four blocks about half of the steps or more must have
        // struck a note, here more than 80.
        EXPECT_GT(h.notesOn().size(), 4u * std::size_t(c.frames * c.tempo / (15.0 * c.rate)) / 2) << at;
        expectPaired(h.events, false, at.c_str());
    }
}

TEST(MidiHandOver, ABlockTooLongForTheRingGoesOutInPartsThatFollowEachOther) {
    // 16 s at 8000 Hz and 1000 BPM: over a thousand steps in one block.
    PlayHost h(8000.0f, 512);
    h.info.tempo = 1000.0;
    h.play(0.0);
    // A step lasts 15 * 8000 / 1000 = 120 samples, so each block of 131072 spans 1092 steps. At
    // least two lists are needed, and their frames may not go backwards from one part to the next.
    h.run(2 * 131072, 131072);
    EXPECT_GE(h.mostHandOversInABlock, 2);
    EXPECT_FALSE(h.descendingSeen);
    EXPECT_FALSE(h.k().m_midiOutOverflow);
    expectPaired(h.events, false, "parts");
}

TEST(MidiPending, ResetEndsOwedNotesAndHandsThemOverAtOnce) {
    PlayHost h;
    Korvane& k = h.k();
    k.resetPendingNote();
    EXPECT_EQ(h.handOvers, 0);
    k.addMidiMsg(0x90, 45, 64, 0);
    k.addMidiMsg(0x90, 40, 64, 0);
    // Takes the note-ons out first, so that the reset finds an empty ring but two owed notes. Its
    // note-offs come by ascending note number, 40 before 45, though 45 was struck first.
    k.PrepareEventList();
    k.resetPendingNote();
    ASSERT_EQ(h.handOvers, 1);
    const std::vector<MidiOut> expected = {{0, 0x80, 40, 0}, {0, 0x80, 45, 0}};
    EXPECT_EQ(h.events, expected);
    EXPECT_FALSE(k.m_pendingNoteOn[40]);
    EXPECT_FALSE(k.m_pendingNoteOn[45]);
}

TEST(MidiPending, DeferredNoteOffNeverCutsARestruckNote) {
    // Note A slides into B at step 1; A comes back at step 2, in the block in
    // whose middle A's deferred note-off would fall.
    PlayHost h(44100.0f, 16384);
    Pattern* p = h.k().getCurrentPattern();
    const int notes[] = {12, 14, 12, 14};
    for (int i = 0; i < 16; ++i) {
        p->setStepNote(notes[i % 4], i);
        p->setStepSlide(i % 4 == 0, i);
        p->setStepAccent(false, i);
    }
    h.info.tempo = kExactTempo;
    h.play(0.0);
    h.run(4 * 16384, 16384);
    std::vector<MidiOut> a;
    for (const MidiOut& e : h.events)
        if (e.data1 == 47)
            a.push_back(e);
    // A, MIDI 47, is struck with a slide on step 0 and held over step 1; its note-off lands at
    // 16384, ahead of the new strike on the same frame. That strike has no slide and ends 3881
    // samples into its step. The second half repeats this from step 4.
    const std::vector<MidiOut> expected = {
        {0, 0x90, 47, 64},     {16384, 0x80, 47, 0}, {16384, 0x90, 47, 64}, {16384 + 3881, 0x80, 47, 0},
        {32768, 0x90, 47, 64}, {49152, 0x80, 47, 0}, {49152, 0x90, 47, 64}, {49152 + 3881, 0x80, 47, 0}};
    EXPECT_EQ(a, expected);
    expectPaired(h.events, false, "restrike");
}

TEST(MidiPending, ARepositionedNoteIsSentAgain) {
    // The first step's note equals the last one that sounded: it still goes
    // out after the host stops and starts again.
    PlayHost h;
    Pattern* p = h.k().getCurrentPattern();
    // With a single step the note is the same at each start, so it would stay silent if a repeat
    // of the last note were suppressed. Half a step is played, then 2048 samples pass stopped,
    // which puts the second strike at 4096 + 2048 = 6144.
    p->setNBStep(1);
    h.k().setStepLength();
    h.info.tempo = kExactTempo;
    h.play(0.0);
    h.run(4096, 512);
    h.stop();
    h.run(2048, 512);
    h.play(0.0);
    h.run(4096, 512);
    const auto on = h.notesOn();
    ASSERT_EQ(on.size(), 2u);
    EXPECT_EQ(on[1].frame, 6144);
    expectPaired(h.events, false, "restart");
}

TEST(MidiPending, EveryNoteOnGetsOneNoteOffWhateverTheTransportDoes) {
    std::mt19937 rng(7);
    for (int run = 0; run < 6; ++run) {
        PlayHost h(44100.0f, 1024);
        Korvane& k = h.k();
        k.m_song->getPattern(1)->setNBStep(5);
        auto uniform = [&](int n) { return int(rng() % unsigned(n)); };
        h.play(0.0);
        for (int b = 0; b < 1500; ++b) {
            // About three blocks in eight get one of the fifteen actions and the rest just play
            // on. The generator is seeded once, outside the loop over the runs, so the six runs
            // differ.
            switch (uniform(40)) {
            case 0:
                h.stop();
                break;
            case 1:
                h.play(uniform(64) * 0.37);
                break;
            case 2:
                h.locate(uniform(64) * 0.29);
                break; // loops and jumps
            case 3:
                h.info.ppqPos += 0.013 * (uniform(3) - 1);
                break; // unflagged jumps
            case 4:
                h.info.tempo = 40.0 + uniform(260);
                break;
            case 5:
                k.setParameter(kTriggerPt, uniform(4) / 32.0f);
                break;
            case 6:
                k.setParameter(kPattSync, uniform(5) / 4.0f);
                break;
            case 7:
                k.setParameter(kSyncType, uniform(2) * 0.5f);
                break; // host and internal
            case 8:
                k.internalPlay();
                break;
            case 9:
                k.internalStop();
                break;
            case 10:
                k.setParameter(kGate, uniform(11) / 10.0f);
                break;
            case 11:
                k.setParameter(kGroove, uniform(11) / 10.0f);
                break;
            case 12:
                k.getCurrentPattern()->setStepSlide(uniform(2) == 1, uniform(16));
                break;
            case 13:
                k.getCurrentPattern()->setStepNote(uniform(4) * 2, uniform(16));
                break;
            case 14:
                k.setParameter(kSyncType, 1.0f);
                break; // midi in: the sequencer fades out
            default:
                break;
            }
            h.block(1 + uniform(1024));
            ASSERT_FALSE(h.descendingSeen);
        }
        // Back in host sync and stopped, the engine gets some more blocks so that deferred
        // note-offs can go out; then no note may sound and no owed flag may be left.
        k.setParameter(kSyncType, 0.0f);
        h.stop();
        h.run(4096, 1024);
        EXPECT_EQ(h.handOversOutsideBlock, 0);
        expectPaired(h.events, true, "random transport");
        for (int note = 0; note < 128; ++note)
            EXPECT_FALSE(k.m_pendingNoteOn[std::size_t(note)]) << note;
    }
}

TEST(MidiPending, NothingWaitsInTheQueueWhileStopped) {
    PlayHost h;
    Pattern* p = h.k().getCurrentPattern();
    for (int i = 0; i < 16; ++i)
        p->setStepSlide(true, i); // notes end only by deferral
    h.info.tempo = kExactTempo;
    h.play(0.0);
    // The stop falls 512 samples into step 1. With no later steps to end them, the slid notes must
    // be closed once the host has stopped, and equal read and write positions show that nothing is
    // left in the ring.
    h.run(8192 + 512, 512); // step 1 has just started
    h.stop();
    h.run(4096, 512);
    EXPECT_EQ(h.k().m_midiOutRead, h.k().m_midiOutWrite);
    expectPaired(h.events, true, "stop");
}
