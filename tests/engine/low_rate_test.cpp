// Host rates below 22050 Hz: the renderers run at 44100 Hz and the result
// comes back at the host rate with the host's tempo and the notes' pitch,
// however long it plays and however the host cuts its blocks.
#include "tests/support/midi_events.h"
#include "tests/support/pattern_lines.h"
#include "tests/support/play_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using testing_support::MidiBlock;
using testing_support::MidiOut;
using testing_support::PlayHost;
using testing_support::writePlainLine;

namespace {

constexpr double kInternal = 44100.0;

void send(PlayHost& h, MidiBlock b) {
    h.k().processEvents(b.events());
}

// Host frame of the first internal sample at which step j has started, at
// 120 BPM (5512.5 internal samples per step).
double stepFrame(int j, double rate) {
    return std::floor(std::ceil(j * 5512.5) * rate / kInternal);
}

// Complex amplitude of frequency f over samples [from, from + n).
std::complex<double> tone(const std::vector<float>& x, std::size_t from, std::size_t n, double f, double rate) {
    std::complex<double> sum = 0.0;
    for (std::size_t i = from; i < from + n; ++i)
        sum += double(x[i]) * std::polar(1.0, -2.0 * M_PI * f * double(i) / rate);
    return sum;
}

} // namespace

TEST(LowRate, InternalSamplesFollowTheHostClockExactly) {
    struct Case {
        float rate;
        std::vector<int> blocks; // cycled
    };
    const Case cases[] = {
        {11025.0f, {512}}, {16000.0f, {512}}, {16000.0f, {1, 7, 300, 511, 512, 2000}}, // 2000: longer than announced
        {8000.0f, {480}},  {22049.0f, {333}},
    };
    for (const Case& c : cases) {
        PlayHost h(c.rate);
        Korvane& k = h.k();
        k.setParameter(kSyncType, 1.0f);
        send(h, MidiBlock().on(60, 100));
        std::int64_t frames = 0;
        for (int i = 0; i < 1000; ++i) {
            const int n = c.blocks[std::size_t(i) % c.blocks.size()];
            h.block(n);
            frames += n;
        }
        // The voice counts the internal samples since the note.
        const double expected = double(frames) * kInternal / c.rate;
        EXPECT_NEAR(double(k.m_stepSampleCount), expected, 1.0) << c.rate << " Hz, " << frames << " frames";
    }
}

TEST(LowRate, SequencerKeepsTheHostTempo) {
    for (float rate : {11025.0f, 16000.0f}) {
        PlayHost h(rate);
        Korvane& k = h.k();
        writePlainLine(k);
        h.play(0.0);
        h.run(std::int64_t(rate) * 30, 512); // 240 steps
        const std::vector<MidiOut> on = h.notesOn();
        ASSERT_GE(on.size(), 239u) << rate;
        for (std::size_t j = 0; j < on.size(); ++j) {
            EXPECT_NEAR(double(on[j].frame), stepFrame(int(j), rate), 1.0) << rate << " Hz, step " << j;
            EXPECT_EQ(on[j].data1, 36 + int(j % 16)) << rate << " Hz, step " << j;
        }
        EXPECT_EQ(k.m_samplesPerBeat, 22050);
        EXPECT_EQ(k.m_samplesPerStep, 5512.5);
    }
}

TEST(LowRate, NotesGoOutAtTheHostFramesOfTheirInternalSamples) {
    // 11025 Hz: four internal samples per frame, 2048 per block of 512.
    PlayHost h(11025.0f);
    Korvane& k = h.k();
    Pattern* p = k.getCurrentPattern();
    p->setNBStep(2);
    k.setStepLength();
    p->setStepNote(12, 0);
    p->setStepSlide(true, 0);
    p->setStepAccent(false, 0);
    p->setStepNote(14, 1);
    p->setStepSlide(false, 1);
    p->setStepAccent(false, 1);
    h.play(0.0);
    h.run(512 * 8, 512);
    // Step 1 starts at internal sample 5513: frame 1378. The note slid out
    // of ends in the middle of the next block.
    const std::vector<MidiOut> expected = {{0, 0x90, 47, 64}, {1378, 0x90, 49, 64}, {1536 + 256, 0x80, 47, 0}};
    ASSERT_GE(h.events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(h.events[i], expected[i]) << i;
    for (const MidiOut& e : h.events)
        EXPECT_LT(e.frame - std::int64_t(e.block) * 512, 512);
}

TEST(LowRate, HeldNoteKeepsItsPitch) {
    for (float rate : {11025.0f, 16000.0f}) {
        PlayHost h(rate);
        Korvane& k = h.k();
        // A steady filter: no envelope or accent moves its phase.
        k.setParameter(kEnvMod, 0.0f);
        k.setParameter(kAccent, 0.0f);
        k.setParameter(kSyncType, 1.0f);
        h.keepAudio = true;
        send(h, MidiBlock().on(57, 64)); // note value 440: sounds at 110 Hz
        h.run(std::int64_t(rate) * 5, 512);
        // Two one-second windows 3 s apart hold 330 whole periods between
        // them: their phases agree when the pitch is right (0.06 % off
        // would turn them 0.4 rad apart).
        const std::size_t second = std::size_t(rate);
        const std::complex<double> a = tone(h.audioL, second, second, 110.0, rate);
        const std::complex<double> b = tone(h.audioL, 4 * second - second, second, 110.0, rate);
        ASSERT_GT(std::abs(a), 100.0) << rate;
        EXPECT_NEAR(std::arg(b / a), 0.0, 0.02) << rate << " Hz";
    }
}

TEST(LowRate, AccentedStepsDoNotBuildUp) {
    PlayHost h(16000.0f);
    Korvane& k = h.k();
    Pattern* p = k.getCurrentPattern();
    for (int i = 0; i < 16; ++i) {
        p->setStepNote(10 + i, i);
        p->setStepAccent(i < 2, i);
        p->setStepSlide(false, i);
    }
    h.play(0.0);
    h.run(2000 + 20, 20); // step 1 starts at host frame 2000
    EXPECT_NEAR(double(k.m_accentTarget), 2.0, 0.05);
    EXPECT_LE(k.m_accentTarget, 2.0L);
}

TEST(LowRate, QueuedSwitchWaitsForItsSyncPoint) {
    struct Case {
        double startPpq;
        double switchPpq;
    };
    // One bar at 120 BPM is 88200 internal samples; after a jump the count
    // runs from the host position, so the switch still lands on a bar line.
    for (const Case c : {Case{0.0, 4.0}, Case{37.3, 40.0}}) {
        PlayHost h(16000.0f);
        Korvane& k = h.k();
        writePlainLine(k, 0);
        Pattern* marker = k.m_song->getPattern(1);
        for (int i = 0; i < 16; ++i)
            marker->setStepNote(40, i);
        k.setParameter(kPattSync, 0.75f);
        h.play(c.startPpq);
        h.run(1024, 512);
        send(h, MidiBlock().on(1, 100)); // the trigger note for slot 1
        h.run(16000 * 4, 512);
        std::int64_t first = -1;
        for (const MidiOut& e : h.notesOn())
            if (e.data1 == 40 + 35 && first < 0)
                first = e.frame;
        const double expected = (c.switchPpq - c.startPpq) * 8000.0; // frames per beat at 16000 Hz
        EXPECT_NEAR(double(first), expected, 1.0) << c.startPpq;
        EXPECT_EQ(k.m_currentPatternIndex, 1);
    }
}
