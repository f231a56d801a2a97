// The desktop's chooser as a child process: started with posix_spawn and an
// argument vector (no shell, so no name or title is ever interpreted), its
// standard output read back, one path per line.
#include "platform/gui/detail/chooser.h"

#include "platform/gui/cframe.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Turns a file selector's settings into a command line, runs the first chooser program found and
// turns its output into a list of paths. The call blocks until the dialog ends, though the
// selector's parent frame, if it has one, is updated meanwhile. Both argument builders share one
// rule for the starting location, and both ask for multiple results one per line, because the
// output is split on newlines whichever program ran. A failed start, a non-zero exit status and a
// missing program all come back as an empty list.
extern char** environ;

namespace VSTGUI::detail {

namespace {

// For a save with a default name the result is a file path; otherwise it is a folder, or empty
// when none was set. The default extension is added only to a name without a dot: folder "/tmp",
// name "take" and extension "wav" give "/tmp/take.wav", while "take.1" stays as it is.
std::string startPath(const CNewFileSelector& s) {
    std::string folder = s.getInitialDirectory();
    if (s.getStyle() == CNewFileSelector::kSelectSaveFile && !s.getDefaultSaveName().empty()) {
        std::string name = s.getDefaultSaveName();
        if (const CFileExtension* ext = s.getDefaultExtension())
            if (!ext->getExtension().empty() && name.find('.') == std::string::npos)
                name += "." + ext->getExtension();
        return folder.empty() ? name : folder + "/" + name;
    }
    // The trailing slash marks the path as a folder to open rather than a file to preselect.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// Drops empty lines and one trailing carriage return per line, so "a\r\n\nb" gives "a" and "b". A
// last line without a newline still counts.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Runs the program; its standard output when it ends with status 0.
bool run(const std::string& program, const std::vector<std::string>& args, CFrame* frame, std::string& output) {
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the child; the duplicate made on descriptor 1
    // below is what it writes to.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    // The pointers borrow from program and args, which outlive the spawn call; the list must end
    // with a null.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or the read below would never see end of file after the
    // child exits.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return false;
    }
    char buffer[4096];
    constexpr size_t kMostOutput = 1 << 20;
    // Waits in slices of 50 ms, so the frame gets a turn whenever the child has written nothing.
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        int ready = poll(&p, 1, 50);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            // The window keeps drawing while the dialog is up.
            if (frame)
                frame->updateNow();
            continue;
        }
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // Past the limit the output is still read but discarded; if reading stopped, the child
        // could block on a full pipe and never exit.
        if (output.size() < kMostOutput)
            output.append(buffer, size_t(n));
    }
    close(fds[0]);
    int status = 0;
    // Collects the child so that it doesn't remain a zombie, retrying when a signal interrupts the
    // wait.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

std::string findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path || !*path)
        return {};
    std::string all = path;
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos)
            end = all.size();
        std::string folder = all.substr(start, end - start);
        // Empty and relative entries are skipped, as they would depend on the process's current
        // directory.
        if (!folder.empty() && folder[0] == '/') {
            std::string candidate = folder + "/" + name;
            struct stat st {};
            // The regular-file test is needed because a directory can also pass the X_OK check.
            if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return {};
}

std::vector<std::string> zenityArguments(const CNewFileSelector& s) {
    std::vector<std::string> args{"--file-selection"};
    if (!s.getTitle().empty())
        args.push_back("--title=" + s.getTitle());
    if (s.getStyle() == CNewFileSelector::kSelectSaveFile) {
        args.push_back("--save");
        args.push_back("--confirm-overwrite");
    } else if (s.getStyle() == CNewFileSelector::kSelectDirectory) {
        args.push_back("--directory");
    }
    if (s.getAllowMultiFileSelection() && s.getStyle() != CNewFileSelector::kSelectSaveFile) {
        // zenity separates paths with "|" by default; a newline matches what splitLines expects.
        args.push_back("--multiple");
        args.push_back("--separator=\n");
    }
    std::string start = startPath(s);
    if (!start.empty())
        args.push_back("--filename=" + start);
    // Label first, then pattern: "Wave audio" with "wav" gives "Wave audio | *.wav". Without a
    // description the extension is the label.
    for (const auto& ext : s.getExtensions())
        if (!ext.getExtension().empty())
            args.push_back(
                "--file-filter=" + (ext.getDescription().empty() ? ext.getExtension() : ext.getDescription()) +
                " | *." + ext.getExtension());
    if (!s.getExtensions().empty())
        args.push_back("--file-filter=* | *");
    return args;
}

std::vector<std::string> kdialogArguments(const CNewFileSelector& s) {
    std::vector<std::string> args;
    switch (s.getStyle()) {
    case CNewFileSelector::kSelectFile:
        args.push_back("--getopenfilename");
        break;
    case CNewFileSelector::kSelectSaveFile:
        args.push_back("--getsavefilename");
        break;
    case CNewFileSelector::kSelectDirectory:
        args.push_back("--getexistingdirectory");
        break;
    }
    std::string start = startPath(s);
    // The starting location is positional and the filter follows it, so "." fills the place when
    // there is none.
    args.push_back(start.empty() ? "." : start);
    if (s.getStyle() != CNewFileSelector::kSelectDirectory && !s.getExtensions().empty()) {
        std::string filter;
        for (const auto& ext : s.getExtensions()) {
            if (ext.getExtension().empty())
                continue;
            if (!filter.empty())
                filter += "\n";
            // Here the pattern comes before the label, as in "*.wav|Wave audio", with one filter
            // per line.
            filter += "*." + ext.getExtension() + "|" +
                      (ext.getDescription().empty() ? ext.getExtension() : ext.getDescription());
        }
        args.push_back(filter);
    }
    if (s.getAllowMultiFileSelection() && s.getStyle() == CNewFileSelector::kSelectFile) {
        args.push_back("--multiple");
        args.push_back("--separate-output");
    }
    if (!s.getTitle().empty()) {
        args.push_back("--title");
        args.push_back(s.getTitle());
    }
    return args;
}

std::vector<std::string> runDesktopChooser(const CNewFileSelector& s) {
    std::string output;
    // kdialog is tried only when zenity isn't found. A cancelled zenity returns at once, so the
    // user doesn't get a second dialog.
    if (std::string zenity = findProgram("zenity"); !zenity.empty()) {
        if (!run(zenity, zenityArguments(s), s.getParentFrame(), output))
            return {};
    } else if (std::string kdialog = findProgram("kdialog"); !kdialog.empty()) {
        if (!run(kdialog, kdialogArguments(s), s.getParentFrame(), output))
            return {};
    } else {
        return {};
    }
    return splitLines(output);
}

} // namespace VSTGUI::detail
