// One sequencer step. Fields are atomics: the audio thread reads them and
// records into them while the UI thread edits the same step.
#pragma once

#include <atomic>

class Step {
public:
    static constexpr int kDefaultNote = 25; // C of octave 2
    static constexpr int kMaxNote = 60; // 0 is a rest

    Step() = default;
    Step(const Step& other) { *this = other; }
    Step& operator=(const Step& other) {
        setNote(other.getNote());
        setSlide(other.getSlide());
        setAccent(other.getAccent());
        setTimeStart(other.getTimeStart());
        return *this;
    }

    void setNote(int n) { note.store(n, std::memory_order_relaxed); }
    void setAccent(bool a) { accent.store(a, std::memory_order_relaxed); }
    void setSlide(bool s) { slide.store(s, std::memory_order_relaxed); }
    void setTimeStart(double t) { timeStart.store(t, std::memory_order_relaxed); }

    int getNote() const { return note.load(std::memory_order_relaxed); }
    bool getAccent() const { return accent.load(std::memory_order_relaxed); }
    bool getSlide() const { return slide.load(std::memory_order_relaxed); }
    double getTimeStart() const { return timeStart.load(std::memory_order_relaxed); }

    std::atomic<int> note{kDefaultNote};
    std::atomic<bool> slide{false};
    std::atomic<bool> accent{false};
    std::atomic<double> timeStart{0.0};
};
