// The editor side of a frame, in a light header: an editor's own header
// then needs none of the views.
#pragma once

#include "platform/gui/basics.h"

#include <cstdint>

namespace VSTGUI {

class CFrame;

// What the frame asks of the editor that owns it.
class VSTGUIEditorInterface {
public:
    virtual ~VSTGUIEditorInterface() = default;
    // Idle work while the UI thread waits in a modal loop.
    virtual void doIdleStuff() {}
    virtual int32_t getKnobMode() const { return kCircularMode; }
    // Edit gestures of the parameter with that index (a control's tag).
    virtual void beginEdit(int32_t /*index*/) {}
    virtual void endEdit(int32_t /*index*/) {}
    virtual CFrame* getFrame() const { return frame; }

protected:
    CFrame* frame = nullptr;
};

} // namespace VSTGUI
