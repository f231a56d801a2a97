// How every korvane-host command writes a file: into a new file of its own
// beside the target, flushed to disk and renamed over the target only when
// complete. A write that fails at any point leaves an old target as it was
// and no temporary file behind; two writers at once each rename a complete
// file, so the last one wins whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvane::host {

class OutputFile {
public:
    // Makes the temporary file; on failure (the target is a directory, the
    // folder refuses new files, ...) ok() is false and error() says why,
    // naming the target.
    explicit OutputFile(std::string target);
    ~OutputFile(); // removes the temporary file unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool ok() const { return m_fd >= 0 && m_error.empty(); }
    const std::string& error() const { return m_error; }
    const std::string& target() const { return m_target; }
    // The temporary file's descriptor, for writers that take one; -1 once failed or committed.
    int fd() const { return m_fd; }

    // Appends bytes; false (with the reason kept) on a short write.
    bool write(const void* data, std::size_t size);
    // Records a failure that a writer on fd() saw; commit() then refuses.
    void fail(const std::string& reason);
    // Flushes, closes and renames over the target; false with error() set,
    // the temporary file removed and the target untouched, on any failure.
    bool commit();

private:
    std::string m_target; // as given, for messages
    std::string m_path; // the file replaced
    std::string m_temporary;
    std::string m_error;
    int m_fd = -1;
    bool m_committed = false;
};

// A WAV file's sizes are 32-bit. Whether a sound of this many frames passes
// what one holds (with room for its header); limit is for tests.
constexpr std::uint64_t kWavBytesLimit = 0xFFFFFFFFull - 4096;
constexpr bool needsRf64(std::uint64_t frames, int channels, std::size_t sampleBytes,
                         std::uint64_t limit = kWavBytesLimit) {
    const std::uint64_t frameBytes = std::uint64_t(channels) * sampleBytes;
    return frameBytes != 0 && frames > limit / frameBytes;
}

// The whole of bytes to path as above; an empty result means success.
std::string writeWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Why a file given to read can't be: missing, a directory, not a regular
// file, empty (unless that is allowed); empty when it can be read.
std::string unreadableReason(const std::string& path, bool emptyAllowed = false);

} // namespace korvane::host
