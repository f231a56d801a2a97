// What the validator knows of Korvane beyond VST 2: the layout of its state
// chunk, so that it can write random patterns and compare every pattern
// after a round trip. Parsing is strict; nothing in a chunk is trusted.
#pragma once

#include "host/lib/plugin_host.h"

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace korvane::host::check::korvane_state {

constexpr int kVersion = 2;
constexpr int kParameters = 29;
constexpr int kSlots = 64;
constexpr int kMaxSteps = 64;
constexpr int kNameField = 127;
constexpr std::size_t kHeaderSize = 120; // version, count, 29 floats, pattern count

bool isKorvane(const PluginHost& plugin);

// Parameters the validator sets with intent.
constexpr int kNbStep = 10; // the current pattern's length
constexpr int kTriggerPattern = 14; // switches to slot int(32 v)
struct Setting {
    int index;
    float value;
};
// Long tails for the denormal check: the echo on, free (not tempo-locked),
// short and fed back, and the distortion on.
constexpr Setting kLongTails[] = {{15, 1.0f}, {16, 0.0f}, {18, 0.1f}, {20, 0.6f}, {22, 1.0f}};

struct PatternRecord {
    int slot = 0;
    std::vector<std::array<std::uint8_t, 3>> steps; // note, slide, accent
    std::string name;
    bool operator==(const PatternRecord&) const = default;
};

struct State {
    std::vector<float> parameters;
    std::vector<PatternRecord> patterns;
};

// Null when the bytes are not a whole chunk of this layout.
std::optional<State> parse(const std::vector<std::uint8_t>& chunk);
// Values beyond the layout's fields are cut to fit.
std::vector<std::uint8_t> build(const State& state);

// 64 patterns of random length, notes, flags and names.
std::vector<PatternRecord> randomPatterns(std::mt19937& random);
// How many of the patterns differ from a new song's.
int patternsNotDefault(const std::vector<PatternRecord>& patterns);

} // namespace korvane::host::check::korvane_state
