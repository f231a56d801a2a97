// Decimal text of an integer, independent of the process locale. Header only:
// the engine's model and the window's controls share it without linking
// each other.
#pragma once

#include <charconv>
#include <string>

inline std::string intToString(int value) {
    char buf[16];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, end);
}
