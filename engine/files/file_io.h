// Shared pieces of the chunk and pattern-file readers and writers: bounded
// file access, little-endian fields and numbers read and written without
// the process locale.
#pragma once

#include "engine/model/pattern.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace file_io {

// No pattern or bank file is anywhere near this; anything larger is refused unread.
constexpr std::size_t kMaxFileBytes = 1u << 20;

// The whole file, when it can be read and holds at most maxBytes; nothing otherwise.
std::optional<std::vector<std::uint8_t>> readFile(const char* path, std::size_t maxBytes = kMaxFileBytes);
// Writes the bytes to a new file in the same folder and renames it over
// path, keeping an old file's mode; on any failure the new file is removed
// and an old file at path is left untouched.
bool writeFile(const char* path, const void* data, std::size_t size);

// A bounds-checked little-endian reader: every read past the end fails and
// leaves the reader failed.
class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool ok() const { return m_ok; }
    std::size_t position() const { return m_pos; }
    std::size_t remaining() const { return m_ok ? m_size - m_pos : 0; }
    std::uint8_t u8();
    std::int8_t s8() { return std::int8_t(u8()); }
    std::uint16_t u16();
    float f32();
    std::string bytes(std::size_t n);
    void skip(std::size_t n);

private:
    bool take(std::size_t n);
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    bool m_ok = true;
};

void putU8(std::vector<std::uint8_t>& out, unsigned v);
void putU16(std::vector<std::uint8_t>& out, unsigned v);
void putF32(std::vector<std::uint8_t>& out, float v);
// Steps 0..n-1 of the pattern as note, slide and accent bytes.
void putSteps(std::vector<std::uint8_t>& out, Pattern& p, int n);

// atoi without the locale and without overflow: leading white space, a
// sign and digits; saturates at the int range; 0 when there is no number.
int parseInt(std::string_view text);
// atof without the locale: leading white space, a sign, a decimal number
// with an optional exponent; 0 when there is no number. Nothing when the
// text gives infinity or not-a-number.
std::optional<double> parseDouble(std::string_view text);
// A double narrowed to float without overflow; nothing when it is not finite.
std::optional<float> toFloat(std::optional<double> v);
// Shortest text that reads back as the same float ("C" style).
std::string formatFloat(float v);
// Fixed text with six decimals ("C" style).
std::string formatFixed6(float v);

// ASCII case-blind matching for the text formats' keywords and note names.
bool startsWithNoCase(std::string_view text, std::string_view prefix);
bool containsNoCase(std::string_view text, std::string_view key);

// A pattern name taken from a file path: the last component without its
// extension, cut to 24 bytes; "Default" when the component has no ".".
std::string nameFromPath(std::string_view path);

} // namespace file_io
