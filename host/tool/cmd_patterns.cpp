// State chunks and pattern files from the command line.
//
// chunk-save and chunk-load go to a plug-in file through the VST 2 interface
// (effGetChunk, effSetChunk), like a host saving and loading a project.
// pattern-show and pattern-convert read and write pattern files with the
// engine linked into the tool: no host interface reaches the readers.
#include "engine/files/file_io.h"
#include "engine/korvane.h"
#include "host/lib/output_file.h"
#include "host/lib/plugin_host.h"
#include "host/tool/commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::tool {

namespace {

using host::PluginHost;
using Bytes = std::vector<std::uint8_t>;

// Saves and loads plug-in state chunks, and shows or converts pattern files. For patterns, load
// checks the file, reads it into a fresh engine and makes the wanted pattern current.
// runPatternShow then lists it, while runPatternConvert passes it to exported, which writes it in
// the new format, reads that back and names what was lost. The chunk commands drive a PluginHost
// instead and don't touch the linked engine. Commands that write open their output before the main
// work and commit it only once the bytes are complete.
enum class Format { Own, Abl, Abl2, Abl3, Phoscyon, Bank };

struct FormatName {
    const char* name;
    Format format;
};

// Serves both directions, name to format and format to name. A format without an entry can't be
// chosen with --from or --to, and formatName gives an empty text for it in messages.
constexpr FormatName kFormats[] = {
    {"303", Format::Own},   {"abl", Format::Abl},           {"abl2", Format::Abl2},
    {"abl3", Format::Abl3}, {"phoscyon", Format::Phoscyon}, {"bank", Format::Bank},
};

const char* formatName(Format format) {
    for (const FormatName& f : kFormats)
        if (f.format == format)
            return f.name;
    return "";
}

// The match is exact, so "ABL2" is unknown here, whereas file extensions are compared in lower
// case.
std::optional<Format> formatNamed(const std::string& name) {
    for (const FormatName& f : kFormats)
        if (name == f.name)
            return f.format;
    return std::nullopt;
}

std::string extensionOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "songs.v2/take" has no extension, while
    // "songs/take.PAT" gives "pat".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return ext;
}

// A ".pat" file is read as ABL2 or ABL3 as its contents say, and written as ABL3.
std::optional<Format> formatOf(const std::string& path, bool writing) {
    const std::string ext = extensionOf(path);
    if (ext == "303")
        return Format::Own;
    if (ext == "pat")
        return writing ? Format::Abl3 : Format::Abl;
    if (ext == "phptr")
        return Format::Phoscyon;
    if (ext == "b303")
        return Format::Bank;
    return std::nullopt;
}

// No pattern, bank or chunk file comes near this.
constexpr std::size_t kMaxReadBytes = 64u << 20;

// The whole file, or nothing with the reason: missing, a directory, empty, too large.
std::optional<Bytes> readBytes(const std::string& path, std::string& why) {
    if (why = host::unreadableReason(path); !why.empty())
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    Bytes bytes;
    char block[65536];
    // The size test stops the reading soon after the limit, so an endless or huge source can't
    // fill memory: at most one block goes past it.
    while (in && bytes.size() <= kMaxReadBytes) {
        in.read(block, sizeof block);
        // The last read usually falls short and sets the fail state although bytes arrived; gcount
        // says how many to keep.
        bytes.insert(bytes.end(), block, block + in.gcount());
    }
    // Reaching the end of the file is the one good way out of the loop. A read stopped by the size
    // limit has not seen the end, so it lands here too.
    if (in.bad() || !in.eof()) {
        why = bytes.size() > kMaxReadBytes ? "cannot read " + path + ": it is too large for a pattern or bank file"
                                           : "cannot read " + path;
        return std::nullopt;
    }
    return bytes;
}

// While it lives, what the engine prints to standard output goes to
// standard error: its import diagnostics must not mix into a listing.
class DiagnosticsToStderr {
public:
    DiagnosticsToStderr() {
        // Text already buffered belongs to standard output and must leave before the descriptor is
        // switched, or it would come out on standard error.
        std::fflush(stdout);
        // The switch is made on the descriptor, so it holds for the whole process, other threads
        // included. If dup fails, m_saved stays negative and nothing is redirected or restored.
        m_saved = dup(STDOUT_FILENO);
        if (m_saved >= 0)
            dup2(STDERR_FILENO, STDOUT_FILENO);
    }
    ~DiagnosticsToStderr() {
        // Pushes out what the engine printed while the descriptor still leads to standard error;
        // after the switch back it would end up in the listing.
        std::fflush(stdout);
        if (m_saved >= 0) {
            dup2(m_saved, STDOUT_FILENO);
            close(m_saved);
        }
    }
    // A copy would restore and close the same saved descriptor a second time.
    DiagnosticsToStderr(const DiagnosticsToStderr&) = delete;
    DiagnosticsToStderr& operator=(const DiagnosticsToStderr&) = delete;

private:
    int m_saved = -1;
};

// The text formats' grammar, line by line, for a message that names the line
// a reader stops at. The ABL2 reader refuses such lines itself; the ABL3
// reader would take a cut or garbled line as a default step, which this tool
// refuses rather than convert or show a pattern the file never held.
bool wholeNumber(std::string_view token) {
    if (!token.empty() && (token[0] == '-' || token[0] == '+'))
        token.remove_prefix(1);
    // At most one sign is taken off, so "-1" passes, while "-", "--1" and "1.5" do not.
    return !token.empty() && token.find_first_not_of("0123456789") == std::string_view::npos;
}

// Why the text can't be read as a pattern, empty when it can.
std::string textProblem(const Bytes& bytes, bool abl3) {
    // A view of the caller's bytes without a copy; the length comes from the vector, so the text
    // needs no terminator.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The step count that holds until a meta tag gives another.
    long count = 16;
    long steps = 0;
    int lineNo = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        end = end == std::string_view::npos ? text.size() : end;
        std::string_view line = text.substr(at, end - at);
        // After a last line without a newline this lies one past the size, which ends the loop.
        at = end + 1;
        ++lineNo;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.remove_suffix(1);
        while (!line.empty() && line.front() == ' ')
            line.remove_prefix(1);
        const std::string where = "line " + std::to_string(lineNo) + ": ";
        if (!line.empty() && line[0] == ';') {
            if (!abl3 && file_io::containsNoCase(line, "ABL3 Meta tag:")) {
                // The test below then looks for the ABL3 tag, so this same line also supplies the
                // count. The reset drops any count an earlier ABL2 tag gave.
                abl3 = true; // the ABL2 reader hands the file over from here
                count = 16;
            }
            // The number is what follows the last colon: "; ABL3 Meta tag: 32" gives 32. A tag
            // without digits gives 0, which the test below refuses at the first line that isn't a
            // comment.
            if (file_io::containsNoCase(line, abl3 ? "ABL3 Meta tag:" : "ABL2 Meta tag:"))
                count = std::strtol(std::string(line.substr(line.rfind(':') + 1)).c_str(), nullptr, 10);
            continue;
        }
        // Judged only when the steps begin, so a later tag ahead of them can still replace the
        // count. Negative counts are caught here as well.
        if (steps == 0 && count < 2)
            return where + "a pattern of " + std::to_string(count) + " steps (the meta tag's count) holds too few";
        // Blank lines may stand between ABL3 steps. In ABL2 a blank line goes on to the note-name
        // test and is refused while steps are still wanted.
        if (abl3 && line.empty())
            continue;
        // Whatever follows the last wanted step is not judged.
        if (steps >= count)
            break;
        if (abl3) {
            std::vector<std::string_view> tokens;
            // Cuts the line at runs of spaces. The last word has no space after it, so min puts
            // its end at the line's end. A tab does not separate words: it stays in the token and
            // fails the digit test.
            for (std::size_t t = 0; (t = line.find_first_not_of(' ', t)) != std::string_view::npos;) {
                const std::size_t e = std::min(line.find(' ', t), line.size());
                tokens.push_back(line.substr(t, e - t));
                t = e;
            }
            // Only the first six words are tested; further ones on the line are ignored.
            if (tokens.size() < 6 || !std::all_of(tokens.begin(), tokens.begin() + 6, wholeNumber))
                return where + "an ABL3 step line holds six whole numbers (semitone, octave down, octave up, accent, "
                               "slide, gate)";
        } else {
            // Spaces are dropped before the test, so "D# - - -" becomes "D#---", whose five
            // characters are just enough: two for the note name and three for what follows.
            std::string packed;
            for (char c : line)
                if (c != ' ')
                    packed += c;
            static const char* const kNames[] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                                 "F#", "G-", "G#", "A-", "A#", "B-"};
            if (packed.size() < 5 || std::none_of(std::begin(kNames), std::end(kNames),
                                                  [&](const char* n) { return file_io::startsWithNoCase(packed, n); }))
                return where + "an ABL2 step line starts with a note name (C- to B-) and its flags";
        }
        ++steps;
    }
    if (steps == 0)
        return "it holds no step lines";
    // The readers take no more than a pattern's 64 steps.
    const long wanted = std::min<long>(count < 0 ? Pattern::kMaxSteps : count, Pattern::kMaxSteps);
    // A tag of 100 is capped at 64, so 64 step lines are enough; with a tag of 32, a file that
    // ends after 20 is refused as holding 20 of 32.
    if (abl3 && steps < wanted)
        return "it is cut short: it holds " + std::to_string(steps) + " of the " + std::to_string(wanted) +
               " steps its meta tag gives";
    return {};
}

// Stands in for a host, since the engine is built with a host callback. Only the version query
// gets a real answer; other calls get 0.
vst2::intptr engineHost(vst2::AEffect*, vst2::int32 opcode, vst2::int32, vst2::intptr, void*, float) {
    return opcode == vst2::audioMasterVersion ? vst2::kVstVersion : 0;
}

// Every engine gets the same rate and block size, so differences found between two of them come
// from what was read into them.
std::unique_ptr<Korvane> makeEngine() {
    auto k = std::make_unique<Korvane>(engineHost);
    k->setSampleRate(44100.0f);
    k->setBlockSize(512);
    return k;
}

// Copies the bytes out of the engine's memory. importInto needs this, as it compares a chunk taken
// before the import with one taken after.
Bytes chunkOf(Korvane& k) {
    void* data = nullptr;
    const int size = k.getChunk(&data, false);
    const auto* p = static_cast<const std::uint8_t*>(data);
    return Bytes(p, p + size);
}

// Reads the file into the engine's current slot, with the parameters it
// carries; false when the reader took nothing from it.
bool importInto(Korvane& k, const std::string& path, Format format) {
    // Kept only to compare the pointer: a new Pattern object in the current slot is the sign that
    // a reader took something. A reader that filled the old object in place would count as having
    // failed.
    Pattern* before = k.getCurrentPattern();
    const Bytes chunkBefore = chunkOf(k);
    switch (format) {
    case Format::Own:
        // A file without a parameter block reads only without parameters.
        k.importPattern(path.c_str(), -1, true);
        if (k.getCurrentPattern() == before)
            k.importPattern(path.c_str(), -1, false);
        break;
    case Format::Abl:
    case Format::Abl2:
        k.importABLPattern(path.c_str(), -1, true);
        break;
    case Format::Abl3:
        k.importABL3Pattern(path.c_str(), -1, true);
        break;
    case Format::Phoscyon:
        k.importPhoscyonPattern(path.c_str(), -1);
        break;
    case Format::Bank:
        k.importBank(path.c_str(), -1);
        // A bank that equals the fresh state leaves the chunk unchanged, so a new object in slot 0
        // counts as well. That comparison relies on slot 0 being the current one on entry.
        return chunkOf(k) != chunkBefore || k.m_song->getPattern(0) != before;
    }
    return k.getCurrentPattern() != before;
}

// Reports no failure itself; exported finds out by reading the written file.
void exportFrom(Korvane& k, const std::string& path, Format format) {
    switch (format) {
    case Format::Own:
        k.exportPattern(path.c_str());
        break;
    case Format::Abl2:
        k.exportABL2Pattern(path.c_str());
        break;
    // Plain "abl" leaves the version open when reading; when writing it means ABL3.
    case Format::Abl:
    case Format::Abl3:
        k.exportABL3Pattern(path.c_str());
        break;
    case Format::Phoscyon:
        k.exportPhoscyonPattern(path.c_str());
        break;
    case Format::Bank:
        k.exportBank(path.c_str());
        break;
    }
}

// The differences a format made to a pattern, as "its octaves (12 notes)";
// empty when none.
std::string losses(const Pattern& from, const Pattern& to) {
    std::vector<std::string> lost;
    if (from.getNBStep() != to.getNBStep())
        lost.push_back("its length (" + std::to_string(from.getNBStep()) + " steps become " +
                       std::to_string(to.getNBStep()) + ")");
    int notes = 0, octaves = 0, flags = 0;
    // Only steps that both patterns have are compared; a different length has its own entry above.
    for (int i = 0; i < std::min(from.getNBStep(), to.getNBStep()); ++i) {
        const int a = from.getStep(i)->getNote(), b = to.getStep(i)->getNote();
        // Notes count from 1 and 0 is a rest. Note 13 read back as 1 has the same remainder, 0,
        // and is an octave change; 13 read back as 14, or as a rest, is a changed note.
        if (a != b && a > 0 && b > 0 && (a - 1) % 12 == (b - 1) % 12)
            ++octaves;
        else if (a != b)
            ++notes;
        // A step counts once even when both its slide and its accent differ.
        if (from.getStep(i)->getSlide() != to.getStep(i)->getSlide() ||
            from.getStep(i)->getAccent() != to.getStep(i)->getAccent())
            ++flags;
    }
    if (octaves)
        lost.push_back("octaves (" + std::to_string(octaves) + " notes)");
    if (notes)
        lost.push_back("notes (" + std::to_string(notes) + " steps)");
    if (flags)
        lost.push_back("slides or accents (" + std::to_string(flags) + " steps)");
    std::string text;
    for (const std::string& l : lost)
        text += (text.empty() ? "" : ", ") + l;
    return text;
}

// The current pattern in the format, as the engine's writer gives it: written
// into a private folder (the writers take only a path) and read back. What
// the format loses, read back again by its reader, goes to `why`; so does the
// reason when nothing comes.
std::optional<Bytes> exported(Korvane& k, Format format, std::string& why) {
    // The state chunk itself serves as the bank file's content, so neither the temporary folder
    // nor the reading back is needed.
    if (format == Format::Bank)
        return chunkOf(k); // the whole state: nothing lost
    // An empty TMPDIR is treated like an unset one.
    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base && *base ? base : "/tmp") + "/korvane-host.XXXXXX";
    // mkdtemp replaces the X's inside the string, so from here on folder holds the real name. It
    // also creates the folder with access for its owner alone.
    if (!mkdtemp(folder.data())) {
        why = "cannot make a temporary folder: " + std::string(std::strerror(errno));
        return std::nullopt;
    }
    const std::string path = folder + "/pattern";
    exportFrom(k, path, format);
    std::optional<Bytes> bytes = readBytes(path, why);
    if (!bytes) {
        why = "the engine's writer could not write the pattern into " + folder;
    } else {
        why.clear();
        // A second engine does the reading back, so the pattern in k stays as it was for the
        // comparison.
        auto back = makeEngine();
        DiagnosticsToStderr diagnostics;
        if (importInto(*back, path, format))
            why = losses(*k.getCurrentPattern(), *back->getCurrentPattern());
        else
            why = "the whole pattern (its reader refuses what its writer gave)";
    }
    // The file goes first because rmdir removes only an empty folder. Both lines are reached
    // whether or not the writer succeeded.
    unlink(path.c_str());
    rmdir(folder.c_str());
    // Callers must look at the bytes first: without them why is the reason for the failure, with
    // them it names what the format lost.
    return bytes;
}

// Notes run from 1 upwards, twelve to an octave: 1 gives "C-0" and 14 gives "C#1", since 13 % 12 =
// 1 and 13 / 12 = 1. A number outside the range is shown with a question mark rather than used as
// an index.
std::string noteText(int note) {
    static const char* const kNames[] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    char text[16];
    if (note == 0)
        std::snprintf(text, sizeof text, "---");
    else if (note < 0 || note > Step::kMaxNote)
        std::snprintf(text, sizeof text, "?%d", note);
    else
        std::snprintf(text, sizeof text, "%s%d", kNames[(note - 1) % 12], (note - 1) / 12);
    return text;
}

std::string paramName(Korvane& k, int index) {
    char text[128] = {};
    k.getParameterName(index, text);
    return text;
}

// An unset from or to means the file's extension decides. The slot counts from 0, although the
// command line counts from 1.
struct PatternOptions {
    std::vector<std::string> files;
    std::optional<Format> from;
    std::optional<Format> to;
    int slot = -1; // the current pattern
};

// Parses the words after the command; an empty result means success.
Problem parseOptions(const Arguments& args, PatternOptions& o) {
    return parseWords(args, {"--from", "--to", "--slot"}, o.files,
                      [&o](const std::string& a, const std::string& v) -> std::string {
                          if (a == "--from" || a == "--to") {
                              const auto f = formatNamed(v);
                              if (!f)
                                  return "unknown format '" + v + "' (303, abl, abl2, abl3, phoscyon, bank)";
                              (a == "--from" ? o.from : o.to) = f;
                          } else if (a == "--slot") {
                              char* end = nullptr;
                              const long n = std::strtol(v.c_str(), &end, 10);
                              // Trailing text such as "3x" leaves end before the terminator. A
                              // number too large for long is clamped by strtol and then fails the
                              // range test.
                              if (v.empty() || *end != '\0' || n < 1 || n > 64)
                                  return "--slot takes a pattern number from 1 to 64";
                              o.slot = int(n) - 1;
                          }
                          return {};
                      });
}

// The file read into a fresh engine, and the pattern asked for made current.
std::unique_ptr<Korvane> load(const std::string& path, const PatternOptions& o, int& status) {
    const auto format = o.from ? o.from : formatOf(path, false);
    if (!format) {
        status = fail(kExitUsage, "cannot tell the format of " + path + ": give --from");
        return nullptr;
    }
    // Refused before the file is opened, since only a bank has slots to choose from.
    if (o.slot >= 0 && *format != Format::Bank) {
        status = fail(kExitInput, "--slot picks a pattern of a bank (.b303), and " + path + " holds one pattern");
        return nullptr;
    }
    std::string why;
    // These bytes serve the checks only; the engine's reader opens the path again itself.
    const auto bytes = readBytes(path, why);
    if (!bytes) {
        status = fail(kExitFailure, why);
        return nullptr;
    }
    // The grammar check starts as ABL3 only when that format was named. For the other two it
    // starts as ABL2 and changes over if the text has an ABL3 tag.
    if (*format == Format::Abl || *format == Format::Abl2 || *format == Format::Abl3)
        if (why = textProblem(*bytes, *format == Format::Abl3); !why.empty()) {
            status = fail(kExitFailure, "no pattern read from " + path + ": " + why);
            return nullptr;
        }
    auto k = makeEngine();
    bool read = false;
    {
        // The inner scope ends the redirection before anything else is printed.
        DiagnosticsToStderr diagnostics;
        read = importInto(*k, path, *format);
    }
    if (!read) {
        status = fail(kExitFailure, "no pattern read from " + path + ": the " + formatName(*format) +
                                        " reader refused it (not that format, or cut short)");
        return nullptr;
    }
    if (o.slot >= 0) {
        Pattern* p = k->m_song->getPattern(o.slot);
        // Index and pointer must move together: the listing prints the index, while the writers
        // and the comparison go by the current pattern. Without --slot both stay as the reader
        // left them.
        k->m_currentPatternIndex = o.slot;
        k->m_currentPattern = p;
    }
    status = kExitOk;
    return k;
}

} // namespace

int runPatternShow(const Arguments& arguments) {
    PatternOptions o;
    if (const Problem problem = parseOptions(arguments, o); !problem.empty())
        return fail(problem);
    // A --to is refused because this command writes no file.
    if (o.files.size() != 1 || o.to)
        return fail(kExitUsage, "pattern-show takes one pattern file");
    int status = kExitOk;
    auto k = load(o.files[0], o, status);
    if (!k)
        return status;

    Pattern* p = k->getCurrentPattern();
    std::printf("pattern %d: \"%s\", %d steps\n", k->m_currentPatternIndex.load() + 1, p->name.c_str(), p->getNBStep());
    for (int i = 0; i < p->getNBStep(); ++i) {
        const Step* s = p->getStep(i);
        std::printf("%2d  %-4s %-5s %s\n", i + 1, noteText(s->getNote()).c_str(), s->getSlide() ? "slide" : "",
                    s->getAccent() ? "accent" : "");
    }
    // An untouched engine supplies the defaults. Exact comparison is enough, as both start from
    // the same values, but a parameter the file sets to its default is not listed.
    auto fresh = makeEngine();
    bool any = false;
    for (int i = 0; i < kNumParams; ++i) {
        if (k->getParameter(i) == fresh->getParameter(i))
            continue;
        if (!any)
            std::printf("parameters set:\n");
        any = true;
        std::printf("  %-11s %.6g\n", paramName(*k, i).c_str(), double(k->getParameter(i)));
    }
    return kExitOk;
}

int runPatternConvert(const Arguments& arguments) {
    PatternOptions o;
    if (const Problem problem = parseOptions(arguments, o); !problem.empty())
        return fail(problem);
    if (o.files.size() != 2)
        return fail(kExitUsage, "pattern-convert takes a file to read and a file to write");
    const std::string& out = o.files[1];
    const auto to = o.to ? o.to : formatOf(out, true);
    if (!to)
        return fail(kExitUsage, "cannot tell the format of " + out + ": give --to");
    // Opened before the input is read, so an output that can't be written is reported before any
    // conversion work.
    host::OutputFile file(out);
    if (!file.ok())
        return fail(kExitFailure, file.error());
    int status = kExitOk;
    auto k = load(o.files[0], o, status);
    if (!k)
        return status;
    std::string why;
    const auto bytes = exported(*k, *to, why);
    if (!bytes)
        return fail(kExitFailure, "cannot write " + out + ": " + why);
    if (!file.write(bytes->data(), bytes->size()) || !file.commit())
        return fail(kExitFailure, file.error());
    // A loss is only a warning on standard error: the file has been committed by now and the
    // status stays a success.
    if (!why.empty())
        std::fprintf(stderr, "korvane-host: %s in %s loses %s\n", formatName(*to), out.c_str(), why.c_str());
    return kExitOk;
}

int runChunkSave(const Arguments& arguments) {
    if (const int status = refuseOptions(arguments); status != kExitOk)
        return status;
    if (arguments.size() != 2)
        return fail(kExitUsage, "chunk-save takes a plug-in file and a file to write");
    // Opened before the plug-in is loaded, so a bad output path ends the command without running
    // any plug-in code.
    host::OutputFile file(arguments[1]);
    if (!file.ok())
        return fail(kExitFailure, file.error());
    std::string error;
    auto plugin = PluginHost::load(arguments[0], error);
    if (!plugin)
        return fail(kExitFailure, error);
    // false asks for the whole bank's state, not just the current program's.
    const auto chunk = plugin->chunk(false);
    if (!chunk)
        return fail(kExitFailure, "the plug-in gave no chunk");
    if (!file.write(chunk->data(), chunk->size()) || !file.commit())
        return fail(kExitFailure, file.error());
    std::printf("saved %zu bytes\n", chunk->size());
    return kExitOk;
}

int runChunkLoad(const Arguments& arguments) {
    if (const int status = refuseOptions(arguments); status != kExitOk)
        return status;
    if (arguments.size() != 2 && arguments.size() != 3)
        return fail(kExitUsage, "chunk-load takes a plug-in file, a chunk file and optionally a file to save to");
    std::string error;
    // Read before the plug-in is loaded, so an unreadable or oversized chunk file costs no load.
    const auto bytes = readBytes(arguments[1], error);
    if (!bytes)
        return fail(kExitFailure, error);
    std::optional<host::OutputFile> file;
    if (arguments.size() == 3) {
        file.emplace(arguments[2]);
        if (!file->ok())
            return fail(kExitFailure, file->error());
    }
    auto plugin = PluginHost::load(arguments[0], error);
    if (!plugin)
        return fail(kExitFailure, error);
    const vst2::intptr answer = plugin->setChunk(*bytes, false);
    // Only an answer of exactly 1 counts as accepted. On a refusal the command leaves before the
    // write and commit below.
    if (answer != 1)
        return fail(kExitFailure, "the plug-in refused " + arguments[1] + " (it answered " + std::to_string(answer) +
                                      ")" + (file ? "; nothing was written" : ""));
    std::printf("loaded %zu bytes: the plug-in answered %ld\n", bytes->size(), long(answer));
    for (int i = 0; i < plugin->numParams(); ++i)
        std::printf("  %-11s %-9s %s\n", plugin->paramName(i).c_str(), plugin->paramDisplay(i).c_str(),
                    plugin->paramLabel(i).c_str());
    if (file) {
        // The plug-in is asked for its state afresh instead of the loaded bytes being copied, so
        // the saved file shows what it made of them and may differ from the input.
        const auto chunk = plugin->chunk(false);
        if (!chunk)
            return fail(kExitFailure, "the plug-in gave no chunk");
        if (!file->write(chunk->data(), chunk->size()) || !file->commit())
            return fail(kExitFailure, file->error());
        std::printf("saved %zu bytes\n", chunk->size());
    }
    return kExitOk;
}

} // namespace korvane::tool
