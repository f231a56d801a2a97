/*
 * Reads and writes whole files and converts between their bytes or text and program values.
 * Loading goes from readFile to a ByteReader, whose first failed read makes all later ones fail,
 * so a caller can read a run of fields and check once. Saving collects bytes with the put
 * functions and hands them to writeFile, which replaces the target in one rename. Binary numbers
 * are little-endian on both sides, whatever the machine's byte order. The text functions go
 * through from_chars and to_chars, so the locale's decimal sign has no effect.
 */
#include "engine/files/file_io.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace file_io {

namespace {

// Compared by hand rather than with isspace, whose answer follows the locale and which is
// undefined for negative char values.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view skipSpace(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    return text.substr(i);
}

// Bytes outside A to Z pass unchanged, so accented letters match only in the same case.
char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

} // namespace

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lowerAscii(text[i]) != lowerAscii(prefix[i]))
            return false;
    return true;
}

// An empty key is found in every text, even an empty one, because the loop runs at i = 0.
bool containsNoCase(std::string_view text, std::string_view key) {
    for (std::size_t i = 0; i + key.size() <= text.size(); ++i)
        if (startsWithNoCase(text.substr(i), key))
            return true;
    return false;
}

// An empty file gives an empty vector; nullopt means it could not be read, is not a regular file
// or holds more than maxBytes.
std::optional<std::vector<std::uint8_t>> readFile(const char* path, std::size_t maxBytes) {
    if (!path || !path[0])
        return std::nullopt;
    // Without O_NONBLOCK a FIFO or a device would wait for a writer; the
    // type is checked on the opened descriptor, so a name swapped after a
    // look at it cannot slip something else in.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return std::nullopt;
    }
    std::vector<std::uint8_t> data;
    std::uint8_t block[4096];
    bool good = true;
    for (;;) {
        const ssize_t got = read(fd, block, sizeof block);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            good = false;
            break;
        }
        if (got == 0)
            break;
        // The min keeps the unsigned subtraction from wrapping. With maxBytes 5000, a first block
        // of 4096 leaves 904, so a second block of 1000 is refused before it is stored.
        if (std::size_t(got) > maxBytes - std::min(maxBytes, data.size())) {
            good = false; // larger than any file of this kind
            break;
        }
        data.insert(data.end(), block, block + got);
    }
    close(fd);
    if (!good)
        return std::nullopt;
    return data;
}

bool writeFile(const char* path, const void* data, std::size_t size) {
    if (!path || !path[0])
        return false;
    // A new file beside the old one, renamed over it once complete: a write
    // that fails half-way leaves the old file as it was.
    std::string target = path;
    struct stat link {};
    if (lstat(path, &link) == 0 && S_ISLNK(link.st_mode)) {
        // Through a link: the file it names is replaced, the link stays.
        if (char* real = realpath(path, nullptr)) {
            target = real;
            std::free(real);
        }
    }
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        static std::atomic<unsigned> counter{0};
        // The process id separates running processes and the counter separates threads; O_EXCL
        // turns a name left over from earlier into EEXIST, which tries the next number.
        temporary = target + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    struct stat old {};
    // The rename puts a new inode in place, so the old file's permission bits are copied to it
    // first.
    if (stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        fchmod(fd, old.st_mode & 07777);
    bool good = true;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t done = 0; good && done < size;) {
        // A write may accept only part of the data, so the loop resumes at done.
        const ssize_t n = write(fd, bytes + done, size - done);
        if (n > 0)
            done += std::size_t(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            good = false;
    }
    // The data is flushed before the rename, so that a crash does not leave the target's name on
    // unwritten contents.
    good = good && fsync(fd) == 0;
    // close stands first so that it runs even after a failure; its own error counts too.
    good = close(fd) == 0 && good;
    good = good && std::rename(temporary.c_str(), target.c_str()) == 0;
    if (!good)
        unlink(temporary.c_str());
    return good;
}

// Checks for n bytes without moving. m_pos advances only after a successful take, so it stays
// within m_size and the subtraction cannot wrap, as m_pos + n could for a huge n.
bool ByteReader::take(std::size_t n) {
    if (!m_ok || n > m_size - m_pos) {
        m_ok = false;
        return false;
    }
    return true;
}

std::uint8_t ByteReader::u8() {
    if (!take(1))
        return 0;
    return m_data[m_pos++];
}

std::uint16_t ByteReader::u16() {
    if (!take(2))
        return 0;
    // Low byte first: 34 12 in hex reads as 0x1234.
    const auto v = std::uint16_t(m_data[m_pos] | (m_data[m_pos + 1] << 8));
    m_pos += 2;
    return v;
}

float ByteReader::f32() {
    if (!take(4))
        return 0.0f;
    std::uint32_t bits = 0;
    // Starts from the last byte, the highest: 00 00 80 3F becomes 0x3F800000, which is 1.0f.
    for (int i = 3; i >= 0; --i)
        bits = (bits << 8) | m_data[m_pos + std::size_t(i)];
    m_pos += 4;
    return std::bit_cast<float>(bits);
}

std::string ByteReader::bytes(std::size_t n) {
    if (!take(n))
        return {};
    std::string s(reinterpret_cast<const char*>(m_data + m_pos), n);
    m_pos += n;
    return s;
}

void ByteReader::skip(std::size_t n) {
    if (take(n))
        m_pos += n;
}

// Keeps the low eight bits: 300 is stored as 44.
void putU8(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(std::uint8_t(v));
}

void putU16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

void putF32(std::vector<std::uint8_t>& out, float v) {
    const auto bits = std::bit_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(bits >> (8 * i)));
}

// Three bytes per step, in the order note, slide, accent; a reader must take them in the same
// order.
void putSteps(std::vector<std::uint8_t>& out, Pattern& p, int n) {
    for (int i = 0; i < n; ++i) {
        const Step* s = p.getStorageStep(i);
        putU8(out, unsigned(s->getNote()));
        putU8(out, s->getSlide() ? 1 : 0);
        putU8(out, s->getAccent() ? 1 : 0);
    }
}

// Reads digits up to the first other character: "12abc" gives 12, and text without a number gives
// 0.
int parseInt(std::string_view text) {
    text = skipSpace(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    long long v = 0;
    constexpr long long kLimit = 1ll << 32; // beyond the int range either way
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        // Capping at every digit keeps v * 10 far from overflow however long the text is; the
        // final clamp then gives the int limit.
        v = std::min(v * 10 + (c - '0'), kLimit);
    }
    if (negative)
        v = -v;
    return int(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Text that is no number gives 0, while nullopt is kept for values that are not finite.
std::optional<double> parseDouble(std::string_view text) {
    text = skipSpace(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // A second sign is no number ("--1" reads as 0, as atof has it).
    if (!text.empty() && (text[0] == '+' || text[0] == '-'))
        return 0.0;
    double v = 0.0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    const auto [ptr, ec] = std::from_chars(begin, end, v, std::chars_format::general);
    if (ec == std::errc::invalid_argument)
        return 0.0;
    if (ec == std::errc::result_out_of_range) {
        // Too small gives zero; too large gives infinity, which is refused.
        const auto* e = std::find_if(begin, ptr, [](char c) { return c == 'e' || c == 'E'; });
        if (e != ptr && e + 1 < ptr && e[1] == '-')
            return 0.0;
        return std::nullopt;
    }
    // from_chars also accepts the words "inf" and "nan", which are refused here.
    if (!std::isfinite(v))
        return std::nullopt;
    return negative ? -v : v;
}

std::optional<float> toFloat(std::optional<double> v) {
    if (!v || !std::isfinite(*v))
        return std::nullopt;
    constexpr double kMax = std::numeric_limits<float>::max();
    // Clamped first, as converting a double beyond float's range is undefined: 1e39 becomes the
    // largest float.
    return float(std::clamp(*v, -kMax, kMax));
}

// Gives the shortest text that reads back as the same float: 0.1f becomes "0.1".
std::string formatFloat(float v) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, v);
    return std::string(text, result.ptr);
}

std::string formatFixed6(float v) {
    // The largest float needs 39 digits, a sign, a point and six decimals, 47 characters in all,
    // so the result always fits.
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 6);
    return std::string(text, result.ptr);
}

// Takes the last path component up to its last dot, at most 24 bytes: "/a/b.c.x" gives "b.c". A
// name without a dot gives "Default".
std::string nameFromPath(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = file.rfind('.');
    if (dot == std::string_view::npos)
        return "Default";
    return std::string(file.substr(0, std::min<std::size_t>(dot, 24)));
}

} // namespace file_io
