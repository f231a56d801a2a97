// The suite's table and how each check is run: in a child process that
// reports over a pipe, watched by the parent with a time limit.
#include "host/check/session.h"
#include "host/check/suite.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvane::host::check {

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Multiplies every time limit in runIsolated, because instrumented code runs far slower. With
// timeScale at 1 a 60 s check gets 360 s in such a build.
constexpr double kBuildSlowness = 6.0;
#else
constexpr double kBuildSlowness = 1.0;
#endif

// One row of the suite. The results field has to list every line name the check reports: when a
// child dies, runIsolated fails the listed names it has not heard of, and run accepts these names
// as a way to ask for the check.
struct Check {
    const char* name;
    const char* summary;
    std::vector<std::string> results;
    double seconds; // time limit in a release build
    void (*run)(Context&);
};

// The table is built on the first call and lives until the program ends. That lifetime matters,
// since Context keeps a reference to a row's results instead of a copy. The order of the rows is
// the order in which run works through them.
const std::vector<Check>& checks() {
    static const std::vector<Check> table = {
        {"identity", "names, counts, pins and capabilities answer consistently", {"identity"}, 60, checkIdentity},
        {"unknown-opcodes", "unknown opcodes get a clean refusal", {"unknown-opcodes"}, 60, checkUnknownOpcodes},
        {"out-of-range", "indexes out of range get a clean refusal", {"out-of-range"}, 60, checkOutOfRange},
        {"null-pointers", "null pointers from the host get a clean refusal", {"null-pointers"}, 60, checkNullPointers},
        {"text-buffers",
         "every text opcode, index in and out of range, writes a terminated text into a buffer the host did not clear",
         {"text-buffers"},
         60,
         checkTextBuffers},
        {"rates-blocks",
         "every sample rate and block size: finite output below a sane peak, MIDI on the host's tempo, no hanging "
         "notes",
         {"rates-blocks", "midi-tempo", "hanging-notes"},
         400,
         checkRatesAndBlocks},
        {"variable-blocks",
         "a frame count that changes every block and runs past the announced size",
         {"variable-blocks"},
         200,
         checkVariableBlocks},
        {"midi-order",
         "the MIDI events of one block come in frame order, however many lists: long blocks, every rate",
         {"midi-order"},
         300,
         checkMidiOrder},
        {"suspend-resume",
         "suspend, change rate and block size, resume, many times",
         {"suspend-resume"},
         200,
         checkSuspendResume},
        {"editor", "the editor opens and closes while processing runs", {"editor"}, 120, checkEditor},
        {"host-record",
         "after an import and a bank through the window the host's record of every parameter is its value",
         {"host-record"},
         120,
         checkHostRecord},
        {"state-round-trip",
         "random state saved and restored into a fresh instance: parameters, patterns, audio",
         {"state-round-trip"},
         200,
         checkStateRoundTrip},
        {"bad-chunks",
         "truncated, zeroed and random chunks: no crash, state unchanged",
         {"bad-chunks"},
         200,
         checkBadChunks},
        {"automation",
         "parameters and pattern operations from another thread while the audio thread processes",
         {"automation"},
         120,
         checkAutomation},
        {"thread-mix",
         "set-up changes on one thread while a second reads every text and a third sets parameters",
         {"thread-mix"},
         120,
         checkThreadMix},
        {"audio-thread",
         "heap and lock calls on the processing thread",
         {"audio-heap", "audio-locks"},
         200,
         checkAudioThread},
        {"denormals",
         "long silence after loud notes costs no more CPU per block than playing",
         {"denormals"},
         300,
         checkDenormals},
    };
    return table;
}

// One line of the pipe protocol: no tabs or line breaks inside a field.
std::string flat(const std::string& text) {
    std::string out = text;
    // Each separator becomes one space, so the length stays the same: "a\tb\n" turns into "a b ".
    std::replace_if(
        out.begin(), out.end(), [](char c) { return c == '\n' || c == '\t' || c == '\r'; }, ' ');
    return out;
}

// Receives results in the calling process, both from runHere and from the parent's side of
// runIsolated. It holds references to the caller's callback and vector, so both have to outlive
// it.
class DirectReporter : public Reporter {
public:
    DirectReporter(const std::function<void(const Result&)>& report, std::vector<Result>& results)
        : m_report(report), m_results(results) {}
    // Progress is of use only to a parent that outlives a crash, so it is dropped here.
    void at(const std::string&) override {}
    void result(const std::string& name, bool passed, const std::string& figure) override {
        add({name, passed, flat(figure)});
    }
    // A skipped result counts as passed; the fourth field alone tells the two apart.
    void skip(const std::string& name, const std::string& why) override { add({name, true, flat(why), true}); }
    void add(const Result& r) {
        m_results.push_back(r);
        m_report(r);
    }

private:
    const std::function<void(const Result&)>& m_report;
    std::vector<Result>& m_results;
};

// Writes whole lines to the parent; a line up to the pipe buffer's size
// arrives in one piece.
class PipeReporter : public Reporter {
public:
    explicit PipeReporter(int fd) : m_fd(fd) {}
    // Two kinds of line go to the parent: A with the current activity, and R with a name, a mark
    // (P, F or S) and a figure. Tabs separate the fields, which is why each text goes through flat
    // first.
    void at(const std::string& what) override { send("A\t" + flat(what) + "\n"); }
    void result(const std::string& name, bool passed, const std::string& figure) override {
        send("R\t" + flat(name) + "\t" + (passed ? "P" : "F") + "\t" + flat(figure) + "\n");
    }
    void skip(const std::string& name, const std::string& why) override {
        send("R\t" + flat(name) + "\tS\t" + flat(why) + "\n");
    }

private:
    // A short write goes on from where it stopped and an interrupted one is tried again. On
    // another error the rest of the line is given up, as the child has no second way to reach the
    // parent.
    void send(const std::string& line) {
        const char* data = line.data();
        std::size_t left = std::min<std::size_t>(line.size(), 4000);
        while (left > 0) {
            ssize_t n = write(m_fd, data, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            data += n;
            left -= std::size_t(n);
        }
    }
    int m_fd;
};

// Mixes the run's seed with the check's name, so a check draws the same random numbers whether it
// runs alone or with the whole suite. The arithmetic wraps at 32 bits. From a seed of 0 the name
// "ab" gives 97, then 97 * 31 + 98 = 3105. Renaming a check changes its random sequence.
std::uint32_t seedFor(const Options& options, const Check& check) {
    std::uint32_t seed = options.seed * 2654435761u;
    for (const char* c = check.name; *c; ++c)
        seed = seed * 31u + std::uint8_t(*c);
    return seed;
}

// The one place a check is called, in the child with a PipeReporter or in this process with a
// DirectReporter. Each call makes a new Context, so no random state passes from one check to the
// next.
void runHere(const Loader& loader, const Options& options, const Check& check, Reporter& reporter) {
    Context context(loader, options, reporter, check.results, seedFor(options, check));
    check.run(context);
}

// Turns a waitpid status into a phrase without a subject, for callers to put "the process" or "the
// plug-in" in front. A child killed by signal 11 gives "crashed with signal 11" and the system's
// name for it in brackets.
std::string describeEnd(int status) {
    if (WIFSIGNALED(status)) {
        int sig = WTERMSIG(status);
        const char* name = strsignal(sig);
        return "crashed with signal " + std::to_string(sig) + " (" + (name ? name : "?") + ")";
    }
    if (WIFEXITED(status))
        return "ended with exit status " + std::to_string(WEXITSTATUS(status)) +
               (WEXITSTATUS(status) == 66 || WEXITSTATUS(status) == 23 ? " (a sanitizer report)" : "");
    return "ended oddly";
}

// Splits a byte stream into lines.
class LineReader {
public:
    // Reads come in pieces of any size, so a line may be spread over several calls. Fed
    // "A\tx\nR\tid", it hands over "A\tx" and holds "R\tid" until the rest arrives.
    template <class F>
    void feed(const char* data, std::size_t n, F&& onLine) {
        m_partial.append(data, n);
        std::size_t start = 0, end;
        while ((end = m_partial.find('\n', start)) != std::string::npos) {
            onLine(m_partial.substr(start, end - start));
            start = end + 1;
        }
        // The finished lines are removed together after the loop; erasing inside it would shift
        // the positions that start and end refer to.
        m_partial.erase(0, start);
        // A line without end is cut rather than kept whole.
        if (m_partial.size() > 4096) {
            // The bytes so far go out as a line of their own and what follows starts a new one, so
            // output without line breaks cannot grow the buffer without limit.
            onLine(m_partial);
            m_partial.clear();
        }
    }
    // To be called once the stream has ended, for a last line that never got its line break, as
    // when the child dies in the middle of one.
    template <class F>
    void finish(F&& onLine) {
        if (!m_partial.empty())
            onLine(m_partial);
        m_partial.clear();
    }

private:
    std::string m_partial;
};

// What the plug-in (or a sanitizer) printed in the child: its first and last
// lines are kept, the middle only counted.
class OutputKeeper {
public:
    // Applies to the head and the tail separately, so at most 60 lines are printed for a check.
    static constexpr std::size_t kKeep = 30;
    void add(const std::string& raw) {
        ++m_total;
        // Terminal colour codes and other control bytes left out.
        std::string line;
        // The limit of 300 counts characters kept, not bytes read, so colour codes do not use it
        // up.
        for (std::size_t i = 0; i < raw.size() && line.size() < 300; ++i) {
            unsigned char c = static_cast<unsigned char>(raw[i]);
            // Skips an escape sequence up to its final byte, which lies between '@' and '~'. The
            // index stops on that byte and the for loop steps past it: in "\x1b[31mred" it stops
            // on the 'm' and "red" is kept.
            if (c == 0x1b && i + 1 < raw.size() && raw[i + 1] == '[') {
                i += 2;
                while (i < raw.size() && !(raw[i] >= '@' && raw[i] <= '~'))
                    ++i;
                continue;
            }
            // Bytes from 0x80 up pass, which keeps UTF-8 text whole. The test needs the unsigned
            // value, since a signed char would make those bytes negative.
            if (c >= 0x20 && c != 0x7f)
                line.push_back(char(c));
        }
        // The head fills first and then stays as it is; later lines go through the tail, which
        // drops its oldest.
        if (m_head.size() < kKeep) {
            m_head.push_back(line);
            return;
        }
        m_tail.push_back(line);
        if (m_tail.size() > kKeep)
            m_tail.pop_front();
    }
    void print(const char* check) const {
        if (m_total == 0)
            return;
        std::fprintf(stderr, "korvane-host: output while checking %s (%llu lines):\n", check,
                     (unsigned long long)m_total);
        for (const std::string& line : m_head)
            std::fprintf(stderr, "  | %s\n", line.c_str());
        // Of 100 lines, 30 are in the head and 30 in the tail, so 40 are hidden. Of 45 lines the
        // tail holds 15 and none are.
        std::uint64_t hidden = m_total - m_head.size() - m_tail.size();
        if (hidden > 0)
            std::fprintf(stderr, "  | ... %llu lines not shown ...\n", (unsigned long long)hidden);
        for (const std::string& line : m_tail)
            std::fprintf(stderr, "  | %s\n", line.c_str());
        std::fflush(stderr);
    }

private:
    std::vector<std::string> m_head;
    std::deque<std::string> m_tail;
    std::uint64_t m_total = 0;
};

// Runs one check in a child; the child's lines become results, and a child
// that dies or overruns its time fails every result it did not give.
void runIsolated(const Loader& loader, const Options& options, const Check& check, Reporter& out) {
    // Results have a pipe of their own, apart from stdout and stderr, so that nothing the plug-in
    // prints can be taken for a protocol line. Index 0 is the end to read from, index 1 the end to
    // write to.
    int results[2], output[2];
    if (pipe(results) != 0) {
        // Without a pipe or a child the check still runs, but in this process: no time limit
        // applies and a crash ends the whole run.
        runHere(loader, options, check, out);
        return;
    }
    if (pipe(output) != 0) {
        close(results[0]);
        close(results[1]);
        runHere(loader, options, check, out);
        return;
    }
    // Text still in the stdio buffers would be copied into the child and printed a second time
    // when the child flushes them.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) {
        for (int fd : {results[0], results[1], output[0], output[1]})
            close(fd);
        runHere(loader, options, check, out);
        return;
    }
    if (pid == 0) {
        close(results[0]);
        close(output[0]);
        // From here on whatever the check or the plug-in prints goes to the parent's OutputKeeper.
        // The original descriptor can be closed, as the two copies keep the pipe open.
        dup2(output[1], STDOUT_FILENO);
        dup2(output[1], STDERR_FILENO);
        close(output[1]);
        {
            PipeReporter reporter(results[1]);
            runHere(loader, options, check, reporter);
        }
        close(results[1]);
        std::fflush(stdout);
        // exit, not _exit: a sanitizer's end-of-run report and status come from it.
        std::exit(0);
    }
    // A read reports the end of a pipe only when every write end is closed. If the parent kept its
    // own, the loop below would run to the deadline even after the child had gone.
    close(results[1]);
    close(output[1]);

    // The threaded checks run as long as they are told to, on top of their own work.
    const bool timed = check.run == checkAutomation || check.run == checkThreadMix;
    // The extra seconds are added before scaling: 120 s with automationSeconds at 30 is 150 s, and
    // 900 s in a build six times slower.
    const double own = timed ? check.seconds + options.automationSeconds : check.seconds;
    // The floor of 0.01 keeps the limit above zero for a timeScale of zero or less; a 60 s check
    // then still has 0.6 s.
    const double limit = own * kBuildSlowness * std::max(options.timeScale, 0.01);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
    LineReader resultLines, outputLines;
    OutputKeeper kept;
    // Holds the child's latest activity, to be named for results that never came. This text stands
    // if the child dies before its first A line.
    std::string lastAt = "starting";
    std::vector<Result> reported;
    auto onResult = [&](const std::string& line) {
        if (line.rfind("A\t", 0) == 0) {
            lastAt = line.substr(2);
        } else if (line.rfind("R\t", 0) == 0) {
            // In "R\tidentity\tP\tok" the tabs found are a = 10 and b = 12, so the name is the 8
            // characters from 2, the mark is "P" and the figure starts at 13. A line that lacks
            // one of these tabs adds no result.
            std::size_t a = line.find('\t', 2);
            std::size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
            const std::string mark = b == std::string::npos ? "" : line.substr(a + 1, b - a - 1);
            if (b != std::string::npos)
                reported.push_back({line.substr(2, a - 2), mark != "F", line.substr(b + 1), mark == "S"});
        }
    };
    auto onOutput = [&](const std::string& line) { kept.add(line); };

    // Both pipes are read until they close: a sanitizer writes its report at exit.
    bool timedOut = false;
    int fds[2] = {results[0], output[0]};
    bool open[2] = {true, true};
    while (open[0] || open[1]) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The cast drops fractions, so less than a whole millisecond left counts as time over.
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        // The list is rebuilt on each pass with open pipes only, since a closed one would make
        // poll return at once every time. The array which leads back from a place in the list to
        // the pipe: with only the output open, which[0] is 1.
        pollfd p[2];
        nfds_t count = 0;
        int which[2];
        for (int k = 0; k < 2; ++k)
            if (open[k]) {
                p[count] = {fds[k], POLLIN, 0};
                which[count++] = k;
            }
        // Waits a second at most, which also keeps the value within an int. A timeout or an
        // interrupted call returns to the top, where the deadline is looked at again.
        int ready = poll(p, count, int(std::min<long long>(left.count(), 1000)));
        if (ready <= 0)
            continue;
        for (nfds_t k = 0; k < count; ++k) {
            // A hang-up is read like data, because bytes may still be waiting in the pipe; the
            // read that returns 0 afterwards marks it closed.
            if (!(p[k].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char chunk[65536];
            ssize_t n = read(p[k].fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                open[which[k]] = false;
                continue;
            }
            if (which[k] == 0)
                resultLines.feed(chunk, std::size_t(n), onResult);
            else
                outputLines.feed(chunk, std::size_t(n), onOutput);
        }
    }
    resultLines.finish(onResult);
    outputLines.finish(onOutput);
    close(results[0]);
    close(output[0]);

    int status = 0;
    // Closed pipes do not prove that the child has ended, so the wait is polled every 2 ms and
    // stays under the same deadline. A blocking waitpid could hang on a child stuck in its exit
    // code.
    while (!timedOut) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0) {
            status = 0;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline)
            timedOut = true;
        else
            usleep(2000);
    }
    if (timedOut) {
        // SIGKILL cannot be caught or ignored, so the blocking waitpid after it returns and leaves
        // no zombie behind.
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    kept.print(check.name);

    // Stays empty when the child exited with status 0. The timeout is tested first, since the
    // status would otherwise show the parent's own SIGKILL as a crash.
    std::string ending;
    if (timedOut)
        ending = format("timed out after %.0f s", limit);
    else if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        ending = describeEnd(status);
    // A sanitizer's report at exit or a crash in the end spoils the results given before it.
    for (Result& r : reported) {
        // Skipped results are failed as well. The figure is kept and the ending added, as in "ok;
        // then the process timed out after 60 s".
        if (!ending.empty()) {
            r.passed = false;
            r.skipped = false;
            r.figure += "; then the process " + ending;
        }
        if (r.skipped)
            out.skip(r.name, r.figure);
        else
            out.result(r.name, r.passed, r.figure);
    }
    if (ending.empty())
        return;
    // If the check "rates-blocks" dies after giving only the line of that name, "midi-tempo" and
    // "hanging-notes" are failed here with the last known activity, so no line goes missing from
    // the report.
    for (const std::string& name : check.results) {
        bool given = std::any_of(reported.begin(), reported.end(), [&](const Result& r) { return r.name == name; });
        if (!given)
            out.result(name, false, "the plug-in " + ending + " while " + lastAt);
    }
}

} // namespace

// A check that gets null back can simply return, as its result lines have been given here.
std::unique_ptr<PluginHost> Context::load(const HostConfig& config) {
    std::string error;
    auto plugin = m_loader(config, error);
    if (!plugin)
        for (const std::string& name : m_results)
            fail(name, "cannot load the plug-in: " + error);
    return plugin;
}

// A trial load in a child, so that a plug-in that crashes while loading yields an error text and
// not the end of this program. Without isolation, or without a pipe or child, it loads in this
// process.
bool loads(const Loader& loader, const Options& options, std::string& error) {
    if (!options.isolate)
        return loader(HostConfig{}, error) != nullptr;
    int fds[2];
    if (pipe(fds) != 0)
        return loader(HostConfig{}, error) != nullptr;
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return loader(HostConfig{}, error) != nullptr;
    }
    if (pid == 0) {
        close(fds[0]);
        std::string why;
        // The instance is a temporary and is destroyed at the end of this statement, so a crash
        // while unloading also counts as a failed load.
        bool loaded = loader(HostConfig{}, why) != nullptr;
        if (!loaded && write(fds[1], why.data(), std::min<std::size_t>(why.size(), 4000)) < 0)
            why.clear();
        close(fds[1]);
        // Status 3 tells the parent that the loader failed in good order and its reason is in the
        // pipe.
        std::exit(loaded ? 0 : 3);
    }
    close(fds[1]);
    std::string why;
    char chunk[4096];
    ssize_t n;
    // An interrupted read is repeated; the end of the pipe or another error ends the loop.
    while ((n = read(fds[0], chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            why.append(chunk, std::size_t(n));
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    // The piped reason is used for status 3 alone; any other ending is described from the status,
    // as it may have left no reason or half of one.
    error =
        WIFEXITED(status) && WEXITSTATUS(status) == 3 ? why : "the plug-in " + describeEnd(status) + " while loading";
    return false;
}

std::vector<CheckInfo> checkList() {
    std::vector<CheckInfo> list;
    for (const Check& check : checks())
        list.push_back({check.name, check.summary, check.results});
    return list;
}

// The callback hears each result as it is given, and the returned vector holds the same results in
// the same order.
std::vector<Result> run(const Loader& loader, const Options& options,
                        const std::function<void(const Result&)>& report) {
    std::vector<Result> results;
    DirectReporter direct(report, results);
    // A check is asked for by its name or by the name of a line it reports.
    auto names = [](const Check& c, const std::string& name) {
        // Asking for "audio-locks" therefore runs the whole check "audio-thread", which reports
        // "audio-heap" too.
        return name == c.name || std::find(c.results.begin(), c.results.end(), name) != c.results.end();
    };
    // Unknown names are failed before any check starts, so a misspelt one cannot pass for a run
    // with nothing wrong.
    for (const std::string& name : options.only) {
        bool known = std::any_of(checks().begin(), checks().end(), [&](const Check& c) { return names(c, name); });
        if (!known)
            direct.result(name, false, "no such check");
    }
    // The loop goes over the table and not over the names asked for, so a check runs once even
    // when "midi-tempo" and "hanging-notes" both select it.
    for (const Check& check : checks()) {
        if (!options.only.empty() && std::none_of(options.only.begin(), options.only.end(),
                                                  [&](const std::string& name) { return names(check, name); }))
            continue;
        if (options.isolate)
            runIsolated(loader, options, check, direct);
        else
            runHere(loader, options, check, direct);
    }
    return results;
}

} // namespace korvane::host::check
