// korvane-host on bad and unusual input: a write that fails keeps the old
// output and leaves no temporary file, a directory is never replaced, a cut
// plug-in file is refused without a signal, and every refusal is one line on
// standard error with a non-zero status.
#include "host/lib/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <poll.h>
#include <sndfile.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kPlugin = KORVANE_PLUGIN_PATH;

struct ToolResult {
    int status = -1;
    int signal = 0;
    std::string out, err;
};

enum class Env { Inherit, NoDisplay };

// Starts the tool with the words as they are (no shell), a file size limit
// when fsize >= 0; wait() collects it.
struct Child {
    pid_t pid = -1;
    int outFd = -1, errFd = -1;
};

Child start(const std::vector<std::string>& words, long fsize = -1, Env env = Env::Inherit) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
        return {};
    Child c;
    c.pid = fork();
    if (c.pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        for (int fd : {out[0], out[1], err[0], err[1]})
            close(fd);
        if (fsize >= 0) {
            const rlimit limit{rlim_t(fsize), rlim_t(fsize)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (env == Env::NoDisplay)
            unsetenv("DISPLAY");
        // Opening the window leaves cairo's record of the display behind,
        // which the leak checker matches by its caller.
        if (const char* asan = std::getenv("ASAN_OPTIONS"))
            setenv("ASAN_OPTIONS", (std::string(asan) + ":fast_unwind_on_malloc=0").c_str(), 1);
        // Under the leak checker, its list of suppressions used is no message of the tool's.
        const char* lsan = std::getenv("LSAN_OPTIONS");
        setenv("LSAN_OPTIONS", (std::string(lsan ? lsan : "") + ":print_suppressions=0").c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(KORVANE_HOST_TOOL)};
        for (const std::string& w : words)
            argv.push_back(const_cast<char*>(w.c_str()));
        argv.push_back(nullptr);
        execv(KORVANE_HOST_TOOL, argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    c.outFd = out[0];
    c.errFd = err[0];
    return c;
}

ToolResult wait(Child c) {
    ToolResult run;
    pollfd fds[2] = {{c.outFd, POLLIN, 0}, {c.errFd, POLLIN, 0}};
    std::string* into[2] = {&run.out, &run.err};
    for (int open = 2; open > 0;) {
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char chunk[4096];
            const ssize_t n = read(fds[k].fd, chunk, sizeof chunk);
            if (n > 0) {
                into[k]->append(chunk, std::size_t(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[k].fd);
                fds[k].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    while (waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {}
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return run;
}

ToolResult tool(const std::vector<std::string>& words, long fsize = -1, Env env = Env::Inherit) {
    return wait(start(words, fsize, env));
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void put(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

bool setImmutable(const fs::path& dir, bool on) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return done;
}

bool haveDisplay() {
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

fs::path fixtureFolder() {
    return fs::path(testing::TempDir()) / ("tool_files_fixtures." + std::to_string(getpid()));
}

struct RemoveFixtures : ::testing::Environment {
    void TearDown() override { fs::remove_all(fixtureFolder()); }
};
const auto* const kRemoveFixtures = ::testing::AddGlobalTestEnvironment(new RemoveFixtures);

// The inputs every case may use, made once per process with the tool
// itself, in a folder of the process's own (ctest runs cases side by side).
const fs::path& fixtures() {
    static const fs::path dir = [] {
        const fs::path d = fixtureFolder();
        fs::remove_all(d);
        fs::create_directories(d / "full");
        put(d / "full" / "keep.txt", "kept\n");
        fs::create_directories(d / "emptydir");
        tool({"chunk-save", kPlugin, (d / "bank.b303").string()});
        tool({"pattern-convert", (d / "bank.b303").string(), (d / "one.303").string()});
        put(d / "two.pat", "; ABL3 Meta tag: 4\n0 0 0 0 0 1\n2 0 1 1 0 1\n4 1 0 0 1 1\n5 0 0 0 0 0\n");
        tool({"pattern-convert", (d / "two.pat").string(), (d / "two.303").string()});
        put(d / "garbage.txt", "hello\nworld\n");
        put(d / "meta-garbage.pat", "; ABL3 Meta tag: 16\n0 0 0 0 0 1\n#$%^ nonsense\n");
        put(d / "cut.pat", "; ABL3 Meta tag: 16\n0 0 0 0 0 1\n1 0 0 0 0 1\n");
        put(d / "range.pat", "; ABL3 Meta tag: 2\n40 0 0 0 0 1\n1 0 0 0 0 1\n");
        put(d / "empty.b303", "");
        put(d / "random.b303", std::string(3000, '\x5a'));
        const std::string plugin = slurp(kPlugin);
        put(d / "cut.so", plugin.substr(0, 100000));
        tool({"render", kPlugin, (d / "short.wav").string(), "--bars", "0.25"});
        put(d / "cut.wav", slurp(d / "short.wav").substr(0, 20000));
        return d;
    }();
    return dir;
}

enum class Output {
    None, // the case writes nothing it keeps
    File, // an existing file, "old\n"
    EmptyDir,
    FullDir, // a directory holding a file
};

enum class Limit { None, NoBytes, SomeBytes, ReadOnlyFolder };

struct Case {
    const char* name;
    std::vector<std::string> words; // %P plug-in, %C cut plug-in, %F fixtures folder, %O the output
    const char* output = "out"; // the output's name in the case's own folder
    Output existing = Output::None;
    Limit limit = Limit::None;
    int status = 1; // 0, 1, 2
    const char* err = nullptr; // standard error is this one line (%O substituted), or empty when null
    const char* out = nullptr; // in standard output
    Env env = Env::Inherit;
    bool display = false; // needs an X display
};

std::string substitute(std::string text, const std::string& out) {
    const std::pair<std::string, std::string> kinds[] = {
        {"%P", kPlugin}, {"%C", (fixtures() / "cut.so").string()}, {"%F", fixtures().string()}, {"%O", out}};
    for (const auto& [key, value] : kinds)
        for (std::size_t at; (at = text.find(key)) != std::string::npos;)
            text.replace(at, key.size(), value);
    return text;
}

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class ToolFiles : public ::testing::TestWithParam<Case> {};

TEST_P(ToolFiles, RefusesInOneLineAndKeepsWhatWasThere) {
    const Case& c = GetParam();
    if (c.display && !haveDisplay())
        GTEST_SKIP() << "no X display (test.sh runs the tests under xvfb-run)";
    const fs::path dir = fs::path(testing::TempDir()) / ("tool_files." + std::to_string(getpid())) / c.name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::path out = dir / c.output;
    if (c.existing == Output::File)
        put(out, "old\n");
    else if (c.existing != Output::None)
        fs::create_directory(out);
    if (c.existing == Output::FullDir)
        put(out / "keep.txt", "kept\n");
    // Permissions refuse nothing to root: there the folder is made
    // immutable, or where the file system can't, the row writes into one
    // that refuses new files to everyone.
    bool immutable = false;
    if (c.limit == Limit::ReadOnlyFolder && geteuid() != 0)
        fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    else if (c.limit == Limit::ReadOnlyFolder && !(immutable = setImmutable(dir, true)))
        out = fs::path("/proc/self") / c.output;

    std::vector<std::string> words;
    for (const std::string& w : c.words)
        words.push_back(substitute(w, out.string()));
    const long fsize = c.limit == Limit::NoBytes ? 0 : c.limit == Limit::SomeBytes ? 30000 : -1;
    const ToolResult run = tool(words, fsize, c.env);
    if (immutable)
        setImmutable(dir, false);
    fs::permissions(dir, fs::perms::owner_all);

    const std::string all = "stdout:\n" + run.out + "stderr:\n" + run.err;
    EXPECT_EQ(run.signal, 0) << all;
    EXPECT_EQ(run.status, c.status) << all;
    if (c.err) {
        const std::string part = substitute(c.err, out.string());
        EXPECT_NE(run.err.find(part), std::string::npos) << part << "\n" << all;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << all;
        EXPECT_EQ(run.err.back(), '\n') << all;
    } else {
        EXPECT_EQ(run.err, "") << all;
    }
    if (c.out) {
        EXPECT_NE(run.out.find(c.out), std::string::npos) << all;
    }

    if (c.status != 0 && c.existing == Output::File && out.parent_path() == dir) {
        EXPECT_EQ(slurp(out), "old\n");
    }
    if (c.existing == Output::EmptyDir || c.existing == Output::FullDir) {
        EXPECT_TRUE(fs::is_directory(out)) << out;
    }
    if (c.existing == Output::FullDir) {
        EXPECT_EQ(slurp(out / "keep.txt"), "kept\n");
    }
    // Nothing else in the folder: no temporary file left, nothing half written.
    for (const auto& entry : fs::directory_iterator(dir)) {
        EXPECT_EQ(entry.path(), out) << "left behind: " << entry.path() << "\n" << all;
    }
    fs::remove_all(dir.parent_path());
}

// Every way of writing, each with its failures.
std::vector<Case> writeCases() {
    struct Writer {
        const char* name;
        std::vector<std::string> words;
        const char* output;
        bool display = false;
    };
    const std::vector<Writer> writers = {
        {"render", {"render", "%P", "%O", "--bars", "0.5"}, "o.wav"},
        {"midilog", {"render", "%P", "%O", "--bars", "0.5", "--midi-log", "%O.txt"}, "o.wav"},
        {"shot", {"shot", "%P", "%O"}, "o.png", true},
        {"chunksave", {"chunk-save", "%P", "%O"}, "o.b303"},
        {"chunkload", {"chunk-load", "%P", "%F/bank.b303", "%O"}, "o.b303"},
        {"convert303", {"pattern-convert", "%F/bank.b303", "%O"}, "o.303"},
        {"convertpat", {"pattern-convert", "%F/one.303", "%O"}, "o.pat"},
        {"convertphptr", {"pattern-convert", "%F/one.303", "%O"}, "o.phptr"},
        {"convertbank", {"pattern-convert", "%F/one.303", "%O"}, "o.b303"},
    };
    static std::vector<std::string> names; // the cases point into it
    names.reserve(writers.size() * 6);
    std::vector<Case> cases;
    auto add = [&](const Writer& w, const char* how, Output existing, Limit limit, const char* err) {
        names.push_back(std::string(w.name) + "_" + how);
        Case c{names.back().c_str(), w.words, w.output, existing, limit, 1, err};
        // The shot needs the window to reach its write; an output it can't make is refused before.
        c.display = w.display && (limit == Limit::NoBytes || limit == Limit::SomeBytes);
        cases.push_back(c);
    };
    for (const Writer& w : writers) {
        add(w, "noBytes", Output::File, Limit::NoBytes, "cannot write %O");
        add(w, "readOnlyFolder", Output::File, Limit::ReadOnlyFolder, "cannot write %O");
        add(w, "emptyDirectory", Output::EmptyDir, Limit::None, "cannot write %O: it is a directory");
        add(w, "fullDirectory", Output::FullDir, Limit::None, "cannot write %O: it is a directory");
    }
    // A render that fails part-way keeps the old sound and the old MIDI log.
    add(writers[0], "partWay", Output::File, Limit::SomeBytes, "cannot write %O");
    Case log{"midilog_logSurvives",
             {"render", "%P", "%O.wav", "--bars", "0.5", "--midi-log", "%O"},
             "log.txt",
             Output::File,
             Limit::NoBytes,
             1,
             "cannot write %O.wav"};
    cases.push_back(log);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Writes, ToolFiles, ::testing::ValuesIn(writeCases()),
                         [](const auto& test) { return std::string(test.param.name); });

// clang-format off
INSTANTIATE_TEST_SUITE_P(BadInput, ToolFiles, ::testing::Values(
    // A cut plug-in file is refused before it is mapped.
    Case{"cutInfo", {"info", "%C"}, "out", Output::None, Limit::None, 1, "is cut short"},
    Case{"cutRender", {"render", "%C", "%O"}, "o.wav", Output::File, Limit::None, 1, "is cut short"},
    Case{"cutChunkSave", {"chunk-save", "%C", "%O"}, "o.b303", Output::File, Limit::None, 1, "is cut short"},
    Case{"cutChunkLoad", {"chunk-load", "%C", "%F/bank.b303", "%O"}, "o.b303", Output::File, Limit::None, 1,
         "is cut short"},
    Case{"cutShot", {"shot", "%C", "%O"}, "o.png", Output::File, Limit::None, 1, "is cut short"},
    Case{"cutCheck", {"check", "%C"}, "out", Output::None, Limit::None, 1, "is cut short"},
    // A chunk the plug-in refuses writes nothing.
    Case{"chunkLoadRandom", {"chunk-load", "%P", "%F/random.b303", "%O"}, "o.b303", Output::File, Limit::None, 1,
         "the plug-in refused"},
    Case{"chunkLoadPattern", {"chunk-load", "%P", "%F/one.303", "%O"}, "o.b303", Output::File, Limit::None, 1,
         "the plug-in refused"},
    Case{"chunkLoadEmpty", {"chunk-load", "%P", "%F/empty.b303", "%O"}, "o.b303", Output::File, Limit::None, 1,
         "it is empty"},
    Case{"chunkLoadDirectory", {"chunk-load", "%P", "%F/full"}, "out", Output::None, Limit::None, 1,
         "it is a directory"},
    // --slot is for banks.
    Case{"slotOfOnePattern", {"pattern-convert", "%F/one.303", "%O", "--slot", "5"}, "o.303", Output::File,
         Limit::None, 2, "holds one pattern"},
    // What the readers refuse, and why.
    Case{"showMissing", {"pattern-show", "%F/none.303"}, "out", Output::None, Limit::None, 1, "No such file"},
    Case{"showDirectory", {"pattern-show", "%F/full", "--from", "303"}, "out", Output::None, Limit::None, 1,
         "it is a directory"},
    Case{"showEmpty", {"pattern-show", "%F/empty.b303"}, "out", Output::None, Limit::None, 1, "it is empty"},
    Case{"garbageAsAbl3", {"pattern-show", "%F/garbage.txt", "--from", "abl3"}, "out", Output::None, Limit::None, 1,
         "line 1"},
    Case{"metaThenGarbage", {"pattern-convert", "%F/meta-garbage.pat", "%O"}, "o.303", Output::File, Limit::None, 1,
         "line 3"},
    Case{"cutAbl3", {"pattern-show", "%F/cut.pat"}, "out", Output::None, Limit::None, 1, "cut short"},
    // Diagnostics go to standard error; a lossy conversion says what it lost.
    Case{"diagnosticToStderr", {"pattern-show", "%F/range.pat"}, "out", Output::None, Limit::None, 0,
         "note out of range", "pattern 1: \"range\", 2 steps"},
    Case{"abl2LosesOctaves", {"pattern-convert", "%F/two.303", "%O", "--to", "abl2"}, "o.pat", Output::None,
         Limit::None, 0, "loses octaves"},
    // Numbers are decimal, rates whole, and the options own their parameters.
    Case{"fractionalRate", {"render", "%P", "%O", "--rate", "44100.5"}, "o.wav", Output::None, Limit::None, 2,
         "--rate takes a whole number"},
    Case{"hexTempo", {"render", "%P", "%O", "--tempo", "0x78"}, "o.wav", Output::None, Limit::None, 2, "--tempo"},
    Case{"internalTempoLow", {"render", "%P", "%O", "--sync", "internal", "--tempo", "20"}, "o.wav", Output::None,
         Limit::None, 2, "40 to 300 BPM"},
    Case{"internalTempoHigh", {"render", "%P", "%O", "--sync", "internal", "--tempo", "500"}, "o.wav", Output::None,
         Limit::None, 2, "40 to 300 BPM"},
    Case{"setTrigger", {"render", "%P", "%O", "--set", "trigger pt=0.5"}, "o.wav", Output::None, Limit::None, 2,
         "conflicts with --pattern"},
    Case{"setSync", {"shot", "%P", "%O", "--set", "Synctype=0.5"}, "o.png", Output::None, Limit::None, 2,
         "conflicts with --sync"},
    Case{"setTempo", {"render", "%P", "%O", "--sync", "internal", "--set", "int BPM=0.5"}, "o.wav", Output::None,
         Limit::None, 2, "conflicts with --tempo"},
    Case{"pattern33", {"render", "%P", "%O", "--pattern", "33"}, "o.wav", Output::None, Limit::None, 2,
         "from 1 to 32"},
    // compare reports a cut file and what it can't read, in one line.
    Case{"compareCut", {"compare", "%F/cut.wav", "%F/cut.wav"}, "out", Output::None, Limit::None, 2, "is cut short"},
    Case{"compareMissing", {"compare", "%F/none.wav", "%F/short.wav"}, "out", Output::None, Limit::None, 2,
         "No such file"},
    // A check that can't run here is a skip, counted; --only takes a result's name.
    Case{"checkWithoutDisplay", {"check", "%P", "--only", "editor,midi-tempo"}, "out", Output::None, Limit::None, 0,
         nullptr, "SKIP editor", Env::NoDisplay},
    Case{"checkCountsSkips", {"check", "%P", "--only", "editor"}, "out", Output::None, Limit::None, 0, nullptr,
         "1 skipped, 0 of 1 checks passed", Env::NoDisplay},
    Case{"checkResultName", {"check", "%P", "--only", "midi-tempo"}, "out", Output::None, Limit::None, 0, nullptr,
         "PASS midi-tempo"}),
    [](const auto& test) { return std::string(test.param.name); });
// clang-format on

// Two writers of one file at once: each renames a whole file of its own, so
// what stays is one of them, complete.
TEST(ToolFilesConcurrent, TwoWritersLeaveOneCompleteFile) {
    const fs::path dir = fs::path(testing::TempDir()) / ("tool_files_concurrent." + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string sources[2] = {(fixtures() / "one.303").string(), (fixtures() / "two.303").string()};
    std::string whole[2];
    for (int i = 0; i < 2; ++i) {
        const fs::path alone = dir / ("alone" + std::to_string(i) + ".303");
        ASSERT_EQ(tool({"pattern-convert", sources[i], alone.string()}).status, 0);
        whole[i] = slurp(alone);
        fs::remove(alone);
    }
    ASSERT_NE(whole[0], whole[1]);
    const fs::path out = dir / "both.303";
    for (int round = 0; round < 20; ++round) {
        Child a = start({"pattern-convert", sources[0], out.string()});
        Child b = start({"pattern-convert", sources[1], out.string()});
        const ToolResult ra = wait(a), rb = wait(b);
        EXPECT_EQ(ra.status, 0) << ra.err;
        EXPECT_EQ(rb.status, 0) << rb.err;
        const std::string got = slurp(out);
        EXPECT_TRUE(got == whole[0] || got == whole[1]) << "round " << round << ": " << got.size() << " bytes";
    }
    for (const auto& entry : fs::directory_iterator(dir)) {
        EXPECT_EQ(entry.path(), out) << "left behind: " << entry.path();
    }
    fs::remove_all(dir);
}

// A WAV file's sizes are 32-bit: past them the render goes to RF64. The rule
// at a small limit and at the real one (a render that crosses it would need
// 4 GiB of disk).
TEST(ToolFilesLongSound, PastWhatAWavHoldsIsRf64) {
    using korvane::host::needsRf64;
    EXPECT_FALSE(needsRf64(1000, 2, 4, 8000));
    EXPECT_TRUE(needsRf64(1001, 2, 4, 8000));
    EXPECT_FALSE(needsRf64(536870399, 2, 4)); // just under 4 GiB of stereo float
    EXPECT_TRUE(needsRf64(576000000, 2, 4)); // --rate 48000 --tempo 20 --bars 1000
    EXPECT_TRUE(needsRf64(std::uint64_t(1) << 40, 64, 4)); // no overflow
}

} // namespace
