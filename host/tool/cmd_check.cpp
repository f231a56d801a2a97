// check PLUGIN: the validation suite, one line per check with its figure.
#include "host/check/check.h"
#include "host/tool/commands.h"
#include "host/tool/plugin_options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace korvane::tool {

namespace {

namespace check = host::check;

// Runs the validation suite on one plug-in file and turns its results into printed lines and an
// exit status. runCheck reads the words into check::Options, tries one load through the same
// loader the checks will use, then hands both to check::run, whose callback prints and counts the
// results as they arrive. parseNumber bounds the numeric options, and printList writes the
// catalogue of checks for both --list and the help text. The status is success only when at least
// one result came back and none failed.
bool parseNumber(const std::string& text, double low, double high, double& out) {
    const auto v = number(text);
    // Written as a negated "inside the range" test so that NaN, which compares false with both
    // bounds, is refused too. A refusal leaves out as it was.
    if (!v || !(*v >= low && *v <= high))
        return false;
    out = *v;
    return true;
}

void printList(std::FILE* out, const char* indent = "") {
    for (const check::CheckInfo& info : check::checkList()) {
        std::fprintf(out, "%s%-18s %s\n", indent, info.name.c_str(), info.summary.c_str());
        // A check whose one result carries the check's own name needs no second line. Entries must
        // list at least one result, because front() is read when there is no second one.
        if (info.results.size() > 1 || info.results.front() != info.name) {
            std::string lines;
            for (const std::string& r : info.results)
                lines += (lines.empty() ? "" : ", ") + r;
            std::fprintf(out, "%s%-18s reports: %s\n", indent, "", lines.c_str());
        }
    }
}

} // namespace

void printCheckHelp(std::FILE* out) {
    std::fprintf(out,
                 "\n"
                 "      Each check runs in a child process of its own with a time limit; a check that could not run\n"
                 "      here (no X display for the editor, say) prints SKIP and does not fail the run.\n"
                 "      --only NAMES      run only these, a comma-separated list (--only editor,midi-tempo); a name\n"
                 "                        is a check's or one its results print, which runs the check that prints it\n"
                 "      --list            print the checks and the result lines each reports, and exit\n"
                 "      --seconds S       how long the automation and thread-mix checks run (0.1 to 600, default 3)\n"
                 "      --time-scale X    multiply every check's time limit by X (0.01 to 100, default 1), for slow\n"
                 "                        builds such as the sanitizers'\n"
                 "      --seed N          the seed of the checks' random values (a whole number, default 1); the\n"
                 "                        same seed gives the same values\n"
                 "      --no-isolate      run the checks in this process: faster, but a crash ends the run\n"
                 "\n"
                 "      the checks, and the names their results print:\n");
    printList(out, "      ");
}

int runCheck(const Arguments& arguments) {
    check::Options options;
    std::string path;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        // Takes the following word as the option's value and moves i past it, so the loop doesn't
        // read it again as an option or a path. False means the command line ended first.
        auto value = [&](std::string& out) {
            if (i + 1 >= arguments.size())
                return false;
            out = arguments[++i];
            return true;
        };
        std::string v;
        double number = 0.0;
        // Acts at once: words before it have been parsed, words after it are not looked at.
        if (a == "--list") {
            printList(stdout);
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
            // The upper bound is the largest 32-bit unsigned value, which a double holds exactly,
            // so the cast below loses nothing. 1.5 lies in the range but differs from its floor
            // and is refused.
            if (!value(v) || !parseNumber(v, 0.0, 4294967295.0, number) || number != std::floor(number))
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
    // Flushed so that the heading is out before the checks start: with --no-isolate a crash in a
    // check would take buffered text with it.
    std::fflush(stdout);
    int failed = 0;
    int skipped = 0;
    auto results = check::run(loader, options, [&](const check::Result& r) {
        if (!r.passed)
            ++failed;
        // The closing line subtracts both counts from the total, so a skipped result has to arrive
        // with passed set or it is counted twice. With 12 results, 1 failed and 2 skipped, it
        // reads "9 of 12".
        if (r.skipped)
            ++skipped;
        std::printf("%s %-18s %s\n", r.skipped ? "SKIP" : r.passed ? "PASS" : "FAIL", r.name.c_str(), r.figure.c_str());
        std::fflush(stdout);
    });
    // The line ends in "checks passed" either way: scripts look for it.
    if (skipped > 0)
        std::printf("%d skipped, ", skipped);
    std::printf("%zu of %zu checks passed\n", results.size() - std::size_t(failed + skipped), results.size());
    return failed == 0 && !results.empty() ? kExitOk : kExitFailure;
}

} // namespace korvane::tool
