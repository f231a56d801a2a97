// Sequencer state: step times, pattern triggers and their sync points, the
// internal transport, step recording, and hand-over from other threads.
#include "tests/support/play_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using testing_support::MidiOut;
using testing_support::PlayHost;

namespace {

// Slot 1 plays note 30 (MIDI 65) on every step, so its first note-on shows
// the sample at which a switch happened.
void writeMarkerPattern(Korvane& k, int slot = 1) {
    Pattern* p = k.m_song->getPattern(slot);
    for (int i = 0; i < 16; ++i) {
        p->setStepNote(30, i);
        // With slide off, each step sends a note-on of its own, so the first marker note falls
        // exactly on the switch.
        p->setStepSlide(false, i);
    }
}

// Gives the frame counted from the start of the run, or -1 if the note never went out; the host
// stop test relies on that -1.
std::int64_t firstNoteOn(const PlayHost& h, int midi) {
    for (const MidiOut& e : h.notesOn())
        if (e.data1 == midi)
            return e.frame;
    return -1;
}

// Reads by storage index, so a test can also look at steps that lie beyond the pattern's current
// length.
std::vector<double> stepTimes(Korvane& k, int n) {
    std::vector<double> t;
    for (int i = 0; i < n; ++i)
        t.push_back(k.getCurrentPattern()->getStorageStep(i)->getTimeStart());
    return t;
}

} // namespace

TEST(StepTimes, GrooveDelaysOddStepsWithinTheLength) {
    auto h = std::make_unique<PlayHost>();
    Korvane& k = h->k();
    k.setParameter(kGroove, 1.0f);
    // Times are in beats, a quarter beat per step. Full groove moves odd steps 0.09375 later: 0.25
    // becomes 0.34375 and 0.75 becomes 0.84375, while even steps stay on the grid.
    EXPECT_EQ(stepTimes(k, 4), (std::vector<double>{0.0, 0.34375, 0.5, 0.84375}));
    k.getCurrentPattern()->setNBStep(5);
    // Only steps 0 to 4 are inside the length now, so step 3 goes back to 0.75 while steps 5 and 7
    // keep the delay of full groove. Step 6 is even and never had one.
    k.setParameter(kGroove, 0.0f);
    const auto t = stepTimes(k, 8);
    EXPECT_EQ(t[3], 0.75);
    EXPECT_EQ(t[5], 0.34375 + 1.0) << "beyond the length, times stay";
    EXPECT_EQ(t[6], 1.5);
    EXPECT_EQ(t[7], 0.84375 + 1.0);
}

TEST(PatternTrigger, StoppedSwitchesAtOnceAndPlayingQueues) {
    PlayHost h;
    Korvane& k = h.k();
    // Indices run from 0 to 31. 32 is refused and leaves pattern 0 current.
    k.triggerPattern(32, 0);
    EXPECT_EQ(k.m_currentPatternIndex, 0);
    k.triggerPattern(3, 0);
    EXPECT_EQ(k.m_currentPatternIndex, 3);
    EXPECT_EQ(k.getCurrentPattern(), k.m_song->getPattern(3));
    EXPECT_EQ(k.m_currentStep, 0);
    EXPECT_FALSE(k.m_switchPending);

    h.play(0.0);
    h.run(1024, 512);
    // The parameter is scaled by 32, so 5/32 asks for pattern 5. While playing, the index only
    // waits in m_triggerIndex and pattern 3 stays current.
    k.setParameter(kTriggerPt, 5.0f / 32.0f);
    EXPECT_EQ(k.m_currentPatternIndex, 3);
    EXPECT_TRUE(k.m_switchPending);
    EXPECT_EQ(k.m_triggerIndex, 5);
}

// Each case plays from beat 0, asks for pattern 1 after 1024 frames and reads the switch frame
// from the first marker note. Sync points are counted from the start of play, not from the
// trigger: one step gives 5512, not 1024 + 5512. A 16-step pattern is as long as a bar, so only
// the 7-step case tells AUTO from the bar mode.
TEST(PatternTrigger, SwitchesAtTheSyncPointOfEachMode) {
    struct Case {
        float pattSync;
        int steps; // of the playing pattern
        std::int64_t at;
    };
    // 120 BPM at 44100 Hz, trigger between blocks at frame 1024.
    const Case cases[] = {
        {0.0f, 16, 1024}, // free: the next sample
        {0.25f, 16, 5512}, // one step: int(0.25 x 22050)
        {0.5f, 16, 22050}, // one beat
        {0.75f, 16, 88200}, // one bar
        {1.0f, 16, 88200}, // AUTO: int(16 x 5512.5)
        {1.0f, 7, 38587}, // AUTO: int(7 x 5512.5)
    };
    for (const Case& c : cases) {
        PlayHost h;
        Korvane& k = h.k();
        writeMarkerPattern(k);
        k.setParameter(kPattSync, c.pattSync);
        k.getCurrentPattern()->setNBStep(c.steps);
        k.setStepLength();
        h.play(0.0);
        h.run(1024, 512);
        k.setParameter(kTriggerPt, 1.0f / 32.0f);
        // Ends at frame 101024, past the latest expected switch at 88200.
        h.run(100000, 512);
        EXPECT_EQ(firstNoteOn(h, 65), c.at) << c.pattSync << " " << c.steps;
        EXPECT_EQ(k.m_currentPatternIndex, 1);
    }
}

TEST(PatternTrigger, HostStopDropsAQueuedSwitch) {
    PlayHost h;
    Korvane& k = h.k();
    writeMarkerPattern(k);
    h.play(0.0);
    h.run(1024, 512);
    k.setParameter(kTriggerPt, 1.0f / 32.0f);
    // No block runs between the trigger and the stop, so the switch is still queued when the host
    // stops.
    h.stop();
    h.run(100000, 512);
    EXPECT_FALSE(k.m_switchPending);
    EXPECT_EQ(k.m_currentPatternIndex, 0);
    EXPECT_EQ(firstNoteOn(h, 65), -1);
}

TEST(PatternTrigger, SwitchWhileStoppedRestartsTheNewPatternAtItsStart) {
    PlayHost h;
    Korvane& k = h.k();
    writeMarkerPattern(k);
    h.play(0.0);
    // At 5512.5 samples per step, 30000 samples end inside step 5, so finding step 0 later proves
    // a restart and not a position that never moved.
    h.run(30000, 512);
    h.stop();
    h.run(2048, 512);
    k.triggerPattern(1, 0);
    // Blocks still run after the trigger with the host stopped; they must leave the new pattern at
    // its start and no step open for recording.
    h.run(2048, 512);
    EXPECT_EQ(k.m_currentStep, 0);
    EXPECT_EQ(k.m_patternPosition, 0.0);
    EXPECT_EQ(k.m_recordStep, nullptr);
}

TEST(InternalTransport, PlayStartsAtStepZeroAndStopFades) {
    // 120 BPM at 65536 Hz: 32768 samples per beat, 8192 per step.
    PlayHost h(65536.0f, 512);
    Korvane& k = h.k();
    for (int i = 0; i < 16; ++i)
        k.getCurrentPattern()->setStepSlide(false, i); // a note-on at every step
    k.internalPlay();
    EXPECT_FALSE(k.m_internalPlaying) << "only in internal sync";
    k.setParameter(kSyncType, 0.5f);
    // Choosing internal sync does not start anything by itself: no event goes out until
    // internalPlay.
    h.run(1024, 512);
    EXPECT_TRUE(h.events.empty());
    k.internalPlay();
    EXPECT_TRUE(k.m_internalPlaying);
    // Audio is kept from here on, so audioL[0] is frame 1024, while event frames still count from
    // the first block. That is why the note frames below carry an offset of 1024 and the fade
    // index does not.
    h.keepAudio = true;
    h.run(44100, 512);
    const auto on = h.notesOn();
    ASSERT_GE(on.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(on[i].frame, 1024 + 8192 * std::int64_t(i)) << i;

    k.internalStop();
    EXPECT_FALSE(k.m_internalPlaying);
    h.run(1024, 512);
    EXPECT_TRUE(k.m_voiceStopped);
    // The first sample after the stop, as an index into the kept audio. It must still sound,
    // because the stop fades instead of cutting; the fade has to be over within 441 samples.
    const std::size_t fadeStart = 44100;
    EXPECT_NE(h.audioL[fadeStart], 0.0f);
    for (std::size_t i = fadeStart + 441; i < h.audioL.size(); ++i)
        ASSERT_EQ(h.audioL[i], 0.0f) << i;
    // Each note-on has its note-off, so the stop leaves no note hanging at the receiver.
    EXPECT_EQ(h.notesOn().size(), h.notesOff().size());
}

// Both calls of a pair arrive before any block has run, and the later one decides: play then stop
// gives silence, stop then play gives notes.
TEST(InternalTransport, PlayThenStopBeforeABlockEndsStopped) {
    PlayHost h;
    Korvane& k = h.k();
    k.setParameter(kSyncType, 0.5f);
    k.internalPlay();
    k.internalStop();
    h.run(4096, 512);
    EXPECT_TRUE(h.events.empty());
    k.internalStop();
    k.internalPlay();
    h.run(4096, 512);
    EXPECT_FALSE(h.events.empty());
}

TEST(StepRecording, HeldNotesRotateInPressOrder) {
    PlayHost h;
    Korvane& k = h.k();
    Pattern* p = k.getCurrentPattern();
    // Sets the step to record into and calls the recorder directly, so no audio runs and the test
    // alone decides which step comes next.
    auto recordInto = [&](int step) {
        k.m_play.recordStep = p->getStep(step);
        k.processRecordPatternNote();
    };
    // m_heldOrder is indexed by MIDI note and holds the order of the press, from 1; 0 means not
    // held.
    k.m_heldOrder[60] = 1;
    k.m_heldOrder[48] = 2;
    k.m_heldOrder[55] = 3;
    k.m_lastVelocity = 100;
    // Step notes are the MIDI note minus 35. The presses 60, 48, 55 are written as 25, 13, 20, and
    // the fourth step wraps round to 25. Order of press counts, not pitch.
    for (int i = 0; i < 4; ++i)
        recordInto(i);
    EXPECT_EQ(p->getStep(0)->getNote(), 25);
    EXPECT_EQ(p->getStep(1)->getNote(), 13);
    EXPECT_EQ(p->getStep(2)->getNote(), 20);
    EXPECT_EQ(p->getStep(3)->getNote(), 25);
    EXPECT_TRUE(p->getStep(3)->getAccent());

    k.m_heldOrder.fill(0);
    recordInto(4);
    EXPECT_EQ(p->getStep(4)->getNote(), 12) << "nothing held: the step keeps its note";
    k.m_heldOrder[60] = 1;
    k.m_heldOrder[48] = 2;
    // The empty pass on step 4 has reset the rotation. Carried on from step 3, it would have taken
    // the second press, 48, and written 13.
    recordInto(5);
    EXPECT_EQ(p->getStep(5)->getNote(), 25) << "the rotation restarts at the first press";
}

TEST(StepRecording, RangeAccentAndBendFlags) {
    struct Case {
        int note;
        int velocity;
        int stepNote;
        bool accent;
    };
    // Notes 35 to 94 map to 0 to 59. Notes outside that range are written as 0 and not clamped to
    // the nearest end, so 95 gives 0 and not 59. The accent depends on velocity alone, from 83 up,
    // and is set even when the note is out of range.
    const Case cases[] = {
        {95, 100, 0, true}, {94, 83, 59, true}, {36, 82, 1, false}, {35, 10, 0, false}, {20, 127, 0, true}};
    for (const Case& c : cases) {
        PlayHost h;
        Korvane& k = h.k();
        // The recorder writes through recordStep, so pattern 2 is filled although it is not the
        // current one, and it must not be marked as modified.
        Pattern* p = k.m_song->getPattern(2);
        k.m_heldOrder[std::size_t(c.note)] = 1;
        k.m_lastVelocity = c.velocity;
        k.m_play.recordStep = p->getStep(0);
        k.processRecordPatternNote();
        EXPECT_EQ(p->getStep(0)->getNote(), c.stepNote) << c.note;
        EXPECT_EQ(p->getStep(0)->getAccent(), c.accent) << c.velocity;
        EXPECT_FALSE(p->isModified());
    }
    PlayHost h;
    Korvane& k = h.k();
    Pattern* p = k.getCurrentPattern();
    k.m_play.recordStep = p->getStep(0);
    // No key is held here: the bend flags change the slide without needing a note.
    k.m_bendSlideOn = true;
    k.processRecordPatternNote();
    EXPECT_TRUE(p->getStep(0)->getSlide());
    k.m_bendSlideOff = true;
    k.processRecordPatternNote();
    EXPECT_FALSE(p->getStep(0)->getSlide()) << "the clear comes second";
    k.m_play.recordStep = nullptr;
    k.processRecordPatternNote(); // nothing to write into
}

TEST(StepRecording, HeldMidiNotesAreWrittenIntoTheStepsAsTheyStart) {
    PlayHost h;
    Korvane& k = h.k();
    k.setParameter(kRecPatt, 1.0f);
    // 2646000 is 44100 x 60, so this tempo, about 80.75 BPM, gives exactly 32768 samples per beat
    // and whole-number step starts.
    h.info.tempo = 2646000.0 / 32768.0; // 8192 samples per step
    h.play(0.0);
    // Note-on for 62 at velocity 100, which the steps must show as 62 - 35 = 27 with an accent. No
    // note-off follows, so the key stays held through all three steps.
    vst2::VstMidiEvent on{};
    on.type = vst2::kVstMidiType;
    on.byteSize = sizeof on;
    on.midiData[0] = char(0x90);
    on.midiData[1] = 62;
    on.midiData[2] = 100;
    // Laid out like VstEvents with room for a single event, so its address can be passed as one.
    struct {
        vst2::int32 numEvents;
        vst2::intptr reserved;
        vst2::VstEvent* events[1];
    } list{1, 0, {reinterpret_cast<vst2::VstEvent*>(&on)}};
    // Delivered before the first block, so the key is already held when step 0 starts.
    k.processEvents(reinterpret_cast<vst2::VstEvents*>(&list));
    h.run(3 * 8192, 512);
    Pattern* p = k.getCurrentPattern();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p->getStep(i)->getNote(), 27) << i;
        EXPECT_TRUE(p->getStep(i)->getAccent()) << i;
    }
    // The recorded note is what goes out.
    for (const MidiOut& e : h.notesOn())
        EXPECT_EQ(e.data1, 62);
}

TEST(HandOver, OtherThreadsChangeTheSequencerWhileItPlays) {
    // Run under ThreadSanitizer to see the hand-over; here it must stay sound.
    PlayHost h;
    Korvane& k = h.k();
    h.play(0.0);
    std::atomic<bool> done{false};
    std::thread ui([&] {
        int i = 0;
        while (!done) {
            // i is already incremented inside the cases: case 0 sees 1, 9, 17 and so on, and so
            // triggers patterns 1, 9, 17 and 25.
            switch (i++ % 8) {
            case 0:
                k.triggerPattern(i % 32, 0);
                break;
            case 1:
                k.setParameter(kSyncType, (i % 3) * 0.4f);
                break;
            case 2:
                k.internalPlay();
                break;
            case 3:
                k.internalStop();
                break;
            case 4:
                k.setParameter(kNbStep, float(i % 16) / 15.0f);
                break;
            case 5:
                k.setParameter(kGroove, float(i % 10) / 10.0f);
                break;
            case 6:
                k.setParameter(kPattSync, float(i % 5) / 4.0f);
                break;
            default:
                k.getCurrentPattern()->setStepNote(i % 61, i % 16);
                break;
            }
        }
    });
    h.keepAudio = true;
    // The host starts at every hundredth block and stops 50 blocks later, 20 rounds in all, each
    // from a beat between 0 and 6.
    for (int b = 0; b < 2000; ++b) {
        if (b % 100 == 50)
            h.stop();
        if (b % 100 == 0)
            h.play(double(b % 7));
        h.block(256);
    }
    // The checks wait until the thread has joined: they then read settled state, and a failing
    // ASSERT cannot return while the thread is still running, which would end the whole program.
    done = true;
    ui.join();
    for (float v : h.audioL)
        ASSERT_TRUE(std::isfinite(v));
    // The raw step counter may stand at 64, one past the last index, but playingStep has to stay
    // within 0 to 63.
    EXPECT_LE(k.m_currentStep, 64);
    EXPECT_GE(k.playingStep(), 0);
    EXPECT_LE(k.playingStep(), 63);
}
