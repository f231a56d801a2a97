// What a host learns before it plays: identity, counts, pins and
// capabilities answer the same every time, and calls a careful host would
// never make (unknown opcodes, bad indexes, null pointers) are refused cleanly.
#include "host/check/session.h"
#include "host/check/suite.h"
#include "host/lib/describe.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace korvane::host::check {

namespace {

constexpr vst2::intptr kPlugCategSynth = 2;

// The order counts: Identity keeps the answers by position, and checkIdentity takes the text for a
// bad answer from the same index.
const char* const kCapabilities[] = {
    "sendVstEvents",      "sendVstMidiEvent", "receiveVstEvents", "receiveVstMidiEvent",
    "receiveVstTimeInfo", "offline",          "midiProgramNames", "bypass"};

struct Identity {
    std::string name, vendor, product;
    vst2::intptr vendorVersion = 0, vstVersion = 0, category = 0;
    // One entry for each pin, empty where the plug-in didn't answer, so an unanswered pin keeps
    // its place in the list.
    std::vector<std::optional<PinInfo>> inputs, outputs;
    std::vector<vst2::intptr> capabilities;
    std::vector<std::string> parameterNames;

    bool operator==(const Identity&) const = default;
};

bool samePin(const std::optional<PinInfo>& a, const std::optional<PinInfo>& b) {
    if (a.has_value() != b.has_value())
        return false;
    return !a || (a->label == b->label && a->shortLabel == b->shortLabel && a->flags == b->flags &&
                  a->arrangement == b->arrangement);
}

bool samePins(const std::vector<std::optional<PinInfo>>& a, const std::vector<std::optional<PinInfo>>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!samePin(a[i], b[i]))
            return false;
    return true;
}

// Asks for each field anew and keeps nothing between calls, so two readings can be compared. The
// pin and parameter counts are asked each time too, and a count that changes shows up as lists of
// different length.
Identity readIdentity(PluginHost& plugin) {
    Identity id;
    id.name = plugin.effectName();
    id.vendor = plugin.vendorString();
    id.product = plugin.productString();
    id.vendorVersion = plugin.vendorVersion();
    id.vstVersion = plugin.vstVersion();
    id.category = plugin.category();
    for (int i = 0; i < plugin.numInputs(); ++i)
        id.inputs.push_back(plugin.inputPin(i));
    for (int i = 0; i < plugin.numOutputs(); ++i)
        id.outputs.push_back(plugin.outputPin(i));
    for (const char* capability : kCapabilities)
        id.capabilities.push_back(plugin.canDo(capability));
    for (int i = 0; i < plugin.numParams(); ++i)
        id.parameterNames.push_back(plugin.paramName(i));
    return id;
}

// Every pin answers or none does.
bool pinsAgree(const std::vector<std::optional<PinInfo>>& pins) {
    // A plug-in without inputs is in order, and front() must not be called on an empty list.
    if (pins.empty())
        return true;
    bool first = pins.front().has_value();
    for (const auto& pin : pins)
        if (pin.has_value() != first)
            return false;
    return true;
}

// Joins the faults with "; ". The checks take an empty string for a pass, so a fault has to come
// with a text that isn't empty.
void addProblem(std::string& problems, const std::string& text) {
    problems += problems.empty() ? text : "; " + text;
}

// Faults of one kind with the indexes that showed them, as one phrase.
// Past kShown indexes of one kind only their number is kept.
class Findings {
public:
    // The kind text is the key, so calls meant for one phrase must pass exactly the same words.
    // Kinds keep the order in which they first came up.
    void add(const std::string& kind, vst2::int32 index) {
        for (Kind& k : m_kinds)
            if (k.kind == kind) {
                // Counts first, then decides whether to show the index. With 20 indexes of one
                // kind the first 16 are listed and count ends at 20, which addTo turns into "and 4
                // more".
                if (++k.count <= kShown)
                    k.indexes += format(", %d", int(index));
                return;
            }
        m_kinds.push_back({kind, format("%d", int(index)), 1});
    }
    void addTo(std::string& problems) const {
        for (const Kind& k : m_kinds)
            addProblem(problems, k.kind + " " + k.indexes +
                                     (k.count > kShown ? format(" and %d more", k.count - kShown) : std::string()));
    }

private:
    static constexpr int kShown = 16;
    struct Kind {
        std::string kind;
        std::string indexes;
        int count = 0;
    };
    std::vector<Kind> m_kinds;
};

} // namespace

// Compares three readings of one instance, then judges the first on its own: id, outputs, flags,
// pins and capability answers, with the parameter values read on top. Faults are gathered, not
// returned at once, so one line can name several.
void checkIdentity(Context& context) {
    context.at("loading");
    auto plugin = context.load();
    if (!plugin)
        return;
    context.at("reading the identity");
    Identity first = readIdentity(*plugin);
    std::string problems;
    for (int round = 0; round < 2; ++round) {
        Identity again = readIdentity(*plugin);
        if (again.name != first.name || again.vendor != first.vendor || again.product != first.product)
            addProblem(problems, "names change between reads");
        if (again.vendorVersion != first.vendorVersion || again.vstVersion != first.vstVersion ||
            again.category != first.category)
            addProblem(problems, "versions or category change between reads");
        if (!samePins(again.inputs, first.inputs) || !samePins(again.outputs, first.outputs))
            addProblem(problems, "pins change between reads");
        if (again.capabilities != first.capabilities)
            addProblem(problems, "capabilities change between reads");
        if (again.parameterNames != first.parameterNames)
            addProblem(problems, "parameter names change between reads");
        // One faulty round is enough; the next would add the same phrases again.
        if (!problems.empty())
            break;
    }
    if (plugin->uniqueId() == 0)
        addProblem(problems, "unique id 0");
    if (plugin->numOutputs() < 1)
        addProblem(problems, "no outputs");
    if (!(plugin->flags() & vst2::effFlagsCanReplacing) || !plugin->effect().processReplacing)
        addProblem(problems, "no replacing processing");
    bool synth = plugin->flags() & vst2::effFlagsIsSynth;
    if (synth != (first.category == kPlugCategSynth))
        addProblem(problems, format("synth flag %s but category %s", synth ? "set" : "clear",
                                    categoryName(first.category).c_str()));
    if (!pinsAgree(first.inputs) || !pinsAgree(first.outputs))
        addProblem(problems, "some pins answer and others don't");
    for (std::size_t i = 0; i < first.capabilities.size(); ++i)
        if (first.capabilities[i] < -1 || first.capabilities[i] > 1)
            addProblem(problems, format("canDo %s answers %ld", kCapabilities[i], long(first.capabilities[i])));
    int badValues = 0;
    for (int i = 0; i < plugin->numParams(); ++i) {
        float v = plugin->parameter(i);
        // Written as a negated range so that NaN counts as bad: a comparison with NaN is false.
        // Testing for v < 0 or v > 1 would let it through.
        if (!(v >= 0.0f && v <= 1.0f))
            ++badValues;
    }
    if (badValues > 0)
        addProblem(problems, format("%d parameters start outside 0..1", badValues));

    std::string pins;
    for (std::size_t i = 0; i < first.outputs.size() && i < 4; ++i)
        pins += (i ? ", " : "") + (first.outputs[i] ? quoted(first.outputs[i]->label) : std::string("-"));
    // When this text is empty the figure shows the id in hex instead. The string made for that is
    // a temporary, but it lives until the whole outer call is done, so its c_str() stays valid
    // there.
    std::string idText = fourCCText(plugin->uniqueId());
    std::string figure = format(
        "%s by %s, id %s, %s, %d in / %d out (%s), parameters %d, programs %d, flags %s, "
        "vst %ld: stable over 3 reads",
        quoted(first.name).c_str(), quoted(first.vendor).c_str(),
        idText.empty() ? format("0x%08x", unsigned(plugin->uniqueId())).c_str() : idText.c_str(),
        categoryName(first.category).c_str(), plugin->numInputs(), plugin->numOutputs(), pins.c_str(),
        plugin->numParams(), plugin->numPrograms(), effectFlagNames(plugin->flags()).c_str(), long(first.vstVersion));
    context.report("identity", problems.empty(), problems.empty() ? figure : problems + " (" + figure + ")");
}

// Sends each opcode twice, first with a null pointer and then with a zeroed buffer, and expects 0
// back and nothing written. The capability texts go through canDo, where only an answer above 0 is
// a fault, so "don't know" and "no" both pass.
void checkUnknownOpcodes(Context& context) {
    context.at("loading");
    auto plugin = context.load();
    if (!plugin)
        return;
    std::vector<vst2::int32> opcodes;
    for (vst2::int32 op = vst2::effGetNumMidiOutputChannels + 1; op <= 255; ++op)
        opcodes.push_back(op);
    // Values that would break a table lookup done without a range check: negative ones, large ones
    // and both ends of int.
    for (vst2::int32 op : {-1, -2, -100, 1000, 65536, INT_MAX, INT_MIN})
        opcodes.push_back(op);
    std::string answered, wrote;
    int count = 0;
    for (vst2::int32 op : opcodes) {
        vst2::intptr answer = 0;
        bool written = false;
        for (bool withBuffer : {false, true}) {
            // Zeroed anew for each call, so a byte other than 0 was written by this call. Zeros
            // written by the plug-in can't be told apart here.
            std::vector<char> buffer(1024, 0);
            context.at(format("opcode %d with %s", int(op), withBuffer ? "a buffer" : "a null pointer"));
            vst2::intptr r = plugin->dispatch(op, 0, 0, withBuffer ? buffer.data() : nullptr, 0.0f);
            ++count;
            // Keeps the first answer that isn't 0, so a refusal with the buffer can't hide an
            // answer given to the null pointer.
            answer = answer != 0 ? answer : r;
            written = written || std::any_of(buffer.begin(), buffer.end(), [](char c) { return c != 0; });
        }
        // Stops adding once the list has 200 characters. It isn't empty by then, so the verdict
        // stays the same while the line keeps a bounded length.
        if (answer != 0 && answered.size() < 200)
            answered += format(" %d->%ld", int(op), long(answer));
        if (written && wrote.size() < 200)
            wrote += format(" %d", int(op));
    }
    // Capability texts no plug-in knows.
    int capabilityYes = 0;
    // Two of these are near misses of real texts, one with an extra letter and a space, one in
    // capitals. A plug-in that compares only the beginning or ignores case may answer yes. The
    // figure gives their number as fixed text.
    for (const char* text : {"", "korvaneCheckNoSuchCapability", "receiveVstMidiEvents ", "RECEIVEVSTEVENTS"}) {
        context.at(format("canDo \"%s\"", text));
        if (plugin->canDo(text) > 0)
            ++capabilityYes;
    }
    std::string problems;
    if (!answered.empty())
        addProblem(problems, "non-zero answers:" + answered);
    if (!wrote.empty())
        addProblem(problems, "wrote into the buffer for:" + wrote);
    if (capabilityYes > 0)
        addProblem(problems, format("%d unknown capability texts answered yes", capabilityYes));
    std::string figure =
        format("%d calls with %zu unknown opcodes and 4 unknown capability texts", count, opcodes.size());
    context.report("unknown-opcodes", problems.empty(),
                   problems.empty() ? figure + ": all refused" : problems + " (" + figure + ")");
}

namespace {

// A text answer into a large zeroed buffer: whether it stayed terminated
// within what a host would have given.
bool textStaysBounded(PluginHost& plugin, vst2::int32 opcode, vst2::int32 index) {
    // Far larger than what the text may fill, so an answer somewhat too long lands inside this
    // buffer, where it can be seen, and not in other memory.
    std::vector<char> buffer(4096, 0);
    plugin.dispatch(opcode, index, 0, buffer.data(), 0.0f);
    // Both halves are needed: a terminator within the first kTextBuffer bytes, and nothing but
    // zeros behind them. An opcode that writes nothing passes, as the buffer starts zeroed;
    // checkTextBuffers fills its buffers with markers to find that case.
    return std::memchr(buffer.data(), 0, PluginHost::kTextBuffer) != nullptr &&
           std::all_of(buffer.begin() + PluginHost::kTextBuffer, buffer.end(), [](char c) { return c == 0; });
}

} // namespace

// Notes the parameter values and the program, makes calls with indexes outside each range, then
// compares. The total is 77 calls: 7 indexes by 7 calls for parameters (49), by 2 for programs
// (14) and by 2 for input and output pins (14).
void checkOutOfRange(Context& context) {
    context.at("loading");
    auto plugin = context.load();
    if (!plugin)
        return;
    PluginHost& p = *plugin;
    std::vector<float> before;
    for (int i = 0; i < p.numParams(); ++i)
        before.push_back(p.parameter(i));
    const vst2::intptr programBefore = p.program();

    std::string problems;
    Findings findings;
    int calls = 0;
    // count itself is the first index past the end, where an off-by-one shows. The list holds only
    // while count is at most 1 << 20, and its length is the "7 bad indexes" of the figure.
    auto badIndexes = [](int count) {
        return std::vector<vst2::int32>{-1, -1000, count, count + 1, 1 << 20, INT_MAX, INT_MIN};
    };
    for (vst2::int32 index : badIndexes(p.numParams())) {
        for (vst2::int32 op : {vst2::effGetParamName, vst2::effGetParamLabel, vst2::effGetParamDisplay}) {
            context.at(format("opcode %d for parameter %d", int(op), int(index)));
            ++calls;
            if (!textStaysBounded(p, op, index))
                findings.add(format("opcode %d writes past 256 bytes for parameter", int(op)), index);
        }
        context.at(format("getParameter(%d)", int(index)));
        p.parameter(index);
        context.at(format("setParameter(%d)", int(index)));
        // A value within 0..1, so that only the index is wrong. The comparison after this loop
        // finds out if it landed in a real parameter, unless that one already stood at 0.75.
        p.setParameter(index, 0.75f);
        context.at(format("effCanBeAutomated for parameter %d", int(index)));
        if (p.canBeAutomated(index))
            findings.add("effCanBeAutomated answers yes for parameter", index);
        context.at(format("effGetParameterProperties for parameter %d", int(index)));
        {
            std::vector<char> buffer(4096, 0);
            if (p.dispatch(vst2::effGetParameterProperties, index, 0, buffer.data(), 0.0f) != 0)
                findings.add("effGetParameterProperties answers for parameter", index);
        }
        calls += 4;
    }
    for (int i = 0; i < p.numParams(); ++i) {
        float v = p.parameter(i);
        // NaN isn't equal to itself, so a parameter that was NaN before and still is needs a test
        // of its own, or it would be reported as changed.
        if (!(v == before[std::size_t(i)] || (std::isnan(v) && std::isnan(before[std::size_t(i)])))) {
            addProblem(problems,
                       format("parameter %d changed from %g to %g", i, double(before[std::size_t(i)]), double(v)));
            break;
        }
    }
    for (vst2::int32 index : badIndexes(p.numPrograms())) {
        context.at(format("effSetProgram %d", int(index)));
        p.setProgram(index);
        context.at(format("effGetProgramNameIndexed %d", int(index)));
        std::vector<char> buffer(4096, 0);
        if (p.dispatch(vst2::effGetProgramNameIndexed, index, -1, buffer.data(), 0.0f) != 0)
            findings.add("effGetProgramNameIndexed answers for program", index);
        calls += 2;
    }
    if (p.program() != programBefore)
        addProblem(problems, format("the program changed from %ld to %ld", long(programBefore), long(p.program())));
    for (bool output : {false, true}) {
        int count = output ? p.numOutputs() : p.numInputs();
        for (vst2::int32 index : badIndexes(count)) {
            context.at(format("%s pin %d", output ? "output" : "input", int(index)));
            ++calls;
            if (output ? p.outputPin(index) : p.inputPin(index))
                findings.add(output ? "output pin answers for" : "input pin answers for", index);
        }
    }
    findings.addTo(problems);
    std::string figure = format("%d calls with 7 bad indexes each for parameters, programs and pins", calls);
    context.report("out-of-range", problems.empty(),
                   problems.empty() ? figure + ": refused, parameters and program unchanged"
                                    : problems + " (" + figure + ")");
}

// The return values aren't judged. A crash fails the check by ending its child process when the
// checks are isolated; what is left to test here is that the plug-in still processes and gives
// finite samples after all the calls.
void checkNullPointers(Context& context) {
    context.at("loading");
    auto plugin = context.load();
    if (!plugin)
        return;
    struct Call {
        vst2::int32 opcode;
        const char* name;
        // For effGetChunk, index 0 asks for the bank and 1 for the program; for effSetChunk, value
        // is the size in bytes.
        vst2::int32 index;
        vst2::intptr value;
    };
    // effSetChunk comes with 0 and with 100 bytes, because a plug-in that checks only the size
    // would go on to read from null.
    const Call calls[] = {
        {vst2::effSetProgramName, "effSetProgramName", 0, 0},
        {vst2::effGetProgramName, "effGetProgramName", 0, 0},
        {vst2::effGetParamLabel, "effGetParamLabel", 0, 0},
        {vst2::effGetParamDisplay, "effGetParamDisplay", 0, 0},
        {vst2::effGetParamName, "effGetParamName", 0, 0},
        {vst2::effEditGetRect, "effEditGetRect", 0, 0},
        {vst2::effGetChunk, "effGetChunk (bank)", 0, 0},
        {vst2::effGetChunk, "effGetChunk (program)", 1, 0},
        {vst2::effSetChunk, "effSetChunk of 0 bytes", 0, 0},
        {vst2::effSetChunk, "effSetChunk of 100 bytes", 0, 100},
        {vst2::effProcessEvents, "effProcessEvents", 0, 0},
        {vst2::effString2Parameter, "effString2Parameter", 0, 0},
        {vst2::effGetProgramNameIndexed, "effGetProgramNameIndexed", 0, -1},
        {vst2::effGetInputProperties, "effGetInputProperties", 0, 0},
        {vst2::effGetOutputProperties, "effGetOutputProperties", 0, 0},
        {vst2::effSetSpeakerArrangement, "effSetSpeakerArrangement", 0, 0},
        {vst2::effGetEffectName, "effGetEffectName", 0, 0},
        {vst2::effGetVendorString, "effGetVendorString", 0, 0},
        {vst2::effGetProductString, "effGetProductString", 0, 0},
        {vst2::effVendorSpecific, "effVendorSpecific", 0, 0},
        {vst2::effCanDo, "effCanDo", 0, 0},
        {vst2::effGetParameterProperties, "effGetParameterProperties", 0, 0},
        {vst2::effGetMidiProgramName, "effGetMidiProgramName", 0, 0},
        {vst2::effGetCurrentMidiProgram, "effGetCurrentMidiProgram", 0, 0},
        {vst2::effGetMidiProgramCategory, "effGetMidiProgramCategory", 0, 0},
        {vst2::effGetMidiKeyName, "effGetMidiKeyName", 0, 0},
        {vst2::effGetSpeakerArrangement, "effGetSpeakerArrangement", 0, 0},
        {vst2::effBeginLoadBank, "effBeginLoadBank", 0, 0},
        {vst2::effBeginLoadProgram, "effBeginLoadProgram", 0, 0},
    };
    int n = 0;
    for (const Call& call : calls) {
        context.at(std::string(call.name) + " with a null pointer");
        plugin->dispatch(call.opcode, call.index, call.value, nullptr, 0.0f);
        ++n;
    }
    // Still alive and still processing.
    context.at("processing after the null pointers");
    plugin->resume();
    Session session(*plugin);
    session.start(120.0);
    session.run(0.1, 512);
    bool finite = session.watch().nonFinite == 0;
    context.report("null-pointers", finite,
                   format("%d calls with a null pointer: no crash%s", n,
                          finite ? ", processing goes on" : ", but non-finite output after them"));
}

} // namespace korvane::host::check

namespace korvane::host::check {

namespace {

// A host's text buffer that it did not clear: marker bytes throughout, the
// host's own kTextBuffer bytes first and a guard behind them.
constexpr std::size_t kMarkedBuffer = 1024;
// Neither is 0, so a buffer left alone can't look terminated. They differ, so bytes left unwritten
// give different texts in the two passes.
constexpr char kMarkers[] = {char(0xa5), '#'};

struct TextAnswer {
    vst2::intptr result = 0;
    bool terminated = false; // a terminator within the host's buffer
    bool guardKept = true; // nothing written behind it
    std::string text;
};

// Makes one call into a buffer full of marker bytes and reads the traces. A single pass can't see
// a write behind the host's part that equals the marker: '#' over '#' looks kept. The pass with
// the other marker shows it, so callers need both.
TextAnswer askIntoMarked(PluginHost& plugin, vst2::int32 opcode, vst2::int32 index, vst2::intptr value, char marker) {
    std::vector<char> buffer(kMarkedBuffer, marker);
    TextAnswer answer;
    answer.result = plugin.dispatch(opcode, index, value, buffer.data(), 0.0f);
    const auto host = buffer.begin() + PluginHost::kTextBuffer;
    const auto end = std::find(buffer.begin(), host, '\0');
    answer.terminated = end != host;
    answer.guardKept = std::all_of(host, buffer.end(), [&](char c) { return c == marker; });
    answer.text.assign(buffer.begin(), end);
    return answer;
}

} // namespace

// Asks each text opcode for its valid indexes and seven bad ones, twice per index with different
// markers. With 10 parameters and 1 program that is 3 * 17 * 2 + 2 * 8 * 2 + 3 * 8 * 2 = 182
// calls.
void checkTextBuffers(Context& context) {
    context.at("loading");
    auto plugin = context.load();
    if (!plugin)
        return;
    PluginHost& p = *plugin;
    // Opcodes that return nothing always leave their text for the host to
    // show; the others only when they answer yes.
    struct TextOpcode {
        vst2::int32 opcode;
        const char* name;
        enum { Parameter, Program, Plain } kind;
        bool answers;
    };
    const TextOpcode opcodes[] = {
        {vst2::effGetParamName, "effGetParamName", TextOpcode::Parameter, false},
        {vst2::effGetParamLabel, "effGetParamLabel", TextOpcode::Parameter, false},
        {vst2::effGetParamDisplay, "effGetParamDisplay", TextOpcode::Parameter, false},
        {vst2::effGetProgramName, "effGetProgramName", TextOpcode::Program, false},
        {vst2::effGetProgramNameIndexed, "effGetProgramNameIndexed", TextOpcode::Program, true},
        {vst2::effGetEffectName, "effGetEffectName", TextOpcode::Plain, true},
        {vst2::effGetVendorString, "effGetVendorString", TextOpcode::Plain, true},
        {vst2::effGetProductString, "effGetProductString", TextOpcode::Plain, true},
    };
    auto indexes = [](int count) {
        std::vector<vst2::int32> list;
        for (int i = 0; i < count; ++i)
            list.push_back(i);
        for (vst2::int32 bad : {-1, -1000, count, count + 1, 1 << 20, INT_MAX, INT_MIN})
            list.push_back(bad);
        return list;
    };
    const vst2::intptr programBefore = p.program();
    Findings findings;
    int calls = 0;
    for (const TextOpcode& op : opcodes) {
        const int count = op.kind == TextOpcode::Parameter ? p.numParams()
                          : op.kind == TextOpcode::Program ? p.numPrograms()
                                                           : 1;
        for (vst2::int32 index : indexes(count)) {
            // effGetProgramName names the current program: it is chosen first
            // (a bad number is refused and leaves the program as it was).
            if (op.opcode == vst2::effGetProgramName) {
                context.at(format("effSetProgram %d", int(index)));
                p.setProgram(index);
            }
            // The program was chosen by setProgram, so effGetProgramName itself is called with 0,
            // while the findings still name the number that was asked for.
            const vst2::int32 at = op.opcode == vst2::effGetProgramName ? 0 : index;
            const vst2::intptr value = op.opcode == vst2::effGetProgramNameIndexed ? -1 : 0;
            context.at(format("%s for index %d", op.name, int(index)));
            TextAnswer first = askIntoMarked(p, op.opcode, at, value, kMarkers[0]);
            TextAnswer second = askIntoMarked(p, op.opcode, at, value, kMarkers[1]);
            calls += 2;
            // Left out only when both passes refused. If one of them answered, both buffers are
            // judged, so an answer that depends on the buffer's old contents doesn't slip by.
            if (op.answers && first.result == 0 && second.result == 0)
                continue;
            // One finding per index, the worst first. The texts are compared last, as they mean
            // something only once both are terminated: a plug-in that writes a terminator at byte
            // 3 but skips byte 0 gives two texts that differ in byte 0.
            if (!first.guardKept || !second.guardKept)
                findings.add(format("%s writes past %d bytes for index", op.name, PluginHost::kTextBuffer), index);
            else if (!first.terminated || !second.terminated)
                findings.add(format("%s leaves the buffer unwritten or unterminated for index", op.name), index);
            else if (first.text != second.text)
                findings.add(format("%s leaves part of the buffer unwritten for index", op.name), index);
        }
    }
    // The effGetProgramName rounds moved the program; this puts back the one that was current at
    // the start.
    p.setProgram(int(programBefore));
    std::string problems;
    findings.addTo(problems);
    const std::string figure = format("%d calls of %zu text opcodes into buffers filled with 2 markers, %d parameters "
                                      "and %d programs, 7 bad indexes each",
                                      calls, std::size(opcodes), p.numParams(), p.numPrograms());
    context.report("text-buffers", problems.empty(),
                   problems.empty() ? figure + ": every text terminated within " +
                                          std::to_string(PluginHost::kTextBuffer) + " bytes, whatever the marker"
                                    : problems + " (" + figure + ")");
}

} // namespace korvane::host::check
