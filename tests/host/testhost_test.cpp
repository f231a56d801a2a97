// The test host: how it drives a plug-in, what it answers and records, how it
// guards itself against a faulty plug-in, and the korvane-host tool on top.
#include "host/lib/describe.h"
#include "host/lib/plugin_host.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using korvane::host::HostConfig;
using korvane::host::MidiMessage;
using korvane::host::PluginHost;

// ---------------------------------------------------------------------------
// A plug-in built into the test binary. It records what the host does to it
// and calls the host back as the test sets it up.

struct FakeSetup {
    // The defaults describe a plug-in that the host accepts: no inputs, two outputs, four
    // parameters. A test changes just the field it is about, and does so before loading, because
    // fakeEntry reads these values once while it fills in the effect record.
    vst2::int32 magic = vst2::kEffectMagic;
    bool returnNull = false;
    bool noDispatcher = false;
    vst2::int32 numInputs = 0;
    vst2::int32 numOutputs = 2;
    vst2::int32 numParams = 4;
};

// The host knows this object by the address of its effect member, and effect.object points back at
// the object itself. It therefore has to stay at one address from the entry call until its host is
// gone, which is why g_fakes holds it through a unique_ptr.
struct FakePlugin {
    vst2::AEffect effect{};
    vst2::HostCallback host = nullptr;

    // Seen while the entry ran.
    vst2::intptr versionInEntry = -1;
    // Starts at -1 so that a test can tell a question that was not asked from one the host
    // answered with 0.
    vst2::intptr rateInEntry = -1;

    // The opcodes in the order the host dispatched them, including those the fake has no answer
    // for. Tests clear it to look at one phase alone; mainsValues is a separate log and keeps its
    // entries when this one is cleared.
    std::vector<vst2::int32> opcodes;
    std::vector<vst2::intptr> mainsValues;
    bool closed = false;

    // What it does in processReplacing.
    bool askTime = false;
    // Passed as the value argument of audioMasterGetTime, naming the fields the plug-in wants. The
    // host hands the last mask back through lastTimeRequest().
    vst2::int32 timeMask = 0;
    int extraFrames = 0; // writes this many samples past the block
    std::vector<vst2::VstMidiEvent> sendInProcess;
    std::vector<std::pair<vst2::int32, float>> automateInProcess;

    // What it saw in processReplacing.
    int processCalls = 0;
    int lastFrames = -1;
    vst2::intptr levelInProcess = -1;
    vst2::intptr levelInEvents = -1;
    std::vector<vst2::VstTimeInfo> times;
    int nullTimes = 0;
    std::vector<std::vector<vst2::VstMidiEvent>> eventsPerCall;
    std::vector<int> processCallOfEvents; // processCalls when each effProcessEvents came
    std::vector<vst2::VstMidiEvent> eventsReadInProcess;
    // Points into the host's own memory and is not a copy. fakeProcess reads through it again to
    // prove that the host keeps the list alive until the block has been processed.
    const vst2::VstEvents* lastEvents = nullptr;

    // Its answers.
    std::string name = "Fake";
    bool fillName = false; // fills the whole buffer with no terminator
    std::vector<std::uint8_t> chunkData{1, 2, 3, 4, 5};
    // Replaces just the returned size. chunkData keeps its real length, so a test can announce a
    // size that does not match the bytes behind the pointer.
    std::optional<vst2::intptr> chunkSize; // none: the data's size
    bool chunkNullPointer = false;
    std::vector<std::uint8_t> chunkReceived;
    vst2::intptr chunkReceivedIndex = -1;
    bool fullPinLabel = false;
    bool hasRect = true;
    // The order is top, left, bottom, right, so this is an editor 621 wide and 437 high.
    vst2::ERect rect{0, 0, 437, 621};
    void* editorWindow = nullptr;
    float params[4] = {0.1f, 0.2f, 0.3f, 0.4f};

    // Calls the host with this plug-in's own effect record, which is how the host tells several
    // loaded plug-ins apart. Tests use it for calls outside processing, and the dispatcher and
    // process functions use it for calls from within.
    vst2::intptr ask(vst2::int32 opcode, vst2::int32 index = 0, vst2::intptr value = 0, void* ptr = nullptr,
                     float opt = 0.0f) {
        return host(&effect, opcode, index, value, ptr, opt);
    }

    // Sends MIDI events to the host in one VstEvents record.
    vst2::intptr sendEvents(std::vector<vst2::VstMidiEvent> events) {
        // Lays the record out in pointer-sized words: the count in word 0, a reserved word 1, then
        // the event pointers from word 2. Two pointer slots are the minimum because VstEvents
        // declares two. One event therefore takes 2 + 2 = 4 words and five events take 2 + 5 = 7.
        // The pointers lead to this function's own copy of the events, so they are valid just for
        // the duration of the call.
        std::vector<std::uintptr_t> block(2 + std::max<std::size_t>(events.size(), 2), 0);
        auto* record = reinterpret_cast<vst2::VstEvents*>(block.data());
        record->numEvents = vst2::int32(events.size());
        auto** list = reinterpret_cast<vst2::VstEvent**>(block.data() + 2);
        for (std::size_t i = 0; i < events.size(); ++i)
            list[i] = reinterpret_cast<vst2::VstEvent*>(&events[i]);
        return ask(vst2::audioMasterProcessEvents, 0, 0, record);
    }
};

// Builds a three-byte MIDI message. Storing a status such as 0x90 in a char can make it negative,
// so code that compares the bytes casts them back to std::uint8_t first.
vst2::VstMidiEvent midiEvent(vst2::int32 delta, std::uint8_t status, std::uint8_t d1, std::uint8_t d2) {
    vst2::VstMidiEvent e{};
    e.type = vst2::kVstMidiType;
    e.byteSize = sizeof e;
    e.deltaFrames = delta;
    e.midiData[0] = char(status);
    e.midiData[1] = char(d1);
    e.midiData[2] = char(d2);
    return e;
}

// The entry function receives nothing but the host callback, so its set-up has to come from a
// global. Changing it after load() has no effect on a plug-in that already exists.
FakeSetup g_setup;
std::vector<std::unique_ptr<FakePlugin>> g_fakes; // owned here so refused plug-ins don't leak

// Works once fakeEntry has filled in the object pointer, which it does before returning the record
// to the host.
FakePlugin& fakeOf(vst2::AEffect* effect) {
    return *static_cast<FakePlugin*>(effect->object);
}

// Copies the terminator too, so "Fake" writes five bytes. There is no length check here: the text
// has to fit the buffer the host passed.
void copyText(void* ptr, const std::string& text) {
    std::memcpy(ptr, text.c_str(), text.size() + 1);
}

// Logs the opcode before looking at it, so opcodes the switch does not handle still show up in the
// order checks. Those get 0 and leave the host's buffer untouched, which is how the tests see a
// plug-in that does not answer, for instance when asked for its vendor.
vst2::intptr fakeDispatcher(vst2::AEffect* effect, vst2::int32 opcode, vst2::int32 index, vst2::intptr value, void* ptr,
                            float) {
    FakePlugin& fake = fakeOf(effect);
    fake.opcodes.push_back(opcode);
    switch (opcode) {
    case vst2::effClose:
        fake.closed = true;
        return 0;
    case vst2::effMainsChanged:
        fake.mainsValues.push_back(value);
        return 0;
    case vst2::effGetEffectName:
        if (fake.fillName)
            std::memset(ptr, 'n', PluginHost::kTextBuffer);
        else
            copyText(ptr, fake.name);
        return 1;
    case vst2::effGetParamName:
        copyText(ptr, "Param " + std::to_string(index));
        // Returns 0 although the text was written. The host has to go by the buffer's content
        // here; a host that went by the return value would lose the name.
        return 0;
    case vst2::effProcessEvents: {
        // Asks from inside the event call, so the test can check that the host already reports the
        // realtime level while it delivers events, before the block itself starts.
        fake.levelInEvents = fake.ask(vst2::audioMasterGetCurrentProcessLevel);
        auto* events = static_cast<const vst2::VstEvents*>(ptr);
        fake.lastEvents = events;
        fake.processCallOfEvents.push_back(fake.processCalls);
        // Copies the events at delivery, to be compared later with what fakeProcess reads through
        // the kept pointer. Taking the address of the first slot and indexing from there reaches
        // past the two slots that VstEvents declares.
        std::vector<vst2::VstMidiEvent> copy;
        for (int i = 0; i < events->numEvents; ++i)
            copy.push_back(*reinterpret_cast<const vst2::VstMidiEvent*>((&events->events[0])[i]));
        fake.eventsPerCall.push_back(copy);
        return 1;
    }
    // The plug-in keeps ownership of the bytes: it stores a pointer to them and returns their
    // size, so the host has to copy them. With chunkNullPointer set, the host's pointer stays as
    // it was while the size still looks plausible.
    case vst2::effGetChunk: {
        if (!fake.chunkNullPointer)
            *static_cast<void**>(ptr) = fake.chunkData.data();
        return fake.chunkSize.value_or(vst2::intptr(fake.chunkData.size()));
    }
    case vst2::effSetChunk: {
        auto* bytes = static_cast<const std::uint8_t*>(ptr);
        // Here value is the byte count and index tells a single program from a whole bank. The
        // bytes are copied because they belong to the host.
        fake.chunkReceived.assign(bytes, bytes + value);
        fake.chunkReceivedIndex = index;
        return 1;
    }
    case vst2::effGetOutputProperties: {
        if (index < 0 || index >= effect->numOutputs)
            return 0;
        auto* pin = static_cast<vst2::VstPinProperties*>(ptr);
        // The memset fills the label up to its last byte and leaves no terminator, so a host that
        // reads it as a C string would run on into the next field.
        if (fake.fullPinLabel)
            std::memset(pin->label, 'L', sizeof pin->label);
        else
            std::snprintf(pin->label, sizeof pin->label, "fake out %d", index + 1);
        // The modulo keeps the number to one digit: index 1 gives "o2" and index 9 gives "o0".
        std::snprintf(pin->shortLabel, sizeof pin->shortLabel, "o%d", (index + 1) % 10);
        pin->flags = vst2::kVstPinIsActive | vst2::kVstPinIsStereo;
        return 1;
    }
    case vst2::effEditGetRect:
        *static_cast<vst2::ERect**>(ptr) = fake.hasRect ? &fake.rect : nullptr;
        return fake.hasRect ? 1 : 0;
    case vst2::effEditOpen:
        fake.editorWindow = ptr;
        return 1;
    default:
        return 0;
    }
}

// Counts the call first and then does its callbacks to the host in a fixed order: level, time,
// events, automation. The output is written last. processCalls is therefore already one higher
// than it was when the events for this block arrived.
void fakeProcess(vst2::AEffect* effect, float**, float** outputs, vst2::int32 frames) {
    FakePlugin& fake = fakeOf(effect);
    ++fake.processCalls;
    fake.lastFrames = frames;
    fake.levelInProcess = fake.ask(vst2::audioMasterGetCurrentProcessLevel);
    if (fake.askTime) {
        // The reply is a pointer squeezed into an integer, and it is 0 when the host withholds the
        // time. The struct belongs to the host, so it is copied for later checks.
        auto* info = reinterpret_cast<const vst2::VstTimeInfo*>(fake.ask(vst2::audioMasterGetTime, 0, fake.timeMask));
        if (info)
            fake.times.push_back(*info);
        else
            ++fake.nullTimes;
    }
    // The events handed over before this block must still be readable now.
    fake.eventsReadInProcess.clear();
    // Reads the kept pointer only if the events came directly before this block. Events for the
    // first block are logged with 0 and the counter is now 1, so 0 == 1 - 1 holds. In a second
    // block without events the test is 0 == 2 - 1, which fails, and the old pointer is left alone.
    if (fake.lastEvents && fake.processCallOfEvents.back() == fake.processCalls - 1)
        for (int i = 0; i < fake.lastEvents->numEvents; ++i)
            fake.eventsReadInProcess.push_back(
                *reinterpret_cast<const vst2::VstMidiEvent*>((&fake.lastEvents->events[0])[i]));
    if (!fake.sendInProcess.empty())
        fake.sendEvents(fake.sendInProcess);
    for (auto [index, value] : fake.automateInProcess)
        fake.ask(vst2::audioMasterAutomate, index, 0, nullptr, value);
    // With extraFrames at 1 and a block of 100, index 100 of each output is written as well, one
    // sample past what the host asked for. The constant 0.5 lets a test see that the output
    // reached it.
    for (int c = 0; c < effect->numOutputs; ++c)
        for (int i = 0; i < frames + fake.extraFrames; ++i)
            outputs[c][i] = 0.5f;
}

// The bound is the size of the params array, not numParams, which a test may set to something
// else. Outside it the answer is -1, a value no stored default has.
float fakeGetParameter(vst2::AEffect* effect, vst2::int32 index) {
    return index >= 0 && index < 4 ? fakeOf(effect).params[index] : -1.0f;
}

void fakeSetParameter(vst2::AEffect* effect, vst2::int32 index, float value) {
    if (index >= 0 && index < 4)
        fakeOf(effect).params[index] = value;
}

vst2::AEffect* fakeEntry(vst2::HostCallback host) {
    if (g_setup.returnNull)
        return nullptr;
    // A refused null entry returns before this line and leaves g_fakes empty. From here on the
    // fake is owned by g_fakes, whether or not the host accepts its record.
    g_fakes.push_back(std::make_unique<FakePlugin>());
    FakePlugin& fake = *g_fakes.back();
    fake.host = host;
    // Plug-ins ask before their record is known, with or without it.
    fake.versionInEntry = host(nullptr, vst2::audioMasterVersion, 0, 0, nullptr, 0.0f);
    // The record is still zeroed here and the host has not been given it yet, so the host has to
    // match this call to the plug-in it is just loading.
    fake.rateInEntry = host(&fake.effect, vst2::audioMasterGetSampleRate, 0, 0, nullptr, 0.0f);
    vst2::AEffect& e = fake.effect;
    e.magic = g_setup.magic;
    e.dispatcher = g_setup.noDispatcher ? nullptr : fakeDispatcher;
    e.processReplacing = fakeProcess;
    e.getParameter = fakeGetParameter;
    e.setParameter = fakeSetParameter;
    e.numInputs = g_setup.numInputs;
    e.numOutputs = g_setup.numOutputs;
    e.numParams = g_setup.numParams;
    e.numPrograms = 1;
    e.flags = vst2::effFlagsCanReplacing | vst2::effFlagsIsSynth;
    e.uniqueID = vst2::fourCC('f', 'a', 'k', 'e');
    e.object = &fake;
    return &e;
}

class FakeHostTest : public ::testing::Test {
protected:
    // g_setup is global and outlives a test, so without this reset a changed field would carry
    // over into the next one.
    void SetUp() override { g_setup = {}; }
    void TearDown() override {
        // The hosts go first. Their destructors still dispatch closing calls into the fakes, which
        // would be gone if g_fakes were cleared before.
        hosts.clear();
        g_fakes.clear();
    }

    // Keeps the host in the fixture and returns a reference that stays valid when further hosts
    // are loaded, since the vector moves the pointers and not the hosts. It expects a set-up the
    // host accepts. Hosts and fakes are appended together, so hosts[1] belongs to fake(1).
    PluginHost& load(const HostConfig& config = {}) {
        std::string error;
        hosts.push_back(PluginHost::fromEntry(fakeEntry, error, config));
        EXPECT_TRUE(hosts.back()) << error;
        return *hosts.back();
    }

    FakePlugin& fake(std::size_t i = 0) { return *g_fakes.at(i); }

    std::vector<std::unique_ptr<PluginHost>> hosts;
};

// ---------------------------------------------------------------------------
// Loading and lifecycle

TEST_F(FakeHostTest, EntryCallsReachTheHostBeingBuilt) {
    HostConfig config;
    config.sampleRate = 48000.0;
    load(config);
    EXPECT_EQ(fake().versionInEntry, 2400);
    EXPECT_EQ(fake().rateInEntry, 48000);
}

TEST_F(FakeHostTest, OpensAndSetsUpOnLoadAndClosesInOrder) {
    HostConfig config;
    config.sampleRate = 96000.0;
    config.blockSize = 300;
    PluginHost& host = load(config);
    // Loading opens the plug-in and then sets rate and block size, in that order. It does not
    // switch it on: effMainsChanged comes with resume().
    EXPECT_EQ(fake().opcodes, (std::vector<vst2::int32>{vst2::effOpen, vst2::effSetSampleRate, vst2::effSetBlockSize}));
    EXPECT_EQ(host.sampleRate(), 96000.0);
    EXPECT_EQ(host.blockSize(), 300);
    host.resume();
    host.openEditor(nullptr);
    // Drops what load, resume and openEditor logged, so the next check sees nothing but the calls
    // made by the destructor: editor closed, processing off, plug-in closed. mainsValues is not
    // cleared and so shows the 1 from resume() followed by the 0 from destruction.
    fake().opcodes.clear();
    hosts.clear();
    EXPECT_EQ(fake().opcodes, (std::vector<vst2::int32>{vst2::effEditClose, vst2::effMainsChanged, vst2::effClose}));
    EXPECT_EQ(fake().mainsValues, (std::vector<vst2::intptr>{1, 0}));
}

TEST_F(FakeHostTest, SetUpChangesWhileResumedSuspendFirst) {
    PluginHost& host = load();
    host.resume();
    fake().opcodes.clear();
    host.setBlockSize(1024);
    host.setSampleRate(48000.0);
    // A change while running is wrapped in off and on, and this happens for both setters. In
    // mainsValues the leading 1 is from resume(), then 0, 1 surrounds the block size and another
    // 0, 1 the sample rate.
    EXPECT_EQ(fake().opcodes,
              (std::vector<vst2::int32>{vst2::effMainsChanged, vst2::effSetBlockSize, vst2::effMainsChanged,
                                        vst2::effMainsChanged, vst2::effSetSampleRate, vst2::effMainsChanged}));
    EXPECT_EQ(fake().mainsValues, (std::vector<vst2::intptr>{1, 0, 1, 0, 1}));
    EXPECT_TRUE(host.resumed());
    // A block of 1024 is accepted, so the new size is in force for the host as well and was not
    // merely passed on to the plug-in.
    EXPECT_TRUE(host.process(1024));
}

struct RefusalCase {
    // Becomes part of the test's name, so it may hold only characters that are valid there.
    const char* what;
    FakeSetup setup;
    const char* errorPart;
    bool closed; // the host still closes a plug-in it could talk to
};

class LoadRefusalTest : public FakeHostTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(LoadRefusalTest, RefusesAFaultyEffectRecord) {
    g_setup = GetParam().setup;
    std::string error;
    auto host = PluginHost::fromEntry(fakeEntry, error);
    EXPECT_FALSE(host);
    EXPECT_NE(error.find(GetParam().errorPart), std::string::npos) << error;
    // The null case returns before it creates a fake, so there is nothing to inspect. In the other
    // cases g_fakes still owns the fake after the host has refused it.
    if (!g_fakes.empty()) {
        EXPECT_EQ(fake().closed, GetParam().closed);
        if (!GetParam().closed) {
            // With a wrong magic or no dispatcher the host must not call through the record at
            // all, not even to open or close the plug-in.
            EXPECT_TRUE(fake().opcodes.empty());
        }
    }
}

// Builds a set-up with one field changed as a single expression, so that it can stand inside the
// parameter list below. It takes a plain function pointer, so the lambdas cannot capture anything.
FakeSetup setupWith(void (*change)(FakeSetup&)) {
    FakeSetup s;
    change(s);
    return s;
}

// The first three faults leave nothing to talk to, so closed is false. The last three have a good
// magic and a dispatcher and fail on their counts alone, so the host is expected to close the
// plug-in before giving up on it.
INSTANTIATE_TEST_SUITE_P(
    Faults, LoadRefusalTest,
    ::testing::Values(
        RefusalCase{"null", setupWith([](FakeSetup& s) { s.returnNull = true; }), "no effect", false},
        RefusalCase{"magic", setupWith([](FakeSetup& s) { s.magic = 0x12345678; }), "magic", false},
        RefusalCase{"dispatcher", setupWith([](FakeSetup& s) { s.noDispatcher = true; }), "dispatcher", false},
        RefusalCase{"outputs", setupWith([](FakeSetup& s) { s.numOutputs = -1; }), "implausible", true},
        RefusalCase{"inputs", setupWith([](FakeSetup& s) { s.numInputs = 1000; }), "implausible", true},
        RefusalCase{"params", setupWith([](FakeSetup& s) { s.numParams = 1 << 30; }), "implausible", true}),
    [](const auto& test) { return std::string(test.param.what); });

struct FileCase {
    const char* what;
    std::string path;
    const char* errorPart;
};

class LoadFileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(LoadFileTest, ReportsWhyAFileDoesNotLoad) {
    std::string error;
    EXPECT_FALSE(PluginHost::load(GetParam().path, error));
    EXPECT_NE(error.find(GetParam().errorPart), std::string::npos) << error;
}

// Three ways to fail: no file, a file that is not a shared library, and a real library without a
// plug-in entry. The last one loads, so its message has to come from the search for the entry
// points. It is named without a folder, which leaves finding it to the system's library search.
INSTANTIATE_TEST_SUITE_P(Files, LoadFileTest,
                         ::testing::Values(FileCase{"missing", "/nonexistent/plug.so", "cannot load"},
                                           FileCase{"notALibrary", KORVANE_SOURCE_DIR "/CMakeLists.txt", "cannot load"},
                                           FileCase{"noEntry", "libm.so.6", "neither VSTPluginMain nor main"}),
                         [](const auto& test) { return std::string(test.param.what); });

TEST_F(FakeHostTest, CallbacksReachTheirOwnHost) {
    HostConfig a, b;
    a.sampleRate = 22050.0;
    b.sampleRate = 88200.0;
    load(a);
    load(b);
    EXPECT_EQ(fake(0).ask(vst2::audioMasterGetSampleRate), 22050);
    EXPECT_EQ(fake(1).ask(vst2::audioMasterGetSampleRate), 88200);
    // Both plug-ins use the same kind of callback, and the effect record passed along decides who
    // gets the call. The automation must land in the second host's record and leave the first one
    // empty.
    fake(1).ask(vst2::audioMasterAutomate, 2, 0, nullptr, 0.5f);
    EXPECT_TRUE(hosts[0]->automation().empty());
    EXPECT_EQ(hosts[1]->automation().size(), 1u);
}

TEST_F(FakeHostTest, CallsFromNoKnownEffectOnlyLearnTheVersion) {
    load();
    // A record that no host has loaded. The version is still answered, because plug-ins ask for it
    // before a record exists, but questions about a particular host's set-up get 0.
    vst2::AEffect stranger{};
    EXPECT_EQ(fake().host(&stranger, vst2::audioMasterVersion, 0, 0, nullptr, 0.0f), 2400);
    EXPECT_EQ(fake().host(&stranger, vst2::audioMasterGetSampleRate, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(fake().host(nullptr, vst2::audioMasterGetBlockSize, 0, 0, nullptr, 0.0f), 0);
}

// ---------------------------------------------------------------------------
// The host's answers

TEST_F(FakeHostTest, ProcessLevelIsRealtimeOnlyOnTheAudioPath) {
    PluginHost& host = load();
    EXPECT_EQ(fake().ask(vst2::audioMasterGetCurrentProcessLevel), vst2::kVstProcessLevelUser);
    // Without a queued event the host would not call effProcessEvents, and levelInEvents would
    // keep its starting value of -1.
    host.queueMidi(MidiMessage::noteOn(0, 60, 100));
    ASSERT_TRUE(host.process(64));
    EXPECT_EQ(fake().levelInEvents, vst2::kVstProcessLevelRealtime);
    EXPECT_EQ(fake().levelInProcess, vst2::kVstProcessLevelRealtime);
    // Asked once more after the block, to check that the host goes back to the user level and does
    // not stay at realtime.
    EXPECT_EQ(fake().ask(vst2::audioMasterGetCurrentProcessLevel), vst2::kVstProcessLevelUser);
}

TEST_F(FakeHostTest, AnswersSetUpQueries) {
    HostConfig config;
    config.blockSize = 128;
    PluginHost& host = load(config);
    // The setters replace what the configuration gave, so the answers below must show 32000 and 77
    // and not the initial block size of 128.
    host.setSampleRate(32000.0);
    host.setBlockSize(77);
    EXPECT_EQ(fake().ask(vst2::audioMasterVersion), 2400);
    EXPECT_EQ(fake().ask(vst2::audioMasterGetSampleRate), 32000);
    EXPECT_EQ(fake().ask(vst2::audioMasterGetBlockSize), 77);
    EXPECT_EQ(fake().ask(vst2::audioMasterGetVendorVersion), PluginHost::kVendorVersion);
    // Refused values leave the set-up as it was.
    host.setSampleRate(0.0);
    host.setSampleRate(std::nan(""));
    host.setBlockSize(0);
    EXPECT_EQ(host.sampleRate(), 32000.0);
    EXPECT_EQ(host.blockSize(), 77);
}

TEST_F(FakeHostTest, VendorAndProductStringsFitThePluginsBuffer) {
    load();
    for (vst2::int32 opcode : {vst2::audioMasterGetVendorString, vst2::audioMasterGetProductString}) {
        // The buffer is larger than the limit and filled with a marker. A length below the limit
        // proves that a terminator was written inside it, and the marker just behind it proves
        // that the host stopped there.
        char buffer[vst2::kVstMaxVendorStrLen + 8];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(fake().ask(opcode, 0, 0, buffer), 1);
        std::size_t length = strnlen(buffer, vst2::kVstMaxVendorStrLen);
        EXPECT_LT(length, std::size_t(vst2::kVstMaxVendorStrLen));
        EXPECT_GT(length, 0u);
        EXPECT_EQ(buffer[vst2::kVstMaxVendorStrLen], 'x'); // nothing past the limit
        EXPECT_EQ(fake().ask(opcode, 0, 0, nullptr), 0);
    }
}

TEST_F(FakeHostTest, CanDoAnswers) {
    load();
    struct {
        const char* capability;
        vst2::intptr answer;
    } cases[] = {
        {"sendVstEvents", 1},
        {"sendVstMidiEvent", 1},
        {"sendVstTimeInfo", 1},
        {"receiveVstEvents", 1},
        {"receiveVstMidiEvent", 1},
        {"sizeWindow", 1},
        {"openFileSelector", 0},
        {"sendVstEventsX", 0},
        {"sendVst", 0},
        {"", 0},
    };
    // "sendVstEventsX" and "sendVst" are one text that goes beyond a known capability and one that
    // stops short of it, so matching by prefix in either direction would fail here.
    for (auto& c : cases)
        EXPECT_EQ(fake().ask(vst2::audioMasterCanDo, 0, 0, const_cast<char*>(c.capability)), c.answer) << c.capability;
    EXPECT_EQ(fake().ask(vst2::audioMasterCanDo, 0, 0, nullptr), 0);
    // A capability text without a terminator is read no further than the host's bound.
    std::vector<char> endless(4096, 'a');
    EXPECT_EQ(fake().ask(vst2::audioMasterCanDo, 0, 0, endless.data()), 0);
}

// ---------------------------------------------------------------------------
// Time info

class TimeInfoTest : public FakeHostTest {
protected:
    void SetUp() override {
        // Has to run before load(), since it resets the g_setup that the entry function reads.
        FakeHostTest::SetUp();
        HostConfig config;
        config.sampleRate = 48000.0;
        config.blockSize = 480;
        host = &load(config);
        fake().askTime = true;
        fake().timeMask = vst2::kVstPpqPosValid | vst2::kVstTempoValid;
    }

    // Returns a reference into fake().times, which the next block may invalidate when the vector
    // grows. Tests that look at more than one block therefore store the result by value. The
    // default of 480 frames at 48000 Hz lasts 10 ms.
    const vst2::VstTimeInfo& block(int frames = 480) {
        EXPECT_TRUE(host->process(frames));
        return fake().times.back();
    }

    PluginHost* host = nullptr;
};

TEST_F(TimeInfoTest, StartingTheTransportIsFlaggedOnceAndPositionAdvances) {
    host->transport().setTempo(150.0);
    const auto stopped = block();
    EXPECT_FALSE(stopped.flags & vst2::kVstTransportPlaying);
    EXPECT_FALSE(stopped.flags & vst2::kVstTransportChanged);
    EXPECT_EQ(stopped.samplePos, 0.0);

    host->transport().setPlaying(true);
    const auto first = block();
    EXPECT_TRUE(first.flags & vst2::kVstTransportPlaying);
    EXPECT_TRUE(first.flags & vst2::kVstTransportChanged);
    // The time describes the start of a block. The first playing block is thus still at 0, and the
    // 480 samples it plays show up in the second.
    EXPECT_EQ(first.samplePos, 0.0);
    EXPECT_EQ(first.sampleRate, 48000.0);
    EXPECT_EQ(first.tempo, 150.0);

    const auto second = block();
    EXPECT_TRUE(second.flags & vst2::kVstTransportPlaying);
    EXPECT_FALSE(second.flags & vst2::kVstTransportChanged);
    EXPECT_EQ(second.samplePos, 480.0);
    // 480 samples are 0.01 s and 150 beats a minute are 2.5 a second, so the position is 0.025
    // quarter notes.
    EXPECT_DOUBLE_EQ(second.ppqPos, 480.0 / 48000.0 * 150.0 / 60.0);
    EXPECT_EQ(host->lastTimeRequest(), vst2::kVstPpqPosValid | vst2::kVstTempoValid);

    host->transport().setPlaying(false);
    const auto stopping = block();
    EXPECT_FALSE(stopping.flags & vst2::kVstTransportPlaying);
    EXPECT_TRUE(stopping.flags & vst2::kVstTransportChanged);
    // 960 is the two playing blocks of 480 samples. Neither the block before the start nor the one
    // after the stop moves the position.
    EXPECT_EQ(block().samplePos, 960.0); // a stopped transport stays where it is
}

TEST_F(TimeInfoTest, BarsAndSignatureFollowTheMusicalPosition) {
    host->transport().setTimeSignature(3, 4);
    host->transport().locate(7.5);
    const auto info = block();
    // The transport is stopped here, so a jump in position sets the changed flag by itself, just
    // as starting and stopping do.
    EXPECT_TRUE(info.flags & vst2::kVstTransportChanged);
    EXPECT_EQ(info.ppqPos, 7.5);
    // A 3/4 bar is three quarter notes long. 7.5 / 3 gives two full bars, so the current one
    // starts at 2 * 3 = 6.
    EXPECT_EQ(info.barStartPos, 6.0);
    EXPECT_EQ(info.timeSigNumerator, 3);
    EXPECT_EQ(info.timeSigDenominator, 4);
    // No tempo has been set, so the expected value rests on the default: 0.5 s a beat, which is
    // 120 beats a minute. 7.5 beats are then 3.75 s, or 180000 samples.
    EXPECT_DOUBLE_EQ(info.samplePos, 7.5 * 0.5 * 48000.0);
    int32_t expected = vst2::kVstPpqPosValid | vst2::kVstTempoValid | vst2::kVstBarsValid | vst2::kVstTimeSigValid;
    EXPECT_EQ(info.flags & expected, expected);

    // 6/8 is six eighths, which is again three quarter notes, so the bar start stays at 6 although
    // both numbers of the signature changed.
    host->transport().setTimeSignature(6, 8);
    EXPECT_EQ(block().barStartPos, 6.0);
    host->transport().setTimeSignature(7, 0); // no bar length: the bar starts at 0
    EXPECT_EQ(block().barStartPos, 0.0);
}

TEST_F(TimeInfoTest, OddTemposArePassedOnAndStopTheMusicalClock) {
    host->transport().setPlaying(true);
    for (double tempo : {0.0, -90.0, std::nan(""), std::numeric_limits<double>::infinity(), 1.0e-9, 1.0e9}) {
        host->transport().locate(2.0);
        host->transport().setTempo(tempo);
        // This block starts at 2.0 whatever the tempo is. The effect of the tempo can be seen only
        // in the position of the following block, so that is the one examined.
        block();
        const auto info = block();
        // NaN does not compare equal to itself, so it needs a check of its own.
        if (std::isnan(tempo))
            EXPECT_TRUE(std::isnan(info.tempo));
        else
            EXPECT_EQ(info.tempo, tempo);
        // Even the tiny tempo has to move the clock: 0.01 s at 1e-9 beats a minute is about
        // 1.7e-13 quarter notes, still well above the spacing of doubles near 2.0. Zero, negative,
        // infinite and NaN tempos must leave the position exactly where locate() put it.
        if (std::isfinite(tempo) && tempo > 0.0)
            EXPECT_GT(info.ppqPos, 2.0) << tempo;
        else
            EXPECT_EQ(info.ppqPos, 2.0) << tempo;
        EXPECT_FALSE(std::isnan(info.ppqPos)) << tempo;
        EXPECT_FALSE(std::isnan(info.barStartPos)) << tempo;
    }
}

TEST_F(TimeInfoTest, ATestCanWithholdTimeInfoOrSomeOfItsFields) {
    host->setTimeInfoAvailable(false);
    ASSERT_TRUE(host->process(480));
    EXPECT_EQ(fake().nullTimes, 1);
    EXPECT_TRUE(fake().times.empty());
    host->setTimeInfoAvailable(true);
    host->transport().setOfferedFlags(vst2::kVstPpqPosValid);
    const auto info = block();
    EXPECT_TRUE(info.flags & vst2::kVstPpqPosValid);
    EXPECT_FALSE(info.flags & vst2::kVstTempoValid);
    // The plug-in asked for the tempo too, but the offered flags limit the answer. The field stays
    // at zero and is not filled in silently without its flag.
    EXPECT_EQ(info.tempo, 0.0);
    // Both requests count, including the first, which was answered with a null pointer.
    EXPECT_EQ(host->timeRequests(), 2);
}

TEST(TransportTest, ClockTicksAreCountedToTheNextTick) {
    korvane::host::Transport transport;
    transport.setSampleRate(48000.0);
    transport.setTempo(120.0);
    // There are 24 clock ticks to a quarter note. At 120 beats a minute and 48000 Hz a quarter
    // note has 24000 samples, so a tick has 1000 and half a tick leaves 500 to go.
    transport.locate(0.5 / 24.0); // half-way between two ticks of 1000 samples
    vst2::VstTimeInfo info{};
    transport.fill(info);
    EXPECT_EQ(info.samplesToNextClock, 500);
}

// ---------------------------------------------------------------------------
// Events and automation from the plug-in

TEST_F(FakeHostTest, CollectsThePluginsEventsWithBlockAndOffset) {
    PluginHost& host = load();
    fake().sendInProcess = {midiEvent(0, 0x90, 48, 100), midiEvent(100, 0x80, 48, 0)};
    ASSERT_TRUE(host.process(256));
    fake().sendInProcess = {midiEvent(7, 0x91, 50, 64)};
    ASSERT_TRUE(host.process(128));
    fake().sendEvents({midiEvent(0, 0xb0, 7, 1)}); // outside processing

    auto events = host.receivedEvents();
    ASSERT_EQ(events.size(), 4u);
    // Blocks are numbered from 0. An event sent between blocks gets the number of blocks processed
    // so far, here 2, with a length of 0 frames and the in-process mark off.
    struct {
        std::uint64_t block;
        int frames;
        bool inProcess;
        vst2::int32 delta;
        std::uint8_t status, d1;
    } expected[] = {{0, 256, true, 0, 0x90, 48},
                    {0, 256, true, 100, 0x80, 48},
                    {1, 128, true, 7, 0x91, 50},
                    {2, 0, false, 0, 0xb0, 7}};
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].block, expected[i].block);
        EXPECT_EQ(events[i].blockFrames, expected[i].frames);
        EXPECT_EQ(events[i].duringProcess, expected[i].inProcess);
        EXPECT_EQ(events[i].type, vst2::kVstMidiType);
        EXPECT_EQ(events[i].deltaFrames, expected[i].delta);
        EXPECT_EQ(events[i].midi[0], expected[i].status);
        EXPECT_EQ(events[i].midi[1], expected[i].d1);
    }
    // Taking the events hands over all four and empties the host's list, whereas the
    // receivedEvents() call above left them in place.
    EXPECT_EQ(host.takeReceivedEvents().size(), 4u);
    EXPECT_TRUE(host.receivedEvents().empty());
}

TEST_F(FakeHostTest, MalformedEventListsAreSkipped) {
    PluginHost& host = load();
    EXPECT_EQ(fake().ask(vst2::audioMasterProcessEvents, 0, 0, nullptr), 1);
    std::uintptr_t negative[4] = {};
    reinterpret_cast<vst2::VstEvents*>(negative)->numEvents = -5;
    fake().ask(vst2::audioMasterProcessEvents, 0, 0, negative);
    // A list with a hole: the host keeps the events it can read.
    vst2::VstMidiEvent note = midiEvent(3, 0x90, 60, 1);
    std::uintptr_t holed[4] = {};
    reinterpret_cast<vst2::VstEvents*>(holed)->numEvents = 2;
    // Words 0 and 1 are the record's head, so word 2 is the first event pointer and stays null,
    // and word 3 is the second. The offset of 3 in the surviving event shows that the host went on
    // past the hole.
    holed[3] = reinterpret_cast<std::uintptr_t>(&note);
    fake().ask(vst2::audioMasterProcessEvents, 0, 0, holed);
    auto events = host.receivedEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].deltaFrames, 3);
}

TEST_F(FakeHostTest, EventsBeyondTheCapacityAreCountedAsDropped) {
    HostConfig config;
    config.eventCapacity = 3;
    PluginHost& host = load(config);
    std::vector<vst2::VstMidiEvent> five(5, midiEvent(0, 0x90, 60, 100));
    fake().sendEvents(five);
    // With room for three, a list of five keeps three events and counts the other two, so a test
    // can notice that its record is incomplete.
    EXPECT_EQ(host.receivedEvents().size(), 3u);
    EXPECT_EQ(host.droppedEvents(), 2u);
}

TEST_F(FakeHostTest, RecordsAutomationAndEditGestures) {
    PluginHost& host = load();
    fake().ask(vst2::audioMasterBeginEdit, 3);
    fake().ask(vst2::audioMasterAutomate, 3, 0, nullptr, 0.25f);
    fake().ask(vst2::audioMasterEndEdit, 3);
    fake().automateInProcess = {{1, 0.75f}};
    ASSERT_TRUE(host.process(32));
    fake().ask(vst2::audioMasterUpdateDisplay);
    // The width travels in the index argument and the height in the value argument. The host only
    // notes the request, for the test to read back.
    fake().ask(vst2::audioMasterSizeWindow, 640, 480);
    auto automation = host.automation();
    // Automation from outside and from inside process() ends up in one list in order of arrival.
    // The begin and end of an edit are counted separately and add no entries to it.
    ASSERT_EQ(automation.size(), 2u);
    EXPECT_EQ(automation[0].index, 3);
    EXPECT_EQ(automation[0].value, 0.25f);
    EXPECT_EQ(automation[1].index, 1);
    EXPECT_EQ(automation[1].value, 0.75f);
    EXPECT_EQ(host.beginEdits(), 1);
    EXPECT_EQ(host.endEdits(), 1);
    EXPECT_EQ(host.displayUpdates(), 1);
    ASSERT_TRUE(host.requestedWindowSize());
    EXPECT_EQ(host.requestedWindowSize()->width, 640);
    EXPECT_EQ(host.requestedWindowSize()->height, 480);
    host.clearAutomation();
    EXPECT_TRUE(host.automation().empty());
}

// ---------------------------------------------------------------------------
// Processing and events to the plug-in

TEST_F(FakeHostTest, QueuedMidiArrivesBeforeTheBlockAndStaysReadableDuringIt) {
    PluginHost& host = load();
    host.queueMidi(MidiMessage::noteOn(10, 60, 100));
    host.queueMidi(MidiMessage::noteOff(200, 60));
    host.queueMidi(MidiMessage::noteOn(300, 62, 90, 3));
    ASSERT_TRUE(host.process(512));
    // The three messages arrive together in a single effProcessEvents call, not one call per
    // message.
    ASSERT_EQ(fake().eventsPerCall.size(), 1u);
    EXPECT_EQ(fake().processCallOfEvents[0], 0); // before the block
    // The same checks run on the copies made at delivery and on what fakeProcess read through the
    // kept pointer. The second set fails if the host reuses or frees its event memory too early.
    for (const auto& events : {fake().eventsPerCall[0], fake().eventsReadInProcess}) {
        ASSERT_EQ(events.size(), 3u);
        EXPECT_EQ(events[0].type, vst2::kVstMidiType);
        EXPECT_EQ(events[0].byteSize, int(sizeof(vst2::VstMidiEvent)));
        EXPECT_EQ(events[0].deltaFrames, 10);
        EXPECT_EQ(std::uint8_t(events[0].midiData[0]), 0x90);
        EXPECT_EQ(events[0].midiData[1], 60);
        EXPECT_EQ(events[0].midiData[2], 100);
        EXPECT_EQ(events[1].deltaFrames, 200);
        EXPECT_EQ(std::uint8_t(events[1].midiData[0]), 0x80);
        // A note-on for channel 3 has the channel in the low four bits of its status: 0x90 | 3 =
        // 0x93.
        EXPECT_EQ(std::uint8_t(events[2].midiData[0]), 0x93);
    }
    ASSERT_TRUE(host.process(512));
    EXPECT_EQ(fake().eventsPerCall.size(), 1u); // nothing queued, no call
}

TEST_F(FakeHostTest, ProcessRefusesBlocksLargerThanTheBlockSize) {
    HostConfig config;
    config.blockSize = 64;
    PluginHost& host = load(config);
    // Both refusals happen before the plug-in is called, as the call count of 0 shows. A block of
    // 0 frames, on the other hand, is valid and does reach the plug-in, so two calls are counted
    // at the end.
    EXPECT_FALSE(host.process(65));
    EXPECT_FALSE(host.process(-1));
    EXPECT_EQ(fake().processCalls, 0);
    EXPECT_TRUE(host.process(0));
    EXPECT_TRUE(host.process(64));
    EXPECT_EQ(fake().processCalls, 2);
    EXPECT_EQ(fake().lastFrames, 64);
    EXPECT_EQ(host.blocksProcessed(), 2u);
    EXPECT_EQ(host.output(0)[63], 0.5f);
    // Outputs 0 and 1 exist and the fake has no inputs, so asking for a channel beyond the count
    // gives a null pointer.
    EXPECT_EQ(host.output(2), nullptr);
    EXPECT_EQ(host.input(0), nullptr);
}

TEST_F(FakeHostTest, WritesPastTheBlockAreDetected) {
    PluginHost& host = load();
    ASSERT_TRUE(host.process(100));
    EXPECT_EQ(host.outputOverruns(), 0);
    fake().extraFrames = 1;
    ASSERT_TRUE(host.process(100));
    // Both outputs were written one sample too far, and the expected count is 1, not 2. The first
    // block, which kept to its 100 frames, added nothing.
    EXPECT_EQ(host.outputOverruns(), 1);
}

TEST_F(FakeHostTest, APluginWithoutOutputsStillGetsValidPointers) {
    g_setup.numOutputs = 0;
    PluginHost& host = load();
    EXPECT_TRUE(host.process(128));
    EXPECT_EQ(host.output(0), nullptr);
}

// ---------------------------------------------------------------------------
// Texts, parameters, chunks, pins, editor

TEST_F(FakeHostTest, TextsFromThePluginAreBoundedAndTerminated) {
    PluginHost& host = load();
    EXPECT_EQ(host.effectName(), "Fake");
    fake().fillName = true;
    // The fake fills the whole buffer, so the host has to give up the last byte for its own
    // terminator, which leaves kTextBuffer - 1 characters.
    EXPECT_EQ(host.effectName(), std::string(PluginHost::kTextBuffer - 1, 'n'));
    EXPECT_EQ(host.paramName(2), "Param 2");
    EXPECT_EQ(host.vendorString(), ""); // not answered: an empty text
}

TEST_F(FakeHostTest, ParametersGoThroughTheRecordsFunctions) {
    PluginHost& host = load();
    EXPECT_EQ(host.parameter(1), 0.2f);
    host.setParameter(1, 0.9f);
    EXPECT_EQ(host.parameter(1), 0.9f);
    EXPECT_EQ(fake().params[1], 0.9f);
}

TEST_F(FakeHostTest, ChunksAreCopiedBothWays) {
    PluginHost& host = load();
    auto chunk = host.chunk();
    ASSERT_TRUE(chunk);
    EXPECT_EQ(*chunk, fake().chunkData);
    EXPECT_EQ(host.setChunk({9, 8, 7}, true), 1);
    EXPECT_EQ(fake().chunkReceived, (std::vector<std::uint8_t>{9, 8, 7}));
    // The true passed to setChunk arrives as index 1, and the plug-in's return value comes back as
    // the result of setChunk.
    EXPECT_EQ(fake().chunkReceivedIndex, 1);
}

TEST_F(FakeHostTest, ImplausibleChunksAreRefused) {
    PluginHost& host = load();
    // None of these sizes may be used to read from the pointer: the fake still has five bytes
    // behind it. The last one is a single byte over the largest chunk the host takes.
    for (vst2::intptr size : {vst2::intptr(0), vst2::intptr(-4), vst2::intptr(PluginHost::kMaxChunk + 1)}) {
        fake().chunkSize = size;
        EXPECT_FALSE(host.chunk()) << size;
    }
    // Goes back to the real size of 5, so that the null pointer is the one remaining fault.
    fake().chunkSize.reset();
    fake().chunkNullPointer = true;
    EXPECT_FALSE(host.chunk());
}

TEST_F(FakeHostTest, PinsAreReadWithBoundedLabels) {
    PluginHost& host = load();
    auto pin = host.outputPin(1);
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->label, "fake out 2");
    EXPECT_EQ(pin->shortLabel, "o2");
    EXPECT_EQ(pin->flags, vst2::kVstPinIsActive | vst2::kVstPinIsStereo);
    EXPECT_FALSE(host.outputPin(2));
    EXPECT_FALSE(host.inputPin(0));
    fake().fullPinLabel = true;
    // A label that fills its field gives the full kVstMaxLabelLen characters. Unlike the name
    // buffer, the field has no byte set aside for a terminator, and the host must stop at its end.
    EXPECT_EQ(host.outputPin(0)->label, std::string(vst2::kVstMaxLabelLen, 'L'));
}

TEST_F(FakeHostTest, EditorCalls) {
    PluginHost& host = load();
    auto rect = host.editorRect();
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->right, 621);
    EXPECT_EQ(rect->bottom, 437);
    fake().hasRect = false;
    EXPECT_FALSE(host.editorRect());

    // Stands in for a window handle. The fake just stores the pointer, so its address is enough to
    // check that it was passed through unchanged.
    int window = 0;
    EXPECT_TRUE(host.openEditor(&window));
    EXPECT_EQ(fake().editorWindow, &window);
    EXPECT_TRUE(host.editorOpen());
    fake().opcodes.clear();
    host.idleEditor();
    host.closeEditor();
    host.idleEditor(); // closed: no call
    host.closeEditor();
    // Four calls on the host lead to two opcodes: once the editor is closed, neither idling nor
    // closing it again reaches the plug-in.
    EXPECT_EQ(fake().opcodes, (std::vector<vst2::int32>{vst2::effEditIdle, vst2::effEditClose}));
}

TEST(DescribeTest, Texts) {
    using namespace korvane::host;
    EXPECT_EQ(fourCCText(vst2::fourCC('g', 'v', 'l', 'd')), "gvld");
    // The code 1 consists of three zero bytes and a 1, which are not printable characters, so the
    // result is an empty text and not rubbish.
    EXPECT_EQ(fourCCText(1), "");
    EXPECT_EQ(categoryName(vst2::kPlugCategSynth), "synth");
    EXPECT_EQ(categoryName(99), "unknown");
    EXPECT_EQ(categoryName(-1), "unknown");
    // Bits with a known name are written as names, and what is left over follows in hexadecimal,
    // so no set bit is lost from the output.
    EXPECT_EQ(effectFlagNames(vst2::effFlagsIsSynth | vst2::effFlagsCanReplacing | 0x4), "can-replacing is-synth 0x4");
    EXPECT_EQ(pinFlagNames(3), "active stereo");
    // Quotes and backslashes get a backslash in front, while a newline and the byte 0xff become \x
    // with two hex digits. The result stays on one line whatever the plug-in's text contains.
    EXPECT_EQ(quoted("a\"b\\c\n\xff"), "\"a\\\"b\\\\c\\x0a\\xff\"");
}

// ---------------------------------------------------------------------------
// A third-party plug-in: DISTRHO's Kars synth from Debian's dpf-plugins-vst.

const char* const kKars = "/usr/lib/vst/Kars-vst.so";

class KarsTest : public ::testing::Test {
protected:
    // A skip or a failed assertion here keeps the test body from running, so the tests can use
    // kars without checking it.
    void SetUp() override {
        if (!std::filesystem::exists(kKars))
            GTEST_SKIP() << "dpf-plugins-vst is not installed";
        HostConfig config;
        config.sampleRate = 48000.0;
        config.blockSize = 256;
        std::string error;
        kars = PluginHost::load(kKars, error, config);
        ASSERT_TRUE(kars) << error;
    }

    std::unique_ptr<PluginHost> kars;
};

TEST(KarsFileTest, AFileNameWithoutFolderIsTheFileHere) {
    if (!std::filesystem::exists(kKars))
        GTEST_SKIP() << "dpf-plugins-vst is not installed";
    auto previous = std::filesystem::current_path();
    // The working directory belongs to the whole process. It is put back before the assertion,
    // because a failing ASSERT_TRUE returns at once and would leave later tests in the wrong
    // folder.
    std::filesystem::current_path(std::filesystem::path(kKars).parent_path());
    std::string error;
    auto kars = PluginHost::load(std::filesystem::path(kKars).filename(), error);
    std::filesystem::current_path(previous);
    ASSERT_TRUE(kars) << error;
    EXPECT_EQ(kars->effectName(), "Kars");
}

TEST_F(KarsTest, ReportsItsIdentity) {
    // Kars exports only the old "main" entry.
    EXPECT_EQ(kars->effectName(), "Kars");
    EXPECT_EQ(kars->vendorString(), "falkTX");
    EXPECT_EQ(korvane::host::fourCCText(kars->uniqueId()), "DKrs");
    EXPECT_EQ(kars->category(), vst2::kPlugCategSynth);
    EXPECT_EQ(kars->vstVersion(), 2400);
    EXPECT_TRUE(kars->flags() & vst2::effFlagsIsSynth);
    EXPECT_TRUE(kars->flags() & vst2::effFlagsCanReplacing);
    EXPECT_EQ(kars->canDo("receiveVstMidiEvent"), 1);
    EXPECT_EQ(kars->numInputs(), 0);
    EXPECT_EQ(kars->numOutputs(), 1);
}

TEST_F(KarsTest, ReportsItsParameters) {
    ASSERT_EQ(kars->numParams(), 3);
    const char* names[] = {"Sustain", "Release", "Volume"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(kars->paramName(i), names[i]);
        float value = kars->parameter(i);
        EXPECT_GE(value, 0.0f);
        EXPECT_LE(value, 1.0f);
        EXPECT_FALSE(kars->paramDisplay(i).empty());
    }
    EXPECT_EQ(kars->paramLabel(2), "%");
    kars->setParameter(2, 0.5f);
    // Allows a few units of rounding, as the plug-in may keep the value in a scale of its own and
    // convert it both ways.
    EXPECT_FLOAT_EQ(kars->parameter(2), 0.5f);
}

TEST_F(KarsTest, PlaysANoteIntoFiniteOutput) {
    kars->resume();
    auto peakOfBlock = [this] {
        EXPECT_TRUE(kars->process(256));
        float peak = 0.0f;
        for (int i = 0; i < 256; ++i) {
            float v = kars->output(0)[i];
            // This check cannot be left to the peak: std::max(peak, NaN) returns peak, so a NaN
            // sample would vanish without a trace.
            EXPECT_TRUE(std::isfinite(v));
            peak = std::max(peak, std::fabs(v));
        }
        return peak;
    };
    EXPECT_EQ(peakOfBlock(), 0.0f); // silent before any note
    kars->queueMidi(MidiMessage::noteOn(10, 57, 110));
    float peak = 0.0f;
    // Eight blocks of 256 are 2048 samples, about 43 ms at 48000 Hz, which gives the note time to
    // sound. The bounds are loose on purpose: clearly audible, but not running away.
    for (int b = 0; b < 8; ++b)
        peak = std::max(peak, peakOfBlock());
    EXPECT_GT(peak, 0.01f);
    EXPECT_LE(peak, 4.0f);
    kars->queueMidi(MidiMessage::noteOff(0, 57));
    // The peaks are ignored here. The blocks run for the finiteness checks inside peakOfBlock
    // while the note is released, and for the overrun count that follows.
    for (int b = 0; b < 4; ++b)
        peakOfBlock();
    EXPECT_EQ(kars->outputOverruns(), 0);
}

// ---------------------------------------------------------------------------
// The korvane-host tool

using testing_support::runTool;
using testing_support::ToolRun;

struct ExitCase {
    const char* what;
    std::string arguments;
    int status;
    const char* outputPart;
};

class ToolExitTest : public ::testing::TestWithParam<ExitCase> {};

// Status 2 stands for a wrong command line and 1 for a plug-in that could not be loaded, while
// asking for help gives 0. The text is searched for anywhere in the output, so the cases need only
// its telling part.
TEST_P(ToolExitTest, ExitStatusAndMessage) {
    ToolRun run = runTool(GetParam().arguments);
    EXPECT_EQ(run.status, GetParam().status) << run.output;
    EXPECT_NE(run.output.find(GetParam().outputPart), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ToolExitTest,
    ::testing::Values(ExitCase{"noCommand", "", 2, "usage: korvane-host COMMAND"},
                      ExitCase{"help", "--help", 0, "info PLUGIN"},
                      ExitCase{"unknownCommand", "frobnicate", 2, "unknown command 'frobnicate'"},
                      ExitCase{"infoWithoutFile", "info", 2, "info takes one plug-in file"},
                      ExitCase{"infoWithTwoFiles", "info a.so b.so", 2, "info takes one plug-in file"},
                      ExitCase{"missingFile", "info /nonexistent/plug.so", 1, "cannot load the plug-in"},
                      ExitCase{"noEntry", "info libm.so.6", 1, "neither VSTPluginMain nor main"}),
    [](const auto& test) { return std::string(test.param.what); });

// Each command's own usage: asked for anywhere on the line, it comes first and
// the command exits 0 without running (render used to take --help for an
// option wanting a value); after an unknown option it follows the message
// that names the option.
struct CommandCase {
    const char* name;
    const char* usagePart; // what its usage line shows after "usage: korvane-host NAME "
};

class ToolCommandUsageTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(ToolCommandUsageTest, HelpPrintsTheCommandsUsageAndExitsZero) {
    const std::string usage = std::string("usage: korvane-host ") + GetParam().name + " " + GetParam().usagePart;
    // The last variant ends in an option with its value missing. Help has to win over that error
    // as well, wherever it stands on the line.
    for (const char* help : {" --help", " -h", " a.so --help", " a.so b.wav --help --bars"}) {
        ToolRun run = runTool(std::string(GetParam().name) + help);
        EXPECT_EQ(run.status, 0) << help << "\n" << run.output;
        // rfind with position 0 matches at the very start or not at all, so this also fails if
        // anything is printed before the usage.
        EXPECT_EQ(run.output.rfind(usage, 0), 0u) << help << "\n" << run.output;
    }
}

TEST_P(ToolCommandUsageTest, AnUnknownOptionNamesItselfAndTheCommandsUsage) {
    ToolRun run = runTool(std::string(GetParam().name) + " --frobnicate a.so b.wav");
    EXPECT_EQ(run.status, 2) << run.output;
    const auto named = run.output.find("unknown option '--frobnicate'");
    const auto usage = run.output.find(std::string("usage: korvane-host ") + GetParam().name + " ");
    // Both texts must be found before their positions are compared: npos is the largest value of
    // its type, so a missing usage would otherwise pass as coming later.
    ASSERT_NE(named, std::string::npos) << run.output;
    ASSERT_NE(usage, std::string::npos) << run.output;
    EXPECT_LT(named, usage) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Commands, ToolCommandUsageTest,
                         ::testing::Values(CommandCase{"info", "PLUGIN"}, CommandCase{"check", "PLUGIN [--only NAMES]"},
                                           CommandCase{"render", "PLUGIN OUT.wav [--rate HZ]"},
                                           CommandCase{"chunk-save", "PLUGIN OUT.b303"},
                                           CommandCase{"chunk-load", "PLUGIN IN.b303 [OUT.b303]"},
                                           CommandCase{"pattern-show", "FILE [--from FORMAT]"},
                                           CommandCase{"pattern-convert", "IN OUT [--from FORMAT]"}),
                         [](const auto& test) {
                             // Test names may not contain a hyphen, so "chunk-save" becomes
                             // "chunk_save".
                             std::string name = test.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(ToolInfoTest, PrintsKarsIdentityPinsCapabilitiesAndParameters) {
    if (!std::filesystem::exists(kKars))
        GTEST_SKIP() << "dpf-plugins-vst is not installed";
    ToolRun run = runTool(std::string("info ") + kKars);
    ASSERT_EQ(run.status, 0) << run.output;
    // Entries that end in a newline fix the whole rest of their line, while those without one
    // leave the end open, such as the display that need only begin with 75. The id is the four
    // letters as bytes, 0x44 0x4b 0x72 0x73, and the flags 0x110 are 0x100 for a synth plus 0x10
    // for replacing.
    for (const char* line :
         {"name: \"Kars\"\n", "vendor: \"falkTX\"\n", "unique id: \"DKrs\" 1145795187 (0x444b7273)\n",
          "vst version: 2400\n", "category: synth (2)\n", "flags: 0x110 (can-replacing is-synth)\n", "programs: 1\n",
          "parameters: 3\n", "inputs: 0\n", "outputs: 1\n", "can do receiveVstMidiEvent: yes (1)\n",
          "can do sendVstMidiEvent: no (-1)\n", "parameter 0: name \"Sustain\", label \"\", value ",
          "parameter 2: name \"Volume\", label \"%\", value 0.750000, display \"75"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
}

} // namespace
