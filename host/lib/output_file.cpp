/*
 * Fills a temporary file beside the target and renames it over the target as the last step. The
 * constructor settles the real path, makes the temporary and gives it its mode; write() or a
 * writer on fd() then fills it, and commit() must come last. The first error is kept in m_error
 * and stops later writes and the commit, so the destructor removes the temporary.
 */
#include "host/lib/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace korvane::host {

namespace {

std::string because(const std::string& path, int error) {
    return "cannot write " + path + ": " + std::strerror(error);
}

} // namespace

OutputFile::OutputFile(std::string target) : m_target(std::move(target)) {
    if (m_target.empty()) {
        m_error = "no file name to write to";
        return;
    }
    struct stat old {};
    const bool exists = stat(m_target.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) {
        m_error = "cannot write " + m_target + ": it is a directory";
        return;
    }
    if (exists && !S_ISREG(old.st_mode)) {
        m_error = "cannot write " + m_target + ": it is not a regular file";
        return;
    }
    // Through a link the file it names is replaced and the link stays.
    m_path = m_target;
    if (char* resolved = exists ? realpath(m_target.c_str(), nullptr) : nullptr) {
        m_path = resolved;
        std::free(resolved);
    }
    // The temporary lies in the target's own folder because rename() works only within one file
    // system.
    std::string pattern = m_path + ".XXXXXX";
    m_fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (m_fd < 0) {
        m_error = because(m_target, errno);
        return;
    }
    m_temporary = pattern;
    // mkstemp makes the file private; the result gets the mode a new file
    // would get, or the old file's.
    mode_t mode = 0666;
    if (exists) {
        mode = old.st_mode & 07777;
    } else {
        // The mask can be read only by setting it, so it is put back at once; a mask of 022 turns
        // 0666 into 0644.
        const mode_t mask = umask(0);
        umask(mask);
        mode &= ~mask;
    }
    fchmod(m_fd, mode);
}

OutputFile::~OutputFile() {
    if (m_fd >= 0)
        close(m_fd);
    if (!m_committed && !m_temporary.empty())
        unlink(m_temporary.c_str());
}

bool OutputFile::write(const void* data, std::size_t size) {
    if (!ok())
        return false;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // One call may take only part: of 10000 bytes with 4096 accepted, the next round offers the
    // other 5904.
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(m_fd, bytes + done, size - done);
        if (n > 0) {
            done += std::size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // A return of 0 sets no errno, so a full disk is reported for it.
            m_error = because(m_target, n < 0 ? errno : ENOSPC);
            return false;
        }
    }
    return true;
}

void OutputFile::fail(const std::string& reason) {
    if (m_error.empty())
        m_error = "cannot write " + m_target + ": " + reason;
}

bool OutputFile::commit() {
    if (!ok())
        return false;
    // Giving up m_fd first keeps the destructor from closing it twice and makes ok() false, so a
    // second commit() returns false.
    const int fd = std::exchange(m_fd, -1);
    bool good = fsync(fd) == 0;
    // Saved here because close() may overwrite the errno of a failed fsync.
    int error = errno;
    if (close(fd) != 0 && good) {
        good = false;
        error = errno;
    }
    if (good && std::rename(m_temporary.c_str(), m_path.c_str()) != 0) {
        good = false;
        error = errno;
    }
    if (!good) {
        m_error = because(m_target, error);
        return false;
    }
    m_committed = true;
    return true;
}

// With no bytes write() succeeds at once and commit() still puts an empty file in place.
std::string writeWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    OutputFile out(path);
    if (out.write(bytes.data(), bytes.size()) && out.commit())
        return {};
    return out.error();
}

std::string unreadableReason(const std::string& path, bool emptyAllowed) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return "cannot read " + path + ": " + std::strerror(errno);
    if (S_ISDIR(st.st_mode))
        return "cannot read " + path + ": it is a directory";
    if (!S_ISREG(st.st_mode))
        return "cannot read " + path + ": it is not a regular file";
    if (st.st_size == 0 && !emptyAllowed)
        return "cannot read " + path + ": it is empty";
    if (access(path.c_str(), R_OK) != 0)
        return "cannot read " + path + ": " + std::strerror(errno);
    return {};
}

} // namespace korvane::host
