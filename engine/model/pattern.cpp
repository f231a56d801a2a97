/*
 * Holds a line of steps behind bounds checks: edits by index go through getStep, which gives null
 * past the current length, so a setter called out of range does nothing. The note, accent and
 * slide setters raise the modified flag and clear lowers it. Length changes only move the visible
 * limit, and transposing scans the visible notes before it writes, so it moves the whole line or
 * none of it.
 */
#include "engine/model/pattern.h"

#include <algorithm>

namespace {
int clampSteps(int n) {
    return std::clamp(n, 1, Pattern::kMaxSteps);
}
} // namespace

Pattern::Pattern(int n) : nbStep(clampSteps(n)) {
    // Hidden steps get their start too, 0.25 apart: step 5 starts at 1.25.
    for (int i = 0; i < kMaxSteps; ++i)
        steps[std::size_t(i)].setTimeStart(0.25 * i);
}

Pattern::Pattern(const Pattern& other) : nbStep(other.getNBStep()) {
    *this = other;
}

Pattern& Pattern::operator=(const Pattern& other) {
    if (this == &other)
        return *this;
    nbStep.store(other.getNBStep(), std::memory_order_relaxed);
    // Copies all 64 steps, so the hidden ones survive a copy.
    steps = other.steps;
    modified.store(other.isModified(), std::memory_order_relaxed);
    name = other.name;
    return *this;
}

Step* Pattern::getStep(int index) {
    return inRange(index) ? &steps[std::size_t(index)] : nullptr;
}

const Step* Pattern::getStep(int index) const {
    return inRange(index) ? &steps[std::size_t(index)] : nullptr;
}

Step* Pattern::getStorageStep(int index) {
    return index >= 0 && index < kMaxSteps ? &steps[std::size_t(index)] : nullptr;
}

void Pattern::setStepNote(int note, int index) {
    if (Step* s = getStep(index)) {
        s->setNote(note);
        modified.store(true, std::memory_order_relaxed);
    }
}

void Pattern::setStepAccent(bool accent, int index) {
    if (Step* s = getStep(index)) {
        s->setAccent(accent);
        modified.store(true, std::memory_order_relaxed);
    }
}

void Pattern::setStepSlide(bool slide, int index) {
    if (Step* s = getStep(index)) {
        s->setSlide(slide);
        modified.store(true, std::memory_order_relaxed);
    }
}

void Pattern::setStepTimeStart(double time, int index) {
    if (Step* s = getStep(index))
        s->setTimeStart(time);
}

// Start times and hidden steps keep their values.
void Pattern::clear() {
    const int n = getNBStep();
    for (int i = 0; i < n; ++i) {
        Step& s = steps[std::size_t(i)];
        s.setSlide(false);
        s.setAccent(false);
        s.setNote(Step::kDefaultNote);
    }
    modified.store(false, std::memory_order_relaxed);
}

void Pattern::setNBStep(int n) {
    nbStep.store(clampSteps(n), std::memory_order_relaxed);
}

void Pattern::transposeUp() {
    const int n = getNBStep();
    int highest = 0;
    for (int i = 0; i < n; ++i)
        highest = std::max(highest, steps[std::size_t(i)].getNote());
    // A top note of 59 may still rise to 60; at 60 nothing moves, which keeps the intervals.
    if (highest > Step::kMaxNote - 1)
        return;
    for (int i = 0; i < n; ++i) {
        Step& s = steps[std::size_t(i)];
        if (int note = s.getNote(); note != 0)
            s.setNote(note + 1);
    }
}

void Pattern::transposeDown() {
    const int n = getNBStep();
    int lowest = Step::kMaxNote;
    for (int i = 0; i < n; ++i)
        if (int note = steps[std::size_t(i)].getNote(); note != 0)
            lowest = std::min(lowest, note);
    // Lowering a 1 would turn it into 0, a rest. With rests alone, lowest stays 60 and the loop
    // below changes nothing.
    if (lowest < 2)
        return;
    for (int i = 0; i < n; ++i) {
        Step& s = steps[std::size_t(i)];
        if (int note = s.getNote(); note != 0)
            s.setNote(note - 1);
    }
}
