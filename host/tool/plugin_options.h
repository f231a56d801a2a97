// What several commands share: numbers from the command line, parameters by
// name, the sync type and --set, and the plug-in's window in an X11 parent.
#pragma once

#include "host/check/x11_window.h"
#include "host/lib/plugin_host.h"

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvane::tool {

// A finite decimal number ("120", "-0.5", "1e3") and nothing else, or none:
// no hexadecimal, no "inf", no spaces.
std::optional<double> number(const std::string& text);

// How many pattern slots the plug-in's "trigger pt" parameter selects among.
constexpr int kTriggerSlots = 32;

// The parameter whose name matches, ignoring case and surrounding spaces; -1
// when there is none.
int findParameter(host::PluginHost& plugin, const std::string& name);

enum class Sync { kHost = 0, kInternal = 1, kMidi = 2 };
// "host", "internal" or "midi"; an empty result means success.
std::string parseSync(const std::string& word, Sync& sync);

using Settings = std::vector<std::pair<std::string, float>>;
// One --set NAME=VALUE with a value from 0 to 1; an empty result means success.
std::string parseSetting(const std::string& word, Settings& settings);

// The command's own options always set these parameters (Synctype by
// --sync, trigger pt by --pattern, int BPM by --tempo): a --set of one of them would be overridden, so it is refused
// with a message naming the option to use. An empty result means none was given.
std::string refuseOwnedSettings(const Settings& settings, std::initializer_list<const char*> owned);

// Sets the named parameters, then the sync type. An empty result means
// success, else the name the plug-in does not have.
std::string applySettings(host::PluginHost& plugin, const Settings& settings, Sync sync);

// The plug-in's editor opened in a parent window of its size on the current
// display, as a Linux host opens it; closed when this goes.
class OpenEditor {
public:
    // Null with the reason: no editor, no display, or the editor refused.
    static std::unique_ptr<OpenEditor> open(host::PluginHost& plugin, std::string& why);
    ~OpenEditor();
    OpenEditor(const OpenEditor&) = delete;
    OpenEditor& operator=(const OpenEditor&) = delete;

    // Pumps the parent's events and calls the editor's idle, `times` times,
    // `milliseconds` apart.
    void idle(int times = 1, int milliseconds = 0);
    int width() const { return m_width; }
    int height() const { return m_height; }
    host::check::ParentWindow& window() { return *m_window; }

private:
    OpenEditor(host::PluginHost& plugin, std::unique_ptr<host::check::ParentWindow> window, int width, int height);
    host::PluginHost& m_plugin;
    std::unique_ptr<host::check::ParentWindow> m_window;
    int m_width;
    int m_height;
};

} // namespace korvane::tool
