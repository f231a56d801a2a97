// What the engine sees of its window: the calls it makes and the flag it
// raises. The window implements them; the engine runs the same with none.
//
// Threads: every call may come from the audio or a host thread, so an
// implementation off the UI thread only posts what it is told.
#pragma once

#include <atomic>
#include <cstdint>

class EditorLink {
public:
    virtual ~EditorLink() = default;

    // The value of a host parameter changed.
    virtual void setParameter(int32_t index, float value) = 0;
    // The pattern, its name or the transport changed (only the steps when
    // onlySteps).
    virtual void updateDisplay(bool onlySteps) = 0;
    // The step now playing.
    virtual void processStep(int step) = 0;
    // A note or a transport message the engine received or made.
    virtual void sendMidiMessage(int status, int data1, int data2) = 0;
    // The distortion type whose parameter names the window shows.
    virtual void updateDistoParamText(int type) = 0;

    // Raised by the engine whenever the sync type parameter takes a new
    // value; the window consumes it.
    std::atomic<bool> m_syncModeChanged{false};
};
