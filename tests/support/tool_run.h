// Runs the korvane-host tool of this build with the given arguments and
// keeps what it printed.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace testing_support {

struct ToolRun {
    int status = -1;
    std::string output; // standard output and error together
};

// `prefix` goes before the tool's path (an environment change, say).
inline ToolRun runTool(const std::string& arguments, const std::string& prefix = {}) {
    ToolRun run;
    std::string command = prefix + "'" + KORVANE_HOST_TOOL + "' " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, n);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A prefix for runs that open the plug-in's window: that leaves cairo's
// record of the display behind, which the leak checker matches by its
// caller, so sanitized runs unwind malloc stacks fully.
inline std::string windowEnv() {
    const char* asan = std::getenv("ASAN_OPTIONS");
    if (!asan)
        return {};
    return std::string("env ASAN_OPTIONS='") + asan + ":fast_unwind_on_malloc=0' ";
}

} // namespace testing_support
