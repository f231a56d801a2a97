// info PLUGIN: what a host learns from a plug-in without playing it.
#include "host/lib/describe.h"
#include "host/lib/plugin_host.h"
#include "host/tool/commands.h"

#include <cinttypes>
#include <cstdio>
#include <iterator>

namespace korvane::tool {

namespace {

using host::PluginHost;
using host::quoted;

// The capability strings hosts usually ask about.
const char* const kCapabilities[] = {
    "sendVstEvents",      "sendVstMidiEvent", "receiveVstEvents", "receiveVstMidiEvent",
    "receiveVstTimeInfo", "offline",          "midiProgramNames", "bypass",
};

// Keeps the brackets after a flags value from being empty when no flag has a name to show.
std::string orNone(const std::string& names) {
    return names.empty() ? "none" : names;
}

// Follows the VST 2 convention for canDo: positive is yes, negative is no, and 0 means the plug-in
// gives no definite answer.
const char* answerText(vst2::intptr answer) {
    if (answer > 0)
        return "yes";
    if (answer < 0)
        return "no";
    return "don't know";
}

// Prints the pin count and then one line per pin. kind is the singular word, as the heading adds
// the "s" itself; a count of 0 leaves just the heading.
void printPins(PluginHost& plugin, const char* kind, int count, bool output) {
    std::printf("%ss: %d\n", kind, count);
    for (int i = 0; i < count; ++i) {
        auto pin = output ? plugin.outputPin(i) : plugin.inputPin(i);
        // A pin without properties still gets its line, so the pin lines always match the count
        // above them.
        if (!pin) {
            std::printf("%s %d: no properties\n", kind, i);
            continue;
        }
        // The temporary strings behind these c_str() calls live until printf returns, so they can
        // be passed directly.
        std::printf("%s %d: label %s, short %s, flags 0x%x (%s), arrangement %d\n", kind, i, quoted(pin->label).c_str(),
                    quoted(pin->shortLabel).c_str(), unsigned(pin->flags),
                    orNone(host::pinFlagNames(pin->flags)).c_str(), int(pin->arrangement));
    }
}

} // namespace

// Loads the plug-in with the default host configuration and only queries it: no parameter is set
// and no audio is processed. The parameter values shown are therefore the ones it holds after
// loading.
int runInfo(const Arguments& arguments) {
    // Checked before the word count, so a stray option is named in the message instead of being
    // counted as a file.
    if (const int status = refuseOptions(arguments); status != kExitOk)
        return status;
    if (arguments.size() != 1)
        return fail(kExitUsage, "info takes one plug-in file");
    const std::string& path = arguments[0];
    std::string error;
    auto plugin = PluginHost::load(path, error);
    if (!plugin)
        return fail(kExitFailure, error);

    vst2::int32 id = plugin->uniqueId();
    std::string idText = host::fourCCText(id);
    vst2::intptr category = plugin->category();

    std::printf("file: %s\n", path.c_str());
    std::printf("name: %s\n", quoted(plugin->effectName()).c_str());
    std::printf("vendor: %s\n", quoted(plugin->vendorString()).c_str());
    std::printf("product: %s\n", quoted(plugin->productString()).c_str());
    std::printf("vendor version: %" PRIdPTR "\n", plugin->vendorVersion());
    // The id is shown as text, as a signed decimal and as hex. A dash stands in when fourCCText
    // returns no text.
    std::printf("unique id: %s %d (0x%08x)\n", idText.empty() ? "-" : quoted(idText).c_str(), int(id), unsigned(id));
    std::printf("effect version: %d\n", int(plugin->effect().version));
    std::printf("vst version: %" PRIdPTR "\n", plugin->vstVersion());
    std::printf("category: %s (%" PRIdPTR ")\n", host::categoryName(category).c_str(), category);
    std::printf("flags: 0x%x (%s)\n", unsigned(plugin->flags()),
                orNone(host::effectFlagNames(plugin->flags())).c_str());
    std::printf("programs: %d\n", plugin->numPrograms());
    std::printf("parameters: %d\n", plugin->numParams());
    std::printf("initial delay: %d\n", int(plugin->effect().initialDelay));
    printPins(*plugin, "input", plugin->numInputs(), false);
    printPins(*plugin, "output", plugin->numOutputs(), true);
    for (const char* capability : kCapabilities) {
        vst2::intptr answer = plugin->canDo(capability);
        // The raw number follows the word because answerText looks only at its sign: 1 and 5 both
        // read as "yes".
        std::printf("can do %s: %s (%" PRIdPTR ")\n", capability, answerText(answer), answer);
    }
    for (int i = 0; i < plugin->numParams(); ++i) {
        std::printf("parameter %d: name %s, label %s, value %.6f, display %s\n", i,
                    quoted(plugin->paramName(i)).c_str(), quoted(plugin->paramLabel(i)).c_str(),
                    double(plugin->parameter(i)), quoted(plugin->paramDisplay(i)).c_str());
    }
    return kExitOk;
}

} // namespace korvane::tool
