// The editor side of the VST 2 base: what the dispatcher forwards to a
// plug-in's window controller.
#pragma once

#include "platform/vst2/aeffect_abi.h"

namespace vst2 {

class AudioEffect;

class AEffEditor {
public:
    explicit AEffEditor(AudioEffect* effect) : effect(effect) {}
    virtual ~AEffEditor() = default;

    virtual bool getRect(ERect** rect) {
        *rect = nullptr;
        return false;
    }
    virtual bool open(void* window) {
        systemWindow = window;
        return false;
    }
    virtual void close() { systemWindow = nullptr; }
    virtual bool isOpen() const { return systemWindow != nullptr; }
    // False for an editor that cannot build a window on this platform: the
    // host is then told there is no editor and shows its own controls.
    virtual bool hasWindow() const { return true; }
    virtual void idle() {}

    AudioEffect* getEffect() { return effect; }

protected:
    AudioEffect* effect;
    void* systemWindow = nullptr;
};

} // namespace vst2
