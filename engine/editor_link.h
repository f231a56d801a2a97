// What the engine sees of its window: the calls it makes and the flag it
// raises. The window overrides the calls; by themselves they do nothing, as
// the engine runs the same with no window.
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
    virtual void setParameter(int32_t /*index*/, float /*value*/) {}
    // The pattern, its name or the transport changed (only the steps when
    // onlySteps).
    virtual void updateDisplay(bool /*onlySteps*/) {}
    // The step now playing.
    virtual void processStep(int /*step*/) {}
    // A note or a transport message the engine received or made.
    virtual void sendMidiMessage(int /*status*/, int /*data1*/, int /*data2*/) {}
    // The distortion type whose parameter names the window shows.
    virtual void updateDistoParamText(int /*type*/) {}

    // Raised by the engine whenever the sync type parameter takes a new
    // value; the window consumes it.
    std::atomic<bool> m_syncModeChanged{false};
};
