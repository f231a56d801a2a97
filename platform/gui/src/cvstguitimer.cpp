/*
 * Runs timers from a shared list whenever fireDueTimers is called, on the steady clock or on a
 * test clock moved by hand. Starting a timer stores its due time and enters it in the list; firing
 * picks the earliest due timer, sets its next due time and calls it. The mutex guards list and due
 * times but is released before a callback runs, so callbacks may start, stop or change timers.
 */
#include "platform/gui/cvstguitimer.h"

#include "platform/gui/detail/hooks.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

namespace VSTGUI {

const IdStringPtr CVSTGUITimer::kMsgTimer = "timer";

// The running timers, in the order they were started.
struct TimerList {
    std::mutex mutex;
    std::vector<CVSTGUITimer*> running;
    std::atomic<bool> testClock{false};
    std::atomic<uint64_t> testNow{0};

    static TimerList& get() {
        // Allocated once and not deleted, so timers destroyed during program exit can still reach
        // the list and its mutex.
        static TimerList* list = new TimerList;
        return *list;
    }

    // The timer due first at or before `target`, held by a reference, with its
    // next due time set; null when none is due.
    CVSTGUITimer* takeDue(uint64_t target, bool skipAhead) {
        std::lock_guard lock(mutex);
        CVSTGUITimer* first = nullptr;
        // The strict comparison lets the timer started first win when two are due at the same
        // time.
        for (CVSTGUITimer* t : running)
            if (t->m_due <= target && (!first || t->m_due < first->m_due))
                first = t;
        if (!first)
            return nullptr;
        // On the test clock the timer fires at its own due time.
        if (testClock.load(std::memory_order_relaxed))
            testNow.store(std::max(testNow.load(std::memory_order_relaxed), first->m_due), std::memory_order_relaxed);
        // A timer far behind (a host that idles rarely) fires once and skips
        // the ticks it missed.
        if (skipAhead && target - first->m_due > 250)
            first->m_due = target;
        first->m_due += first->m_fireTime;
        // The list holds plain pointers, so this reference keeps the timer alive if its callback
        // releases it; fireUntil gives it back.
        first->remember();
        return first;
    }

    void switchClock(bool on) {
        std::lock_guard lock(mutex);
        uint64_t before = CVSTGUITimer::now();
        testClock.store(on, std::memory_order_relaxed);
        testNow.store(0, std::memory_order_relaxed);
        uint64_t after = CVSTGUITimer::now();
        // Running timers keep the time they had left.
        for (CVSTGUITimer* t : running) {
            // A timer 30 ms from firing is still 30 ms away on the new clock, and an overdue one
            // becomes due at once. The test avoids unsigned wraparound.
            uint64_t left = t->m_due > before ? t->m_due - before : 0;
            t->m_due = after + left;
        }
    }

    void fireUntil(uint64_t target, bool skipAhead) {
        // Ends because intervals are at least 1, so each firing moves a due time forward past the
        // fixed target.
        while (CVSTGUITimer* t = takeDue(target, skipAhead)) {
            t->fire();
            t->forget();
        }
    }
};

uint64_t CVSTGUITimer::now() {
    TimerList& list = TimerList::get();
    if (list.testClock.load(std::memory_order_relaxed))
        return list.testNow.load(std::memory_order_relaxed);
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void CVSTGUITimer::fireDueTimers() {
    TimerList& list = TimerList::get();
    list.fireUntil(now(), !list.testClock.load(std::memory_order_relaxed));
}

CVSTGUITimer::CVSTGUITimer(CBaseObject* timerObject, uint32_t fireTime, bool doStart)
    : m_timerObject(timerObject), m_fireTime(std::max<uint32_t>(1, fireTime)) {
    if (doStart)
        start();
}

CVSTGUITimer::CVSTGUITimer(const CallbackFunc& callback, uint32_t fireTime, bool doStart)
    : m_callback(callback), m_fireTime(std::max<uint32_t>(1, fireTime)) {
    if (doStart)
        start();
}

CVSTGUITimer::~CVSTGUITimer() {
    // The list must not keep a pointer to a destroyed timer.
    stop();
}

bool CVSTGUITimer::start() {
    TimerList& list = TimerList::get();
    uint64_t t = now();
    std::lock_guard lock(list.mutex);
    // Starting a running timer leaves its due time as it is.
    if (m_running)
        return false;
    m_running = true;
    m_due = t + m_fireTime;
    list.running.push_back(this);
    return true;
}

bool CVSTGUITimer::stop() {
    TimerList& list = TimerList::get();
    std::lock_guard lock(list.mutex);
    if (!m_running)
        return false;
    m_running = false;
    list.running.erase(std::remove(list.running.begin(), list.running.end(), this), list.running.end());
    return true;
}

bool CVSTGUITimer::setFireTime(uint32_t milliseconds) {
    TimerList& list = TimerList::get();
    uint64_t t = now();
    std::lock_guard lock(list.mutex);
    m_fireTime = std::max<uint32_t>(1, milliseconds);
    // A running timer begins a full new interval from now; the time already waited is dropped.
    if (m_running)
        m_due = t + m_fireTime;
    return true;
}

void CVSTGUITimer::fire() {
    if (m_callback)
        m_callback(this);
    else if (m_timerObject)
        m_timerObject->notify(this, kMsgTimer);
}

namespace detail {

void setTestClock(bool on) {
    TimerList::get().switchClock(on);
}

bool testClockOn() {
    return TimerList::get().testClock.load(std::memory_order_relaxed);
}

uint64_t testClockTime() {
    return TimerList::get().testNow.load(std::memory_order_relaxed);
}

void advanceTestClock(uint64_t target) {
    TimerList& list = TimerList::get();
    if (!list.testClock.load(std::memory_order_relaxed))
        return;
    // Missed ticks are not skipped: a 10 ms timer started at 0 and advanced to 35 fires at 10, 20
    // and 30, and the next line then sets the clock to 35.
    list.fireUntil(target, false);
    list.testNow.store(std::max(target, list.testNow.load(std::memory_order_relaxed)), std::memory_order_relaxed);
}

} // namespace detail

} // namespace VSTGUI
