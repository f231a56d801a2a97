// korvane-host: drives a VST 2 plug-in from the command line.
#include "host/tool/commands.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>

namespace korvane::tool {

namespace {

// Serves both the usage text and the dispatch in run(): commands print in this order, and the
// first entry whose name matches exactly is run, so names must stay unique. Text continued after a
// newline is indented six spaces to line up with the summaries printUsage() sets below each
// command. An entry without a fifth value has null details, which run() tests before calling.
const Command kCommands[] = {
    {"info", "PLUGIN", "print the plug-in's identity, pins, capabilities and parameters", runInfo},
    {"check", "PLUGIN [--only NAMES] [--list] [--seconds S] [--time-scale X] [--seed N] [--no-isolate]",
     "run the validation suite; one line per check (PASS, FAIL or SKIP), exit status 0 when none fails", runCheck,
     printCheckHelp},
    {"render",
     "PLUGIN OUT.wav [--rate HZ] [--block FRAMES] [--tempo BPM] [--sync host|internal|midi] [--bars N]\n"
     "      [--pattern SLOT] [--set NAME=VALUE]... [--midi-log FILE] [--midi-in FILE]",
     "play the plug-in on the simulated transport (default: 2 bars at 120 BPM, 44100 Hz, blocks of 512,\n"
     "      host sync, pattern 1) and write the sound as a 32-bit float WAV file (RF64 past the 4 GiB a\n"
     "      WAV file holds), and with --midi-log every MIDI event it sent with its sample position; the rate\n"
     "      is a whole number of Hz; --set sets a parameter by its name to 0..1 (not Synctype, trigger pt\n"
     "      or, in internal sync, int BPM: --sync, --pattern and --tempo set those); --pattern takes 1 to 32,\n"
     "      as the plug-in's pattern parameter selects among its first 32 slots (33 to 64 are reached from\n"
     "      files and the window only); --sync internal opens the plug-in's window on the current X display\n"
     "      and presses its play button, as the internal clock starts only there (without a display it\n"
     "      fails, writing nothing), and plays from 40 to 300 BPM, its clock's range;\n"
     "      --midi-in plays notes from a text file, one per line: FRAME on NOTE VELOCITY or\n"
     "      FRAME off NOTE [VELOCITY], frames from the render's start, # for comments (with --sync midi\n"
     "      the voice plays them; in host sync notes 0 to 3 select patterns 1 to 4)",
     runRender},
    {"shot", "PLUGIN OUT.png [--sync host|internal|midi] [--set NAME=VALUE]...",
     "open the plug-in's editor in a window on the current X display, as a Linux host does, and write\n"
     "      what it shows to a PNG file; --set sets a parameter by its name to 0..1 before it opens",
     runShot},
    {"compare", "A.wav B.wav [--tolerance T]",
     "compare two sound files sample by sample: exit status 0 when every sample agrees to within T of\n"
     "      full scale (default 1e-6), 1 when one does not or the lengths, channels or rates differ",
     runCompare},
    {"chunk-save", "PLUGIN OUT.b303", "save the plug-in's state chunk (effGetChunk) to a file", runChunkSave},
    {"chunk-load", "PLUGIN IN.b303 [OUT.b303]",
     "hand a state chunk file to the plug-in (effSetChunk), print its answer and parameters, and save\n"
     "      its chunk again to OUT",
     runChunkLoad},
    {"pattern-show", "FILE [--from FORMAT] [--slot N]",
     "read a pattern file (.303, .pat, .phptr, or a .b303 bank) and print its steps and the parameters\n"
     "      it sets; --slot picks a bank's pattern (1..64); FORMAT: 303, abl, abl2, abl3, phoscyon, bank",
     runPatternShow},
    {"pattern-convert", "IN OUT [--from FORMAT] [--to FORMAT] [--slot N]",
     "read a pattern file and write its pattern (and parameters, where the format holds them) in the\n"
     "      format of OUT's extension (.pat: ABL3) or --to; says on standard error what the format loses\n"
     "      (ABL2 holds no octaves, for one)",
     runPatternConvert},
};

// Takes the stream because the same text answers a request for help on standard output and a call
// without a command on standard error.
void printUsage(std::FILE* out) {
    std::fprintf(out, "usage: korvane-host COMMAND [ARGUMENTS]\n\ncommands:\n");
    for (const Command& command : kCommands)
        std::fprintf(out, "  %s %s\n      %s\n", command.name, command.arguments, command.summary);
    std::fprintf(out, "\nkorvane-host --help prints this text, korvane-host COMMAND --help a command\'s.\n");
}

void printCommandUsage(std::FILE* out, const Command& command) {
    std::fprintf(out, "usage: korvane-host %s %s\n", command.name, command.arguments);
}

// Tested against each word after the command, so a help word wins wherever it stands, even where
// an option's value is expected.
bool isHelp(const std::string& word) {
    return word == "--help" || word == "-h";
}

} // namespace

// Returns the status it was given, so a command can print its message and leave in one statement:
// return fail(status, text).
int fail(int status, const std::string& message) {
    std::fprintf(stderr, "korvane-host: %s\n", message.c_str());
    return status;
}

// A lone "-" has size 1 and counts as a plain word, as does an empty one. The size is tested
// first, so word[0] is read only when there is a character. "-5" does count as an option.
bool looksLikeOption(const std::string& word) {
    return word.size() > 1 && word[0] == '-';
}

std::string unknownOption(const std::string& word) {
    return "unknown option '" + word + "'";
}

// Meant for a Problem that is not empty: it prints the text whatever it holds, and the status
// decides whether run() adds the usage.
int fail(const Problem& problem) {
    return fail(problem.status, problem.text);
}

// Stops at the first problem, but words before it have already gone to positional or through take,
// so a caller should drop what it gathered when the result is not empty. How many plain words are
// right is left to the caller.
Problem parseWords(const Arguments& arguments, std::initializer_list<std::string_view> known,
                   std::vector<std::string>& positional, const TakeOption& take) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (!looksLikeOption(a)) {
            positional.push_back(a);
            continue;
        }
        // The whole word must match, so "--set=x" is unknown and only "--set x" works.
        if (std::find(known.begin(), known.end(), a) == known.end())
            return {unknownOption(a)};
        if (i + 1 >= arguments.size())
            return {a + " needs a value"};
        // The index moves on here, so the value is not looked at again as a word. A value may
        // itself start with "-": in "--tolerance -1" the -1 reaches take, which judges it. A
        // refusal there becomes kExitInput, since the words were well formed and only the value
        // was not.
        if (std::string problem = take(a, arguments[++i]); !problem.empty())
            return {problem, kExitInput};
    }
    return {};
}

int refuseOptions(const Arguments& arguments) {
    for (const std::string& word : arguments)
        if (looksLikeOption(word))
            return fail(kExitUsage, unknownOption(word));
    return kExitOk;
}

// Picks the command and turns its result into the process's exit status. Asking for help gives
// kExitOk on standard output; leaving out the command or naming an unknown one gives kExitUsage on
// standard error.
int run(int argc, char** argv) {
    if (argc < 2) {
        printUsage(stderr);
        return kExitUsage;
    }
    const char* name = argv[1];
    if (std::strcmp(name, "--help") == 0 || std::strcmp(name, "-h") == 0 || std::strcmp(name, "help") == 0) {
        printUsage(stdout);
        return kExitOk;
    }
    for (const Command& command : kCommands) {
        if (std::strcmp(name, command.name) != 0)
            continue;
        // Skips the program's name and the command's. With argc 2 both ends are the same pointer
        // and the list is empty.
        const Arguments arguments(argv + 2, argv + argc);
        // Checked before the command runs, so help is printed without touching a plug-in or a
        // file, even when the other words are wrong.
        if (std::any_of(arguments.begin(), arguments.end(), isHelp)) {
            printCommandUsage(stdout, command);
            std::printf("\n      %s\n", command.summary);
            if (command.details)
                command.details(stdout);
            return kExitOk;
        }
        const int status = command.run(arguments);
        // kExitInput is 0x102, which only this program tells apart from kExitUsage. It is turned
        // into plain 2 here, before the usage branch below, so the message stands alone.
        if (status == kExitInput)
            return kExitUsage;
        if (status == kExitUsage) {
            printCommandUsage(stderr, command);
            std::fprintf(stderr, "run korvane-host %s --help for more\n", command.name);
        }
        return status;
    }
    // Reached only when no entry in the table matched, as a match returns from inside the loop.
    fail(kExitUsage, std::string("unknown command '") + name + "'");
    std::fprintf(stderr, "run korvane-host --help for the usage\n");
    return kExitUsage;
}

} // namespace korvane::tool

// Exceptions end here with one line and kExitFailure. Since they are caught, the stack unwinds and
// destructors run on the way, such as the one that closes an open editor.
int main(int argc, char** argv) {
    // Past a file size limit a write fails with EFBIG, which the writers
    // report, instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        return korvane::tool::run(argc, argv);
    } catch (const std::exception& e) {
        // A std::exception carries a text worth showing; anything else thrown falls to the handler
        // below, which has none to give.
        return korvane::tool::fail(korvane::tool::kExitFailure, std::string("stopped: ") + e.what());
    } catch (...) {
        return korvane::tool::fail(korvane::tool::kExitFailure, "stopped on an unexpected error");
    }
}
