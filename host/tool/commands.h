// The korvane-host commands. Each takes the words after its name and returns
// the exit status: 0 done, 1 the plug-in or a file failed, 2 a usage error
// or an input that can't be used.
#pragma once

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::tool {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// Exits with kExitUsage's status without the usage text: the words were
// right, an input file was not.
constexpr int kExitInput = 0x100 | kExitUsage;

using Arguments = std::vector<std::string>;

struct Command {
    const char* name;
    const char* arguments; // as shown in the usage text
    const char* summary;
    int (*run)(const Arguments& arguments);
    void (*details)(std::FILE* out) = nullptr; // more for COMMAND --help
};

int runInfo(const Arguments& arguments);
int runCheck(const Arguments& arguments);
void printCheckHelp(std::FILE* out);
int runRender(const Arguments& arguments);
int runShot(const Arguments& arguments);
int runCompare(const Arguments& arguments);
int runChunkSave(const Arguments& arguments);
int runChunkLoad(const Arguments& arguments);
int runPatternShow(const Arguments& arguments);
int runPatternConvert(const Arguments& arguments);

// Prints "korvane-host: " and the message to standard error; returns status.
int fail(int status, const std::string& message);

// A usage error (kExitUsage) also prints the command's usage, and
// "COMMAND --help" prints it without running the command: see main.cpp.

// A word that starts with "-" and has more after it.
bool looksLikeOption(const std::string& word);
// The message for an option the command does not know, naming it.
std::string unknownOption(const std::string& word);
// What is wrong with a command's words: the words themselves (kExitUsage, the
// usage follows the message) or a value one of them gives (kExitInput, the
// message alone). An empty text means nothing.
struct Problem {
    std::string text;
    int status = kExitUsage;
    bool empty() const { return text.empty(); }
};
int fail(const Problem& problem);
// Walks a command's words: plain words go to `positional`; an option must be
// one of `known` and takes the next word as its value, which `take(option,
// value)` checks and keeps. The first problem is returned, empty for none.
using TakeOption = std::function<std::string(const std::string& option, const std::string& value)>;
Problem parseWords(const Arguments& arguments, std::initializer_list<std::string_view> known,
                   std::vector<std::string>& positional, const TakeOption& take);
// For commands without options: kExitUsage and the message at the first
// word that looks like an option, else kExitOk.
int refuseOptions(const Arguments& arguments);

} // namespace korvane::tool
