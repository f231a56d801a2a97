// The desktop's chooser as a child process: started with posix_spawn and an
// argument vector (no shell, so no name or title is ever interpreted), its
// standard output read back: one path, or one per line when several may be
// chosen.
#include "platform/gui/detail/chooser.h"

#include "platform/gui/cframe.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace VSTGUI::detail {

namespace {

// A save name without a dot gets the default extension, one with a dot is kept: folder "/home/a",
// name "Take" and extension "wav" give "/home/a/Take.wav", while "Take.v2" stays "Take.v2". In the
// other styles the path is the folder alone.
std::string startPath(const CNewFileSelector& s) {
    std::string folder = s.getInitialDirectory();
    if (s.getStyle() == CNewFileSelector::kSelectSaveFile && !s.getDefaultSaveName().empty()) {
        std::string name = s.getDefaultSaveName();
        if (const CFileExtension* ext = s.getDefaultExtension())
            if (!ext->getExtension().empty() && name.find('.') == std::string::npos)
                name += "." + ext->getExtension();
        return folder.empty() ? name : folder + "/" + name;
    }
    // The closing slash marks the path as a folder to open in, not a file to select. An empty
    // folder stays empty, so that the callers can tell that there is no start path.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// Runs the program in a process group of its own, its standard output on a
// pipe that never blocks the reader.
bool spawn(const std::string& program, const std::vector<std::string>& args, pid_t& pid, int& fd) {
    int fds[2];
    // Close-on-exec keeps both ends out of the child, and out of anything else the host starts
    // meanwhile. The copy that dup2 makes as descriptor 1 does not carry the flag, so the child
    // keeps just its standard output.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    // Each end of a pipe has its own status flags: the child's writes still block as a program
    // expects.
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Group 0 means a new group whose id is the child's pid, which is what lets the destructor
    // signal the whole group through -m_pid.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    // The pointers refer to the strings in program and args, which outlive the call; the list must
    // end with a null.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // As long as this process held a write end, the reader would never see the end of the output
    // and m_eof would stay false.
    close(fds[1]);
    // posix_spawn returns its error instead of setting errno. On failure both pipe ends are closed
    // and fd is left as it was.
    if (rc != 0) {
        close(fds[0]);
        return false;
    }
    fd = fds[0];
    return true;
}

// The size is checked before each append, so the kept output can exceed this by one read at most:
// 1048575 bytes held plus 4096 more.
constexpr size_t kMostOutput = 1 << 20;

} // namespace

// zenity is preferred and kdialog is tried only when it is not found. The result is null when
// neither is found or the process cannot be started. findProgram() supplies a full path, which
// posix_spawn needs because it does not search PATH.
std::unique_ptr<ChooserProcess> ChooserProcess::start(const CNewFileSelector& s) {
    std::string program;
    std::vector<std::string> args;
    if (program = findProgram("zenity"); !program.empty())
        args = zenityArguments(s);
    else if (program = findProgram("kdialog"); !program.empty())
        args = kdialogArguments(s);
    else
        return nullptr;
    pid_t pid = -1;
    int fd = -1;
    if (!spawn(program, args, pid, fd))
        return nullptr;
    return std::unique_ptr<ChooserProcess>(new ChooserProcess(pid, fd));
}

// Destroying a chooser that is still up takes its dialog down. After poll() has seen the end,
// m_pid is -1 and nothing is signalled, as the system may have given the number to another
// process.
ChooserProcess::~ChooserProcess() {
    if (m_pid > 0) {
        // The group's id is the chooser's pid; it lives as long as the
        // unreaped chooser does, so it names no other process.
        kill(-m_pid, SIGKILL);
        kill(m_pid, SIGKILL);
        // Reaping leaves no zombie behind. An interrupted wait is repeated; any other failure,
        // such as a child already reaped, ends the loop.
        while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {}
    }
    if (m_fd >= 0)
        close(m_fd);
}

// Reads until the pipe is empty for now or closed. Output beyond the limit is still read and
// dropped, or the chooser would block on a full pipe and never end.
void ChooserProcess::drain() {
    char buffer[4096];
    while (!m_eof && m_fd >= 0) {
        ssize_t n = read(m_fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return; // nothing more for now
        if (n == 0) {
            // A read of zero bytes means that every write end is closed, including copies that the
            // chooser's own children may hold.
            m_eof = true;
            return;
        }
        if (m_output.size() < kMostOutput)
            m_output.append(buffer, size_t(n));
    }
}

bool ChooserProcess::poll() {
    if (ended())
        return true;
    drain();
    int status = 0;
    // WNOHANG makes this return 0 while the chooser runs, so the UI thread is not held up.
    pid_t r = waitpid(m_pid, &status, WNOHANG);
    if (r == 0 || (r < 0 && errno == EINTR))
        return false;
    // A host that ignores SIGCHLD has its children reaped for it: then the
    // end of the output is the end, and its status is unknown.
    const bool reapedElsewhere = r < 0 && errno == ECHILD;
    if (reapedElsewhere && !m_eof)
        return false;
    // What it wrote before it ended is still in the pipe.
    drain();
    // A non-zero exit or a death by signal counts as no answer. With an unknown status the output
    // alone decides, and empty output gives an empty answer.
    m_succeeded = reapedElsewhere || (r == m_pid && WIFEXITED(status) && WEXITSTATUS(status) == 0);
    m_pid = -1;
    close(m_fd);
    m_fd = -1;
    return true;
}

// Waits for output, its end or the timeout, whichever comes first, then lets poll() decide whether
// the chooser has ended.
bool ChooserProcess::wait(int milliseconds) {
    if (ended())
        return true;
    // A pipe whose writers are gone is reported as hung up at once, so ::poll would not wait and a
    // caller's loop would spin.
    if (m_eof) {
        // Its output is closed: only its end is left to wait for.
        usleep(useconds_t(milliseconds) * 1000);
    } else {
        pollfd p{m_fd, POLLIN, 0};
        ::poll(&p, 1, milliseconds);
    }
    return poll();
}

std::vector<std::string> ChooserProcess::answer(bool multiple) const {
    if (!ended() || !m_succeeded)
        return {};
    return parseAnswer(m_output, multiple);
}

// For a single choice one closing newline is removed, and a newline left after that voids the
// answer: "/a/b\n" gives "/a/b", but "/a/b\n/a/c\n" gives nothing. For several, blank lines are
// skipped and the last line needs no newline.
std::vector<std::string> parseAnswer(const std::string& output, bool multiple) {
    if (!multiple) {
        std::string line = output;
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        if (line.empty() || line.find('\n') != std::string::npos)
            return {};
        return {line};
    }
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        std::string line = output.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Takes the first match in PATH order. Entries that are empty or relative are passed over, so the
// current folder never decides which program runs.
std::string findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path || !*path)
        return {};
    std::string all = path;
    size_t start = 0;
    // At start == size the last, empty entry is looked at; start then becomes size + 1, which ends
    // the loop.
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos)
            end = all.size();
        std::string folder = all.substr(start, end - start);
        if (!folder.empty() && folder[0] == '/') {
            std::string candidate = folder + "/" + name;
            struct stat st {};
            // A folder can pass the X_OK test too, hence the check for a regular file; stat
            // follows symbolic links.
            if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return {};
}

// Each value is joined to its option with "=", so a title that begins with "-" is not read as an
// option.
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
        args.push_back("--multiple");
        // A newline between paths is the form that parseAnswer() splits.
        args.push_back("--separator=\n");
    }
    std::string start = startPath(s);
    if (!start.empty())
        args.push_back("--filename=" + start);
    // Description "Wave" with extension "wav" becomes "--file-filter=Wave | *.wav"; without a
    // description the extension serves as the name.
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
    // kdialog reads its start path as an option when it begins with "-" (a
    // pattern's name can): a relative one starts with "./" instead.
    std::string start = startPath(s);
    args.push_back(start.empty() ? "." : start[0] == '/' ? start : "./" + start);
    // The filter is one argument with a line for each extension, pattern first: "*.wav|Wave".
    if (s.getStyle() != CNewFileSelector::kSelectDirectory && !s.getExtensions().empty()) {
        std::string filter;
        for (const auto& ext : s.getExtensions()) {
            if (ext.getExtension().empty())
                continue;
            if (!filter.empty())
                filter += "\n";
            filter += "*." + ext.getExtension() + "|" +
                      (ext.getDescription().empty() ? ext.getExtension() : ext.getDescription());
        }
        args.push_back(filter);
    }
    if (s.getAllowMultiFileSelection() && s.getStyle() == CNewFileSelector::kSelectFile) {
        args.push_back("--multiple");
        // Puts each path on a line of its own, as parseAnswer() expects.
        args.push_back("--separate-output");
    }
    if (!s.getTitle().empty()) {
        args.push_back("--title");
        args.push_back(s.getTitle());
    }
    return args;
}

// Blocks until the dialog ends, waking at least every 50 ms to redraw. It calls updateNow() and
// not idle(), so no input, timers or other dialogs are handled from here.
std::vector<std::string> runDesktopChooser(const CNewFileSelector& s) {
    std::unique_ptr<ChooserProcess> process = ChooserProcess::start(s);
    if (!process)
        return {};
    while (!process->wait(50))
        // The window keeps drawing while the dialog is up.
        if (CFrame* frame = s.getParentFrame())
            frame->updateNow();
    return process->answer(s.getAllowMultiFileSelection());
}

} // namespace VSTGUI::detail
