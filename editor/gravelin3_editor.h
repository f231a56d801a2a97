// The plug-in's window controller, engine-facing side: the calls the engine
// makes while it plays. Each does nothing while no window is open.
#pragma once

#include "platform/vst2/aeffeditor.h"

#include <atomic>

class Korvane;

class Gravelin3Editor : public vst2::AEffEditor {
public:
    explicit Gravelin3Editor(Korvane* effect);
    ~Gravelin3Editor() override = default;

    bool getRect(vst2::ERect** rect) override;
    bool hasWindow() const override { return false; }

    // Engine to editor.
    void setParameter(int index, float value);
    void updateDisplay(bool onlySteps);
    void processStep(int step);
    void sendMidiMessage(int status, int data1, int data2);
    void updateDistoParamText(int type);

    bool isWindowOpen() const { return m_isOpen.load(std::memory_order_acquire); }

    // Raised by the engine whenever the sync type parameter takes a new
    // value; consumed by the editor's idle.
    std::atomic<bool> m_syncModeChanged{false};

private:
    vst2::ERect m_rect{0, 0, 437, 621};
    Korvane* m_effect;
    std::atomic<bool> m_isOpen{false};
};
