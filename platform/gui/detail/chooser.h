// The desktop's file chooser (zenity, else kdialog), run as a child process.
#pragma once

#include "platform/gui/cfileselector.h"

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace VSTGUI::detail {

// A chooser process, watched without waiting for it. It runs in a process
// group of its own, so that ending it ends whatever it started too.
class ChooserProcess {
public:
    // Starts zenity, else kdialog, for the selector; null when neither is
    // installed or the start failed.
    static std::unique_ptr<ChooserProcess> start(const CNewFileSelector& selector);
    // Kills and reaps a chooser still running.
    ~ChooserProcess();
    ChooserProcess(const ChooserProcess&) = delete;
    ChooserProcess& operator=(const ChooserProcess&) = delete;

    // Reads what the chooser wrote so far, without waiting; true once it has
    // ended and been reaped.
    bool poll();
    // Waits up to `milliseconds` for output or the end, then polls.
    bool wait(int milliseconds);
    bool ended() const { return m_pid < 0; }
    // The chosen paths once ended; empty when cancelled or failed.
    std::vector<std::string> answer(bool multiple) const;
    pid_t pid() const { return m_pid; }

private:
    ChooserProcess(pid_t pid, int fd) : m_pid(pid), m_fd(fd) {}
    void drain();

    pid_t m_pid;
    int m_fd;
    bool m_eof = false;
    bool m_succeeded = false;
    std::string m_output;
};

// A chooser's standard output as paths. Without `multiple` the answer is one
// line (its newline ends it) or nothing: a name that holds a newline must not
// pass for the name before it.
std::vector<std::string> parseAnswer(const std::string& output, bool multiple);

// The chosen paths; empty when cancelled or when no chooser is installed.
// Blocks until the chooser ends, redrawing the parent frame meanwhile.
std::vector<std::string> runDesktopChooser(const CNewFileSelector& selector);

// The arguments for each chooser (without the program itself).
std::vector<std::string> zenityArguments(const CNewFileSelector& selector);
std::vector<std::string> kdialogArguments(const CNewFileSelector& selector);

// The first executable of that name on PATH; empty when none.
std::string findProgram(const std::string& name);

// Non-modal dialogs: the frames' idle polls every running one; a frame that
// goes ends its own (killed, nothing applied). UI thread.
void pollFileSelectors();
void cancelFileSelectors(const CFrame* frame);

} // namespace VSTGUI::detail
