/*
 * Checks how a song stores its patterns: default contents, slot replacement, step access, length
 * limits and transposition, first on bare Song and Pattern objects and at the end on a full
 * engine. A pattern stores 64 steps whatever its length. The accessors stop at the length, so the
 * tests read the steps array directly to see what lies beyond it. Note 25 is what an untouched or
 * cleared step holds, and 0 is a rest.
 */
#include "engine/model/song.h"
#include "tests/support/engine_fixture.h"

#include <gtest/gtest.h>

TEST(PatternStore, NewSong) {
    Song song;
    EXPECT_EQ(song.count, 64);
    for (int i = 0; i < 64; ++i) {
        Pattern* p = song.getPattern(i);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->name, "pattern " + std::to_string(i + 1));
        EXPECT_EQ(p->getNBStep(), 16);
        for (int s = 0; s < 64; ++s) {
            EXPECT_EQ(p->steps[s].getNote(), 25);
            EXPECT_FALSE(p->steps[s].getSlide());
            EXPECT_FALSE(p->steps[s].getAccent());
            EXPECT_DOUBLE_EQ(p->steps[s].getTimeStart(), 0.25 * s);
        }
    }
    EXPECT_EQ(song.getPattern(64), nullptr);
    EXPECT_EQ(song.getPattern(-1), nullptr);
}

TEST(PatternStore, SlotReplacementHandsBackTheOldPattern) {
    Song song;
    auto* fresh = new Pattern(8);
    Pattern* old = song.getPattern(5);
    // setPattern gives the replaced pattern back to the caller, who then owns it, hence the delete
    // below. An index outside 0 to 63 gives nullptr.
    EXPECT_EQ(song.setPattern(5, fresh), old);
    EXPECT_EQ(song.getPattern(5), fresh);
    delete old;
    Pattern outside(4);
    EXPECT_EQ(song.setPattern(64, &outside), nullptr);
    EXPECT_EQ(song.setPattern(-1, &outside), nullptr);
}

TEST(PatternStore, StepAccessorsCheckTheLength) {
    Pattern p(16);
    EXPECT_EQ(p.getStep(16), nullptr);
    EXPECT_EQ(p.getStep(-1), nullptr);
    EXPECT_NE(p.getStep(15), nullptr);
    // Step 20 is inside the storage but past the length of 16, so both setters must leave it alone
    // and the modified flag clear.
    p.setStepNote(30, 20);
    p.setStepAccent(true, 20);
    EXPECT_EQ(p.steps[20].getNote(), 25);
    EXPECT_FALSE(p.steps[20].getAccent());
    EXPECT_FALSE(p.isModified());
    p.setStepSlide(true, 3);
    EXPECT_TRUE(p.isModified());
    p.setStepTimeStart(9.0, 3);
    EXPECT_DOUBLE_EQ(p.steps[3].getTimeStart(), 9.0);
}

TEST(PatternStore, ShorteningHidesAndClearKeepsHiddenSteps) {
    Pattern p(16);
    for (int i = 0; i < 16; ++i)
        p.setStepNote(i + 1, i);
    p.setNBStep(8);
    // clear resets the 8 steps in use and leaves the modified flag clear; steps 8 to 15 keep notes
    // 9 to 16 and come back when the length grows again.
    p.clear();
    EXPECT_FALSE(p.isModified());
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(p.steps[i].getNote(), 25);
    p.setNBStep(16);
    for (int i = 8; i < 16; ++i)
        EXPECT_EQ(p.getStep(i)->getNote(), i + 1);
}

TEST(PatternStore, LengthNeverLeavesTheSteps) {
    for (int n : {0, -5, 65, 1000}) {
        Pattern p(n);
        EXPECT_GE(p.getNBStep(), 1);
        EXPECT_LE(p.getNBStep(), 64);
        // The constructor and the setter are separate ways in, so each has to hold the length to 1
        // to 64.
        p.setNBStep(n);
        EXPECT_GE(p.getNBStep(), 1);
        EXPECT_LE(p.getNBStep(), 64);
    }
}

TEST(PatternStore, Transposition) {
    struct Case {
        std::vector<int> notes;
        std::vector<int> up;
        std::vector<int> down;
    } cases[] = {
        {{10, 0, 20}, {11, 0, 21}, {9, 0, 19}},
        {{60, 10, 0}, {60, 10, 0}, {59, 9, 0}}, // reaches the top: never up in part
        {{1, 30, 0}, {2, 31, 0}, {1, 30, 0}}, // reaches the bottom: never down
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, // rests stay rests
        {{59, 2}, {60, 3}, {58, 1}},
    };
    for (auto& c : cases) {
        for (int dir = 0; dir < 2; ++dir) {
            Pattern p(int(c.notes.size()));
            for (std::size_t i = 0; i < c.notes.size(); ++i)
                p.steps[i].setNote(c.notes[i]);
            p.steps[c.notes.size()].setNote(7); // beyond the length: untouched
            // A move is all or nothing: one note at the limit, 60 going up or 1 going down, holds
            // the whole pattern back, which keeps the intervals between its notes.
            dir == 0 ? p.transposeUp() : p.transposeDown();
            const auto& want = dir == 0 ? c.up : c.down;
            for (std::size_t i = 0; i < want.size(); ++i)
                EXPECT_EQ(p.steps[i].getNote(), want[i]) << "dir " << dir << " step " << i;
            EXPECT_EQ(p.steps[c.notes.size()].getNote(), 7);
            // Neither the direct writes to steps nor the transposition raise the modified flag,
            // unlike setStepSlide.
            EXPECT_FALSE(p.isModified());
        }
    }
}

TEST(PatternStore, EngineWritesTheDefaultLine) {
    auto k = testing_support::makeEngine();
    const int notes[16] = {13, 15, 15, 14, 12, 16, 15, 14, 16, 13, 8, 16, 12, 16, 18, 12};
    const int slides[16] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    const int accents[16] = {0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1};
    Pattern* p = k->m_currentPattern;
    ASSERT_EQ(p, k->m_song->getPattern(0));
    ASSERT_EQ(p->getNBStep(), 16);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(p->getStep(i)->getNote(), notes[i]);
        EXPECT_EQ(p->getStep(i)->getSlide(), slides[i] != 0);
        EXPECT_EQ(p->getStep(i)->getAccent(), accents[i] != 0);
    }
    EXPECT_EQ(k->m_song->getPattern(1)->getStep(0)->getNote(), 25);
}
