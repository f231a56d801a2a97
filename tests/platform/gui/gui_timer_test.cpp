// Timers on the kit's clock: when they fire, in which order, what a callback
// may do, and that they fire only from idle on the UI thread.
#include "platform/gui/testing.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace VSTGUI;
namespace kt = VSTGUI::testing;

// One firing: which timer, and the clock's time as the callback saw it. The comparison and the
// output operator let whole sequences be compared and printed when they differ.
struct Tick {
    std::string name;
    uint64_t at;
    bool operator==(const Tick& o) const { return name == o.name && at == o.at; }
};

std::ostream& operator<<(std::ostream& os, const Tick& t) {
    return os << t.name << "@" << t.at;
}

TEST(Timer, FiresEveryPeriodAfterStartInTimeOrder) {
    kt::TestClock clock;
    std::vector<Tick> ticks;
    CVSTGUITimer a([&](CVSTGUITimer*) { ticks.push_back({"a", clock.now()}); }, 20, true);
    CVSTGUITimer b([&](CVSTGUITimer*) { ticks.push_back({"b", clock.now()}); }, 30, true);
    // One millisecond short of the first period: a started timer waits a full period before its
    // first tick.
    clock.advance(19);
    EXPECT_TRUE(ticks.empty());
    clock.advance(51);
    // The clock has reached 19 + 51 = 70. At 60 both timers are due and a, which was made first,
    // goes first; the next ticks would be at 80 and 90.
    EXPECT_EQ(ticks, (std::vector<Tick>{{"a", 20}, {"b", 30}, {"a", 40}, {"a", 60}, {"b", 60}}));
}

TEST(Timer, ATimerMadeStoppedWaitsForStart) {
    kt::TestClock clock;
    int fired = 0;
    CVSTGUITimer t([&](CVSTGUITimer*) { ++fired; }, 10, false);
    clock.advance(100);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(t.start());
    // Starting a running timer changes nothing and says so with false.
    EXPECT_FALSE(t.start());
    clock.advance(35);
    // Started at 100, it is due at 110, 120 and 130; the clock stands at 135. The time spent
    // stopped is not made up for.
    EXPECT_EQ(fired, 3);
    EXPECT_TRUE(t.stop());
    EXPECT_FALSE(t.isRunning());
    clock.advance(100);
    EXPECT_EQ(fired, 3);
}

TEST(Timer, ANewPeriodOnARunningTimerStartsFromNow) {
    kt::TestClock clock;
    std::vector<uint64_t> at;
    CVSTGUITimer t([&](CVSTGUITimer*) { at.push_back(clock.now()); }, 100, true);
    clock.advance(50);
    t.setFireTime(20);
    clock.advance(60);
    // The new period is set at 50, so the old due time of 100 is dropped and ticks follow at 70,
    // 90 and 110. The clock ends at exactly 110, and a tick due at that moment still counts.
    EXPECT_EQ(at, (std::vector<uint64_t>{70, 90, 110}));
}

TEST(Timer, CallbacksSeeTheirOwnDueTimeAndMayStartStopAndRetimeTimers) {
    // The spin box's auto-repeat: a start timer after 200 ms starts a repeat
    // timer of 100 ms and a speed-up timer of 2500 ms, which sets the repeat
    // to 20 ms.
    kt::TestClock clock;
    std::vector<uint64_t> repeats;
    CVSTGUITimer* repeat = new CVSTGUITimer([&](CVSTGUITimer*) { repeats.push_back(clock.now()); }, 100, false);
    // Its callback uses `repeat` by reference, so that timer must exist first and must outlive
    // this one's ticks.
    CVSTGUITimer* speedUp = new CVSTGUITimer(
        [&](CVSTGUITimer* self) {
            self->stop();
            repeat->setFireTime(20);
        },
        2500, false);
    CVSTGUITimer* start = new CVSTGUITimer(
        [&](CVSTGUITimer* self) {
            // Timers repeat until stopped, so one that is meant to fire once stops itself.
            self->stop();
            repeat->setFireTime(100);
            repeat->start();
            speedUp->setFireTime(2500);
            speedUp->start();
        },
        200, true);
    // The start timer fires at 200, so the repeats come at 300, 400 and so on. Tick 24 falls on
    // 300 + 24 * 100 = 2700, just when the speed-up is due; after it they come at 2720, 2740 and
    // 2760.
    clock.advance(2760);
    ASSERT_GE(repeats.size(), 27u);
    EXPECT_EQ(repeats[0], 300u);
    EXPECT_EQ(repeats[1], 400u);
    EXPECT_EQ(repeats[24], 2700u);
    EXPECT_EQ(repeats[25], 2720u);
    EXPECT_EQ(repeats.back(), 2760u);
    for (CVSTGUITimer* t : {start, speedUp, repeat}) {
        t->stop();
        t->forget();
    }
}

class Target : public CBaseObject {
public:
    // Stores the pointers as they come, without taking a reference, so a stored sender may be
    // compared while its timer lives but not used later.
    CMessageResult notify(CBaseObject* sender, IdStringPtr message) override {
        senders.push_back(sender);
        messages.push_back(message);
        return kMessageNotified;
    }
    std::vector<CBaseObject*> senders;
    std::vector<IdStringPtr> messages;
};

TEST(Timer, NotifiesItsTargetWithTheTimerMessage) {
    kt::TestClock clock;
    Target target;
    auto* timer = new CVSTGUITimer(&target, 100, false);
    timer->setFireTime(20);
    timer->start();
    clock.advance(40);
    ASSERT_EQ(target.messages.size(), 2u);
    // Compares the pointers, so the timer has to pass the constant itself and not an equal text.
    EXPECT_EQ(target.messages[0], CVSTGUITimer::kMsgTimer);
    EXPECT_EQ(target.senders[0], timer);
    // Releasing the last reference to a running timer also ends its ticks, as the unchanged count
    // after 100 more milliseconds shows.
    timer->forget();
    clock.advance(100);
    EXPECT_EQ(target.messages.size(), 2u);
}

TEST(Timer, ATimerReleasedByItsOwnCallbackStopsCleanly) {
    kt::TestClock clock;
    int fired = 0;
    new CVSTGUITimer(
        [&](CVSTGUITimer* self) {
            ++fired;
            // This drops the last reference, so the timer is destroyed while its callback runs. It
            // has to be the final step, and the clock must not touch the timer on return. At a
            // period of 10 it would otherwise fire ten times.
            self->forget();
        },
        10, true);
    clock.advance(100);
    EXPECT_EQ(fired, 1);
}

// No test clock is made here, so real time applies and the test has to sleep.
TEST(Timer, OnTheSteadyClockTimersFireOnlyFromIdle) {
    kt::OffscreenWindow window(10, 10);
    // Atomic, so that the check below stays valid even if a tick were to come from another thread.
    std::atomic<int> fired{0};
    std::thread::id firedOn;
    CVSTGUITimer t(
        [&](CVSTGUITimer*) {
            ++fired;
            firedOn = std::this_thread::get_id();
        },
        1, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Twenty milliseconds at a period of one have passed, yet nothing fires until idle is called.
    EXPECT_EQ(fired.load(), 0);
    kt::idle(window.frame());
    EXPECT_GE(fired.load(), 1);
    EXPECT_EQ(firedOn, std::this_thread::get_id());
    // A host that idles rarely gets one tick for the gap, not hundreds.
    int before = fired;
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    kt::idle(window.frame());
    // The gap covers some 400 periods. Missed ticks are dropped, and the small allowance leaves
    // room for a period that ends while idle runs.
    EXPECT_LE(fired - before, 3);
}

} // namespace
