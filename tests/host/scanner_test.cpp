// A real host's view of the plug-in: Ardour's VST 2 scanner loads the file in
// its own process and writes what it found to a cache file, which is checked
// here. A third-party synth proves the check itself.
#include "platform/vst2/aeffect_abi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Ardour's packages put the scanner beside its libraries, in a folder named after the major version.
fs::path findScanner() {
    for (const char* folder : {"/usr/lib/ardour8", "/usr/lib/ardour7", "/usr/lib/ardour6"}) {
        fs::path scanner = fs::path(folder) / "ardour-vst-scanner";
        if (fs::exists(scanner))
            return scanner;
    }
    // An empty path tells the test that no scanner is installed, and it then skips.
    return {};
}

// A file that can't be opened gives an empty string and no error, so a missing log or cache shows
// up as empty text in the result.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Decodes in one pass and never looks again at what it wrote, so "&amp;lt;" becomes "&lt;" and not
// "<". An entity it doesn't know is copied character by character.
std::string unescapeXml(const std::string& text) {
    static const std::pair<const char*, char> entities[] = {
        {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&lt;", '<'}, {"&gt;", '>'}};
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (auto [entity, c] : entities) {
            std::size_t n = std::char_traits<char>::length(entity);
            if (text.compare(i, n, entity) == 0) {
                out += c;
                i += n;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += text[i++];
    }
    return out;
}

// The attributes of the first VST2Info element; empty when there is none.
std::map<std::string, std::string> pluginInfo(const std::string& xml) {
    std::map<std::string, std::string> attributes;
    std::size_t start = xml.find("<VST2Info");
    if (start == std::string::npos)
        return attributes;
    // Without a closing bracket the rest of the text is taken as the element, so a cut file still
    // yields the attributes that are complete.
    std::size_t end = xml.find('>', start);
    std::string element = xml.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::size_t pos = element.find(' ');
    // Each turn reads one attribute: in ' id="42" name=' it finds the equals sign, then the
    // closing quote, stores id as 42 and goes on behind that quote. An attribute missing either
    // part ends the loop.
    while (pos != std::string::npos) {
        std::size_t equals = element.find("=\"", pos);
        if (equals == std::string::npos)
            break;
        // The closing quote is looked for before the value is decoded, so an escaped &quot; inside
        // a value doesn't end it early.
        std::size_t close = element.find('"', equals + 2);
        if (close == std::string::npos)
            break;
        std::size_t nameStart = element.find_first_not_of(' ', pos);
        attributes[element.substr(nameStart, equals - nameStart)] =
            unescapeXml(element.substr(equals + 2, close - equals - 2));
        pos = close + 1;
    }
    return attributes;
}

struct ScanResult {
    std::string log; // the scanner's own output
    std::string cache; // the cache file it wrote, empty when none
};

// Runs the scanner on one file with a cache folder of its own.
ScanResult scan(const fs::path& scanner, const std::string& plugin) {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array, and
    // made points into it.
    char pattern[] = "/tmp/korvane-scan-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made)
        return {"cannot make a temporary folder", {}};
    fs::path folder = made;
    fs::path log = folder / "scanner.log";
    // Home and cache both point into the new folder, so earlier scans can't supply a result and
    // the user's own cache is left alone. The library path lets the scanner find the libraries
    // beside it, and timeout ends a scan that hangs after 120 seconds.
    std::string command = "env HOME='" + folder.string() + "' XDG_CACHE_HOME='" + (folder / "cache").string() +
                          "' LD_LIBRARY_PATH='" + scanner.parent_path().string() + "' timeout 120 '" +
                          scanner.string() + "' -f '" + plugin + "' >'" + log.string() + "' 2>&1 </dev/null";
    // This is the raw wait status, so on Linux an exit code of 1 appears in the log as 256.
    int status = std::system(command.c_str());
    ScanResult result;
    result.log = "exit status " + std::to_string(status) + "\n" + readFile(log);
    std::error_code ignored;
    if (fs::exists(folder / "cache"))
        for (const auto& entry : fs::recursive_directory_iterator(folder / "cache", ignored))
            if (entry.path().extension() == ".v2i")
                result.cache = readFile(entry.path());
    // Comes after the log and cache have been read into strings, since it deletes both.
    fs::remove_all(folder, ignored);
    return result;
}

struct ScanCase {
    const char* what;
    std::string path;
    bool builtHere; // a missing file is then a fault, not a reason to skip
    // Four characters and a terminator, so that the id can also be printed as text in a failure
    // message.
    char id[5];
    const char* name;
    const char* creator;
    const char* category;
    int inputs;
    int outputs;
    int midiInputs;
    int midiOutputs;
};

// GoogleTest finds this by argument lookup and uses it to show the parameter; without it the
// struct would be printed as raw bytes.
void PrintTo(const ScanCase& c, std::ostream* out) {
    *out << c.what << " (" << c.path << ")";
}

class ScannerTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScannerTest, ScannerReportsTheIdentity) {
#ifdef KORVANE_SANITIZED
    GTEST_SKIP() << "a sanitized plug-in cannot load into the scanner's process";
#endif
    const ScanCase& c = GetParam();
    fs::path scanner = findScanner();
    if (scanner.empty())
        GTEST_SKIP() << "Ardour's VST scanner is not installed";
    if (!fs::exists(c.path)) {
        if (c.builtHere)
            FAIL() << c.path << " was not built";
        GTEST_SKIP() << c.path << " is not installed";
    }
    ScanResult result = scan(scanner, c.path);
    auto info = pluginInfo(result.cache);
    // Stops before the lookups below, because indexing an empty map would add blank values and
    // bury the cause under ten mismatches.
    ASSERT_FALSE(info.empty()) << "no plug-in in the scanner's cache\n" << result.log << result.cache;
    SCOPED_TRACE(result.cache);

    // The cache holds the id as a decimal number, so the four characters are packed into an
    // integer before the comparison.
    vst2::int32 id = vst2::fourCC(c.id[0], c.id[1], c.id[2], c.id[3]);
    EXPECT_EQ(info["id"], std::to_string(id)) << "expected '" << c.id << "'";
    EXPECT_EQ(info["name"], c.name);
    EXPECT_EQ(info["creator"], c.creator);
    EXPECT_EQ(info["category"], c.category);
    EXPECT_EQ(info["n_inputs"], std::to_string(c.inputs));
    EXPECT_EQ(info["n_outputs"], std::to_string(c.outputs));
    EXPECT_EQ(info["n_midi_inputs"], std::to_string(c.midiInputs));
    EXPECT_EQ(info["n_midi_outputs"], std::to_string(c.midiOutputs));
    EXPECT_EQ(info["is_instrument"], "1");
    EXPECT_EQ(info["can_process_replace"], "1");
}

// The two cases differ in output count and MIDI output, so a reader that returned fixed values
// would fail one of them.
INSTANTIATE_TEST_SUITE_P(
    Plugins, ScannerTest,
    ::testing::Values(
        ScanCase{"Korvane", KORVANE_PLUGIN_PATH, true, "gvld", "Korvane", "Mirrowdale", "Instrument", 0, 2, 1, 1},
        // DISTRHO's Kars from Debian's dpf-plugins-vst: a mono synth without MIDI output.
        ScanCase{"Kars", "/usr/lib/vst/Kars-vst.so", false, "DKrs", "Kars", "falkTX", "Instrument", 0, 1, 1, 0}),
    [](const auto& test) { return std::string(test.param.what); });

TEST(ScannerInfoTest, ReadsTheFirstPluginsAttributes) {
    // The second element has another id, which must not replace the first one's 42, and the name
    // holds two kinds of entity to decode.
    auto info = pluginInfo("<VST2Cache version=\"1\">\n  <VST2Info id=\"42\" name=\"A &amp; B &quot;x&quot;\" "
                           "n_inputs=\"0\"/>\n  <VST2Info id=\"7\"/>\n</VST2Cache>");
    EXPECT_EQ(info["id"], "42");
    EXPECT_EQ(info["name"], "A & B \"x\"");
    EXPECT_EQ(info["n_inputs"], "0");
    EXPECT_TRUE(pluginInfo("<VST2Cache/>").empty());
}

} // namespace
