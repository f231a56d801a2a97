// The pattern-driven renderer: step timing, gate, the MIDI stream it sends,
// slide and accent, and how it copes with what hosts report.
#include "engine/dsp/iir.h"
#include "tests/support/default_bar.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/play_host.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using testing_support::kBar;
using testing_support::kDefaultBar;
using testing_support::kExactTempo;
using testing_support::kStep;
using testing_support::MidiOut;
using testing_support::PlayHost;

namespace {

// Sixteen different notes, no slides, no accents: every step sends a note-on.
void writePlainLine(Korvane& k, int slot = 0) {
    // Pattern notes run from 1 to 16 because 0 is a rest. The engine sends a pattern note plus 35,
    // so step 0 goes out as MIDI note 36 and step 15 as 51.
    Pattern* p = k.m_song->getPattern(slot);
    for (int i = 0; i < 16; ++i) {
        p->setStepNote(1 + i, i);
        p->setStepSlide(false, i);
        p->setStepAccent(false, i);
    }
}

// Reduces events to their positions, so that a timing test compares one list of frames and leaves
// note numbers and velocities out of it.
std::vector<std::int64_t> frames(const std::vector<MidiOut>& events) {
    std::vector<std::int64_t> r;
    for (const MidiOut& e : events)
        r.push_back(e.frame);
    return r;
}

} // namespace

// Expects the second bar to be the first one moved by kBar. This works at 512-frame blocks because
// the last deferred note-off, at 123648, still falls inside the 131072-frame bar.
TEST(RenderStream, DefaultPatternOverTwoBars) {
    PlayHost h;
    h.info.tempo = kExactTempo;
    h.play(0.0);
    h.run(2 * kBar, 512);
    std::vector<MidiOut> expected = kDefaultBar;
    for (MidiOut e : kDefaultBar) {
        e.frame += kBar;
        expected.push_back(e);
    }
    EXPECT_EQ(h.events, expected);
    EXPECT_FALSE(h.descendingSeen);
}

TEST(RenderStream, OtherBlockSizesMoveOnlyTheDeferredNoteOffs) {
    // The notes slid out of at steps 5, 10 and 15 end at the middle of the
    // block after the one in which that step started; nothing else moves.
    struct Deferred {
        std::int64_t at512;
        int step;
    };
    // A step is 8192 frames here, so step 5 starts at 40960, the first frame of block 80 when
    // blocks are 512 long. The middle of the next block is 81 * 512 + 256 = 41728, the first
    // entry.
    const Deferred deferred[] = {{41728, 5}, {82688, 10}, {123648, 15}};
    for (int block : {100, 333, 4096}) {
        PlayHost h(44100.0f, block);
        h.info.tempo = kExactTempo;
        h.play(0.0);
        h.run(kBar + 4096, block);
        std::vector<MidiOut> expected = kDefaultBar;
        for (MidiOut& e : expected)
            for (const Deferred& d : deferred)
                if (e.frame == d.at512) {
                    const std::int64_t start = std::int64_t(d.step) * kStep;
                    // Integer division finds the block in which the step starts. With 4096-frame
                    // blocks step 5 gives 40960 / 4096 = 10, so the note ends at 11 * 4096 + 2048
                    // = 47104; with 333 it gives 123, so 124 * 333 + 166 = 41458.
                    e.frame = (start / block + 1) * block + block / 2;
                }
        // A note-off moved to a later frame can pass events that used to follow it, so the list is
        // sorted again. The sort is stable because events sharing a frame must keep their order
        // for the comparison.
        std::stable_sort(expected.begin(), expected.end(),
                         [](const MidiOut& a, const MidiOut& b) { return a.frame < b.frame; });
        // The run goes 4096 frames into the second bar, whose note-ons must stay out of the
        // comparison. Past the bar's end only a note-off for note 47 is let through.
        std::vector<MidiOut> firstBar;
        for (const MidiOut& e : h.events)
            if (e.frame < kBar || (e.status == 0x80 && e.data1 == 47 && e.frame < kBar + 4096))
                firstBar.push_back(e);
        EXPECT_EQ(firstBar, expected) << "block " << block;
        EXPECT_FALSE(h.descendingSeen);
    }
}

TEST(RenderTiming, StepStartsWithAndWithoutGroove) {
    for (float groove : {0.0f, 1.0f}) {
        PlayHost h;
        writePlainLine(h.k());
        h.k().setParameter(kGroove, groove);
        h.info.tempo = kExactTempo;
        h.play(0.0);
        h.run(kBar, 512);
        std::vector<std::int64_t> expected;
        // Groove delays the odd steps alone. At full groove step 1 starts at 8192 + 3072 = 11264,
        // while step 2 stays at 16384.
        for (int i = 0; i < 16; ++i)
            expected.push_back(std::int64_t(i) * kStep + ((i & 1) && groove > 0 ? 3072 : 0)); // 0.09375 beat
        EXPECT_EQ(frames(h.notesOn()), expected) << "groove " << groove;
    }
}

TEST(RenderTiming, StepsAt120BpmStartOnTheFirstSampleReachingTheirTime) {
    PlayHost h;
    writePlainLine(h.k());
    h.play(0.0);
    h.run(88200, 512);
    // The position grows by 1/22050 beat per sample from 0.
    std::vector<std::int64_t> expected;
    // The position is summed sample by sample instead of computed as i / 22050. At step 2, due
    // exactly 11025 samples in, the rounding of the sum decides whether that sample or the next
    // one is the first to reach 0.5.
    double pos = 0.0;
    int next = 0;
    for (std::int64_t i = 0; i < 88200 && next < 16; ++i, pos += 1.0 / 22050.0)
        if (pos >= 0.25 * next) {
            expected.push_back(i);
            ++next;
        }
    EXPECT_EQ(frames(h.notesOn()), expected);
    EXPECT_EQ(expected[1], 5513); // 5512.5 samples per step
}

TEST(RenderTiming, GateClosesWhereGateAndAccentPutIt) {
    struct Case {
        float gate;
        bool accent;
        std::int64_t noteOff; // frame after the step start; -1: not within the step
    };
    // Going from gate 0 to 0.5 or from 0.5 to 1 adds 3276 frames, and an accent adds 1078. At full
    // gate with an accent that makes 7157 + 1078 = 8235, past the 8192 frames of the step, hence
    // the -1.
    const Case cases[] = {
        {0.5f, false, 3881}, {0.5f, true, 4959},  {0.0f, false, 605},
        {0.0f, true, 1683},  {1.0f, false, 7157}, {1.0f, true, -1},
    };
    for (const Case& c : cases) {
        PlayHost h;
        writePlainLine(h.k());
        // Has to come after writePlainLine, which clears the accent of each step.
        h.k().m_song->getPattern(0)->setStepAccent(c.accent, 0);
        h.k().setParameter(kGate, c.gate);
        h.info.tempo = kExactTempo;
        h.play(0.0);
        // Ends exactly where the second step would start, so a note-off found here can only belong
        // to the first.
        h.run(kStep, 512);
        const auto offs = h.notesOff();
        if (c.noteOff < 0) {
            EXPECT_TRUE(offs.empty()) << c.gate;
        } else {
            ASSERT_EQ(offs.size(), 1u) << c.gate << " " << c.accent;
            EXPECT_EQ(offs[0].frame, c.noteOff) << c.gate << " " << c.accent;
            EXPECT_EQ(offs[0].data1, 36);
        }
    }
}

TEST(RenderNotes, SlidesRestsAndRepeatsSendWhatSounds) {
    struct Case {
        const char* what;
        int notes[2];
        bool slideFirst;
        std::vector<MidiOut> expected; // over two steps and one more block
    };
    // Notes 12 and 14 go out as 47 and 49. In the slide to another note the old note ends in the
    // middle of the block after the new step's first block, at kStep + 512 + 256, so both notes
    // overlap for 768 frames.
    const Case cases[] = {
        {"same note slid into", {12, 12}, true, {{0, 0x90, 47, 64}, {kStep + 3881, 0x80, 47, 0}}},
        {"same note struck again",
         {12, 12},
         false,
         {{0, 0x90, 47, 64}, {3881, 0x80, 47, 0}, {kStep, 0x90, 47, 64}, {kStep + 3881, 0x80, 47, 0}}},
        {"slide to another note",
         {12, 14},
         true,
         {{0, 0x90, 47, 64}, {kStep, 0x90, 49, 64}, {kStep + 512 + 256, 0x80, 47, 0}, {kStep + 3881, 0x80, 49, 0}}},
        {"rest", {12, 0}, false, {{0, 0x90, 47, 64}, {3881, 0x80, 47, 0}}},
    };
    for (const Case& c : cases) {
        PlayHost h;
        Pattern* p = h.k().m_song->getPattern(0);
        p->setNBStep(2);
        h.k().setStepLength();
        for (int i = 0; i < 2; ++i) {
            p->setStepNote(c.notes[i], i);
            p->setStepAccent(false, i);
            p->setStepSlide(i == 0 && c.slideFirst, i);
        }
        h.info.tempo = kExactTempo;
        h.play(0.0);
        // One frame short of 2 * kStep, where the two-step pattern starts over with a note-on that
        // the expected lists do not hold.
        h.run(2 * kStep - 1, 512);
        EXPECT_EQ(h.events, c.expected) << c.what;
        if (c.notes[1] == 0) {
            // A rest sends no note-on but still moves the sounding note, to 0 + 35.
            EXPECT_EQ(h.k().m_soundingNote, 35);
        }
    }
}

// Notes 13 and 25 are an octave apart, so the glide has to double the frequency. The step of
// 5512.5 samples is cut to 5512, and multiplying by 2^(1/5512) that many times gives the factor of
// 2.
TEST(RenderVoice, SlideGlidesExponentiallyOverOneNominalStep) {
    PlayHost h;
    Pattern* p = h.k().m_song->getPattern(0);
    p->setStepNote(13, 0);
    p->setStepSlide(true, 0);
    p->setStepNote(25, 1);
    p->setStepSlide(false, 1);
    h.play(0.0);
    h.run(5513 + 1, 1); // step 1 starts at sample 5513
    // The counter already points at the step to come, so 2 means that step 1 has started.
    ASSERT_EQ(h.k().m_play.currentStep, 2);
    // int(5512.5) samples to the octave above.
    EXPECT_NEAR(double(h.k().m_glideFactor), std::exp2(1.0 / 5512.0), 1e-9);
    // Step 0 slides into step 1, so its gate must still be open when step 1 begins.
    EXPECT_FALSE(h.k().m_gateClosed);
}

TEST(RenderVoice, AccentsInARowBuildUp) {
    PlayHost h;
    Pattern* p = h.k().m_song->getPattern(0);
    for (int i = 0; i < 16; ++i)
        p->setStepAccent(i < 2, i);
    h.info.tempo = kExactTempo;
    h.play(0.0);
    h.run(1, 1);
    EXPECT_NEAR(double(h.k().m_accentTarget), 2.0, 1e-3);
    EXPECT_NEAR(double(h.k().m_accentLevel), 0.6, 1e-3);
    // Together with the single frame before it this makes kStep frames, so the envelope is read
    // just before the second accented step starts.
    h.run(kStep - 1, 512);
    const long double envBefore = h.k().m_accentEnv;
    ASSERT_GT(envBefore, 0.0L);
    h.run(1, 1);
    // What is left of the first accent's envelope is added to the new target of 2, but counts for
    // no more than 2. The target therefore cannot pass 4 however many accents follow each other.
    EXPECT_NEAR(double(h.k().m_accentTarget), double(std::min(envBefore, 2.0L)) + 2.0, 1e-3);
    EXPECT_NEAR(double(h.k().m_accentLevel), 0.6, 1e-3);
}

TEST(RenderVoice, AllSlidesKeepTheGateOpen) {
    PlayHost h;
    Pattern* p = h.k().m_song->getPattern(0);
    for (int i = 0; i < 16; ++i)
        p->setStepSlide(true, i);
    h.info.tempo = kExactTempo;
    h.play(0.0);
    h.run(2 * kBar, 512);
    // Steps start on multiples of 512 here, so a deferred note-off lands at 256 within its block.
    // A gate closing by itself would show up as another remainder: 3881 % 512 is 297, and 4959 %
    // 512 with an accent is 351.
    for (const MidiOut& e : h.notesOff())
        EXPECT_EQ(e.frame % 512, 256) << "only deferred note-offs";
    EXPECT_FALSE(h.k().m_gateClosed);
}

TEST(RenderVoice, SoundsAtTheDefaults) {
    PlayHost h;
    h.keepAudio = true;
    h.play(0.0);
    h.run(88200, 512);
    float peak = 0.0f;
    for (float v : h.audioL) {
        // Checked before the peak is updated, because std::max(peak, NaN) returns peak and a NaN
        // would go unnoticed.
        ASSERT_TRUE(std::isfinite(v));
        peak = std::max(peak, std::fabs(v));
    }
    EXPECT_GT(peak, 0.2f);
    EXPECT_LT(peak, 1.01f);
    // Mono: the channels differ only while the master volume glides in (its
    // smoother steps once per channel sample).
    for (std::size_t i = 4096; i < h.audioL.size(); ++i)
        ASSERT_EQ(h.audioL[i], h.audioR[i]) << i;
}

TEST(RenderVoice, DecayedStatesSettleAtZeroNotSubnormal) {
    PlayHost h;
    Pattern* p = h.k().getCurrentPattern();
    for (int i = 0; i < 16; ++i) {
        p->setStepNote(0, i);
        p->setStepAccent(i == 0, i);
    }
    h.play(0.0);
    // At 120 BPM these 88200 samples are exactly one bar. The accent on step 0 thus has the whole
    // run to decay, and the run ends before it comes round again.
    h.run(2 * 44100, 512);
    const Korvane& k = h.k();
    // In the extended build the voice cuts them to 0 itself; in SSE registers
    // flush-to-zero takes them there later, and nothing is subnormal meanwhile.
    for (VoiceReal x :
         {k.m_ampEnv, k.m_accentEnv, k.m_oscSmoother.s, k.m_dcBlocker.s0, k.m_dcBlocker.s1, k.m_dcBlocker.s2}) {
        EXPECT_NE(std::fpclassify(x), FP_SUBNORMAL);
        EXPECT_LT(std::fabs(x), 1e-30);
        if (kExtendedPrecision) {
            EXPECT_EQ(x, 0.0);
        }
    }
    // The accent level stops a hair below 0, and its smoothed value with it.
    EXPECT_NE(std::fpclassify(k.m_accentGain), FP_SUBNORMAL);
    EXPECT_LT(std::fabs(k.m_accentGain), 1e-6);
}

TEST(HostTransport, StartStopAndFade) {
    PlayHost h;
    h.info.tempo = kExactTempo;
    h.run(1024, 512);
    EXPECT_TRUE(h.events.empty()) << "the engine starts stopped";
    h.play(0.0);
    // 2048 frames are fewer than the 3881 after which the gate closes, so the first note is still
    // sounding when the stop arrives.
    h.run(2048, 512);
    ASSERT_FALSE(h.events.empty());
    EXPECT_EQ(h.events.front().frame, 1024);
    h.stop();
    h.keepAudio = true;
    h.block(512);
    // Faded over 441 samples, then silent for the rest of the block.
    EXPECT_NE(h.left()[0], 0.0f);
    for (int i = 441; i < 512; ++i)
        ASSERT_EQ(h.left()[i], 0.0f) << i;
    EXPECT_TRUE(h.k().m_voiceStopped);
    // The note still owed ends where the fade ends, in the stop's block.
    ASSERT_FALSE(h.notesOff().empty());
    EXPECT_EQ(h.notesOff().back().frame, 3072 + 441);
    EXPECT_EQ(h.notesOn().size(), h.notesOff().size());
    // One more block after the stop must not send the note-off a second time.
    h.block(512);
    EXPECT_EQ(h.notesOn().size(), h.notesOff().size());
}

TEST(HostTransport, AStopEndsEveryNoteInItsOwnBlock) {
    struct Stop {
        const char* what;
        double stepFraction; // where the stop falls, in steps from the third step's start
    };
    // Just before a step starts (it starts during the fade) and while a note sounds.
    const Stop stops[] = {{"before a step", -0.01}, {"inside a step", 0.05}};
    // A stop block of 1 frame is shorter than the fade, and 8192 and 16384 are longer than the 512
    // frames announced. In each case the note-offs must fit into that one block.
    for (const float rate : {8000.0f, 44100.0f, 192000.0f})
        for (const int stopBlock : {1, 512, 8192, 16384})
            for (const Stop& stop : stops) {
                SCOPED_TRACE(testing::Message() << rate << " Hz, stop block " << stopBlock << ", " << stop.what);
                PlayHost h(rate, 512);
                writePlainLine(h.k());
                h.info.tempo = kExactTempo;
                h.play(0.0);
                const double step = kStep * double(rate) / 44100.0;
                // At 44100 Hz the stop before a step falls at round(1.99 * 8192) = 16302, 82
                // frames ahead of the third step and so within the 441-frame fade. The other falls
                // at 16794, 410 frames into that step, while its note sounds.
                const auto stopFrame = std::int64_t(std::llround((2.0 + stop.stepFraction) * step));
                h.run(stopFrame, 512);
                ASSERT_EQ(h.frame(), stopFrame);
                ASSERT_FALSE(h.notesOn().empty());
                h.stop();
                h.block(stopBlock);
                const std::int64_t blockEnd = h.frame();
                // Runs on after the stop so that events sent too late are recorded and caught
                // below.
                h.run(4096, 512);

                int open[128] = {};
                for (const MidiOut& e : h.events) {
                    if (e.status == 0x90) {
                        EXPECT_LT(e.frame, stopFrame) << "a note-on after the stop: " << e;
                        ++open[e.data1];
                    } else if (e.status == 0x80) {
                        EXPECT_LT(e.frame, blockEnd) << "a note-off after the stop's block: " << e;
                        // Exactly 1 is required: 0 would be a note-off with nothing to end, and 2
                        // a note struck twice without a note-off between.
                        EXPECT_EQ(open[e.data1], 1) << e;
                        --open[e.data1];
                    }
                }
                for (int note = 0; note < 128; ++note)
                    EXPECT_EQ(open[note], 0) << "note " << note << " never ends";
            }
}

TEST(HostTransport, JumpRepositions) {
    PlayHost h;
    h.info.tempo = 120.0;
    h.play(0.0);
    h.run(4096, 512);
    h.locate(5.3);
    h.block(512);
    // 16 steps are 4 beats: 5.3 is 1.3 beats in, inside step 5.
    Korvane& k = h.k();
    // 1.3 beats at 0.25 per step is 5.2, so playback lands in step 5 and the counter names the
    // following one.
    EXPECT_EQ(k.m_currentStep, 6);
    EXPECT_NEAR(k.m_patternPosition, 1.3 + 512.0 / 22050.0, 1e-9);
    EXPECT_NEAR(k.m_sampleCounter, 5.3 * 22050.0 + 512.0, 1e-6);
    EXPECT_EQ(h.notesOn().back().frame, 4096);
    // Step 5 is joined after its start and still sends its note, 16 + 35, on the first frame after
    // the jump.
    EXPECT_EQ(h.notesOn().back().data1, 16 + 35);
}

TEST(HostTransport, FollowsHostsThatNeverFlagAChange) {
    PlayHost h;
    h.info.tempo = kExactTempo;
    h.info.flags |= vst2::kVstTransportPlaying; // already playing, no change flag
    h.run(2 * kStep, 512);
    EXPECT_EQ(frames(h.notesOn()).front(), 0);
    // A jump the host does not flag is still followed.
    h.info.ppqPos = 0.0;
    h.run(512, 512);
    // Step 2 would be due at this same frame without the jump, so the note number is checked as
    // well; 48 is step 0's 13 + 35.
    EXPECT_EQ(h.notesOn().back().frame, 2 * kStep);
    EXPECT_EQ(h.notesOn().back().data1, 48);
}

TEST(HostTransport, AChangeFlagOnEveryBlockDoesNotRetrigger) {
    PlayHost flagged, plain;
    for (PlayHost* h : {&flagged, &plain}) {
        h->info.tempo = kExactTempo;
        h->play(0.0);
    }
    // 256 blocks of 512 frames are one full bar, so each step of the pattern is passed with the
    // flag set.
    for (int b = 0; b < 256; ++b) {
        flagged.info.flags |= vst2::kVstTransportChanged;
        flagged.block(512);
        plain.block(512);
    }
    EXPECT_EQ(flagged.events, plain.events);
}

TEST(HostFaults, NoTimeInfoStaysSilentAndStartsCleanlyLater) {
    PlayHost h;
    h.giveTimeInfo = false;
    h.keepAudio = true;
    h.play(0.0);
    h.run(8192, 512);
    EXPECT_TRUE(h.events.empty());
    for (float v : h.audioL)
        ASSERT_EQ(v, 0.0f);
    h.giveTimeInfo = true;
    h.info.tempo = kExactTempo;
    h.info.ppqPos = 1.0;
    h.block(512);
    ASSERT_FALSE(h.notesOn().empty());
    EXPECT_EQ(h.notesOn().front().frame, 8192);
    EXPECT_EQ(h.notesOn().front().data1, 12 + 35); // step 4 of the default line
}

TEST(HostFaults, UnusableTempoKeepsTheLastGoodOne) {
    const double bad[] = {0.0, -120.0, std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(), 1e9};
    for (double tempo : bad) {
        PlayHost h, reference;
        h.keepAudio = reference.keepAudio = true;
        for (PlayHost* p : {&h, &reference}) {
            p->info.tempo = kExactTempo;
            p->play(0.0);
            p->run(4096, 512);
        }
        // The reference host simply keeps its good tempo; the other reports
        // garbage but advances its position at the same rate.
        for (int b = 0; b < 64; ++b) {
            // Saved because the test host moves its own position by the tempo it reports, which is
            // garbage here. The line after the block puts back a position advanced by 512 frames
            // at 32768 per beat.
            const double ppq = h.info.ppqPos;
            h.info.tempo = tempo;
            h.block(512);
            h.info.ppqPos = ppq + 512.0 / 32768.0;
            reference.block(512);
        }
        EXPECT_EQ(h.k().m_hostTempo, kExactTempo) << tempo;
        EXPECT_EQ(h.k().m_samplesPerStep, kStep) << tempo;
        EXPECT_EQ(h.events, reference.events) << tempo;
        EXPECT_EQ(h.audioL, reference.audioL) << tempo;
    }
}

TEST(HostFaults, CountInStartsTheFirstStepOnTime) {
    PlayHost h;
    h.keepAudio = true;
    h.info.tempo = kExactTempo;
    h.play(-2.0); // two beats of count-in
    // Blocks of 500 do not line up with the start at 65536: block 131 begins at 65500, so the
    // first note must come 36 frames into it.
    h.run(3 * 32768, 500);
    ASSERT_FALSE(h.notesOn().empty());
    EXPECT_EQ(h.notesOn().front().frame, 2 * 32768);
    EXPECT_EQ(h.notesOn().front().data1, 48);
    for (std::size_t i = 0; i < 2 * 32768; ++i)
        ASSERT_EQ(h.audioL[i], 0.0f) << i;
}

TEST(HostFaults, NonFinitePositionCountsAsStopped) {
    PlayHost h;
    h.info.tempo = kExactTempo;
    h.play(std::numeric_limits<double>::quiet_NaN());
    h.run(4096, 512);
    EXPECT_TRUE(h.events.empty());
    EXPECT_FALSE(h.k().m_hostPlaying);
    // A usable position is enough to start: the playing flag has been set all along, and the note
    // comes on the first frame of this block.
    h.info.ppqPos = 0.25;
    h.block(512);
    ASSERT_FALSE(h.notesOn().empty());
    EXPECT_EQ(h.notesOn().front().frame, 4096);
}

TEST(HostBlocks, LongerBlocksThanAnnouncedRenderAsSlices) {
    // 40000 frames although 512 were announced: the same as 512-frame blocks.
    PlayHost sliced(44100.0f, 512), reference(44100.0f, 512);
    sliced.keepAudio = reference.keepAudio = true;
    for (PlayHost* h : {&sliced, &reference}) {
        h->k().setParameter(kDisto, 1.0f);
        h->k().setParameter(kDistSel, 0.3f);
        h->k().setParameter(kDelayOn, 1.0f);
        h->info.tempo = kExactTempo;
        h->play(0.0);
    }
    // The 40000 frames split into 78 slices of 512 and one of 64. Distortion and delay are on so
    // that state they carry from slice to slice is compared too.
    sliced.block(40000);
    reference.run(40000, 512);
    EXPECT_EQ(sliced.events, reference.events);
    EXPECT_EQ(sliced.audioL, reference.audioL);
    EXPECT_EQ(sliced.audioR, reference.audioR);
    // However many slices were rendered, their events reach the host in one hand-over for the
    // whole call.
    EXPECT_EQ(sliced.handOvers, 1);
}

TEST(HostBlocks, BeforeResumeAndWithoutBuffersStaysSilent) {
    Korvane k(testing_support::minimalHost);
    // Filled with 1 so that a call which leaves the buffers alone can be told from one that writes
    // silence.
    std::vector<float> l(256, 1.0f), r(256, 1.0f);
    float* out[2] = {l.data(), r.data()};
    k.processReplacing(nullptr, out, 256);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(l[std::size_t(i)], 0.0f);
        ASSERT_EQ(r[std::size_t(i)], 0.0f);
    }
    // These calls have no frames or lack a buffer, and each must return without touching a null
    // pointer.
    k.processReplacing(nullptr, out, 0);
    k.processReplacing(nullptr, out, -5);
    k.processReplacing(nullptr, nullptr, 256);
    float* half[2] = {l.data(), nullptr};
    k.processReplacing(nullptr, half, 256);
    EXPECT_EQ(k.m_audioEpoch % 2, 0u) << "every call leaves the epoch even";
}

TEST(HostBlocks, LeavesTheHostsFloatingPointModesAlone) {
    // A host that runs with a lowered x87 precision and without flush-to-zero
    // gets both back, and the voice sounds the same as under full precision.
    PlayHost lowered, full;
    lowered.keepAudio = full.keepAudio = true;
    for (PlayHost* h : {&lowered, &full})
        h->play(0.0);
    const unsigned short cw = x87ControlWord();
    const unsigned short low = static_cast<unsigned short>((cw & ~0x0300u) | 0x0200u); // 53-bit mantissa
    const unsigned mxcsr = _mm_getcsr();
    for (int b = 0; b < 40; ++b) {
        setX87ControlWord(low);
        // Clears flush-to-zero (0x8000) and denormals-are-zero (0x0040), so an engine that sets
        // them must also take them back.
        _mm_setcsr(mxcsr & ~0x8040u);
        lowered.block(512);
        ASSERT_EQ(x87ControlWord(), low);
        ASSERT_EQ(_mm_getcsr(), mxcsr & ~0x8040u);
        // The usual modes return before the second instance renders, so the two differ only in
        // what their host had set.
        setX87ControlWord(cw);
        _mm_setcsr(mxcsr);
        full.block(512);
    }
    EXPECT_EQ(lowered.audioL, full.audioL);
}
