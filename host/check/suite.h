// What the checks share: the context a check runs in and the suite's table.
#pragma once

#include "host/check/check.h"

#include <random>
#include <string>

namespace korvane::host::check {

// Where a check's progress and results go: straight to the caller, or
// through a pipe to the parent process.
class Reporter {
public:
    virtual ~Reporter() = default;
    // What the check is doing now; named in the report when the plug-in crashes or hangs.
    virtual void at(const std::string& what) = 0;
    virtual void result(const std::string& name, bool passed, const std::string& figure) = 0;
    // A result that could not be measured here (no display, say).
    virtual void skip(const std::string& name, const std::string& why) = 0;
};

class Context {
public:
    Context(const Loader& loader, const Options& options, Reporter& reporter, const std::vector<std::string>& results,
            std::uint32_t seed)
        : m_loader(loader), m_options(options), m_reporter(reporter), m_results(results), m_random(seed) {}

    const Options& options() const { return m_options; }
    std::mt19937& random() { return m_random; }
    void at(const std::string& what) { m_reporter.at(what); }
    void pass(const std::string& name, const std::string& figure) { m_reporter.result(name, true, figure); }
    void fail(const std::string& name, const std::string& figure) { m_reporter.result(name, false, figure); }
    void skip(const std::string& name, const std::string& why) { m_reporter.skip(name, why); }
    void report(const std::string& name, bool passed, const std::string& figure) {
        m_reporter.result(name, passed, figure);
    }

    // A fresh instance; on failure every result of the check is reported
    // failed and null comes back.
    std::unique_ptr<PluginHost> load(const HostConfig& config = {});

private:
    const Loader& m_loader;
    const Options& m_options;
    Reporter& m_reporter;
    const std::vector<std::string>& m_results;
    std::mt19937 m_random;
};

// The checks, one function each (checks_*.cpp).
void checkIdentity(Context& context);
void checkUnknownOpcodes(Context& context);
void checkOutOfRange(Context& context);
void checkNullPointers(Context& context);
void checkTextBuffers(Context& context);
void checkRatesAndBlocks(Context& context);
void checkVariableBlocks(Context& context);
void checkMidiOrder(Context& context);
void checkSuspendResume(Context& context);
void checkEditor(Context& context);
void checkHostRecord(Context& context);
void checkStateRoundTrip(Context& context);
void checkBadChunks(Context& context);
void checkAutomation(Context& context);
void checkThreadMix(Context& context);
void checkAudioThread(Context& context);
void checkDenormals(Context& context);

} // namespace korvane::host::check
