// A temporary home folder for one test: HOME points at it while it lives,
// and everything in it is removed afterwards.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testing_support {

class TempHome {
public:
    TempHome() {
        char pattern[] = "/tmp/korvane-home-XXXXXX";
        const char* made = mkdtemp(pattern);
        m_root = made ? made : "";
        // Readable by others: the unreadable-folder tests walk as another user.
        chmod(m_root.c_str(), 0755);
        if (const char* old = std::getenv("HOME"))
            m_oldHome = old;
        setenv("HOME", m_root.c_str(), 1);
    }
    ~TempHome() {
        if (m_oldHome)
            setenv("HOME", m_oldHome->c_str(), 1);
        else
            unsetenv("HOME");
        std::error_code ignored;
        for (auto it = std::filesystem::recursive_directory_iterator(
                 m_root, std::filesystem::directory_options::skip_permission_denied, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
            if (it->is_directory(ignored) && !it->is_symlink(ignored))
                chmod(it->path().c_str(), 0755);
        chmod(m_root.c_str(), 0755);
        std::filesystem::remove_all(m_root, ignored);
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& root() const { return m_root; }
    std::string patterns() const { return m_root + "/Documents/Mirrowdale/Korvane/Patterns"; }

    // A folder (and its parents) under the home folder.
    std::string folder(const std::string& relative) const {
        const std::string path = m_root + "/" + relative;
        std::filesystem::create_directories(path);
        for (std::filesystem::path p = path; p.string().size() > m_root.size(); p = p.parent_path())
            chmod(p.c_str(), 0755);
        return path;
    }
    std::string file(const std::string& relative, const std::string& content = "x") const {
        const std::filesystem::path path = m_root + "/" + relative;
        folder(path.parent_path().string().substr(m_root.size() + 1));
        std::ofstream(path, std::ios::binary) << content;
        chmod(path.c_str(), 0644);
        return path.string();
    }
    void link(const std::string& relative, const std::string& target) const {
        std::filesystem::create_symlink(target, m_root + "/" + relative);
    }

private:
    std::string m_root;
    std::optional<std::string> m_oldHome;
};

// Runs f on a thread whose file access is checked as an ordinary user's, so
// a folder with mode 000 is unreadable even when the tests run as root.
inline void asOrdinaryUser(const std::function<void()>& f) {
    std::thread t([&f] {
        if (geteuid() == 0) {
            // Per thread; leaving uid 0 also drops the permission-override capabilities.
            syscall(SYS_setfsgid, 65534);
            syscall(SYS_setfsuid, 65534);
        }
        f();
    });
    t.join();
}

// A FIFO at path for as long as it lives. A reader that waits for a writer
// would hang the test, so after a generous grace the guard opens the FIFO
// for writing whenever a reader waits, which lets it go on; blocked() tells.
class FifoGuard {
public:
    explicit FifoGuard(std::string path) : m_path(std::move(path)) {
        mkfifo(m_path.c_str(), 0644);
        m_thread = std::thread([this] {
            std::unique_lock lock(m_mutex);
            if (m_done.wait_for(lock, std::chrono::seconds(20), [this] { return m_finished; }))
                return;
            // Fails while no one waits to read; tried again until the test ends.
            while (!m_done.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_finished; })) {
                const int fd = open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    m_blocked = true;
                    close(fd);
                }
            }
        });
    }
    ~FifoGuard() {
        finish();
        unlink(m_path.c_str());
    }
    FifoGuard(const FifoGuard&) = delete;
    FifoGuard& operator=(const FifoGuard&) = delete;

    const std::string& path() const { return m_path; }
    // Stops the guard; true when a reader had to be let go.
    bool blocked() {
        finish();
        return m_blocked;
    }

private:
    void finish() {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    std::string m_path;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    bool m_blocked = false;
    std::thread m_thread;
};

} // namespace testing_support
