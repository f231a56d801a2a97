// State chunks and pattern files from the command line.
//
// chunk-save and chunk-load go to a plug-in file through the VST 2 interface
// (effGetChunk, effSetChunk), like a host saving and loading a project.
// pattern-show and pattern-convert read and write pattern files with the
// engine linked into the tool: no host interface reaches the readers.
#include "engine/korvane.h"
#include "host/lib/plugin_host.h"
#include "host/tool/commands.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvane::tool {

namespace {

using host::PluginHost;
using Bytes = std::vector<std::uint8_t>;

// Abl and Abl2 share a reader but not a writer: Abl is written as ABL3, Abl2 as ABL2.
enum class Format { Own, Abl, Abl2, Abl3, Phoscyon, Bank };

struct FormatName {
    const char* name;
    Format format;
};

// The words --from and --to accept, matched exactly and in lower case. The error text in
// parseOptions spells out the same list, so a new entry has to be added there too.
constexpr FormatName kFormats[] = {
    {"303", Format::Own},   {"abl", Format::Abl},           {"abl2", Format::Abl2},
    {"abl3", Format::Abl3}, {"phoscyon", Format::Phoscyon}, {"bank", Format::Bank},
};

std::optional<Format> formatNamed(const std::string& name) {
    for (const FormatName& f : kFormats)
        if (name == f.name)
            return f.format;
    return std::nullopt;
}

std::string extensionOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.rfind('.');
    // A dot before the last slash belongs to a directory: "set.1/song" has no extension, while
    // "set.1/Song.PAT" gives "pat".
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
    // Writing ABL2 therefore takes an explicit --to abl2; the file name alone never selects it.
    if (ext == "pat")
        return writing ? Format::Abl3 : Format::Abl;
    if (ext == "phptr")
        return Format::Phoscyon;
    if (ext == "b303")
        return Format::Bank;
    return std::nullopt;
}

// An empty file gives an empty vector; only a file that can't be opened or read gives nullopt.
std::optional<Bytes> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    // The extra parentheses keep this from being parsed as a function declaration.
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

bool writeBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A failed open needs no test of its own, since the stream stays failed through write and
    // flush. Flushing before the test brings out errors that would otherwise appear only when the
    // buffer is emptied on closing.
    return bool(out.flush());
}

// The host side for an engine linked into the tool: it answers the version query and gives 0 to
// everything else.
vst2::intptr engineHost(vst2::AEffect*, vst2::int32 opcode, vst2::int32, vst2::intptr, void*, float) {
    return opcode == vst2::audioMasterVersion ? vst2::kVstVersion : 0;
}

// Every engine gets the same set-up, so pattern-show can use a second one as the reference for
// unchanged parameters.
std::unique_ptr<Korvane> makeEngine() {
    auto k = std::make_unique<Korvane>(engineHost);
    k->setSampleRate(44100.0f);
    k->setBlockSize(512);
    return k;
}

Bytes chunkOf(Korvane& k) {
    void* data = nullptr;
    const int size = k.getChunk(&data, false);
    const auto* p = static_cast<const std::uint8_t*>(data);
    // Copied out of the engine's buffer, so the result stays as it was while the engine goes on to
    // change its state.
    return Bytes(p, p + size);
}

// Reads the file into the engine's current slot, with the parameters it
// carries; false when the reader took nothing from it.
bool importInto(Korvane& k, const std::string& path, Format format) {
    Pattern* before = k.getCurrentPattern();
    const Bytes chunkBefore = chunkOf(k);
    switch (format) {
    case Format::Own:
        // A file without a parameter block reads only without parameters.
        k.importPattern(path.c_str(), -1, true);
        // An unchanged pointer means the first attempt took nothing, so the second can't overwrite
        // a pattern already read.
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
        // A bank is judged by either of two signs: a different state chunk, or a different pattern
        // object in slot 0. The second comparison relies on slot 0 having been current before the
        // import, so call this on a fresh engine.
        return chunkOf(k) != chunkBefore || k.m_song->getPattern(0) != before;
    }
    return k.getCurrentPattern() != before;
}

// Reports no failure itself; the caller finds out by reading the written file back.
void exportFrom(Korvane& k, const std::string& path, Format format) {
    switch (format) {
    case Format::Own:
        k.exportPattern(path.c_str());
        break;
    case Format::Abl2:
        k.exportABL2Pattern(path.c_str());
        break;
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

// Notes count from 1, with 0 for a step without a note: 1 is "C-0" and 38 is "C#3", since 37 % 12
// = 1 and 37 / 12 = 3. Values outside the range are shown as a question mark and the raw number,
// so odd file contents stay visible.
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
    // Zeroed, so a name the engine doesn't fill in reads as empty.
    char text[128] = {};
    k.getParameterName(index, text);
    return text;
}

// An empty from or to means the format is told from the file name. The slot counts from 0,
// although the command line counts from 1.
struct PatternOptions {
    std::vector<std::string> files;
    std::optional<Format> from;
    std::optional<Format> to;
    int slot = -1; // the current pattern
};

// Parses the words after the command; an empty result means success.
std::string parseOptions(const Arguments& args, PatternOptions& o) {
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
                              // The range test also refuses numbers too large for long, which
                              // strtol clamps to its limits. "--slot 5" is stored as 4.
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
    auto k = makeEngine();
    if (!importInto(*k, path, *format)) {
        status = fail(kExitFailure, "no pattern read from " + path);
        return nullptr;
    }
    // Done only after the import, whose success test looks at the current pattern. Index and
    // pointer are set together because pattern-show prints the one and reads the steps through the
    // other.
    if (o.slot >= 0) {
        Pattern* p = k->m_song->getPattern(o.slot);
        k->m_currentPatternIndex = o.slot;
        k->m_currentPattern = p;
    }
    status = kExitOk;
    return k;
}

} // namespace

int runPatternShow(const Arguments& arguments) {
    PatternOptions o;
    if (const std::string error = parseOptions(arguments, o); !error.empty())
        return fail(kExitUsage, error);
    // --to is refused here, as nothing is written.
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
    // Parameters are compared with those of an untouched engine, so only the ones the file moved
    // away from their defaults are listed.
    auto fresh = makeEngine();
    bool any = false;
    for (int i = 0; i < kNumParams; ++i) {
        if (k->getParameter(i) == fresh->getParameter(i))
            continue;
        // The heading waits for the first difference, so a file that changes no parameter prints
        // none.
        if (!any)
            std::printf("parameters set:\n");
        any = true;
        std::printf("  %-11s %.6g\n", paramName(*k, i).c_str(), double(k->getParameter(i)));
    }
    return kExitOk;
}

int runPatternConvert(const Arguments& arguments) {
    PatternOptions o;
    if (const std::string error = parseOptions(arguments, o); !error.empty())
        return fail(kExitUsage, error);
    if (o.files.size() != 2)
        return fail(kExitUsage, "pattern-convert takes a file to read and a file to write");
    const std::string& out = o.files[1];
    // Settled before anything is loaded or removed, so an unknown target format leaves an existing
    // output file alone.
    const auto to = o.to ? o.to : formatOf(out, true);
    if (!to)
        return fail(kExitUsage, "cannot tell the format of " + out + ": give --to");
    int status = kExitOk;
    auto k = load(o.files[0], o, status);
    if (!k)
        return status;
    // The old output goes first; otherwise the check below would find it and take a failed export
    // for a success. The source has been loaded by then, so a source that can't be read costs no
    // existing output.
    std::remove(out.c_str());
    exportFrom(*k, out, *to);
    if (!readBytes(out))
        return fail(kExitFailure, "cannot write " + out);
    return kExitOk;
}

int runChunkSave(const Arguments& arguments) {
    if (const int status = refuseOptions(arguments); status != kExitOk)
        return status;
    if (arguments.size() != 2)
        return fail(kExitUsage, "chunk-save takes a plug-in file and a file to write");
    std::string error;
    auto plugin = PluginHost::load(arguments[0], error);
    if (!plugin)
        return fail(kExitFailure, error);
    // Fetched before the output is opened, so a plug-in that gives no chunk leaves an existing
    // file untouched.
    const auto chunk = plugin->chunk(false);
    if (!chunk)
        return fail(kExitFailure, "the plug-in gave no chunk");
    if (!writeBytes(arguments[1], *chunk))
        return fail(kExitFailure, "cannot write " + arguments[1]);
    std::printf("saved %zu bytes\n", chunk->size());
    return kExitOk;
}

int runChunkLoad(const Arguments& arguments) {
    if (const int status = refuseOptions(arguments); status != kExitOk)
        return status;
    if (arguments.size() != 2 && arguments.size() != 3)
        return fail(kExitUsage, "chunk-load takes a plug-in file, a chunk file and optionally a file to save to");
    // Read before the plug-in is loaded, so a wrong chunk path is reported without starting it.
    const auto bytes = readBytes(arguments[1]);
    if (!bytes)
        return fail(kExitFailure, "cannot read " + arguments[1]);
    std::string error;
    auto plugin = PluginHost::load(arguments[0], error);
    if (!plugin)
        return fail(kExitFailure, error);
    // The answer decides only the exit code at the end. The parameters are still listed and the
    // chunk still saved after a refusal, which shows what state the plug-in was left in.
    const vst2::intptr answer = plugin->setChunk(*bytes, false);
    std::printf("loaded %zu bytes: the plug-in answered %ld\n", bytes->size(), long(answer));
    for (int i = 0; i < plugin->numParams(); ++i)
        std::printf("  %-11s %-9s %s\n", plugin->paramName(i).c_str(), plugin->paramDisplay(i).c_str(),
                    plugin->paramLabel(i).c_str());
    if (arguments.size() == 3) {
        // Asked for anew rather than copied from the input, so the saved file holds the plug-in's
        // own state after loading and can be compared with the original.
        const auto chunk = plugin->chunk(false);
        if (!chunk)
            return fail(kExitFailure, "the plug-in gave no chunk");
        if (!writeBytes(arguments[2], *chunk))
            return fail(kExitFailure, "cannot write " + arguments[2]);
        std::printf("saved %zu bytes\n", chunk->size());
    }
    // Only an answer of exactly 1 counts as accepted.
    return answer == 1 ? kExitOk : kExitFailure;
}

} // namespace korvane::tool
