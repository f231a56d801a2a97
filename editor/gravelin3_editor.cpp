#include "editor/gravelin3_editor.h"

#include "engine/korvane.h"

Gravelin3Editor::Gravelin3Editor(Korvane* effect) : vst2::AEffEditor(effect), m_effect(effect) {
    effect->setEditor(this);
}

bool Gravelin3Editor::getRect(vst2::ERect** rect) {
    if (!rect)
        return false;
    *rect = &m_rect;
    return true;
}

void Gravelin3Editor::setParameter(int, float) {
    if (!isWindowOpen())
        return;
}

void Gravelin3Editor::updateDisplay(bool) {
    if (!isWindowOpen())
        return;
}

void Gravelin3Editor::processStep(int) {
    if (!isWindowOpen())
        return;
}

void Gravelin3Editor::sendMidiMessage(int, int, int) {
    if (!isWindowOpen())
        return;
}

void Gravelin3Editor::updateDistoParamText(int) {
    if (!isWindowOpen())
        return;
}
