/*
 * Turns command words into checked values and applies them to a loaded plug-in, then opens its
 * editor for the commands that need a window. Words are parsed first, with no plug-in involved:
 * parseSetting() collects names and values, and refuseOwnedSettings() rejects those another option
 * controls. applySettings() then looks each name up in the plug-in. Functions that return a string
 * report failure by a message and success by an empty one. An OpenEditor holds a reference to the
 * plug-in, which must outlive it.
 */
#include "host/tool/plugin_options.h"

#include "platform/vst2/aeffect_abi.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace korvane::tool {

namespace {

// Strips spaces only, not tabs. A text of nothing but spaces becomes empty, and the early return
// keeps npos out of the arithmetic below.
std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The casts to unsigned char matter: tolower is undefined for negative values, which a plain char
// above 0x7F can be.
bool sameName(const std::string& a, const std::string& b) {
    const std::string x = trimmed(a), y = trimmed(b);
    return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), [](char p, char q) {
               return std::tolower(static_cast<unsigned char>(p)) == std::tolower(static_cast<unsigned char>(q));
           });
}

} // namespace

// The character filter keeps out what strtod would also take: leading spaces, "0x10", "inf" and
// "nan".
std::optional<double> number(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // The end check catches what passes the filter but is no number, such as "1e5e3", where strtod
    // stops at the second e, or "+-". errno catches overflow such as "1e999".
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// When several parameters share a name, the lowest index wins.
int findParameter(host::PluginHost& plugin, const std::string& name) {
    for (int i = 0; i < plugin.numParams(); ++i)
        if (sameName(plugin.paramName(i), name))
            return i;
    return -1;
}

std::string parseSync(const std::string& word, Sync& sync) {
    if (word == "host")
        sync = Sync::kHost;
    else if (word == "internal")
        sync = Sync::kInternal;
    else if (word == "midi")
        sync = Sync::kMidi;
    else
        return "--sync takes host, internal or midi";
    return {};
}

std::string parseSetting(const std::string& word, Settings& settings) {
    // Splits at the last "=", so a name may contain one: "a=b=0.5" sets "a=b" to 0.5. An "=" in
    // first place leaves no name and is refused below.
    const auto eq = word.rfind('=');
    const auto value = eq == std::string::npos ? std::nullopt : number(word.substr(eq + 1));
    if (!value || *value < 0.0 || *value > 1.0 || eq == 0)
        return "--set takes NAME=VALUE with a value from 0 to 1";
    settings.emplace_back(word.substr(0, eq), float(*value));
    return {};
}

std::string refuseOwnedSettings(const Settings& settings, std::initializer_list<const char*> owned) {
    struct Owner {
        const char* parameter;
        const char* option;
    };
    static constexpr Owner kOwners[] = {{"Synctype", "--sync"}, {"trigger pt", "--pattern"}, {"int BPM", "--tempo"}};
    // A setting is refused only if its parameter is in both the table and the caller's owned list,
    // so a command names just those its own options set.
    for (const auto& setting : settings)
        for (const Owner& owner : kOwners)
            if (sameName(setting.first, owner.parameter) &&
                std::any_of(owned.begin(), owned.end(), [&](const char* p) { return sameName(p, owner.parameter); }))
                return "--set " + trimmed(setting.first) + " conflicts with " + owner.option +
                       ", which sets that parameter: use " + owner.option;
    return {};
}

// Settings go in by order, so a repeated name ends with its last value. An unknown name stops the
// loop with the earlier ones already set.
std::string applySettings(host::PluginHost& plugin, const Settings& settings, Sync sync) {
    for (const auto& [name, value] : settings) {
        const int index = findParameter(plugin, name);
        if (index < 0)
            return "the plug-in has no parameter named '" + name + "'";
        plugin.setParameter(index, value);
    }
    const int syncIndex = findParameter(plugin, "Synctype");
    // Spreads the three sync types over 0..1: host 0, internal 0.5, midi 1. It comes after the
    // settings so that --sync has the last word.
    if (syncIndex >= 0)
        plugin.setParameter(syncIndex, float(int(sync)) * 0.5f);
    return {};
}

std::unique_ptr<OpenEditor> OpenEditor::open(host::PluginHost& plugin, std::string& why) {
    if (!(plugin.flags() & vst2::effFlagsHasEditor)) {
        why = "the plug-in has no editor";
        return nullptr;
    }
    const auto rect = plugin.editorRect();
    const int width = rect ? rect->right - rect->left : 0;
    const int height = rect ? rect->bottom - rect->top : 0;
    // A missing rectangle counts as 0 by 0 and is refused here too, before any window is made.
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) {
        why = "the editor gives no usable size";
        return nullptr;
    }
    auto window = host::check::ParentWindow::open(width, height, why);
    if (!window)
        return nullptr;
    if (!plugin.openEditor(window->handle())) {
        why = "the editor did not open";
        // Closes even after a failed open, while the parent window still exists, so nothing the
        // editor began is left attached to it.
        plugin.closeEditor();
        return nullptr;
    }
    // The constructor is private, which rules out std::make_unique.
    return std::unique_ptr<OpenEditor>(new OpenEditor(plugin, std::move(window), width, height));
}

OpenEditor::OpenEditor(host::PluginHost& plugin, std::unique_ptr<host::check::ParentWindow> window, int width,
                       int height)
    : m_plugin(plugin), m_window(std::move(window)), m_width(width), m_height(height) {}

// The editor closes first, while its parent window is alive; the pump then handles the events this
// caused. The window itself goes afterwards, as a member.
OpenEditor::~OpenEditor() {
    m_plugin.closeEditor();
    m_window->pump();
}

// Sleeps after the last round too, so idle(10, 20) takes at least 200 ms.
void OpenEditor::idle(int times, int milliseconds) {
    for (int i = 0; i < times; ++i) {
        m_window->pump();
        m_plugin.idleEditor();
        m_window->sync();
        if (milliseconds > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

} // namespace korvane::tool
