/*
 * These tests drive the list that puts off the freeing of replaced patterns. A pattern goes in
 * through retire, and reclaim frees it once neither the audio block, nor a counted side reader,
 * nor the caller's predicate can still have hold of it.
 */
#include "engine/pattern_retire.h"

#include <gtest/gtest.h>

namespace {
auto nothingInUse = [](const Pattern*) { return false; };
}

TEST(PatternRetire, FreedOnlyOnceNoReaderCanHoldIt) {
    struct Case {
        std::uint64_t epoch; // odd: a block is running
        int sideReaders;
        bool freedAtOnce;
    } cases[] = {{0, 0, true}, {1, 0, false}, {2, 1, false}, {3, 2, false}};
    for (const auto& c : cases) {
        PatternRetireList list;
        std::atomic<std::uint64_t> epoch{c.epoch};
        std::atomic<int> readers{c.sideReaders};
        list.retire(new Pattern(16));
        list.reclaim(epoch, readers, nothingInUse);
        EXPECT_EQ(list.size(), c.freedAtOnce ? 0u : 1u) << c.epoch << " " << c.sideReaders;
        // Once the block has ended and the readers have left, it goes.
        readers = 0;
        // The two epochs differ in parity, so one of the passes sees an even one wherever the case
        // began: 1 gives 2 and 3, 2 gives 3 and 4.
        for (int block = 1; block <= 2; ++block) {
            epoch = c.epoch + std::uint64_t(block);
            list.reclaim(epoch, readers, nothingInUse);
        }
        EXPECT_EQ(list.size(), 0u) << c.epoch << " " << c.sideReaders;
    }
}

TEST(PatternRetire, APatternStillInReachIsKept) {
    PatternRetireList list;
    std::atomic<std::uint64_t> epoch{0};
    std::atomic<int> readers{0};
    auto* p = new Pattern(16);
    list.retire(p);
    bool reachable = true;
    // The epoch is even and no reader is counted, so the predicate alone decides whether the
    // pattern stays.
    list.reclaim(epoch, readers, [&](const Pattern* q) { return reachable && q == p; });
    EXPECT_EQ(list.size(), 1u);
    reachable = false;
    list.reclaim(epoch, readers, [&](const Pattern* q) { return reachable && q == p; });
    EXPECT_EQ(list.size(), 0u);
}
