/*
 * Exercises the editing of patterns: copy, paste, shift, transpose, clear and randomise, and the
 * hand-over between the editing side and the audio thread. PatternCopy fills the clipboard and
 * PatternPaste puts a new pattern into a slot, where -1 means the current one. A replaced pattern
 * is retired until the audio epoch shows that the running block is over. PatternRandom1 on the
 * current pattern only raises a request that the next block carries out, while another slot is
 * changed at once. Edits of the current pattern by paste or randomise also drop the recording
 * step, which points into it.
 */
#include "engine/pattern_random.h"
#include "tests/support/engine_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

namespace {

using testing_support::makeEngine;

// Holds values instead of pointers, so a snapshot stays usable after its pattern has been edited
// or freed. Equality compares the time exactly too.
struct StepSnapshot {
    int note;
    bool slide;
    bool accent;
    double time;
    bool operator==(const StepSnapshot&) const = default;
};

// Reads all 64 stored steps whatever the pattern's length, unlike notesOf, which stops at the
// length. Tests use it to see that hidden steps stay as they were.
std::vector<StepSnapshot> storage(Pattern& p) {
    std::vector<StepSnapshot> out;
    for (int i = 0; i < Pattern::kMaxSteps; ++i) {
        const Step* s = p.getStorageStep(i);
        out.push_back({s->getNote(), s->getSlide(), s->getAccent(), s->getTimeStart()});
    }
    return out;
}

// Steps 0..n-1 get the given notes; step i slides when i is odd.
void writeLine(Pattern& p, const std::vector<int>& notes) {
    p.setNBStep(int(notes.size()));
    // Only step 0 gets the accent, so a rotation can be followed. The loop writes no times and
    // nothing past the given notes.
    for (int i = 0; i < int(notes.size()); ++i) {
        p.setStepNote(notes[std::size_t(i)], i);
        p.setStepSlide(i % 2 == 1, i);
        p.setStepAccent(i == 0, i);
    }
}

std::vector<int> notesOf(Pattern& p) {
    std::vector<int> out;
    for (int i = 0; i < p.getNBStep(); ++i)
        out.push_back(p.getStep(i)->getNote());
    return out;
}

} // namespace

TEST(PatternEdit, PasteBeforeAnyCopyChangesNothing) {
    auto k = makeEngine();
    Pattern* p = k->getCurrentPattern();
    const auto before = storage(*p);
    k->PatternPaste(-1);
    k->PatternPaste(4);
    // The same pointer shows that no replacement pattern was put into the slot.
    EXPECT_EQ(k->getCurrentPattern(), p);
    EXPECT_EQ(storage(*p), before);
    EXPECT_EQ(k->m_clipboard, nullptr);
}

TEST(PatternEdit, PasteTakesLengthStepsAndTimesButKeepsNameAndHiddenSteps) {
    auto k = makeEngine();
    Pattern* source = k->m_song->getPattern(2);
    writeLine(*source, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    for (int i = 0; i < 12; ++i)
        source->setStepTimeStart(0.25 * i + 0.01, i);
    source->name = "source";
    Pattern* target = k->getCurrentPattern();
    // Gives steps 12 to 15 the notes 52 to 55, so they can be told apart after a 12-step pattern
    // is pasted over the 16-step one.
    for (int i = 12; i < 16; ++i)
        target->setStepNote(40 + i, i);
    // Taken now because the paste frees the target; its pointer must not be used after that.
    const auto hidden = storage(*target);
    // Points into the pattern about to be replaced, so the paste has to reset it or it would
    // dangle.
    k->m_recordStep = target->getStep(3);

    k->PatternCopy(2);
    k->PatternPaste(-1);

    Pattern* pasted = k->getCurrentPattern();
    ASSERT_NE(pasted, nullptr);
    // The slot holds a new object that has kept the slot's own name.
    EXPECT_EQ(pasted, k->m_song->getPattern(0));
    EXPECT_EQ(pasted->getNBStep(), 12);
    EXPECT_EQ(pasted->name, "pattern 1");
    EXPECT_EQ(notesOf(*pasted), notesOf(*source));
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(pasted->getStep(i)->getSlide(), i % 2 == 1);
        EXPECT_EQ(pasted->getStep(i)->getAccent(), i == 0);
        EXPECT_DOUBLE_EQ(pasted->getStep(i)->getTimeStart(), 0.25 * i + 0.01);
    }
    const auto after = storage(*pasted);
    for (int i = 12; i < 64; ++i)
        EXPECT_EQ(after[std::size_t(i)], hidden[std::size_t(i)]) << "hidden step " << i;
    EXPECT_EQ(k->m_recordStep.load(), nullptr);
    // The clipboard doesn't take over the name "source".
    EXPECT_EQ(k->m_clipboard->name, "Default");
    EXPECT_EQ(k->retiredPatternCount(), 0u); // no block was running: the old one is gone
}

TEST(PatternEdit, PasteIntoAnotherSlotLeavesTheCurrentPattern) {
    auto k = makeEngine();
    Pattern* current = k->getCurrentPattern();
    Step* recording = current->getStep(1);
    // This step belongs to the current pattern, which a paste into slot 5 doesn't replace, so the
    // pointer must survive.
    k->m_recordStep = recording;
    k->PatternCopy(-1);
    k->PatternPaste(5);
    EXPECT_EQ(k->getCurrentPattern(), current);
    EXPECT_EQ(k->m_recordStep.load(), recording);
    EXPECT_EQ(notesOf(*k->m_song->getPattern(5)), notesOf(*current));
    EXPECT_EQ(k->m_song->getPattern(5)->name, "pattern 6");
}

TEST(PatternEdit, PastedOverPatternLivesUntilTheBlockEnds) {
    auto k = makeEngine();
    k->PatternCopy(3);
    Pattern* old = k->getCurrentPattern();
    // The first increment stands for the start of a block and the second one below for its end.
    // Between the two, the replaced pattern must stay alive.
    k->m_audioEpoch.fetch_add(1); // inside a block, the audio thread may hold `old`
    k->PatternPaste(-1);
    EXPECT_NE(k->getCurrentPattern(), old);
    EXPECT_EQ(k->retiredPatternCount(), 1u);
    EXPECT_EQ(old->getNBStep(), 16); // still readable
    k->m_audioEpoch.fetch_add(1);
    // Nothing else is called after the second increment, so asking for the count is enough to find
    // the pattern gone. From here on `old` must not be read.
    EXPECT_EQ(k->retiredPatternCount(), 0u);
}

TEST(PatternEdit, ShiftRotatesNotesSlidesAndAccentsNotTimes) {
    auto k = makeEngine();
    Pattern* p = k->getCurrentPattern();
    writeLine(*p, {1, 3, 5, 6}); // C, D, E, F
    // Times belong to the position, not to the note, so the timing of the pattern stays put while
    // the notes rotate through it.
    std::vector<double> times;
    for (int i = 0; i < 4; ++i)
        times.push_back(p->getStep(i)->getTimeStart());

    k->patternShiftLeft();
    EXPECT_EQ(notesOf(*p), (std::vector<int>{3, 5, 6, 1}));
    EXPECT_EQ(p->getStep(3)->getAccent(), true); // step 0's accent went round
    EXPECT_EQ(p->getStep(0)->getSlide(), true); // step 1's slide moved down
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(p->getStep(i)->getTimeStart(), times[std::size_t(i)]);

    k->patternShiftRight();
    EXPECT_EQ(notesOf(*p), (std::vector<int>{1, 3, 5, 6}));
    k->patternShiftRight();
    EXPECT_EQ(notesOf(*p), (std::vector<int>{6, 1, 3, 5}));

    // With a single step a rotation has nowhere to go, and both directions must leave all the
    // storage alone.
    writeLine(*p, {9});
    const auto one = storage(*p);
    k->patternShiftLeft();
    k->patternShiftRight();
    EXPECT_EQ(storage(*p), one);
}

TEST(PatternEdit, ClearAndTransposeWorkOnTheCurrentPattern) {
    auto k = makeEngine();
    Pattern* p = k->getCurrentPattern();
    writeLine(*p, {10, 0, 20});
    k->patternTransposeUp();
    // Note 0 isn't transposed in either direction, while 10 and 20 move by one semitone per call.
    EXPECT_EQ(notesOf(*p), (std::vector<int>{11, 0, 21}));
    k->patternTransposeDown();
    k->patternTransposeDown();
    EXPECT_EQ(notesOf(*p), (std::vector<int>{9, 0, 19}));
    // Slot 1 still has the default note 25, so only the current pattern was transposed.
    EXPECT_EQ(k->m_song->getPattern(1)->getStep(0)->getNote(), 25);

    // Step 5 lies beyond the length of 3, so clearing must not touch it.
    p->getStorageStep(5)->setNote(44);
    const auto hidden = storage(*p)[5];
    k->PatternClear();
    EXPECT_EQ(notesOf(*p), (std::vector<int>{25, 25, 25}));
    EXPECT_FALSE(p->getStep(1)->getSlide());
    EXPECT_FALSE(p->getStep(0)->getAccent());
    EXPECT_EQ(storage(*p)[5], hidden);
}

TEST(PatternEdit, RandomiseOneAspect) {
    auto k = makeEngine();
    Pattern* p = k->getCurrentPattern();
    const auto before = storage(*p);
    k->m_recordStep = p->getStep(0);
    // 5 names no aspect, so no step changes, yet the recording step is dropped all the same.
    k->patternRandom3(5, -1);
    EXPECT_EQ(storage(*p), before);
    EXPECT_EQ(k->m_recordStep.load(), nullptr);

    struct Aspect {
        int type;
        bool note, slide, accent;
    };
    for (const Aspect a :
         {Aspect{0, true, false, false}, Aspect{1, false, true, false}, Aspect{2, false, false, true}}) {
        // The draws are random, so several attempts give a wrong write more chances to show. What
        // is checked is that the other aspects, the times and steps 16 to 63 stay, and that new
        // notes lie in range; a real change isn't required.
        for (int attempt = 0; attempt < 8; ++attempt) {
            const auto old = storage(*p);
            k->patternRandom3(a.type, -1);
            const auto now = storage(*p);
            for (int i = 0; i < 64; ++i) {
                const auto& o = old[std::size_t(i)];
                const auto& n = now[std::size_t(i)];
                if (!a.note || i >= 16) {
                    EXPECT_EQ(n.note, o.note) << "type " << a.type << " step " << i;
                } else {
                    EXPECT_TRUE(n.note >= 15 && n.note <= 30) << n.note;
                }
                if (!a.slide || i >= 16) {
                    EXPECT_EQ(n.slide, o.slide) << "type " << a.type << " step " << i;
                }
                if (!a.accent || i >= 16) {
                    EXPECT_EQ(n.accent, o.accent) << "type " << a.type << " step " << i;
                }
                EXPECT_EQ(n.time, o.time);
            }
        }
    }
}

TEST(PatternEdit, DeferredRandomiseWaitsForTheAudioThread) {
    auto k = makeEngine();
    Pattern* p = k->getCurrentPattern();
    const auto before = storage(*p);
    k->PatternRandom1(-1);
    EXPECT_TRUE(k->m_randomizeRequested.load());
    EXPECT_EQ(storage(*p), before);
    // Suspending discards a request that hasn't been carried out yet.
    k->suspend();
    EXPECT_FALSE(k->m_randomizeRequested.load());

    // What the render loop runs at the block start.
    k->m_recordStep = p->getStep(4);
    // Called directly here, and the steps are rewritten inside the same pattern object, so unlike
    // a paste nothing is retired.
    k->processRandomize(-1);
    EXPECT_EQ(k->getCurrentPattern(), p); // in place
    EXPECT_EQ(k->m_recordStep.load(), nullptr);
    const auto after = storage(*p);
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(after[std::size_t(i)].note >= 15 && after[std::size_t(i)].note <= 30);
    for (int i = 16; i < 64; ++i)
        EXPECT_EQ(after[std::size_t(i)], before[std::size_t(i)]);
    EXPECT_NE(after, before);

    // The next block carries out a request.
    const auto blockBefore = storage(*p);
    // The request alone changes nothing; the 64-frame block below takes it up and lowers the flag.
    k->PatternRandom1(-1);
    std::vector<float> l(64), r(64);
    float* outs[2] = {l.data(), r.data()};
    k->processReplacing(nullptr, outs, 64);
    EXPECT_FALSE(k->m_randomizeRequested.load());
    EXPECT_NE(storage(*p), blockBefore);
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(p->getStep(i)->getNote() >= 15 && p->getStep(i)->getNote() <= 30);
}

TEST(PatternEdit, RandomiseAnotherSlotAtOnce) {
    auto k = makeEngine();
    Pattern* current = k->getCurrentPattern();
    const auto before = storage(*current);
    Step* recording = current->getStep(2);
    // Randomising slot 3 leaves the current pattern alone, so this pointer must be kept.
    k->m_recordStep = recording;
    k->PatternRandom1(3);
    EXPECT_FALSE(k->m_randomizeRequested.load());
    EXPECT_EQ(storage(*current), before);
    EXPECT_EQ(k->m_recordStep.load(), recording);
    std::set<int> notes;
    for (int n : notesOf(*k->m_song->getPattern(3))) {
        EXPECT_TRUE(n >= 15 && n <= 30) << n;
        notes.insert(n);
    }
    // An untouched slot would hold a single note, 25, sixteen times over.
    EXPECT_GT(notes.size(), 1u);
}

// The audio-side generator draws like rand: notes 15..29 in equal shares,
// flags on about a quarter of the time.
TEST(PatternEdit, AudioSideGeneratorDrawsLikeRand) {
    pattern_random::Generator gen(12345);
    Pattern p(64);
    // One counter for each note from 0 to 60, indexed by the note itself, so a higher note would
    // write outside the vector.
    std::vector<int> noteCount(61, 0);
    int flagsOn = 0, flags = 0;
    for (int round = 0; round < 200; ++round) {
        // The lambda holds the generator by reference, so its state runs on through all 200 rounds
        // instead of repeating the same steps.
        pattern_random::randomizeSteps(p, [&gen] { return gen.next(); });
        for (int i = 0; i < 64; ++i) {
            const Step* s = p.getStep(i);
            ++noteCount[std::size_t(s->getNote())];
            flagsOn += int(s->getSlide()) + int(s->getAccent());
            flags += 2;
        }
    }
    for (int n = 0; n < 61; ++n) {
        if (n >= 15 && n <= 29)
            EXPECT_NEAR(noteCount[std::size_t(n)], 200 * 64 / 15, 200) << n;
        else
            EXPECT_EQ(noteCount[std::size_t(n)], 0) << n;
    }
    // 25600 flags are counted, which makes chance deviations around 0.003, far inside the margin
    // of 0.02.
    EXPECT_NEAR(double(flagsOn) / flags, 0.24, 0.02);
    for (int i = 0; i < 1000; ++i) {
        const int v = gen.next();
        ASSERT_TRUE(v >= 0 && v <= 0x7FFFFFFF);
    }
}

namespace {
// Kept outside the callback, which is a plain function and can't capture a counter.
std::atomic<int> g_automations{0};
vst2::intptr countingHost(vst2::AEffect*, vst2::int32 opcode, vst2::int32, vst2::intptr, void*, float) {
    if (opcode == vst2::audioMasterAutomate)
        ++g_automations;
    return opcode == vst2::audioMasterVersion ? vst2::kVstVersion : 0;
}
} // namespace

TEST(PatternEdit, RandomParametersStayInTheirGridAndOffTheHost) {
    Korvane k(countingHost);
    // Reset after construction, so only automation sent by randomParameters is counted.
    g_automations = 0;
    for (int round = 0; round < 20; ++round) {
        k.randomParameters();
        for (int index : {kCutOff, kResonance, kEnvMod, kDecay, kAccent}) {
            const float v = k.getParameter(index);
            EXPECT_GE(v, 0.0f);
            // Values are whole hundredths from 0.00 to 0.99; 1.0 is never drawn. The waveform is
            // checked apart, since it reads back as 0 or 1.
            EXPECT_LE(v, 0.99f + 1e-6f);
            EXPECT_NEAR(v * 100.0f, std::round(v * 100.0f), 1e-3f) << index;
        }
        const float w = k.getParameter(kWaveform);
        EXPECT_TRUE(w == 0.0f || w == 1.0f);
    }
    EXPECT_EQ(g_automations.load(), 0);
}

TEST(PatternEdit, SlotsOutsideTheSongDoNothing) {
    auto k = makeEngine();
    void* data = nullptr;
    const int size = k->getChunk(&data);
    // Copied at once, because the later getChunk call sets the data pointer anew.
    const std::vector<std::uint8_t> before(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
    k->PatternCopy(64);
    EXPECT_EQ(k->m_clipboard, nullptr);
    // Fills the clipboard, so the pastes below do nothing because of their slot and not because
    // there is nothing to paste. -2 is used since -1 would mean the current pattern.
    k->PatternCopy(0);
    for (int slot : {-2, 64, 1000}) {
        k->PatternPaste(slot);
        k->PatternRandom1(slot);
        k->patternRandom3(0, slot);
    }
    const int after = k->getChunk(&data);
    EXPECT_EQ(std::vector<std::uint8_t>(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + after),
              before);
}

// The UI side replaces patterns over and over while the audio thread plays
// and switches between them. Run under AddressSanitizer or ThreadSanitizer,
// a pattern freed under the audio thread shows up here.
TEST(PatternEdit, HandOverWhileTheAudioThreadPlays) {
    auto k = makeEngine(44100.0f, 64);
    k->setParameter(kSyncType, 0.5f);
    k->setParameter(kPattSync, 0.0f); // switches take effect at once
    // The internal clock has to run, or the audio thread would not be playing steps while they are
    // being replaced.
    k->internalPlay();
    void* data = nullptr;
    const int size = k->getChunk(&data);
    const std::vector<std::uint8_t> chunk(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);

    std::atomic<bool> done{false};
    // The flag is read only between blocks, so the thread never stops inside one.
    std::thread audio([&] {
        std::vector<float> l(64), r(64);
        float* outs[2] = {l.data(), r.data()};
        while (!done.load())
            k->processReplacing(nullptr, outs, 64);
    });
    for (int round = 0; round < 2000; ++round) {
        // Copy goes through four slots, paste and trigger through three, so the combinations
        // repeat every 12 rounds, and the second paste hits the playing pattern in some of them.
        k->PatternCopy(round % 4);
        k->PatternPaste(-1);
        k->PatternPaste(round % 3);
        k->setParameter(kTriggerPt, float(round % 3) / 32.0f);
        k->PatternRandom1(-1);
        // Every 50th round, 40 times in all, the whole song is loaded again, which replaces
        // patterns by another route than paste.
        if (round % 50 == 0)
            k->setChunk(const_cast<std::uint8_t*>(chunk.data()), int(chunk.size()));
    }
    done = true;
    // The count is only meaningful after the join: with no block running, each retired pattern
    // must have been freed.
    audio.join();
    EXPECT_EQ(k->retiredPatternCount(), 0u);
}
