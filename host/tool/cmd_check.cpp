// check PLUGIN: the validation suite, one line per check with its figure.
#include "host/check/check.h"
#include "host/tool/commands.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace korvane::tool {

namespace {

namespace check = host::check;

bool parseNumber(const std::string& text, double low, double high, double& out) {
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(v >= low && v <= high))
        return false;
    out = v;
    return true;
}

void printList() {
    for (const check::CheckInfo& info : check::checkList()) {
        std::printf("%-18s %s\n", info.name.c_str(), info.summary.c_str());
        if (info.results.size() > 1 || info.results.front() != info.name) {
            std::string lines;
            for (const std::string& r : info.results)
                lines += (lines.empty() ? "" : ", ") + r;
            std::printf("%-18s reports: %s\n", "", lines.c_str());
        }
    }
}

} // namespace

int runCheck(const Arguments& arguments) {
    check::Options options;
    std::string path;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= arguments.size())
                return false;
            out = arguments[++i];
            return true;
        };
        std::string v;
        double number = 0.0;
        if (a == "--list") {
            printList();
            return kExitOk;
        } else if (a == "--only") {
            if (!value(v) || v.empty())
                return fail(kExitInput, "--only takes check names separated by commas");
            std::stringstream names(v);
            for (std::string name; std::getline(names, name, ',');)
                if (!name.empty())
                    options.only.push_back(name);
        } else if (a == "--seconds") {
            if (!value(v) || !parseNumber(v, 0.1, 600.0, number))
                return fail(kExitInput, "--seconds takes a time from 0.1 to 600");
            options.automationSeconds = number;
        } else if (a == "--time-scale") {
            if (!value(v) || !parseNumber(v, 0.01, 100.0, number))
                return fail(kExitInput, "--time-scale takes a factor from 0.01 to 100");
            options.timeScale = number;
        } else if (a == "--seed") {
            if (!value(v) || !parseNumber(v, 0.0, 4294967295.0, number))
                return fail(kExitInput, "--seed takes a whole number");
            options.seed = std::uint32_t(number);
        } else if (a == "--no-isolate") {
            options.isolate = false;
        } else if (looksLikeOption(a)) {
            return fail(kExitUsage, unknownOption(a));
        } else if (path.empty()) {
            path = a;
        } else {
            return fail(kExitUsage, "check takes one plug-in file");
        }
    }
    if (path.empty())
        return fail(kExitUsage, "check takes one plug-in file");

    auto loader = [path](const host::HostConfig& config, std::string& error) {
        return host::PluginHost::load(path, error, config);
    };
    // A file that does not load is refused before anything runs.
    if (std::string error; !check::loads(loader, options, error))
        return fail(kExitFailure, error);
    std::printf("checking %s\n", path.c_str());
    std::fflush(stdout);
    int failed = 0;
    auto results = check::run(loader, options, [&](const check::Result& r) {
        if (!r.passed)
            ++failed;
        std::printf("%s %-18s %s\n", r.passed ? "PASS" : "FAIL", r.name.c_str(), r.figure.c_str());
        std::fflush(stdout);
    });
    std::printf("%zu of %zu checks passed\n", results.size() - std::size_t(failed), results.size());
    return failed == 0 && !results.empty() ? kExitOk : kExitFailure;
}

} // namespace korvane::tool
