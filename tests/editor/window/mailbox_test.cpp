// The hand-over from the audio and host threads to the window: what a post
// keeps, what a take returns, and that concurrent posts lose nothing that
// matters (the latest value of each kind).
#include "editor/editor_mailbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Each bit of the mask from takeParameters() stands for one parameter index, so a case checks the
// mask first and reads the value only when its bit should be set.
TEST(EditorMailbox, ParameterValuesReachTheControlsClampedAndNaNIsDropped) {
    struct Case {
        int index;
        float posted;
        bool kept;
        float taken;
    };
    // Indices 0 to 28 are accepted, 29 and -1 are not. Finite values and infinities are clamped to
    // 0..1, so 1.5 arrives as 1.0 and -inf as 0.0. For rows that are not kept, taken is never
    // compared.
    const Case cases[] = {
        {0, 0.25f, true, 0.25f}, {3, -0.5f, true, 0.0f}, {10, 1.5f, true, 1.0f}, {27, kInf, true, 1.0f},
        {28, -kInf, true, 0.0f}, {5, kNaN, false, 0.f},  {29, 0.5f, false, 0.f}, {-1, 0.5f, false, 0.f},
    };
    for (const Case& c : cases) {
        // A new mailbox for each case keeps one case's pending bit out of the next case's mask.
        EditorMailbox box;
        box.postParameter(c.index, c.posted);
        const std::uint32_t dirty = box.takeParameters();
        if (!c.kept) {
            EXPECT_EQ(dirty, 0u) << c.index << " " << c.posted;
            continue;
        }
        // Equality with the whole mask also proves that no other parameter was marked: index 10
        // must give exactly 1024.
        EXPECT_EQ(dirty, std::uint32_t(1) << c.index);
        EXPECT_EQ(box.parameterValue(c.index), c.taken) << c.index << " " << c.posted;
        // Taking clears the bits, so a second take without a new post is empty.
        EXPECT_EQ(box.takeParameters(), 0u);
    }
}

TEST(EditorMailbox, EachKindKeepsTheLatestUntilTaken) {
    EditorMailbox box;
    EXPECT_EQ(box.takeRefresh(), EditorMailbox::Refresh::kNone);
    box.postRefresh(true);
    EXPECT_EQ(box.takeRefresh(), EditorMailbox::Refresh::kSteps);
    // A full refresh outranks a steps refresh whatever their order: the last post here asks for
    // steps only, yet kAll must come out.
    box.postRefresh(true);
    box.postRefresh(false);
    box.postRefresh(true);
    EXPECT_EQ(box.takeRefresh(), EditorMailbox::Refresh::kAll);
    EXPECT_EQ(box.takeRefresh(), EditorMailbox::Refresh::kNone);

    box.postStep(5);
    box.postStep(37);
    // Steps run from 0 to 63. A rejected post must leave the pending 37 alone, not overwrite or
    // clear it.
    box.postStep(64); // no such step
    box.postStep(-1);
    EXPECT_EQ(box.takeStep(), 37);
    EXPECT_EQ(box.takeStep(), std::nullopt);

    box.postDistoType(2);
    // 4 is out of range, so the 2 before it stays pending.
    box.postDistoType(4);
    EXPECT_EQ(box.takeDistoType(), 2);
    EXPECT_EQ(box.takeDistoType(), std::nullopt);

    EXPECT_EQ(box.takeTransport(), std::nullopt);
    box.postTransport(true);
    box.postTransport(false);
    auto t = box.takeTransport();
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->started); // the start's bar-button lock is not lost to the stop
    EXPECT_TRUE(t->stopped);
    EXPECT_FALSE(t->playing);
    EXPECT_EQ(box.takeTransport(), std::nullopt);
}

TEST(EditorMailbox, KeysReportOnlyWhatChangedWithTheirLatestState) {
    EditorMailbox box;
    box.postNote(36, true);
    box.postNote(100, true);
    box.postNote(36, false);
    box.postNote(127, true);
    box.postNote(128, true);
    box.postNote(-3, true);
    std::vector<std::pair<int, bool>> seen;
    box.takeNotes([&](int note, bool lit) { seen.emplace_back(note, lit); });
    // Key 36 went on and then off between takes, so it is reported once, as off. Notes 128 and -3
    // are outside 0..127 and leave no entry. The comparison also fixes the order of the calls.
    EXPECT_EQ(seen, (std::vector<std::pair<int, bool>>{{36, false}, {100, true}, {127, true}}));
    seen.clear();
    box.takeNotes([&](int note, bool lit) { seen.emplace_back(note, lit); });
    EXPECT_TRUE(seen.empty());
}

TEST(EditorMailbox, ClearDropsWhatIsPending) {
    EditorMailbox box;
    box.postParameter(1, 1.f);
    box.postRefresh(false);
    box.postStep(3);
    box.postTransport(true);
    box.postNote(40, true);
    box.postDistoType(1);
    box.clear();
    EXPECT_EQ(box.takeParameters(), 0u);
    EXPECT_EQ(box.takeRefresh(), EditorMailbox::Refresh::kNone);
    EXPECT_EQ(box.takeStep(), std::nullopt);
    EXPECT_EQ(box.takeTransport(), std::nullopt);
    EXPECT_EQ(box.takeDistoType(), std::nullopt);
    // Counts calls, not lit keys, since a report of an unlit key would also mean something was
    // left pending.
    int notes = 0;
    box.takeNotes([&](int, bool) { ++notes; });
    EXPECT_EQ(notes, 0);
}

// Two writers (an audio thread and a host thread) post rising values while
// the reader takes them: every value the reader sees rises, and after the
// writers end one take shows each one's last post.
TEST(EditorMailbox, ConcurrentPostsEndOnTheLatestValues) {
    EditorMailbox box;
    constexpr int kRounds = 20000;
    std::atomic<int> running{2};
    // One writer posts the even parameters, the other the odd ones. With a single writer per
    // parameter its values can only rise, which the reader's check relies on.
    auto writer = [&](int firstIndex) {
        for (int i = 1; i <= kRounds; ++i) {
            const float v = float(i) / float(kRounds);
            for (int p = firstIndex; p < kNumParams; p += 2)
                box.postParameter(p, v);
            box.postStep(i % 64);
            // The writers use separate halves of the keyboard, 0..63 and 64..127.
            box.postNote(firstIndex * 64 + i % 64, (i & 1) != 0);
            box.postTransport((i & 1) != 0);
            box.postRefresh((i & 1) != 0);
            box.postDistoType(i % 4);
        }
        running.fetch_sub(1);
    };
    std::thread audio(writer, 0);
    std::thread host(writer, 1);
    std::vector<float> last(kNumParams, 0.f);
    bool rising = true;
    auto take = [&] {
        std::uint32_t dirty = box.takeParameters();
        for (int p = 0; p < kNumParams; ++p) {
            if (!(dirty & (std::uint32_t(1) << p)))
                continue;
            // A writer may post between the take and this read, so the same value can turn up
            // again on the next take; hence the check is >=, not >.
            const float v = box.parameterValue(p);
            rising = rising && v >= last[std::size_t(p)];
            last[std::size_t(p)] = v;
        }
        // These results are dropped: the calls only run against the concurrent posts.
        box.takeStep();
        box.takeNotes([](int, bool) {});
        box.takeTransport();
        box.takeRefresh();
        box.takeDistoType();
    };
    while (running.load() > 0)
        take();
    audio.join();
    host.join();
    // Posts may land after the loop's last take, so one more is needed once both threads are
    // joined.
    take();
    EXPECT_TRUE(rising);
    // Exact comparison works because the last round posts 20000/20000, which is exactly 1.
    for (int p = 0; p < kNumParams; ++p)
        EXPECT_EQ(last[std::size_t(p)], 1.0f) << p;
}

} // namespace
