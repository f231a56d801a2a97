// A temporary home folder for one test: HOME points at it while it lives,
// and everything in it is removed afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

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

} // namespace testing_support
