// Timers. They fire on the UI thread, from the frame's idle (any open
// frame's idle fires every due timer of the process), on the kit's clock:
// the steady clock, or the test clock that the test hooks advance.
#pragma once

#include "platform/gui/cbaseobject.h"

#include <functional>

namespace VSTGUI {

class CVSTGUITimer : public CBaseObject {
public:
    using CallbackFunc = std::function<void(CVSTGUITimer*)>;
    // The message a timer sends: compare the pointer.
    static const IdStringPtr kMsgTimer;

    // Fires by sending timerObject->notify(this, kMsgTimer); the timer holds
    // no reference on the object, whose owner must stop or release the timer
    // before it goes.
    CVSTGUITimer(CBaseObject* timerObject, uint32_t fireTime = 100, bool doStart = false);
    CVSTGUITimer(const CallbackFunc& callback, uint32_t fireTime = 100, bool doStart = true);
    // Stops.
    ~CVSTGUITimer() override;
    CVSTGUITimer(const CVSTGUITimer&) = delete;
    CVSTGUITimer& operator=(const CVSTGUITimer&) = delete;

    // The first firing comes one period after start. Starting a running timer
    // changes nothing; false when nothing changed.
    virtual bool start();
    virtual bool stop();
    // Milliseconds (at least 1). On a running timer the period starts anew
    // from now.
    virtual bool setFireTime(uint32_t milliseconds);
    uint32_t getFireTime() const { return m_fireTime; }
    bool isRunning() const { return m_running; }

    // Called by the kit when due.
    virtual void fire();

    CLASS_METHODS_NOCOPY(CVSTGUITimer, CBaseObject)

    // Fires every due timer, in the order of their due times, each as often as
    // it fell due (a timer that fell far behind on the steady clock skips
    // ahead); UI thread.
    static void fireDueTimers();
    // The kit's clock in milliseconds.
    static uint64_t now();

private:
    friend struct TimerList;
    CBaseObject* m_timerObject = nullptr;
    CallbackFunc m_callback;
    uint32_t m_fireTime;
    bool m_running = false;
    uint64_t m_due = 0;
};

} // namespace VSTGUI
