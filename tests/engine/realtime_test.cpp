// The audio thread never touches the heap: every allocation and release in
// this binary is counted while processEvents and processReplacing run,
// across sync modes, distortion types, pattern switches and transport moves.
#include "tests/support/play_host.h"

#include <gtest/gtest.h>

#include "tests/support/heap_hooks.h"

#include <cstdlib>

using testing_support::HeapCount;
using testing_support::PlayHost;

namespace {

// The largest block a counted call here asks for. Fixture renders it once, so later blocks find
// the host's buffers big enough.
constexpr int kMaxBlock = 20000;

// One counted block; the host's buffers are already sized.
long countedBlock(PlayHost& h, int n) {
    HeapCount count;
    h.block(n);
    return count.calls();
}

long countedEvents(Korvane& k, int status, int note, int velocity) {
    vst2::VstMidiEvent e{};
    e.type = vst2::kVstMidiType;
    e.byteSize = sizeof e;
    e.midiData[0] = char(status);
    e.midiData[1] = char(note);
    e.midiData[2] = char(velocity);
    // Starts like VstEvents but has room for one event pointer, and sits on the stack so that
    // building the list allocates nothing.
    struct {
        vst2::int32 numEvents;
        vst2::intptr reserved;
        vst2::VstEvent* events[1];
    } list{1, 0, {reinterpret_cast<vst2::VstEvent*>(&e)}};
    // Counting starts at construction, so the counter comes after the message is built and
    // directly before the call it measures.
    HeapCount count;
    k.processEvents(reinterpret_cast<vst2::VstEvents*>(&list));
    return count.calls();
}

struct Fixture {
    explicit Fixture(float rate = 44100.0f, int block = 512) : h(rate, block) {
        h.block(kMaxBlock); // sizes the host's buffers outside the count
    }
    // Runs blocks of mixed sizes; returns the heap calls seen.
    long run(int blocks) {
        // The sizes run from 1 to 700 in an uneven order (1, 98, 195, up to 680, then 77), so some
        // blocks are longer than the 512 frames announced.
        long calls = 0;
        for (int b = 0; b < blocks; ++b)
            calls += countedBlock(h, 1 + (b * 97) % 700);
        return calls;
    }
    PlayHost h;
};

} // namespace

TEST(HeapCounter, SeesAllocations) {
    if (!testing_support::kHeapHooks)
        GTEST_SKIP() << "the heap belongs to the sanitizer in this build";
    HeapCount count;
    // The volatile pointers keep the compiler from removing the unused pairs. Two allocations and
    // two releases make 4 calls, and the bytes cancel out.
    void* volatile p = std::malloc(16);
    std::free(p);
    int* volatile q = new int(3);
    delete q;
    EXPECT_EQ(count.calls(), 4);
    EXPECT_EQ(count.bytes(), 0);
}

TEST(RealTime, HostSyncThroughEveryTransportChange) {
    Fixture f;
    PlayHost& h = f.h;
    Korvane& k = h.k();
    EXPECT_EQ(f.run(20), 0) << "stopped";
    // The warm-up block ran with the transport stopped, so anything the engine allocated on first
    // playing would fall inside this count.
    h.play(0.0);
    EXPECT_EQ(f.run(200), 0) << "playing";
    h.locate(7.3);
    EXPECT_EQ(f.run(50), 0) << "jump";
    h.info.tempo = 173.0;
    EXPECT_EQ(f.run(50), 0) << "tempo change";
    h.info.tempo = 0.0;
    EXPECT_EQ(f.run(20), 0) << "bad tempo";
    h.giveTimeInfo = false;
    EXPECT_EQ(f.run(20), 0) << "no time info";
    h.giveTimeInfo = true;
    h.info.tempo = 120.0;
    h.stop();
    EXPECT_EQ(f.run(20), 0) << "stop";
    h.play(-1.0);
    EXPECT_EQ(f.run(100), 0) << "count-in";
    EXPECT_EQ(countedBlock(h, 20000), 0) << "longer block than announced";
    k.setParameter(kRecPatt, 1.0f);
    EXPECT_EQ(countedEvents(k, 0x90, 60, 100), 0);
    EXPECT_EQ(countedEvents(k, 0x90, 2, 100), 0) << "a pattern trigger note";
    EXPECT_EQ(countedEvents(k, 0xE0, 0, 100), 0) << "bend";
    EXPECT_EQ(f.run(100), 0) << "recording";
    EXPECT_EQ(countedEvents(k, 0x80, 60, 0), 0);
}

TEST(RealTime, PatternSwitchesAtEverySyncMode) {
    Fixture f;
    PlayHost& h = f.h;
    Korvane& k = h.k();
    h.play(0.0);
    for (int mode = 0; mode < 5; ++mode) {
        // The values 0, 0.25, 0.5, 0.75 and 1 select the five modes in turn, and the trigger value
        // changes with each pass so that every mode has a switch to carry out.
        k.setParameter(kPattSync, mode / 4.0f);
        k.setParameter(kTriggerPt, float(mode + 1) / 32.0f);
        EXPECT_EQ(f.run(300), 0) << mode;
    }
    // The request is made outside the count; only the blocks that follow it are measured.
    k.PatternRandom1(-1);
    EXPECT_EQ(f.run(5), 0) << "randomise request";
}

TEST(RealTime, InternalAndMidiSync) {
    Fixture f;
    PlayHost& h = f.h;
    Korvane& k = h.k();
    k.setParameter(kSyncType, 0.5f);
    k.internalPlay();
    EXPECT_EQ(f.run(200), 0) << "internal";
    k.internalStop();
    EXPECT_EQ(f.run(20), 0) << "internal stop";
    k.internalPlay();
    EXPECT_EQ(f.run(20), 0);
    // The internal transport is still running here, so the change of sync type has to fade the
    // voice out inside counted blocks.
    k.setParameter(kSyncType, 1.0f);
    EXPECT_EQ(f.run(20), 0) << "fade to midi in";
    EXPECT_EQ(countedEvents(k, 0x90, 48, 100), 0);
    EXPECT_EQ(f.run(50), 0) << "midi in";
    EXPECT_EQ(countedEvents(k, 0x80, 48, 0), 0);
    EXPECT_EQ(f.run(50), 0);
    h.play(0.0);
    k.setParameter(kSyncType, 0.0f);
    EXPECT_EQ(f.run(50), 0) << "back to host sync";
}

TEST(RealTime, EveryDistortionTypeAndTheDelay) {
    Fixture f;
    PlayHost& h = f.h;
    Korvane& k = h.k();
    h.play(0.0);
    k.setParameter(kDelayOn, 1.0f);
    k.setParameter(kDelayPing, 1.0f);
    k.setParameter(kDisto, 1.0f);
    for (int type = 0; type < 4; ++type) {
        // The added 0.01 keeps the value clear of the borders between quarters: 0.01, 0.26, 0.51
        // and 0.76.
        k.setParameter(kDistSel, type / 4.0f + 0.01f);
        k.setParameter(kDelayFilter, type / 3.0f);
        EXPECT_EQ(f.run(60), 0) << type;
        // Switching off and on again between types also counts the blocks on both sides of the
        // bypass.
        k.setParameter(kDisto, 0.0f);
        EXPECT_EQ(f.run(5), 0) << type << " off";
        k.setParameter(kDisto, 1.0f);
    }
    k.setParameter(kDelaySync, 0.0f);
    k.setParameter(kDelayTime, 0.9f);
    EXPECT_EQ(f.run(60), 0) << "free delay time";
}

TEST(RealTime, LowHostRates) {
    Fixture f(11025.0f, 512);
    f.h.play(0.0);
    EXPECT_EQ(f.run(100), 0);
    EXPECT_EQ(countedBlock(f.h, 3000), 0) << "longer block than announced";
}
