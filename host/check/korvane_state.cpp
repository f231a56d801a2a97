/*
 * Writes and reads the byte layout of the state chunk, makes random patterns to fill it, and
 * counts patterns that differ from a new song's. build and parse mirror each other: a fixed
 * header, then for each pattern its slot, step count, three bytes a step, name length and a name
 * field of fixed width. A change to one needs the same change in the other. The functions share no
 * state; patterns travel between them inside State.
 */
#include "host/check/korvane_state.h"

#include <algorithm>
#include <cstring>

namespace korvane::host::check::korvane_state {

namespace {

// Four characters packed with the first in the highest byte, which gives 0x67766C64.
constexpr vst2::int32 kUniqueId = vst2::int32('g') << 24 | vst2::int32('v') << 16 | vst2::int32('l') << 8 | 'd';

} // namespace

bool isKorvane(const PluginHost& plugin) {
    return plugin.uniqueId() == kUniqueId;
}

std::optional<State> parse(const std::vector<std::uint8_t>& chunk) {
    if (chunk.size() < kHeaderSize)
        return std::nullopt;
    // The version takes two bytes, low byte first: 2, 0 reads as 2. The parameter count takes the
    // third.
    if ((chunk[0] | chunk[1] << 8) != kVersion || chunk[2] != kParameters)
        return std::nullopt;
    State state;
    for (int i = 0; i < kParameters; ++i) {
        float v;
        // Copied with memcpy because 3 + 4 * i is not aligned for a float. The last one, i = 28,
        // fills bytes 115 to 118, right before the pattern count at 119.
        std::memcpy(&v, chunk.data() + 3 + 4 * i, sizeof v);
        state.parameters.push_back(v);
    }
    const int count = chunk[119];
    std::size_t at = kHeaderSize;
    for (int r = 0; r < count; ++r) {
        // at never passes the end, as each advance was checked first, so this unsigned subtraction
        // cannot wrap.
        if (chunk.size() - at < 2)
            return std::nullopt;
        PatternRecord record;
        record.slot = chunk[at];
        const int length = chunk[at + 1];
        at += 2;
        // A record of 16 steps needs 48 + 1 + 127 = 176 more bytes.
        if (chunk.size() - at < std::size_t(3 * length) + 1 + kNameField)
            return std::nullopt;
        for (int s = 0; s < length; ++s, at += 3)
            record.steps.push_back({chunk[at], chunk[at + 1], chunk[at + 2]});
        // The length byte can say up to 255, but the field holds 127. The position then moves past
        // the whole field, however short the name.
        const int nameLength = std::min<int>(chunk[at], kNameField);
        record.name.assign(reinterpret_cast<const char*>(chunk.data() + at + 1), std::size_t(nameLength));
        at += 1 + kNameField;
        state.patterns.push_back(std::move(record));
    }
    return state;
}

std::vector<std::uint8_t> build(const State& state) {
    // The zero fill also supplies the version's high byte and any parameter the state does not
    // have.
    std::vector<std::uint8_t> chunk(kHeaderSize, 0);
    chunk[0] = kVersion;
    chunk[2] = kParameters;
    for (int i = 0; i < kParameters && i < int(state.parameters.size()); ++i)
        std::memcpy(chunk.data() + 3 + 4 * i, &state.parameters[std::size_t(i)], sizeof(float));
    // The count must fit one byte: of 300 patterns the first 255 are written. Step counts are cut
    // the same way.
    const std::size_t count = std::min<std::size_t>(state.patterns.size(), 255);
    chunk[119] = std::uint8_t(count);
    for (std::size_t r = 0; r < count; ++r) {
        const PatternRecord& record = state.patterns[r];
        const std::size_t length = std::min<std::size_t>(record.steps.size(), 255);
        chunk.push_back(std::uint8_t(record.slot));
        chunk.push_back(std::uint8_t(length));
        for (std::size_t s = 0; s < length; ++s)
            chunk.insert(chunk.end(), record.steps[s].begin(), record.steps[s].end());
        const std::size_t nameLength = std::min<std::size_t>(record.name.size(), kNameField);
        chunk.push_back(std::uint8_t(nameLength));
        // An offset and not a pointer, since resize may move the buffer.
        std::size_t field = chunk.size();
        chunk.resize(field + kNameField, 0);
        std::memcpy(chunk.data() + field, record.name.data(), nameLength);
    }
    return chunk;
}

std::vector<PatternRecord> randomPatterns(std::mt19937& random) {
    std::uniform_int_distribution<int> length(1, kMaxSteps);
    std::uniform_int_distribution<int> note(1, 60);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> nameLength(1, 24);
    std::uniform_int_distribution<int> letter(' ', '~');
    std::vector<PatternRecord> patterns;
    for (int slot = 0; slot < kSlots; ++slot) {
        PatternRecord record;
        record.slot = slot;
        int n = length(random);
        for (int s = 0; s < n; ++s) {
            // Braced initialisers are evaluated left to right, so a given seed draws in a fixed
            // order. About 15 in 100 steps get note 0.
            auto step =
                std::array<std::uint8_t, 3>{std::uint8_t(percent(random) < 15 ? 0 : note(random)),
                                            std::uint8_t(percent(random) < 30), std::uint8_t(percent(random) < 30)};
            record.steps.push_back(step);
        }
        for (int c = nameLength(random); c > 0; --c)
            record.name.push_back(char(letter(random)));
        patterns.push_back(std::move(record));
    }
    return patterns;
}

// A new song's slot 4 is 16 steps of 25, 0, 0 named "pattern 5". For slot 0 only the name and the
// step count are compared.
int patternsNotDefault(const std::vector<PatternRecord>& patterns) {
    int differing = 0;
    for (const PatternRecord& record : patterns) {
        bool plain = record.steps.size() == 16 && record.name == "pattern " + std::to_string(record.slot + 1) &&
                     std::all_of(record.steps.begin(), record.steps.end(),
                                 [](const auto& s) { return s[0] == 25 && s[1] == 0 && s[2] == 0; });
        // Slot 0 holds the default line, which is not a new song's either.
        if (!plain && !(record.slot == 0 && record.name == "pattern 1" && record.steps.size() == 16))
            ++differing;
    }
    return differing;
}

} // namespace korvane::host::check::korvane_state
