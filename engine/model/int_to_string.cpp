/*
 * Formats an int into a stack buffer, then copies the text.
 */
#include "engine/model/int_to_string.h"

#include <charconv>

std::string intToString(int value) {
    char buf[16];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, end);
}
