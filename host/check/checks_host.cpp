// The host's own record of the parameters after the window changes them
// behind its back: an import and a bank through the window's own import
// paths, with a stand-in file chooser answering. The record is what the host
// read at the start, what it set itself and what the plug-in told it since;
// it must equal every parameter's value.
#include "host/check/korvane_state.h"
#include "host/check/session.h"
#include "host/check/suite.h"
#include "host/check/x11_window.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace korvane::host::check {

namespace {

namespace fs = std::filesystem;

// Where the window's import and export buttons are, and the import menu's
// rows (20 pixels each) when it opens from a right click on import.
constexpr int kImportX = 311, kImportY = 402;
constexpr int kExportX = 353, kExportY = 402;
constexpr int kMenuRowX = 341, kMenuTop = 337;
constexpr int kBankRow = 2;

// The indexes a host may set with intent: plain stored values.
constexpr int kSound[] = {0, 2, 3, 4, 5, 6, 7, 8, 9};

// A folder with a stand-in zenity first on PATH, answering the path written
// into its answer file; both undone when it goes.
class StandInChooser {
public:
    StandInChooser() {
        char pattern[] = "/tmp/korvane-check-XXXXXX";
        if (const char* made = mkdtemp(pattern))
            m_folder = made;
        if (m_folder.empty())
            return;
        const fs::path program = m_folder / "zenity";
        std::ofstream(program) << "#!/bin/sh\ncat '" << (m_folder / "answer").string() << "'\n";
        fs::permissions(program, fs::perms::owner_all);
        if (const char* path = std::getenv("PATH"))
            m_oldPath = path;
        setenv("PATH", (m_folder.string() + ":" + m_oldPath).c_str(), 1);
    }
    ~StandInChooser() {
        if (m_folder.empty())
            return;
        setenv("PATH", m_oldPath.c_str(), 1);
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    StandInChooser(const StandInChooser&) = delete;
    StandInChooser& operator=(const StandInChooser&) = delete;

    bool ready() const { return !m_folder.empty(); }
    std::string file(const std::string& name) const { return (m_folder / name).string(); }
    void answer(const std::string& path) const { std::ofstream(m_folder / "answer") << path << "\n"; }

private:
    fs::path m_folder;
    std::string m_oldPath;
};

class Record {
public:
    explicit Record(PluginHost& plugin) : m_plugin(plugin), m_values(std::size_t(plugin.numParams())) {
        for (int i = 0; i < plugin.numParams(); ++i)
            m_values[std::size_t(i)] = plugin.parameter(i);
        plugin.clearAutomation();
    }
    void set(int index, float value) {
        m_plugin.setParameter(index, value);
        m_values[std::size_t(index)] = value;
    }
    // Takes what the plug-in told; how many values.
    int follow() {
        const auto told = m_plugin.automation();
        m_plugin.clearAutomation();
        for (const Automation& a : told)
            if (a.index >= 0 && a.index < int(m_values.size()))
                m_values[std::size_t(a.index)] = a.value;
        return int(told.size());
    }
    // The parameters the record has wrong, as text ("" when none).
    std::string wrong() {
        std::string out;
        for (int i = 0; i < int(m_values.size()); ++i) {
            const float value = m_plugin.parameter(i);
            if (value != m_values[std::size_t(i)])
                out += format("%s%d (host %g, plug-in %g)", out.empty() ? "" : ", ", i,
                              double(m_values[std::size_t(i)]), double(value));
        }
        return out;
    }

private:
    PluginHost& m_plugin;
    std::vector<float> m_values;
};

} // namespace

void checkHostRecord(Context& context) {
    context.at("loading");
    auto plugin = context.load();
    if (!plugin)
        return;
    if (!korvane_state::isKorvane(*plugin) || !(plugin->flags() & vst2::effFlagsHasEditor)) {
        context.skip("host-record", "not Korvane: no import paths known");
        return;
    }
    std::string why;
    auto window = ParentWindow::open(640, 480, why);
    if (!window) {
        context.skip("host-record", "not opened: " + why);
        return;
    }
    StandInChooser chooser;
    if (!chooser.ready()) {
        context.fail("host-record", "no temporary folder for the stand-in chooser");
        return;
    }
    const auto idleUntil = [&](const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        bool met = false;
        while (!(met = done()) && std::chrono::steady_clock::now() < until) {
            window->pump();
            plugin->idleEditor();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The rest of what the answer brings.
        for (int i = 0; i < 5; ++i) {
            window->pump();
            plugin->idleEditor();
        }
        return met;
    };

    plugin->resume();
    Record record(*plugin);
    context.at("opening the editor");
    if (!plugin->openEditor(window->handle())) {
        context.fail("host-record", "the editor did not open");
        return;
    }
    idleUntil([] { return false; });

    // The sound now, saved through the window's export.
    context.at("exporting a pattern through the window");
    const std::string saved = chooser.file("saved.303");
    chooser.answer(saved);
    window->click(kExportX, kExportY);
    if (!idleUntil([&] { return fs::exists(saved) && fs::file_size(saved) > 0; })) {
        plugin->closeEditor();
        context.fail("host-record", "the window's export wrote no file");
        return;
    }
    std::vector<float> exported;
    for (int i = 0; i < plugin->numParams(); ++i)
        exported.push_back(plugin->parameter(i));

    // The host moves the sound away, then the window imports the file back.
    for (int i : kSound)
        record.set(i, exported[std::size_t(i)] < 0.5f ? 0.75f : 0.25f);
    record.follow();
    context.at("importing the pattern through the window");
    chooser.answer(saved);
    window->click(kImportX, kImportY);
    idleUntil([&] { return plugin->parameter(kSound[1]) == exported[std::size_t(kSound[1])]; });
    const int importTold = record.follow();
    const std::string importWrong = record.wrong();

    // A bank with other values, through the import menu's bank row.
    context.at("importing a bank through the window");
    auto chunk = plugin->chunk();
    auto state = chunk ? korvane_state::parse(*chunk) : std::nullopt;
    int bankTold = 0;
    std::string bankWrong = "no chunk to build a bank from";
    if (state) {
        std::uniform_real_distribution<float> any(0.0f, 1.0f);
        for (int i : kSound)
            state->parameters[std::size_t(i)] = float(int(any(context.random()) * 100.0f)) / 100.0f;
        state->patterns = korvane_state::randomPatterns(context.random());
        const auto bytes = korvane_state::build(*state);
        const std::string bank = chooser.file("other.b303");
        std::ofstream(bank, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        chooser.answer(bank);
        window->click(kImportX, kImportY, 3);
        idleUntil([] { return false; });
        const int rowY = kMenuTop + 10 + 20 * kBankRow;
        window->move(kMenuRowX, rowY);
        idleUntil([] { return false; });
        window->click(kMenuRowX, rowY);
        const float wanted = state->parameters[std::size_t(kSound[1])];
        idleUntil([&] { return plugin->parameter(kSound[1]) == wanted; });
        bankTold = record.follow();
        bankWrong = record.wrong();
    }
    plugin->closeEditor();
    window->pump();

    const bool ok = importTold > 0 && bankTold > 0 && importWrong.empty() && bankWrong.empty();
    context.report("host-record", ok,
                   format("import: %d values told, wrong: %s; bank: %d values told, wrong: %s", importTold,
                          importWrong.empty() ? "none" : importWrong.c_str(), bankTold,
                          bankWrong.empty() ? "none" : bankWrong.c_str()));
}

} // namespace korvane::host::check
