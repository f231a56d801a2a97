// Stand-in programs for one test: PATH is one folder of scripts while a
// FakePath lives (the chooser tests' zenity and kdialog), and ways to see
// that a process they started has gone.
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace testing_support {

class FakePath {
public:
    FakePath() {
        folder = std::filesystem::temp_directory_path() /
                 ("kit-path-" + std::to_string(getpid()) + "-" + std::to_string(++s_count));
        std::filesystem::create_directories(folder);
        if (const char* p = std::getenv("PATH"))
            saved = p;
        setenv("PATH", folder.c_str(), 1);
    }
    ~FakePath() {
        setenv("PATH", saved.c_str(), 1);
        std::filesystem::remove_all(folder);
    }
    FakePath(const FakePath&) = delete;
    FakePath& operator=(const FakePath&) = delete;

    // A program that writes its arguments, one a line, to args.txt and then
    // runs `body`.
    void program(const std::string& name, const std::string& body) {
        std::filesystem::path file = folder / name;
        std::ofstream out(file);
        out << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << (folder / "args.txt").string()
            << "'\n"
            << body << "\n";
        out.close();
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    }
    std::vector<std::string> args() const { return lines("args.txt"); }
    std::vector<std::string> lines(const std::string& name) const {
        std::ifstream in(folder / name);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
    // The number a file of the folder holds (0 while it has none).
    long number(const std::string& name) const {
        std::ifstream in(folder / name);
        long n = 0;
        in >> n;
        return n;
    }
    // A body that writes its pid to `pidFile` and its child's to
    // `childFile`, waits for the child (sleeping `seconds`), then prints
    // `answer`; each start adds a line to "starts".
    std::string slowChooser(int seconds, const std::string& answer) const {
        const std::string sleep = std::filesystem::exists("/usr/bin/sleep") ? "/usr/bin/sleep" : "/bin/sleep";
        return "echo $$ >> '" + (folder / "starts").string() + "'\necho $$ > '" + (folder / "pid").string() + "'\n" +
               sleep + " " + std::to_string(seconds) + " & echo $! > '" + (folder / "child").string() +
               "'\nwait\nprintf '%s\\n' '" + answer + "'";
    }

    std::filesystem::path folder;
    std::string saved;
    static inline int s_count = 0;
};

// Whether the process is gone within a second: reaped, or for one that is
// not the caller's child at least ended, its reaping left to whoever
// adopted it.
inline bool processGone(pid_t pid, bool ours = true) {
    for (int i = 0; i < 100; ++i) {
        if (kill(pid, 0) != 0 && errno == ESRCH)
            return true;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string field;
        std::getline(stat, field, ')');
        stat >> field;
        if (!ours && field == "Z")
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace testing_support
