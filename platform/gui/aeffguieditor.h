// The kit's VST 2 editor: binds a frame to the plug-in's editor opcodes.
// The host asks for the size (getRect), opens the editor in its parent
// window, calls idle from its UI thread and closes it; the editor's edit
// gestures reach the host as audioMasterBeginEdit / audioMasterEndEdit.
#pragma once

#include "platform/gui/editor_interface.h"
#include "platform/vst2/aeffeditor.h"
#include "platform/vst2/audioeffect.h"

namespace VSTGUI {

class AEffGUIEditor : public vst2::AEffEditor, public VSTGUIEditorInterface {
public:
    explicit AEffGUIEditor(vst2::AudioEffect* effect);
    // Releases a frame still open.
    ~AEffGUIEditor() override;

    bool getRect(vst2::ERect** rect) override;
    // Records the parent window. An editor that is still open is closed first
    // (the virtual close), so a second open never leaks the first frame.
    bool open(void* parentWindow) override;
    // Releases the frame (every view with it).
    void close() override;
    bool isOpen() const override { return frame != nullptr || systemWindow != nullptr; }
    // The frame's idle: events, timers, redraws.
    void idle() override;

    // The host set a parameter; editors override it to show the value.
    virtual void setParameter(int32_t index, float value);

    void beginEdit(int32_t index) override;
    void endEdit(int32_t index) override;
    void doIdleStuff() override;
    int32_t getKnobMode() const override { return knobMode; }
    static void setKnobMode(int32_t mode) { knobMode = mode; }

    vst2::AudioEffect* getEffect() { return effect; }

protected:
    vst2::ERect rect{};
    static int32_t knobMode;
};

} // namespace VSTGUI
