// The plug-in validator behind "korvane-host check": a suite of checks any
// VST 2 plug-in should pass before release. Each check runs in a child
// process of its own with a time limit, so a plug-in that crashes or hangs
// fails that check and the suite goes on.
#pragma once

#include "host/lib/plugin_host.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvane::host::check {

// Makes a fresh instance of the plug-in under test; null with the reason in error.
using Loader = std::function<std::unique_ptr<PluginHost>(const HostConfig& config, std::string& error)>;

struct Options {
    std::vector<std::string> only; // names of the checks to run; empty: all
    bool isolate = true; // each check in a child process
    double timeScale = 1.0; // stretches every check's time limit (> 0)
    double automationSeconds = 3.0; // how long the automation and thread-mix checks run (0.1..600)
    std::uint32_t seed = 1;
};

struct Result {
    std::string name;
    bool passed = false;
    std::string figure; // what was measured, one line
    bool skipped = false; // could not run here (passed stays true: nothing failed)
};

struct CheckInfo {
    std::string name;
    std::string summary;
    std::vector<std::string> results; // the names of the lines it reports
};

std::vector<CheckInfo> checkList();

// Whether the plug-in loads at all (in a child process when isolating, so a
// plug-in that crashes while it is built can't take the caller with it);
// the reason in error when it doesn't.
bool loads(const Loader& loader, const Options& options, std::string& error);

// Runs the checks in their order and hands each result to report as it
// comes. options.only takes a check's name or the name of a line it reports
// (which runs the whole check); an unknown name gives one failed result.
std::vector<Result> run(const Loader& loader, const Options& options, const std::function<void(const Result&)>& report);

} // namespace korvane::host::check
