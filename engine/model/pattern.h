// A named line of up to 64 steps. All 64 steps always exist: shortening a
// pattern hides steps, lengthening it shows them again as they were.
#pragma once

#include "engine/model/step.h"

#include <array>
#include <atomic>
#include <string>

class Pattern {
public:
    static constexpr int kMaxSteps = 64;

    explicit Pattern(int nbStep);
    Pattern(const Pattern& other);
    Pattern& operator=(const Pattern& other);

    // Null when index is outside 0..getNBStep()-1.
    Step* getStep(int index);
    const Step* getStep(int index) const;
    // Any step of the 64, whatever the length; null outside 0..63.
    Step* getStorageStep(int index);

    void setStepNote(int note, int index);
    void setStepAccent(bool accent, int index);
    void setStepSlide(bool slide, int index);
    void setStepTimeStart(double time, int index);

    void clear();
    // n: 1..64; values outside are clamped so no reader can index past the steps.
    void setNBStep(int n);
    int getNBStep() const { return nbStep.load(std::memory_order_relaxed); }

    void transposeUp();
    void transposeDown();

    bool isModified() const { return modified.load(std::memory_order_relaxed); }

    std::atomic<int> nbStep;
    std::array<Step, kMaxSteps> steps;
    std::atomic<bool> modified{false};
    std::string name{"Default"};

private:
    bool inRange(int index) const { return index >= 0 && index < getNBStep(); }
};
