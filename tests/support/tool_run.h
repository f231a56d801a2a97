// Runs the korvane-host tool of this build with the given arguments and
// keeps what it printed.
#pragma once

#include <cstdio>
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

} // namespace testing_support
