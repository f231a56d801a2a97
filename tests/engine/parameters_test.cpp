/*
 * Checks the engine's parameters from both sides: what the host gets back (name, label, text,
 * value) and what a set changes inside the engine. Values go in through setParameter as 0 to 1 and
 * are then read through getParameter and display, or straight from the engine's fields. The first
 * test walks a table of all parameters, while the later ones cover rounding, clamping and the
 * flags raised by a change. Engines are made fresh per test or per case, but within one engine the
 * sets build on each other, so their order matters.
 */
#include "tests/support/engine_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using testing_support::display;
using testing_support::makeEngine;

namespace {

// The rows below give the index as a plain number instead of its enumerator, so reordering the
// enumerators makes the test fail rather than move along with it.
struct ParamCase {
    int index;
    const char* name;
    const char* label;
    float defaultValue;
    const char* defaultText; // null: nothing is written
};

// At 44100 Hz, 120 BPM: a step lasts 5512 samples, 124.9887 ms.
const ParamCase kParams[] = {
    {0, "Volume", "dB", 1.0f, "0.000000"},
    {1, "Waveform", " ", 0.0f, "saw"},
    {2, "Tuning", " ", 0.5f, "0.500000"},
    {3, "CutOff", "%", 0.09375f, "9"},
    {4, "Resonance", " ", 0.919375f, "0.919375"},
    {5, "EnvMod", "%", 0.170625f, "17"},
    {6, "Decay", "%", 0.9f, "90"},
    {7, "Accent", "%", 0.304375f, "30"},
    {8, "Gate", "ms", 0.5f, "124.9887"},
    {9, "Groove", "%", 0.0f, "0"},
    {10, "Nb Step", " ", 1.0f, "1.000000"},
    {11, "Patt Sync", " ", 1.0f, "AUTO"},
    {12, "Slide Time", " ", 0.0f, "124.9887"},
    {13, "antialias", " ", 1.0f, "ON"},
    {14, "trigger pt", " ", 0.0f, "1"},
    {15, "Delay ", " ", 0.0f, "OFF"},
    {16, "Dly sync", " ", 1.0f, "ON"},
    {17, "Dly ping", " ", 0.0f, "OFF"},
    {18, "Dly time", " ", 0.5f, nullptr},
    {19, "Dly vol", " ", 0.3f, "-10.4576"},
    {20, "Dly fdbk", " ", 0.3f, "30"},
    {21, "Dly filt", " ", 0.5f, "0"},
    {22, "Disto", " ", 0.0f, "OFF"},
    {23, "Dist Sel", " ", 0.0f, "Overdrive"},
    {24, "Dist prm1", " ", 0.0f, "0"},
    {25, "Dist prm2", " ", 0.5f, "50"},
    {26, "Synctype", " ", 0.0f, nullptr},
    {27, "int BPM", " ", 80.0f / 260.0f, nullptr},
    {28, "rec patt", " ", 0.0f, nullptr},
};

} // namespace

TEST(Parameters, NamesLabelsDefaultsAndTexts) {
    auto k = makeEngine();
    for (const auto& c : kParams) {
        char name[256] = {}, label[256] = {};
        k->getParameterName(c.index, name);
        k->getParameterLabel(c.index, label);
        EXPECT_STREQ(name, c.name) << c.index;
        EXPECT_STREQ(label, c.label) << c.index;
        EXPECT_FLOAT_EQ(k->getParameter(c.index), c.defaultValue) << c.index;
        // Rows without a text are passed over here. The next test checks that 26, 27 and 28 leave
        // an empty one.
        if (c.defaultText) {
            EXPECT_EQ(display(*k, c.index), c.defaultText) << c.index;
        }
        EXPECT_TRUE(k->canParameterBeAutomated(c.index));
    }
}

TEST(Parameters, OutOfRangeIndexes) {
    auto k = makeEngine();
    // 29 is the first index past the last parameter, 28.
    for (int index : {29, -1, 1000}) {
        char name[64] = {}, label[64] = {};
        k->getParameterName(index, name);
        k->getParameterLabel(index, label);
        EXPECT_STREQ(name, "invalid");
        EXPECT_STREQ(label, " ");
        EXPECT_EQ(k->getParameter(index), 0.0f);
        EXPECT_EQ(display(*k, index), "");
        EXPECT_FALSE(k->canParameterBeAutomated(index));
        k->setParameter(index, 0.7f); // harmless
    }
    // A host that does not clear its buffer must not show what was left in it.
    for (int index : {26, 27, 28, 29, -1}) {
        char text[16];
        // The fill contains no terminator, so text[0] can be '\0' only if the engine wrote it.
        std::memset(text, 'x', sizeof text);
        k->getParameterDisplay(index, text);
        EXPECT_EQ(text[0], '\0') << "index " << index << " leaves the empty text";
    }
}

TEST(Parameters, TextsAfterSetting) {
    // readBack differs from value where a parameter is a switch: waveform 0.7 reads back as 1.
    // Antialias reads 1 and shows ON even after being set to 0. The decimal texts are eight
    // characters wide and rounded, not cut: 65512 samples at 44100 Hz show as 1485.533 ms, and 0.5
    // volume as -6.02060 dB. Trigger slots are shown counting from 1, so 3/32 reads 4.
    struct Case {
        int index;
        float value;
        const char* text;
        float readBack;
    } cases[] = {
        {kVolume, 0.0f, "-oo", 0.0f},
        {kVolume, 0.5f, "-6.02060", 0.5f},
        {kWaveform, 0.7f, "square", 1.0f},
        {kWaveform, 0.49f, "saw", 0.0f},
        {kCutOff, 0.999f, "99", 0.999f},
        {kDelayFilter, 0.0f, "-100", 0.0f},
        {kDelayFilter, 1.0f, "100", 1.0f},
        {kPattSync, 0.0f, "free", 0.0f},
        {kPattSync, 0.25f, "1 step", 0.25f},
        {kPattSync, 0.5f, "1 BEAT", 0.5f},
        {kPattSync, 0.74f, "1 BEAT", 0.74f},
        {kPattSync, 0.75f, "1 BAR", 0.75f},
        {kNbStep, 1.0f / 15.0f, "0.066667", 1.0f / 15.0f},
        {kSlideTime, 1.0f, "1485.533", 1.0f},
        {kAntialias, 0.0f, "ON", 1.0f},
        {kTriggerPt, 3.0f / 32.0f, "4", 3.0f / 32.0f},
        {kDelayOn, 0.5f, "ON", 1.0f},
        {kDelaySync, 0.2f, "OFF", 0.0f},
        {kDelayPing, 0.9f, "ON", 1.0f},
        {kDisto, 0.7f, "ON", 1.0f},
        {kDistSel, 0.25f, "ClipInferno", 0.25f},
        {kDistSel, 0.5f, "HotFuzz", 0.5f},
        {kDistSel, 1.0f, "Ultracrunch", 1.0f},
        {kRecPatt, 0.6f, nullptr, 1.0f},
        {kIntBpm, 0.0f, nullptr, 0.0f},
        {kIntBpm, 1.0f, nullptr, 1.0f},
    };
    for (const auto& c : cases) {
        // A new engine for each case, so that no value set earlier can affect a text or a value
        // read back.
        auto k = makeEngine();
        k->setParameter(c.index, c.value);
        if (c.text) {
            EXPECT_EQ(display(*k, c.index), c.text) << c.index << " at " << c.value;
        }
        EXPECT_FLOAT_EQ(k->getParameter(c.index), c.readBack) << c.index << " at " << c.value;
    }
}

// The menus set a unit by its value and the engine reads the unit back from
// it: each value must select its own unit, and the quarters meet where the
// host's values expect.
TEST(Parameters, DistortionTypeValueRule) {
    struct Case {
        float value;
        DistoType type;
    };
    // Each type owns a quarter of the range, including its lower edge: 0.2499 is still the first,
    // 0.25 already the second. 1.0 would begin a fifth quarter and has to stay with the last type.
    // The enumerators and the displayed texts don't all match: 0.5 selects kDistoValve but is
    // shown as HotFuzz.
    const Case cases[] = {{0.0f, kDistoOverdrive},    {0.2499f, kDistoOverdrive}, {0.25f, kDistoClipInferno},
                          {0.34f, kDistoClipInferno}, {0.5f, kDistoValve},        {0.67f, kDistoValve},
                          {0.75f, kDistoUltraCrunch}, {1.0f, kDistoUltraCrunch}};
    auto k = makeEngine();
    for (const Case& c : cases) {
        EXPECT_EQ(distoTypeOf(c.value), c.type) << c.value;
        k->setParameter(kDistSel, c.value);
        EXPECT_EQ(k->m_distoType, c.type) << c.value;
    }
    // Going from type to value and back must give the same type, or a menu choice would select a
    // neighbour.
    for (int t = 0; t < kNumDistoTypes; ++t) {
        EXPECT_EQ(distoTypeOf(distoValueOf(DistoType(t))), t);
    }
}

TEST(Parameters, DerivedState) {
    auto k = makeEngine();
    k->setParameter(kDistSel, 1.0f);
    EXPECT_EQ(k->m_distoType, 3);
    k->setParameter(kNbStep, 0.0f);
    EXPECT_EQ(k->m_currentPattern.load()->getNBStep(), 1);
    // The count is 1 + 15 * value, so 0 still leaves one step and a pattern can't become empty
    // this way.
    k->setParameter(kNbStep, 1.0f / 15.0f);
    EXPECT_EQ(k->m_currentPattern.load()->getNBStep(), 2);
    k->setParameter(kNbStep, 1.0f);
    EXPECT_EQ(k->m_currentPattern.load()->getNBStep(), 16);
    k->setParameter(kIntBpm, 0.001f);
    // 40 + 260 * 0.001 is 40.26, which goes up to 41 and not to the nearest whole tempo.
    EXPECT_EQ(k->m_internalTempo, 41.0);
    k->setParameter(kSlideTime, 0.0f);
    EXPECT_EQ(k->m_slideSamples, 5512);
    k->setParameter(kSlideTime, 1.0f);
    EXPECT_EQ(k->m_slideSamples, 65512);
    // The extremes match four tenths of a 5512-sample step, 2204.8, cut toward zero on either
    // side. Values below the middle give a positive offset, values above it a negative one.
    struct Gate {
        float v;
        int offset;
    } gates[] = {{0.5f, 0}, {0.0f, 2204}, {1.0f, -2204}};
    for (auto g : gates) {
        k->setParameter(kGate, g.v);
        EXPECT_EQ(k->m_gateOffset, g.offset) << g.v;
    }
}

TEST(Parameters, GrooveMovesOddSteps) {
    auto k = makeEngine();
    k->setParameter(kGroove, 1.0f);
    Pattern* p = k->m_currentPattern;
    EXPECT_DOUBLE_EQ(p->getStep(0)->getTimeStart(), 0.0);
    // Times are in beats, a quarter beat per step. Full groove delays the odd steps by 0.09375
    // beat, from 0.25 to 0.34375, and leaves the even ones in place.
    EXPECT_DOUBLE_EQ(p->getStep(1)->getTimeStart(), 0.34375);
    EXPECT_DOUBLE_EQ(p->getStep(2)->getTimeStart(), 0.5);
    EXPECT_DOUBLE_EQ(p->getStep(3)->getTimeStart(), 0.84375);
    k->setParameter(kNbStep, 4.0f / 15.0f); // 5 steps
    k->setParameter(kGroove, 0.0f);
    EXPECT_DOUBLE_EQ(p->getStep(3)->getTimeStart(), 0.75);
    // Step 5 lies just outside the five steps, so setting the groove to 0 passes it by: it keeps
    // 1.25 + 0.09375 = 1.34375. The array is read directly here.
    EXPECT_DOUBLE_EQ(p->steps[5].getTimeStart(), 0.34375 + 1.0) << "steps beyond the length keep their times";
}

TEST(Parameters, CountsRoundTripThroughGetParameter) {
    auto k = makeEngine();
    // Every whole tempo is tried because fractions go up: a float error slightly above a whole
    // number could add one BPM, and another with each reload.
    for (int bpm = 40; bpm <= 300; ++bpm) {
        k->setParameter(kIntBpm, float(bpm - 40) / 260.0f);
        ASSERT_EQ(k->m_internalTempo, double(bpm));
        // Feeding the value read back in again is what saving and reloading a project amounts to.
        k->setParameter(kIntBpm, k->getParameter(kIntBpm));
        ASSERT_EQ(k->m_internalTempo, double(bpm)) << "a saved project reloads to the same tempo";
    }
    for (int n = 1; n <= 16; ++n) {
        k->setParameter(kNbStep, float(n - 1) / 15.0f);
        ASSERT_EQ(k->m_currentPattern.load()->getNBStep(), n);
        k->setParameter(kNbStep, k->getParameter(kNbStep));
        ASSERT_EQ(k->m_currentPattern.load()->getNBStep(), n);
    }
    // Slots are 1/32 apart, so the highest one, 31, sits at 31/32 and not at 1.
    for (int slot = 0; slot < 32; ++slot) {
        k->setParameter(kTriggerPt, float(slot) / 32.0f);
        ASSERT_EQ(k->m_currentPatternIndex, slot);
        k->setParameter(kTriggerPt, k->getParameter(kTriggerPt));
        ASSERT_EQ(k->m_currentPatternIndex, slot);
    }
}

TEST(Parameters, TriggerNeverLeavesTheSelectableSlots) {
    auto k = makeEngine();
    k->setParameter(kTriggerPt, 5.0f / 32.0f);
    ASSERT_EQ(k->m_currentPatternIndex, 5);
    // 1.0 is within the allowed range, so clamping does not catch it. The index 32 it leads to has
    // to be turned down separately.
    k->setParameter(kTriggerPt, 1.0f); // index 32: ignored
    EXPECT_EQ(k->m_currentPatternIndex, 5);
    k->setParameter(kTriggerPt, -3.0f); // clamped to slot 0
    EXPECT_EQ(k->m_currentPatternIndex, 0);
    EXPECT_NE(k->m_currentPattern.load(), nullptr);
    // Called directly, without the clamping of setParameter, so the function has to reject bad
    // indexes by itself. Slot 0 stays current.
    k->triggerPattern(-1);
    k->triggerPattern(64);
    EXPECT_EQ(k->m_currentPattern.load(), k->m_song->getPattern(0));
}

TEST(Parameters, ValuesAreClampedAndNonFiniteIgnored) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (int index = 0; index < kNumParams; ++index) {
        auto k = makeEngine();
        const float before = k->getParameter(index);
        k->setParameter(index, nan);
        // Minus infinity is dropped, not clamped to 0. Parameters with a default above 0 show the
        // difference, as they must keep that default.
        k->setParameter(index, -inf);
        EXPECT_FLOAT_EQ(k->getParameter(index), before) << index;
        k->setParameter(index, 7.0f);
        EXPECT_LE(k->getParameter(index), 1.0f) << index;
        k->setParameter(index, -7.0f);
        EXPECT_GE(k->getParameter(index), 0.0f) << index;
    }
    auto k = makeEngine();
    // Out of range but finite values act as the nearest end: 5 counts as 1 and gives 16 steps, -5
    // counts as 0 and gives 1.
    k->setParameter(kNbStep, 5.0f);
    EXPECT_EQ(k->m_currentPattern.load()->getNBStep(), 16);
    k->setParameter(kNbStep, -5.0f);
    EXPECT_EQ(k->m_currentPattern.load()->getNBStep(), 1);
    k->setParameter(kIntBpm, 9.0f);
    EXPECT_EQ(k->m_internalTempo, 300.0);
}

TEST(Parameters, FlagsRaisedOnlyOnChange) {
    auto k = makeEngine();
    k->setParameter(kDisto, 0.7f);
    EXPECT_TRUE(k->m_distoSwitched);
    // Cleared by hand so that the repeated set can be seen not to raise it again.
    k->m_distoSwitched = false;
    k->setParameter(kDisto, 0.7f);
    EXPECT_FALSE(k->m_distoSwitched);

    EditorLink editor; // a window that ignores the calls: only its flag counts
    k->m_editor = &editor;
    k->setParameter(kSyncType, 0.0f); // equals the stored value: nothing at all
    EXPECT_FALSE(editor.m_syncModeChanged);
    // 0.1 still means host sync, yet the flag goes up: for the window it is the stored value that
    // counts, not the mode it selects.
    k->setParameter(kSyncType, 0.1f);
    EXPECT_TRUE(editor.m_syncModeChanged);
    EXPECT_EQ(k->m_syncType, kSyncHost);
    // editor is declared after k and so destroyed before it. Without this the engine would be left
    // with a pointer to a dead object while it is torn down.
    k->m_editor = nullptr;
}

TEST(Parameters, SyncTypeTransitions) {
    auto k = makeEngine();
    // Puts the engine by hand into the state of a sounding sequencer driven by a running host,
    // without rendering a block.
    k->m_voiceStopped = false;
    k->m_hostPlaying = true;
    k->setParameter(kSyncType, 0.5f); // host playing: fade out
    EXPECT_EQ(k->m_syncType, kSyncInternal);
    EXPECT_TRUE(k->m_stopRequested);
    EXPECT_FALSE(k->m_internalPlaying);

    // Reset so that the next change has to request the stop on its own account.
    k->m_stopRequested = false;
    k->m_voiceStopped = false;
    // Stands for a note left over from earlier. Entering midi in must clear it, or the voice could
    // return to a key that nobody holds.
    k->m_heldNoteCount[60] = 3;
    k->setParameter(kSyncType, 0.9f);
    EXPECT_EQ(k->m_syncType, kSyncMidi);
    EXPECT_TRUE(k->m_stopRequested);
    EXPECT_EQ(k->m_heldNoteCount[60], 0);

    k->setParameter(kSyncType, 0.0f);
    EXPECT_EQ(k->m_syncType, kSyncHost);
    EXPECT_TRUE(k->m_hostResync);
}

TEST(Parameters, DistoTypeChangeFlags) {
    auto k = makeEngine();
    // The value changes but the type does not, and here the type decides: no flag.
    k->setParameter(kDistSel, 0.1f); // type 0 again
    EXPECT_FALSE(k->m_distoTypeChanged);
    k->setParameter(kDistSel, 0.6f);
    EXPECT_TRUE(k->m_distoTypeChanged);
    EXPECT_EQ(k->m_distoType, 2);
    EXPECT_EQ(k->m_previousDistoType, 0);
    k->setParameter(kDistSel, 0.6f);
    // The previous type is noted on each set, even one that changes nothing, so after a repeat it
    // equals the current type.
    EXPECT_EQ(k->m_previousDistoType, 2);
}
