// The 64 pattern slots. Slots are atomic pointers: the audio thread may be
// playing the pattern that the UI thread replaces.
#pragma once

#include "engine/model/pattern.h"

#include <array>
#include <atomic>

class Song {
public:
    static constexpr int kSlots = 64;

    Song();
    ~Song();
    Song(const Song&) = delete;
    Song& operator=(const Song&) = delete;

    // Null outside 0..63.
    Pattern* getPattern(int index) const;
    // Stores the pointer; returns the pattern it replaced (the caller owns
    // it and must keep it alive while the audio thread may still read it),
    // or null when the index is outside 0..63 (nothing is stored).
    Pattern* setPattern(int index, Pattern* pattern);

    int count = kSlots;

private:
    std::array<std::atomic<Pattern*>, kSlots> patterns;
};
