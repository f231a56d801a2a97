// The MIDI-driven voice: legato, glide, accent, release fade and declick,
// the hand-over to and from the sequencer, and what it refuses.
#include "engine/dsp/voice_tables.h"
#include "tests/support/midi_events.h"
#include "tests/support/play_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using testing_support::MidiBlock;
using testing_support::PlayHost;

namespace {

// Only hands the events over. Callers follow it with h.block or h.run, which renders them, so what
// a test reads right after send is still the state of the previous block.
void send(PlayHost& h, MidiBlock b) {
    h.k().processEvents(b.events());
}

// Note numbers are shifted by 35 for the frequency function, so 36, the lowest note the voice
// takes, becomes 1 and 95, the highest, becomes 60. The result stays long double because several
// tests compare it with m_oscFreq for exact equality.
long double noteValue(int midiNote) {
    return noteFrequency(midiNote - 35);
}

// An engine in "midi in" sync with nothing playing yet.
struct MidiVoice : ::testing::Test {
    PlayHost h;
    // Bound to the engine inside h, so h has to be declared first: members are initialised in
    // declaration order.
    Korvane& k = h.k();
    MidiVoice() {
        k.setParameter(kSyncType, 1.0f);
        // Without this h.audioL is not there to read, and peak and largestStep below work on
        // nothing else.
        h.keepAudio = true;
    }
    // Covers [from, to), cut at the end of the recorded audio. A range that starts past the end
    // gives 0, the same answer as silence, so callers must have rendered that far before they
    // check for 0.
    float peak(std::size_t from, std::size_t to) const {
        float m = 0.0f;
        for (std::size_t i = from; i < to && i < h.audioL.size(); ++i)
            m = std::max(m, std::fabs(h.audioL[i]));
        return m;
    }
    void expectFadeWhenLeaving(float sync);
    // Largest step between neighbouring output samples.
    float largestStep(std::size_t from, std::size_t to) const {
        float m = 0.0f;
        // Sample i is compared with i - 1, hence the start at 1 or later. For from > 0 the step
        // into the range counts too, so a jump exactly at from is seen.
        for (std::size_t i = std::max<std::size_t>(from, 1); i < to && i < h.audioL.size(); ++i)
            m = std::max(m, std::fabs(h.audioL[i] - h.audioL[i - 1]));
        return m;
    }
};

} // namespace

TEST_F(MidiVoice, FirstNoteSoundsAtItsPitch) {
    send(h, MidiBlock().on(57, 100));
    h.block(512);
    EXPECT_TRUE(k.m_midiVoiceActive);
    // Exact equality: a note with no other held starts on its frequency directly, with no glide
    // towards it.
    EXPECT_EQ(k.m_oscFreq, noteValue(57));
    EXPECT_EQ(k.m_heldNoteCount[57], 1);
    EXPECT_GT(peak(0, 512), 0.05f);
}

TEST_F(MidiVoice, LegatoGlidesOverTheSlideTimeWithoutANewAttack) {
    send(h, MidiBlock().on(48, 100));
    h.block(1000);
    const long double envBefore = k.m_filterEnv;
    // 48 is still held, which is what makes this press legato rather than a fresh start.
    send(h, MidiBlock().on(52, 100));
    h.block(1);
    EXPECT_LT(k.m_filterEnv, envBefore) << "no new attack: the filter envelope keeps falling";
    EXPECT_GT(k.m_oscFreq, noteValue(48));
    // With the single sample above this makes 5511 of the 5512 glide samples.
    h.block(5510);
    // Four semitones spread evenly in pitch over 5512 samples are about 4.2e-5 per sample, so a
    // margin of 1e-5 still notices one missing sample, and the 1e-6 used for the arrival is
    // tighter than one step.
    EXPECT_LT(k.m_oscFreq, noteValue(52) * (1 - 1e-5L)) << "one sample short of the glide's end";
    h.block(1);
    EXPECT_NEAR(double(k.m_oscFreq / noteValue(52)), 1.0, 1e-6) << "there after 5512 samples";
    h.block(2000);
    EXPECT_NEAR(double(k.m_oscFreq / noteValue(52)), 1.0, 1e-6) << "and it stays";
    EXPECT_EQ(k.m_glideFactor, 1.0L);

    // Releasing the later note glides back to the one still held.
    send(h, MidiBlock().off(52));
    h.block(5512);
    EXPECT_NEAR(double(k.m_oscFreq / noteValue(48)), 1.0, 1e-6);
    EXPECT_TRUE(k.m_midiVoiceActive);
    EXPECT_FALSE(k.m_midiVoiceReleasing);
}

TEST_F(MidiVoice, GlideTimeFollowsSlideTime) {
    struct Case {
        float slideTime;
        int samples;
    };
    // The counts fit 5512 + 60000 * v^3: at 0.5 that is 5512 + 7500 = 13012, at 1 it is 5512 +
    // 60000 = 65512. Even at 0 a glide lasts one step at 120 BPM.
    const Case cases[] = {{0.0f, 5512}, {0.5f, 13012}, {1.0f, 65512}};
    for (const Case& c : cases) {
        PlayHost host;
        Korvane& e = host.k();
        e.setParameter(kSyncType, 1.0f);
        e.setParameter(kSlideTime, c.slideTime);
        send(host, MidiBlock().on(40, 100));
        // The first note has to be sounding before the second arrives, or there would be nothing
        // to glide from.
        host.block(64);
        send(host, MidiBlock().on(64, 100));
        host.block(c.samples - 1);
        EXPECT_LT(e.m_oscFreq, noteValue(64) * (1 - 1e-5L)) << c.slideTime;
        host.block(1);
        EXPECT_NEAR(double(e.m_oscFreq / noteValue(64)), 1.0, 1e-6) << c.slideTime;
    }
}

TEST_F(MidiVoice, ReleaseGoesBackToTheLatestNoteStillHeld) {
    send(h, MidiBlock().on(40, 90).on(44, 90).on(47, 90));
    // 7000 samples outlast the 5512 of a glide, so each check reads a settled frequency.
    h.block(7000);
    EXPECT_NEAR(double(k.m_oscFreq / noteValue(47)), 1.0, 1e-6);
    send(h, MidiBlock().off(40)); // not the sounding one: still heading for 47
    h.block(7000);
    EXPECT_NEAR(double(k.m_oscFreq / noteValue(47)), 1.0, 1e-6);
    // Both events sit in one block and act in order. The press makes 40 the latest, ahead of 44,
    // so letting go of 47 leads to 40. Had 40 kept its first place in the order, the voice would
    // have gone to 44.
    send(h, MidiBlock().on(40, 90).off(47)); // 40 pressed again is now the latest
    h.block(7000);
    EXPECT_NEAR(double(k.m_oscFreq / noteValue(40)), 1.0, 1e-6);
    send(h, MidiBlock().off(40));
    h.block(7000);
    EXPECT_NEAR(double(k.m_oscFreq / noteValue(44)), 1.0, 1e-6);
}

TEST_F(MidiVoice, VelocityFrom83Accents) {
    struct Case {
        int velocity;
        bool accent;
    };
    // 82 and 83 stand on either side of the threshold, 1 and 127 at the ends of the velocity
    // range.
    for (const Case c : {Case{82, false}, Case{83, true}, Case{127, true}, Case{1, false}}) {
        PlayHost host;
        Korvane& e = host.k();
        e.setParameter(kSyncType, 1.0f);
        send(host, MidiBlock().on(60, c.velocity));
        host.block(1);
        if (c.accent) {
            // The values are read after one rendered sample, when the level has already lost
            // 0.00015 of its starting 0.6 and the target 0.00044444445 of its 2.0.
            EXPECT_NEAR(double(e.m_accentLevel), 0.6 - 0.00015, 1e-6) << c.velocity;
            EXPECT_NEAR(double(e.m_accentTarget), 2.0 - 0.00044444445, 1e-6) << c.velocity;
        } else {
            EXPECT_EQ(e.m_accentLevel, 0.0L) << c.velocity;
            EXPECT_EQ(e.m_accentTarget, 0.0L) << c.velocity;
        }
    }
}

TEST_F(MidiVoice, AnAccentedLegatoNoteRestartsTheBuildUp) {
    send(h, MidiBlock().on(60, 100));
    h.block(3000);
    // Makes sure the envelope is well up first. Otherwise the small value after the second accent
    // would prove no restart.
    ASSERT_GT(k.m_accentEnv, 0.5L);
    send(h, MidiBlock().on(64, 100));
    h.block(1);
    EXPECT_LT(k.m_accentEnv, 0.01L) << "the build-up starts again from 0";
    EXPECT_NEAR(double(k.m_accentTarget), 2.0 - 0.00044444445, 1e-6);
    EXPECT_NEAR(double(k.m_accentLevel), 0.6 - 0.00015, 1e-6);

    // Queued releases never accent; the keyboard's own velocity may.
    const long double level = k.m_accentLevel;
    // The voice goes back to 60, and the release velocity of 127 would be enough for an accent if
    // it counted. The level just goes on falling instead.
    send(h, MidiBlock().off(64, 127));
    h.block(1);
    EXPECT_LT(k.m_accentLevel, level);
    k.play(67, 50);
    h.block(1);
    // Letting go of 67 returns to the held 60, and here the velocity passed to stop does count:
    // 100 is above the threshold of 83, so the accent level starts over at 0.6 although the press
    // at 50 was unaccented.
    k.stop(67, 100);
    h.block(1);
    EXPECT_NEAR(double(k.m_accentLevel), 0.6 - 0.00015, 1e-6);
}

TEST_F(MidiVoice, LastReleaseFadesOutOver441Samples) {
    send(h, MidiBlock().on(50, 100));
    h.block(2000);
    send(h, MidiBlock().off(50));
    h.block(100);
    // The gain drops by 1/441 per sample, so 100 samples leave 341/441, about 0.773.
    EXPECT_NEAR(k.m_midiVoiceGain, 1.0 - 100.0 / 441.0, 1e-12);
    EXPECT_TRUE(k.m_midiVoiceReleasing);
    h.block(340);
    EXPECT_TRUE(k.m_midiVoiceActive) << "440 samples in, the gain is 1/441";
    EXPECT_GT(std::fabs(h.audioL.back()), 0.0f);
    h.block(1);
    EXPECT_FALSE(k.m_midiVoiceActive);
    EXPECT_FALSE(k.m_midiVoiceReleasing);
    EXPECT_EQ(h.audioL.back(), 0.0f);
    // The fade covers samples 2000 to 2440 (100 + 340 + 1 after the first 2000), which is why
    // silence is demanded from 2441 on.
    h.block(512);
    EXPECT_EQ(peak(2441, h.audioL.size()), 0.0f);
    EXPECT_LT(largestStep(2000, 2441), 0.05f) << "the fade itself makes no click";
}

TEST_F(MidiVoice, APressDuringTheReleaseStartsFromTheLastOutput) {
    send(h, MidiBlock().on(50, 100));
    h.block(2000);
    send(h, MidiBlock().off(50));
    // Less than half of the 441-sample fade, so the voice is still audible when the new note
    // comes.
    h.block(200);
    const float last = h.audioL.back();
    // The tolerances below scale with this sample. Were it close to zero, a restart with a jump
    // could pass unnoticed.
    ASSERT_GT(std::fabs(last), 1e-4f);
    send(h, MidiBlock().on(62, 100));
    h.block(1);
    EXPECT_FALSE(k.m_midiVoiceReleasing);
    EXPECT_EQ(k.m_midiVoiceGain, 1.0);
    EXPECT_NEAR(h.audioL.back(), last, std::fabs(last) * 0.05f + 1e-3f) << "no jump at the restart";
    // The gain is back at 1 at once, so it is this offset, added to the new note and dying away,
    // that keeps the output continuous.
    EXPECT_NE(k.m_declickOffset, 0.0f);
    h.block(107);
    EXPECT_NE(k.m_declickOffset, 0.0f);
    EXPECT_LT(std::fabs(k.m_declickOffset), std::fabs(last) * 0.05f);
    // 1 + 107 + 3 = 111 samples since the press, one more than the offset may last. It must be
    // exactly 0 by then, not merely small.
    h.block(3);
    EXPECT_EQ(k.m_declickOffset, 0.0f) << "gone after 110 samples";
    EXPECT_EQ(k.m_oscFreq, noteValue(62)) << "a fresh note, not a glide";
}

TEST_F(MidiVoice, OutOfRangeNotesChangeNothing) {
    // A first note outside 36..95 leaves the voice silent and untouched.
    send(h, MidiBlock().on(35, 100).on(96, 100).on(0, 127).on(127, 127));
    h.block(512);
    EXPECT_FALSE(k.m_midiVoiceActive);
    EXPECT_EQ(peak(0, 512), 0.0f);
    for (int n = 0; n < kMidiNotes; ++n)
        EXPECT_EQ(k.m_heldNoteCount[std::size_t(n)], 0);

    // During a glide they neither restart it nor retarget it.
    send(h, MidiBlock().on(48, 100));
    h.block(100);
    send(h, MidiBlock().on(60, 100));
    h.block(1000);
    // Taken 1000 samples into the 5512 of the glide from 48 to 60, while the factor is still
    // moving the pitch.
    const long double factor = k.m_glideFactor;
    const int count = k.m_stepSampleCount;
    // 70 is in range but was not pressed, so its release has to be ignored as well.
    send(h, MidiBlock().on(20, 127).on(100, 127).off(20).off(100).off(70));
    h.block(1);
    EXPECT_EQ(k.m_glideFactor, factor);
    // The counter runs from the start of the note. It has moved by the one rendered sample, where
    // a restart would have set it back.
    EXPECT_EQ(k.m_stepSampleCount, count + 1);

    // During the release they do not bring the voice back.
    send(h, MidiBlock().off(60).off(48));
    h.block(100);
    send(h, MidiBlock().on(30, 127).on(110, 127));
    // 100 + 400 samples are past the 441 of the fade, so a voice still active here must have been
    // revived by the notes out of range.
    h.block(400);
    EXPECT_FALSE(k.m_midiVoiceActive);
}

TEST_F(MidiVoice, RecordsOfAnyStampOrTypeAreReadWithinTheBlock) {
    // Stamps before, inside and after the block all act; an unknown type is
    // skipped; nothing stays unread for the next block.
    k.addNoteOn(48, 100, 1 << 30);
    // Written straight into the slot behind the first record, since addNoteOn makes note-ons. The
    // count is then set by hand so that the next addNoteOn continues at slot 2 and does not
    // overwrite this one.
    k.m_noteEvents[1] = NoteEvent{7, 50, 0, 100};
    k.m_noteEventCount = 2;
    k.addNoteOn(52, 100, -40);
    k.addNoteOn(55, 100, 100);
    h.block(256);
    EXPECT_EQ(k.m_heldNoteCount[48], 1);
    EXPECT_EQ(k.m_heldNoteCount[50], 0);
    // The table holds the place of each note in the order of presses, not a number of presses: 48,
    // 52 and 55 get 1, 2 and 3. The order is that of the records, not of their stamps, as 48 comes
    // first with by far the largest stamp, and the skipped record uses up no number.
    EXPECT_EQ(k.m_heldNoteCount[52], 2);
    EXPECT_EQ(k.m_heldNoteCount[55], 3);
    for (const NoteEvent& e : k.m_noteEvents)
        EXPECT_EQ(e.type, kNoteEventEnd);
    EXPECT_GT(peak(0, 256), 0.0f);
}

TEST_F(MidiVoice, AVoiceWokenLateInTheBlockStillSounds) {
    k.addNoteOn(57, 100, 100);
    h.block(512);
    // The note is stamped 100, so the block stays silent up to that sample and sounds from there
    // on.
    EXPECT_EQ(peak(0, 100), 0.0f);
    EXPECT_GT(peak(100, 512), 0.05f);
    for (std::size_t i = 100; i < 512; ++i)
        ASSERT_TRUE(std::isfinite(h.audioL[i]));
}

TEST_F(MidiVoice, KeyboardNotesPlayAtTheNextBlockInMidiSyncOnly) {
    k.play(60, 100);
    EXPECT_EQ(k.m_heldNoteCount[60], 0) << "the audio thread takes it";
    h.block(64);
    EXPECT_EQ(k.m_heldNoteCount[60], 1);
    EXPECT_TRUE(k.m_midiVoiceActive);
    k.stop(60, 64);
    h.block(64);
    EXPECT_TRUE(k.m_midiVoiceReleasing);

    PlayHost host;
    Korvane& e = host.k();
    e.setParameter(kSyncType, 0.5f);
    // Pressed in internal sync, with the change to midi in coming before any block is rendered.
    // The mode at the time of the press decides, not the one at the next block.
    e.play(60, 100);
    e.setParameter(kSyncType, 1.0f);
    host.block(64);
    EXPECT_FALSE(e.m_midiVoiceActive) << "a note pressed outside midi in is not kept";
}

TEST_F(MidiVoice, AFullKeyboardQueueStillTakesReleases) {
    // The host has stopped calling: presses pile up, then their releases.
    std::vector<int> pressed;
    for (int n = 36; n < 96; ++n)
        if (k.m_keyboardNotes.push(NoteEvent{kNoteEventOn, n, 0, 100}))
            pressed.push_back(n);
    // Presses are refused before they take half of the slots, so each accepted one leaves room for
    // its own release. Of the 60 tried more than 20 must still get in.
    EXPECT_LT(pressed.size(), std::size_t(NoteQueue::kSlots / 2));
    EXPECT_GT(pressed.size(), std::size_t(20));
    for (int n : pressed)
        EXPECT_TRUE(k.m_keyboardNotes.push(NoteEvent{kNoteEventOff, n, 0, 0})) << n;
    h.block(64);
    // A single lost release would leave its note held, and the voice would glide to it instead of
    // fading.
    EXPECT_TRUE(k.m_midiVoiceReleasing) << "every release arrived";
    for (int n = 0; n < kMidiNotes; ++n)
        EXPECT_EQ(k.m_heldNoteCount[std::size_t(n)], 0);
}

TEST_F(MidiVoice, TheKeyboardPlaysFromAnotherThread) {
    std::atomic<bool> done{false};
    std::thread keyboard([&] {
        for (int i = 0; i < 2000; ++i) {
            k.play(48 + i % 12, 100);
            k.stop(48 + i % 12, 64);
        }
        done = true;
    });
    // This thread plays the part of the audio thread and keeps emptying the queue while the other
    // one fills it.
    while (!done)
        h.block(64);
    keyboard.join();
    // Takes what was queued after the last block of the loop. The 512 samples that follow give the
    // final release time for its 441-sample fade.
    h.block(64);
    h.block(512);
    EXPECT_FALSE(k.m_midiVoiceActive) << "every press was released";
}

TEST(MidiVoiceHandOver, FromTheSequencerAfterItsFade) {
    PlayHost h;
    Korvane& k = h.k();
    h.keepAudio = true;
    h.play(0.0);
    h.run(4096, 512);
    // The sequencer has to be sounding, or there would be no fade to wait for.
    ASSERT_FALSE(k.m_voiceStopped);
    const std::size_t at = h.audioL.size();
    k.setParameter(kSyncType, 1.0f);
    send(h, MidiBlock().on(60, 100)); // arrives while the sequencer still fades: not played
    h.block(512);
    EXPECT_TRUE(k.m_voiceStopped);
    EXPECT_FALSE(k.m_midiVoiceActive);
    for (std::size_t i = at + 441; i < h.audioL.size(); ++i)
        ASSERT_EQ(h.audioL[i], 0.0f) << i - at;
    float step = 0.0f;
    // Starts with the step from the last sample before the change and ends with the step into the
    // first silent sample, so a click at either end of the fade counts.
    for (std::size_t i = at; i < at + 442; ++i)
        step = std::max(step, std::fabs(h.audioL[i] - h.audioL[i - 1]));
    EXPECT_LT(step, 0.1f);

    send(h, MidiBlock().on(60, 100));
    h.block(512);
    EXPECT_TRUE(k.m_midiVoiceActive);
    EXPECT_EQ(k.m_oscFreq, noteValue(60));
    // 4096 samples are less than one step of 5512, so the sequencer had sent just its first note,
    // 48, before the change.
    EXPECT_TRUE(h.notesOn().size() == 1 && h.notesOn()[0].data1 == 48) << "the MIDI voice sends nothing";
}

// A held note, then a change to another sync type: the note fades out over
// 441 samples instead of stopping dead, and nothing of it stays held.
void MidiVoice::expectFadeWhenLeaving(float sync) {
    send(h, MidiBlock().on(55, 100));
    h.block(2048);
    const std::size_t at = h.audioL.size();
    k.setParameter(kSyncType, sync);
    h.block(512);
    EXPECT_FALSE(k.m_midiVoiceActive);
    // 32 samples into the fade the gain is still 1 - 32/441, about 0.93, so a held note must be
    // clearly audible here.
    EXPECT_GT(peak(at, at + 32), 0.01f) << "not cut at the change";
    EXPECT_LT(largestStep(at, at + 441), 0.1f);
    EXPECT_EQ(peak(at + 441, h.audioL.size()), 0.0f);

    // Back in midi in, the old note's release is harmless and the voice
    // waits for a new press.
    k.setParameter(kSyncType, 1.0f);
    send(h, MidiBlock().off(55));
    h.block(512);
    EXPECT_FALSE(k.m_midiVoiceActive);
}

TEST_F(MidiVoice, ToHostSyncFadesTheHeldNoteOut) {
    expectFadeWhenLeaving(0.0f);
}

TEST_F(MidiVoice, ToInternalSyncFadesTheHeldNoteOut) {
    expectFadeWhenLeaving(0.5f);
}

TEST_F(MidiVoice, AQuickRoundTripReleasesRatherThanSticks) {
    send(h, MidiBlock().on(55, 100));
    h.block(1024);
    k.setParameter(kSyncType, 0.0f);
    k.setParameter(kSyncType, 0.9f); // between two blocks: the held table is cleared
    h.block(1024);
    EXPECT_FALSE(k.m_midiVoiceActive);
    // Index 1024 is the first sample after the two changes.
    EXPECT_GT(std::fabs(h.audioL[1024]), 0.0f) << "faded, not cut";
}

TEST(MidiVoiceLowRate, PlaysTheNotesAtTheInternalRate) {
    for (float rate : {11025.0f, 16000.0f}) {
        PlayHost h(rate);
        Korvane& k = h.k();
        h.keepAudio = true;
        k.setParameter(kSyncType, 1.0f);
        send(h, MidiBlock().on(57, 100));
        h.block(512);
        send(h, MidiBlock().on(64, 100));
        // 10240 host frames are over 28000 internal samples even at 16000 Hz, far more than the
        // 5512 of the glide.
        h.run(20 * 512, 512);
        EXPECT_NEAR(double(k.m_oscFreq / noteValue(64)), 1.0, 1e-6) << rate;
        // Both releases are needed: with 57 still held, letting go of 64 would glide back to it
        // instead of ending the voice.
        send(h, MidiBlock().off(57).off(64));
        h.run(512, 512);
        EXPECT_FALSE(k.m_midiVoiceActive) << "441 internal samples fit in one block";
        float peak = 0.0f;
        for (float v : h.audioL) {
            ASSERT_TRUE(std::isfinite(v));
            peak = std::max(peak, std::fabs(v));
        }
        EXPECT_GT(peak, 0.05f) << rate;
    }
}
