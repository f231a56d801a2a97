/*
 * Connects an effect's editor to the frame it shows: the host's idle calls drive the frame, and
 * edit gestures go on to the effect when there is one. The frame's reference is given up on close
 * or on destruction, whichever comes first.
 */
#include "platform/gui/aeffguieditor.h"

#include "platform/gui/cframe.h"

namespace VSTGUI {

int32_t AEffGUIEditor::knobMode = kCircularMode;

AEffGUIEditor::AEffGUIEditor(vst2::AudioEffect* effect) : vst2::AEffEditor(effect) {}

AEffGUIEditor::~AEffGUIEditor() {
    if (frame) {
        frame->forget();
        frame = nullptr;
    }
}

bool AEffGUIEditor::getRect(vst2::ERect** r) {
    if (!r)
        return false;
    *r = &rect;
    return true;
}

bool AEffGUIEditor::open(void* parentWindow) {
    if (isOpen())
        close();
    vst2::AEffEditor::open(parentWindow);
    return true;
}

void AEffGUIEditor::close() {
    if (frame) {
        // The member is cleared before the release, so code that runs while the frame is torn down
        // finds no frame here.
        CFrame* f = frame;
        frame = nullptr;
        f->forget();
    }
    vst2::AEffEditor::close();
}

void AEffGUIEditor::idle() {
    if (frame)
        frame->idle();
}

void AEffGUIEditor::setParameter(int32_t, float) {}

void AEffGUIEditor::beginEdit(int32_t index) {
    if (effect)
        effect->beginEdit(index);
}

void AEffGUIEditor::endEdit(int32_t index) {
    if (effect)
        effect->endEdit(index);
}

void AEffGUIEditor::doIdleStuff() {
    idle();
}

} // namespace VSTGUI
