// The plug-in validator: each check must catch the fault it exists for, name
// where it happened and let the suite go on when a plug-in crashes or hangs.
// A small synth built into this binary plays the plug-in under test; each
// test switches one fault on.
#include "host/check/check.h"
#include "host/check/korvane_state.h"
#include "host/check/session.h"
#include "host/lib/check_probe.h"
#include "host/lib/plugin_host.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

namespace check = korvane::host::check;
namespace state = korvane::host::check::korvane_state;
using korvane::host::HostConfig;
using korvane::host::PluginHost;

// Each value turns on one branch in the fake's functions below. None has to leave them all on the
// well-behaved side, since a test expects that case to pass the complete suite.
enum class Fault {
    None,
    AllocatesInProcess,
    LocksInProcess,
    NanAtLowRates,
    WritesPastLargeBlocks,
    CrashesAfterSomeBlocks,
    HangsOnItsName,
    CrashesOnNullName,
    OwnClock,
    KeepsNotesOnStop,
    ForgetsSecondParameter,
    TakesDamagedChunks,
    AnswersUnknownOpcodes,
    AutomatesAnyIndex,
    SlowAfterNotes,
    NanFromOddValues,
    RacesOnAPlainField,
    CrashesWhileBuilt,
    OverrunsAHeapBuffer,
    LeavesTextsUnwritten,
    SendsALaterListEarlier,
    RacesOnTheSampleRate,
};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Decides which outcome the tests expect: a sanitizer ends a crashing process with an exit status
// instead of the signal, and it hides the lock calls from the counting.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Read by the fake in the child processes the suite forks.
Fault g_fault = Fault::None;

constexpr int kParams = 2;
// Copied with memcpy in the machine's own byte order, so the four letters come out in this order
// on a little-endian machine.
constexpr std::uint32_t kChunkMagic = 0x4b434846; // "FHCK"

// A two-parameter synth: a sine while the host plays, a note on the MIDI
// output at every sixteenth of the host's tempo, its state as a chunk.
struct FakeSynth {
    // The host is handed a pointer to this member, and its object field leads back to the whole
    // synth. It therefore lives exactly as long as the synth does.
    vst2::AEffect effect{};
    vst2::HostCallback host = nullptr;
    // Set from the automation thread while the audio thread reads them.
    std::atomic<float> params[kParams] = {0.5f, 0.25f};
    double rate = 44100.0;
    double phase = 0.0;
    // The note that still needs a note-off, or -1 when none does.
    int held = -1;
    // The sixteenth that last sent a note. -1 stands for none, so that sixteenth 0 counts as new
    // after a start.
    std::int64_t lastSixteenth = -1;
    std::uint64_t playedFrames = 0;
    long blocks = 0;
    // Set by the first playing block and not cleared again. It separates the silence after notes,
    // which SlowAfterNotes makes expensive, from the silence before them.
    bool tail = false;
    // Owns the bytes that effGetChunk hands out by pointer, so they stay valid after the call
    // until the next effGetChunk rewrites them or the synth is closed.
    std::vector<std::uint8_t> chunk;
    std::mutex lock;
    // The block that AllocatesInProcess holds from one call to the next; effClose frees the last
    // one.
    void* keep = nullptr;
    float plain = 0.0f; // written and read with no care, for the race fault
    float* small = new float[4]; // overrun by its fault
    vst2::VstMidiEvent midi[256];
    // Raw space for a VstEvents: two pointer-sized words for its header, then a pointer for each
    // of the 256 events that midi can hold.
    std::uintptr_t eventBlock[2 + 256];
    int queued = 0;

    vst2::intptr ask(vst2::int32 opcode, vst2::intptr value = 0) { return host(&effect, opcode, 0, value, nullptr, 0); }

    // Collects an event for the hand-over at the end of the block. The 257th and later events of a
    // block are dropped, which keeps both arrays within bounds.
    void queue(int frame, std::uint8_t status, int note, int velocity) {
        if (queued >= 256)
            return;
        vst2::VstMidiEvent& e = midi[queued++];
        // The slots are reused in each block, so the fields not set below must not keep old
        // values.
        e = {};
        e.type = vst2::kVstMidiType;
        e.byteSize = sizeof e;
        e.deltaFrames = frame;
        e.midiData[0] = char(status);
        e.midiData[1] = char(note);
        e.midiData[2] = char(velocity);
    }

    // Hands over the events from index from up to, but not including, to. The list points into
    // midi, so its entries hold only until the next block refills the queue.
    void sendList(int from, int to) {
        auto* events = reinterpret_cast<vst2::VstEvents*>(eventBlock);
        events->numEvents = to - from;
        auto** list = reinterpret_cast<vst2::VstEvent**>(eventBlock + 2);
        for (int i = from; i < to; ++i)
            list[i - from] = reinterpret_cast<vst2::VstEvent*>(&midi[i]);
        host(&effect, vst2::audioMasterProcessEvents, 0, 0, events, 0);
    }

    void send() {
        if (queued == 0)
            return;
        // The faulty hand-over: the block's later half first, then the earlier.
        if (g_fault == Fault::SendsALaterListEarlier && queued >= 4) {
            // Each list is in order by itself; only the second one goes back in time. With 5
            // events the first call sends 2 to 4 and the second 0 and 1. Fewer than 4 could be one
            // note-off and note-on pair on a single frame, where swapping shows no step back in
            // time.
            sendList(queued / 2, queued);
            sendList(0, queued / 2);
        } else {
            sendList(0, queued);
        }
        queued = 0;
    }
};

FakeSynth& fakeOf(vst2::AEffect* e) {
    return *static_cast<FakeSynth*>(e->object);
}

// Copies without a check for null, and CrashesOnNullName relies on that to crash here.
void copyText(void* ptr, const char* text) {
    std::strcpy(static_cast<char*>(ptr), text);
}

vst2::intptr fakeDispatcher(vst2::AEffect* e, vst2::int32 opcode, vst2::int32 index, vst2::intptr value, void* ptr,
                            float opt) {
    FakeSynth& f = fakeOf(e);
    switch (opcode) {
    case vst2::effClose:
        std::free(f.keep);
        delete[] f.small;
        // The effect is a member of the synth, so e points to freed memory from here on.
        delete &f;
        return 1;
    case vst2::effSetSampleRate:
        f.rate = opt;
        return 0;
    case vst2::effGetEffectName:
        // Sleeps in an endless loop, so the call does not return and only the suite's time limit
        // can end it.
        if (g_fault == Fault::HangsOnItsName)
            for (;;)
                std::this_thread::sleep_for(std::chrono::seconds(1));
        // With CrashesOnNullName the null pointer gets past this test and reaches strcpy.
        if (!ptr && g_fault != Fault::CrashesOnNullName)
            return 0;
        copyText(ptr, "Fake Synth");
        return 1;
    case vst2::effGetVendorString:
    case vst2::effGetProductString:
        if (!ptr)
            return 0;
        copyText(ptr, "Fake");
        return 1;
    case vst2::effGetParamName:
    case vst2::effGetParamLabel:
    case vst2::effGetParamDisplay:
        if (!ptr)
            return 0;
        // Reads the rate that effSetSampleRate writes with no lock or atomic. A display asked for
        // on one thread while another sets the rate is a data race.
        if (g_fault == Fault::RacesOnTheSampleRate && opcode == vst2::effGetParamDisplay) {
            std::snprintf(static_cast<char*>(ptr), 64, "%g", f.rate);
            return 0;
        }
        if (index >= 0 && index < kParams) {
            // The return value is the same 0 as for a text that was written, so the untouched
            // buffer is the only sign of the fault.
            if (g_fault == Fault::LeavesTextsUnwritten && opcode == vst2::effGetParamDisplay && index == 1)
                return 0;
            copyText(ptr, opcode == vst2::effGetParamName ? (index ? "Level" : "Pitch") : "x");
        } else {
            copyText(ptr, "");
        }
        return 0;
    case vst2::effGetProgramName:
        if (ptr && g_fault != Fault::LeavesTextsUnwritten)
            copyText(ptr, "Init");
        return 0;
    case vst2::effCanBeAutomated:
        return g_fault == Fault::AutomatesAnyIndex || (index >= 0 && index < kParams) ? 1 : 0;
    case vst2::effGetPlugCategory:
        return vst2::kPlugCategSynth;
    case vst2::effGetVstVersion:
        return 2400;
    // Answers 1 for the two MIDI abilities and -1, a definite no, for others and for a null name.
    case vst2::effCanDo:
        return ptr && (std::strcmp(static_cast<const char*>(ptr), "sendVstMidiEvent") == 0 ||
                       std::strcmp(static_cast<const char*>(ptr), "receiveVstMidiEvent") == 0)
                   ? 1
                   : -1;
    case vst2::effGetOutputProperties:
        if (!ptr || index < 0 || index >= 2)
            return 0;
        std::snprintf(static_cast<vst2::VstPinProperties*>(ptr)->label, 64, "fake out %d", index + 1);
        return 1;
    case vst2::effGetChunk: {
        if (!ptr)
            return 0;
        // Four bytes of magic and two floats make 12 bytes, with parameter i at 4 + 4 * i.
        f.chunk.resize(4 + kParams * sizeof(float));
        std::memcpy(f.chunk.data(), &kChunkMagic, 4);
        for (int i = 0; i < kParams; ++i) {
            float v = f.params[i].load();
            std::memcpy(f.chunk.data() + 4 + 4 * i, &v, sizeof v);
        }
        *static_cast<void**>(ptr) = f.chunk.data();
        return vst2::intptr(f.chunk.size());
    }
    case vst2::effSetChunk: {
        const auto* bytes = static_cast<const std::uint8_t*>(ptr);
        // A chunk is taken only when it has exactly 12 bytes and starts with the magic. Otherwise
        // the parameters stay as they are and the answer is 0.
        const bool whole =
            bytes && value == vst2::intptr(4 + kParams * sizeof(float)) && std::memcmp(bytes, &kChunkMagic, 4) == 0;
        auto take = [&](int i) {
            float v;
            std::memcpy(&v, bytes + 4 + 4 * i, sizeof v);
            f.params[i].store(v);
        };
        // Accepts a chunk without looking at its magic or its full length. Eight bytes are the
        // least that hold the magic and parameter 0, so take(0) still reads within the chunk.
        if (g_fault == Fault::TakesDamagedChunks && bytes && value >= 8) {
            take(0);
            return 1;
        }
        if (!whole)
            return 0;
        take(0);
        // The faulty restore leaves parameter 1 at its old value and still reports success.
        if (g_fault != Fault::ForgetsSecondParameter)
            take(1);
        return 1;
    }
    case vst2::effProcessEvents:
        return 1;
    default:
        // The fault starts at the first number above the highest opcode the host knows, which is
        // why the matching case expects that opcode plus 1 as the first answer.
        return g_fault == Fault::AnswersUnknownOpcodes && opcode > vst2::effGetNumMidiOutputChannels ? 1 : 0;
    }
}

void fakeSetParameter(vst2::AEffect* e, vst2::int32 index, float value) {
    if (index < 0 || index >= kParams)
        return;
    // NaN and infinities become 0 and other values are clamped to 0 to 1. With the fault they are
    // stored as they come; a NaN level or an infinite pitch then makes the sine output NaN.
    if (g_fault != Fault::NanFromOddValues)
        value = std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
    // Unlike params this field is not atomic, so writing it from the automation thread while
    // fakeProcess reads it is a race.
    if (g_fault == Fault::RacesOnAPlainField)
        fakeOf(e).plain = value;
    fakeOf(e).params[index] = value;
}

float fakeGetParameter(vst2::AEffect* e, vst2::int32 index) {
    return index >= 0 && index < kParams ? fakeOf(e).params[index].load() : 0.0f;
}

void burn(int loops) {
    // Volatile keeps the compiler from dropping a loop whose result nobody uses.
    volatile double x = 1.0;
    for (int i = 0; i < loops; ++i)
        x = x * 1.0000001 + 1e-9;
}

void fakeProcess(vst2::AEffect* e, float**, float** outputs, vst2::int32 n) {
    FakeSynth& f = fakeOf(e);
    ++f.blocks;
    // Crashes on the 300th block, well into a run, so that the report has a place in the playing
    // to name.
    if (g_fault == Fault::CrashesAfterSomeBlocks && f.blocks == 300)
        std::raise(SIGSEGV);
    if (g_fault == Fault::AllocatesInProcess) {
        // The new block is taken before the old one is freed and is kept in the synth, so the
        // compiler cannot drop the pair. The first call frees a null pointer, which does nothing.
        void* p = std::malloc(64);
        std::free(f.keep);
        f.keep = p;
    }
    if (g_fault == Fault::LocksInProcess) {
        // Nobody else holds this mutex, so the lock does not wait; the check must object to the
        // call alone.
        std::lock_guard guard(f.lock);
    }
    // The host may answer with null. The synth then counts as stopped, and the tempo falls back to
    // 120.
    const auto* info = reinterpret_cast<const vst2::VstTimeInfo*>(
        f.ask(vst2::audioMasterGetTime, vst2::kVstPpqPosValid | vst2::kVstTempoValid));
    const bool playing = info && (info->flags & vst2::kVstTransportPlaying);
    const bool ownClock = g_fault == Fault::OwnClock;
    const double beatsPerFrame = (ownClock ? 100.0 : info ? info->tempo : 120.0) / 60.0 / f.rate;
    if (playing) {
        f.tail = true;
        for (int i = 0; i < n; ++i) {
            // The faulty clock counts its own frames at 100 BPM.
            const double ppq = ownClock ? double(f.playedFrames++) * beatsPerFrame : info->ppqPos + i * beatsPerFrame;
            // The added 1e-9 makes up for rounding. A position of 0.24999999999 beats gives
            // 3.99999999960 quarters of a sixteenth grid too low by a hair, and would otherwise
            // start its note one frame late.
            const auto sixteenth = std::int64_t(std::floor(ppq * 4.0 + 1e-9));
            if (sixteenth == f.lastSixteenth)
                continue;
            f.lastSixteenth = sixteenth;
            // The old note ends on the frame where the new one starts, and its note-off is queued
            // first, so one note at most is held.
            if (f.held >= 0)
                f.queue(i, 0x80, f.held, 0);
            // The notes climb through twelve semitones from 48 and start over: sixteenth 14 plays
            // 48 + 2 = 50.
            f.held = 48 + int(sixteenth % 12);
            f.queue(i, 0x90, f.held, 100);
        }
    } else {
        // Forgetting the sixteenth lets a restart at the same position send its note again.
        f.lastSixteenth = -1;
        f.playedFrames = 0;
        // A held note ends on the first frame of the first stopped block, and setting held to -1
        // keeps the next blocks from ending it again. KeepsNotesOnStop skips both.
        if (f.held >= 0 && g_fault != Fault::KeepsNotesOnStop) {
            f.queue(0, 0x80, f.held, 0);
            f.held = -1;
        }
    }
    // The default pitch of 0.5 gives 110 * 1.5 = 165 Hz. The phase runs on while the host is
    // stopped, although the output is 0 then.
    const double step = 2.0 * M_PI * 110.0 * (1.0 + f.params[0]) / f.rate;
    for (int i = 0; i < n; ++i) {
        float v = playing ? float(0.3 * f.params[1] * std::sin(f.phase)) : 0.0f;
        f.phase = std::fmod(f.phase + step, 2.0 * M_PI);
        outputs[0][i] = v;
        outputs[1][i] = v;
    }
    // Only one sample in the middle of the right channel is bad, so a check that looks at the left
    // channel or at the block's edges misses it.
    if (g_fault == Fault::NanAtLowRates && f.rate < 12000.0 && n > 0)
        outputs[1][n / 2] = std::numeric_limits<float>::quiet_NaN();
    // Index n is the first sample past the block, so the buffer behind these outputs needs room
    // after its end for the write to be noticed there.
    if (g_fault == Fault::WritesPastLargeBlocks && n > 1000)
        outputs[0][n] = 0.5f;
    // Reads the plain field for the race without changing the sound, as its value is finite and is
    // multiplied by 0.
    if (g_fault == Fault::RacesOnAPlainField)
        outputs[0][0] += 0.0f * f.plain;
    // small holds four floats, so even a block of one frame writes index 4, the first one outside
    // the allocation.
    if (g_fault == Fault::OverrunsAHeapBuffer && n > 0)
        f.small[3 + n] = 1.0f;
    // Blocks while playing, or before the first playing, cost 2000 rounds; silent blocks after
    // notes cost 50000. This imitates a plug-in that slows down while its tail decays.
    if (g_fault == Fault::SlowAfterNotes)
        burn(playing || !f.tail ? 2000 : 50000);
    f.send();
}

vst2::AEffect* fakeEntry(vst2::HostCallback host) {
    // Crashes before the synth exists, so the host has no effect pointer to work with or to close.
    if (g_fault == Fault::CrashesWhileBuilt)
        std::raise(SIGSEGV);
    // Ownership goes to the host with the returned pointer, and the effClose branch deletes the
    // synth.
    auto* f = new FakeSynth;
    f->host = host;
    vst2::AEffect& e = f->effect;
    e.magic = vst2::kEffectMagic;
    e.dispatcher = fakeDispatcher;
    e.setParameter = fakeSetParameter;
    e.getParameter = fakeGetParameter;
    e.processReplacing = fakeProcess;
    e.numPrograms = 1;
    e.numParams = kParams;
    e.numInputs = 0;
    e.numOutputs = 2;
    e.flags = vst2::effFlagsCanReplacing | vst2::effFlagsIsSynth | vst2::effFlagsProgramChunks;
    e.uniqueID = 0x46616b65; // "Fake"
    e.object = f;
    return &e;
}

check::Loader fakeLoader() {
    return [](const HostConfig& config, std::string& error) { return PluginHost::fromEntry(fakeEntry, error, config); };
}

// Runs the named checks on the fake with one fault; results by name.
std::map<std::string, check::Result> runOn(Fault fault, const std::vector<std::string>& only, double timeScale = 1.0) {
    // Must be set before the run, because the forked children get a copy of this variable as it
    // stands at the fork.
    g_fault = fault;
    check::Options options;
    options.only = only;
    options.automationSeconds = 0.3;
    options.timeScale = timeScale;
    std::map<std::string, check::Result> byName;
    for (const check::Result& r : check::run(fakeLoader(), options, [](const check::Result&) {}))
        byName[r.name] = r;
    // Later tests use the same fake in this process and expect it to behave.
    g_fault = Fault::None;
    return byName;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// ---------------------------------------------------------------------------
// A well-behaved plug-in passes; a fault fails exactly the check that looks for it.

TEST(CheckSuiteTest, AWellBehavedPluginPassesEveryCheck) {
    auto results = runOn(Fault::None, {});
    // A check can report several results, so the lines are added up, not the checks. Two results
    // with one name would share a map entry and make the sizes differ.
    std::size_t expected = 0;
    for (const check::CheckInfo& info : check::checkList())
        expected += info.results.size();
    ASSERT_EQ(results.size(), expected);
    for (const auto& [name, r] : results)
        EXPECT_TRUE(r.passed) << name << ": " << r.figure;
    EXPECT_TRUE(contains(results["audio-heap"].figure, "0 allocations and 0 frees")) << results["audio-heap"].figure;
    if (!kSanitized) {
        EXPECT_TRUE(contains(results["audio-locks"].figure, "0 lock calls")) << results["audio-locks"].figure;
    }
    EXPECT_TRUE(contains(results["midi-tempo"].figure, "note-ons over 99 runs")) << results["midi-tempo"].figure;
}

// The check to run and the line to look at are separate because one check can give several lines;
// rates-blocks also reports midi-tempo and hanging-notes. The first field becomes part of the
// test's name, so it may hold only letters, digits and underscores.
struct FaultCase {
    const char* what;
    Fault fault;
    std::string check; // the check to run
    std::string result; // the line that must fail
    std::string says; // part of its figure
};

class CheckFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(CheckFaultTest, FailsTheCheckAndSaysWhy) {
    const FaultCase& c = GetParam();
    if (kSanitized && c.fault == Fault::LocksInProcess)
        GTEST_SKIP() << "a sanitizer keeps the lock calls to itself";
    auto results = runOn(c.fault, {c.check});
    // Looked up with count first, since operator[] would insert an empty result for a missing name
    // and hide that the line was not reported.
    ASSERT_TRUE(results.count(c.result)) << c.result;
    EXPECT_FALSE(results[c.result].passed) << results[c.result].figure;
    EXPECT_TRUE(contains(results[c.result].figure, c.says)) << results[c.result].figure;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CheckFaultTest,
    ::testing::Values(
        FaultCase{"heapOnTheAudioThread", Fault::AllocatesInProcess, "audio-thread", "audio-heap", "allocations and"},
        FaultCase{"lockOnTheAudioThread", Fault::LocksInProcess, "audio-thread", "audio-locks", "lock calls"},
        FaultCase{"nanAtLowRates", Fault::NanAtLowRates, "rates-blocks", "rates-blocks", "(first at 8000 Hz, block 1)"},
        FaultCase{"writesPastTheBlock", Fault::WritesPastLargeBlocks, "variable-blocks", "variable-blocks",
                  "blocks written past their end"},
        FaultCase{"ownClock", Fault::OwnClock, "rates-blocks", "midi-tempo", "tempo off by at most"},
        FaultCase{"notesLeftOn", Fault::KeepsNotesOnStop, "rates-blocks", "hanging-notes", "(first at 8000 Hz"},
        FaultCase{"partialRestore", Fault::ForgetsSecondParameter, "state-round-trip", "state-round-trip",
                  "parameter 1 saved as"},
        FaultCase{"damagedChunkTaken", Fault::TakesDamagedChunks, "bad-chunks", "bad-chunks", "changed it"},
        FaultCase{"unknownOpcodeAnswered", Fault::AnswersUnknownOpcodes, "unknown-opcodes", "unknown-opcodes",
                  "non-zero answers: " + std::to_string(vst2::effGetNumMidiOutputChannels + 1) + "->1 "},
        FaultCase{"badIndexAutomatable", Fault::AutomatesAnyIndex, "out-of-range", "out-of-range",
                  "effCanBeAutomated answers yes for parameter -1, -1000, 2, 3"},
        FaultCase{"slowSilence", Fault::SlowAfterNotes, "denormals", "denormals", "ratio"},
        FaultCase{"nanFromOddAutomation", Fault::NanFromOddValues, "automation", "automation", "non-finite samples"},
        FaultCase{"textsLeftUnwritten", Fault::LeavesTextsUnwritten, "text-buffers", "text-buffers",
                  "effGetParamDisplay leaves the buffer unwritten or unterminated for index 1; effGetProgramName "
                  "leaves the buffer unwritten or unterminated for index 0, -1"},
        FaultCase{"laterListEarlier", Fault::SendsALaterListEarlier, "midi-order", "midi-order",
                  "at the start of a later list), first at 8000 Hz, blocks of 513"}),
    [](const auto& test) { return std::string(test.param.what); });

TEST(CheckSuiteTest, TheOwnClockIsMeasuredAgainstTheHostsTempo) {
    auto results = runOn(Fault::OwnClock, {"variable-blocks"});
    // 100 BPM against the host's 120: a sixth too slow.
    EXPECT_FALSE(results["variable-blocks"].passed);
    // 20 of 120 BPM is 16.66 percent; the text stops after 16.6 and leaves the digits after it
    // open.
    EXPECT_TRUE(contains(results["variable-blocks"].figure, "tempo off by at most 16.6"))
        << results["variable-blocks"].figure;
}

// ---------------------------------------------------------------------------
// A plug-in that crashes or hangs fails its check; the suite goes on.

TEST(CheckIsolationTest, ACrashFailsEveryLineOfItsCheckAndTheNextCheckStillRuns) {
    // The block count belongs to the synth object, so the fault stays on for both checks. Playing
    // reaches the 300th block and loses all three of its lines, while identity ends before that.
    auto results = runOn(Fault::CrashesAfterSomeBlocks, {"rates-blocks", "identity"});
    for (const char* line : {"rates-blocks", "midi-tempo", "hanging-notes"}) {
        EXPECT_FALSE(results[line].passed) << line;
        // A sanitizer catches the signal and ends the process itself.
        EXPECT_TRUE(contains(results[line].figure, kSanitized ? "ended with exit status" : "crashed with signal 11"))
            << results[line].figure;
        EXPECT_TRUE(contains(results[line].figure, "while playing at")) << results[line].figure;
    }
    EXPECT_TRUE(results["identity"].passed) << results["identity"].figure;
}

TEST(CheckIsolationTest, ACrashOnANullPointerNamesTheCall) {
    auto results = runOn(Fault::CrashesOnNullName, {"null-pointers"});
    EXPECT_FALSE(results["null-pointers"].passed);
    EXPECT_TRUE(contains(results["null-pointers"].figure, "while effGetEffectName with a null pointer"))
        << results["null-pointers"].figure;
}

TEST(CheckIsolationTest, AHangIsStoppedAtTheTimeLimit) {
    // 60 s scaled down to about a second.
    auto start = std::chrono::steady_clock::now();
    // A scale of 0.02 turns the 60 s into 1.2 s. The second check shows that stopping the hung one
    // does not end the suite.
    auto results = runOn(Fault::HangsOnItsName, {"identity", "unknown-opcodes"}, 0.02);
    // Far above the scaled limit to allow for a slow machine, yet below the unscaled 60 s, so a
    // scale that is ignored fails here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_FALSE(results["identity"].passed);
    EXPECT_TRUE(contains(results["identity"].figure, "timed out after")) << results["identity"].figure;
    EXPECT_TRUE(contains(results["identity"].figure, "while reading the identity")) << results["identity"].figure;
    EXPECT_TRUE(results["unknown-opcodes"].passed) << results["unknown-opcodes"].figure;
}

// In sanitizer builds the sanitizer's report fails the check it came from.
TEST(CheckSanitizerTest, ARaceFailsTheAutomationCheckUnderThreadSanitizer) {
#if defined(__SANITIZE_THREAD__)
    // Automation writes the plain field on one thread while the audio thread reads it.
    // ThreadSanitizer ends a process in which it found a race with status 66 by default.
    auto results = runOn(Fault::RacesOnAPlainField, {"automation"});
    EXPECT_FALSE(results["automation"].passed);
    EXPECT_TRUE(contains(results["automation"].figure, "exit status 66 (a sanitizer report)"))
        << results["automation"].figure;
#else
    GTEST_SKIP() << "needs a ThreadSanitizer build";
#endif
}

TEST(CheckSanitizerTest, ARaceWithTheSetUpFailsTheThreadMixUnderThreadSanitizer) {
#if defined(__SANITIZE_THREAD__)
    auto results = runOn(Fault::RacesOnTheSampleRate, {"thread-mix"});
    EXPECT_FALSE(results["thread-mix"].passed);
    EXPECT_TRUE(contains(results["thread-mix"].figure, "exit status 66 (a sanitizer report)"))
        << results["thread-mix"].figure;
#else
    GTEST_SKIP() << "needs a ThreadSanitizer build";
#endif
}

TEST(CheckSanitizerTest, AHeapOverrunFailsTheCheckUnderAddressSanitizer) {
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer ends the process at the first write past the four floats, so the check sees
    // an exit status and no result.
    auto results = runOn(Fault::OverrunsAHeapBuffer, {"suspend-resume"});
    EXPECT_FALSE(results["suspend-resume"].passed);
    EXPECT_TRUE(contains(results["suspend-resume"].figure, "ended with exit status"))
        << results["suspend-resume"].figure;
#else
    GTEST_SKIP() << "needs an AddressSanitizer build";
#endif
}

TEST(CheckIsolationTest, APluginThatCrashesWhileBuiltIsRefusedWithoutTakingTheCallerDown) {
    check::Options options;
    std::string error;
    // The healthy fake is loaded first, so that the refusal below can only come from the fault.
    EXPECT_TRUE(check::loads(fakeLoader(), options, error)) << error;
    g_fault = Fault::CrashesWhileBuilt;
    EXPECT_FALSE(check::loads(fakeLoader(), options, error));
    g_fault = Fault::None;
    EXPECT_TRUE(
        contains(error, kSanitized ? "while loading" : "crashed with signal 11 (Segmentation fault) while loading"))
        << error;
}

TEST(CheckIsolationTest, AnUnknownCheckNameFails) {
    // A name that matches no check must give one failing line of its own, or a mistyped name would
    // look like a clean run.
    auto results = runOn(Fault::None, {"no-such-check"});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results["no-such-check"].passed);
}

// ---------------------------------------------------------------------------
// The counting layer counts the plug-in's calls on the processing thread only.

TEST(HeapProbeTest, CountsOnlyInsideThePluginsScope) {
    namespace probe = korvane::host::probe;
    ASSERT_TRUE(probe::countsHeap());
    // A sanitizer keeps the lock calls to itself.
    ASSERT_EQ(probe::countsLocks(), !kSanitized);
    std::mutex m;
    // Through a volatile pointer, so that no malloc and free pair is left out.
    void* volatile block = nullptr;
    auto allocateAndFree = [&] {
        block = std::malloc(32);
        std::free(block);
    };
    // Clears what the test has counted so far, so the numbers below come only from the calls that
    // follow.
    probe::reset();
    allocateAndFree();
    {
        probe::PluginScope plugin;
        allocateAndFree();
        { std::lock_guard guard(m); }
        {
            // Work the host does while the plug-in is calling it is taken out of the count, even
            // though the plug-in's scope around it is still open.
            probe::HostScope host;
            allocateAndFree();
            std::lock_guard guard(m);
        }
    }
    // Another thread's calls are its own.
    std::thread([&] { allocateAndFree(); }).join();
    // What remains is the one malloc, free and lock made directly in the plug-in's scope. The
    // calls before it, in the host's scope and on the other thread add nothing.
    probe::Counts counts = probe::counts();
    EXPECT_EQ(counts.allocations, 1u);
    EXPECT_EQ(counts.frees, 1u);
    EXPECT_EQ(counts.locks, kSanitized ? 0u : 1u);
}

TEST(HeapProbeTest, TheHostsOwnWorkInsideProcessingIsNotCounted) {
    // The fake asks the time and hands MIDI to the host in every block; the
    // host locks its records for both.
    namespace probe = korvane::host::probe;
    std::string error;
    // Runs the fake in this process without a fork, so the counters can be read directly.
    auto plugin = PluginHost::fromEntry(fakeEntry, error);
    ASSERT_TRUE(plugin) << error;
    plugin->resume();
    check::Session session(*plugin);
    session.start(120.0);
    probe::reset();
    session.run(1.0, 512);
    // At 120 BPM a second brings 8 note-ons and 7 note-offs. Without this proof that MIDI reached
    // the host, the zero counts below would say nothing.
    EXPECT_GT(session.takeMidi().size(), 10u);
    EXPECT_EQ(probe::counts().locks, 0u);
    EXPECT_EQ(probe::counts().allocations, 0u);
}

// ---------------------------------------------------------------------------
// The MIDI measures.

check::OutNote on(std::uint64_t frame, int note = 60) {
    return {frame, 0x90, std::uint8_t(note), 100};
}
check::OutNote off(std::uint64_t frame, int note = 60) {
    return {frame, 0x80, std::uint8_t(note), 0};
}

TEST(MidiMeasureTest, GridFitMeasuresTempoAndOffsetFromTheTransportStart) {
    // 120 BPM at 48000 Hz: a sixteenth is 6000 frames.
    std::vector<check::OutNote> notes = {on(1000), on(7000), on(19001), off(20000), on(31000)};
    // Measured from the start at 1000, the note-ons fall on sixteenths 0, 1, 3 and 5, so gaps are
    // allowed. The note-off does not count, and 19001 is one frame late, which gives the largest
    // offset of 1.
    check::GridFit fit = check::fitGrid(notes, 1000, 40000, 48000.0, 120.0);
    EXPECT_EQ(fit.notes, 4);
    EXPECT_NEAR(fit.tempo, 120.0, 0.01);
    EXPECT_DOUBLE_EQ(fit.maxOffset, 1.0);
    // Notes at the 100 BPM spacing read as a slower tempo.
    std::vector<check::OutNote> slow = {on(0), on(7200), on(14400), on(21600), on(28800)};
    // A spacing of 7200 frames instead of 6000 gives 120 * 6000 / 7200 = 100 BPM.
    EXPECT_NEAR(check::fitGrid(slow, 0, 40000, 48000.0, 120.0).tempo, 100.0, 0.01);
    // Notes outside the played span don't count.
    EXPECT_EQ(check::fitGrid(notes, 1000, 19001, 48000.0, 120.0).notes, 2);
}

TEST(MidiMeasureTest, HangingNotesCountOnsWithoutOffsPerChannelAndNote) {
    using N = check::OutNote;
    EXPECT_EQ(check::hangingNotes({on(0), off(10)}), 0);
    EXPECT_EQ(check::hangingNotes({on(0), N{10, 0x90, 60, 0}}), 0); // velocity 0 ends it
    EXPECT_EQ(check::hangingNotes({on(0, 60), off(10, 61)}), 1);
    EXPECT_EQ(check::hangingNotes({N{0, 0x91, 60, 100}, off(10, 60)}), 1); // another channel
    // A note-off ends one note-on, so of two on the same note one is left hanging.
    EXPECT_EQ(check::hangingNotes({on(0), on(5), off(10)}), 1);
    EXPECT_EQ(check::hangingNotes({off(0), on(5)}), 1); // an early off ends nothing
}

// ---------------------------------------------------------------------------
// Korvane's state layout, against the plug-in's own chunk.

TEST(KorvaneStateTest, ReadsAndRewritesThePluginsOwnChunkByteForByte) {
    std::string error;
    auto plugin = PluginHost::load(KORVANE_PLUGIN_PATH, error);
    ASSERT_TRUE(plugin) << error;
    ASSERT_TRUE(state::isKorvane(*plugin));
    auto chunk = plugin->chunk();
    ASSERT_TRUE(chunk);
    auto parsed = state::parse(*chunk);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->parameters.size(), 29u);
    ASSERT_EQ(parsed->patterns.size(), 64u);
    EXPECT_EQ(parsed->patterns[0].steps.size(), 16u);
    EXPECT_EQ(parsed->patterns[63].name, "pattern 64");
    // Only equal bytes show that parsing keeps everything the chunk holds; a field that was read
    // but dropped would change the rebuilt chunk.
    EXPECT_EQ(state::build(*parsed), *chunk);
}

TEST(KorvaneStateTest, RandomPatternsGoInAndComeBack) {
    std::string error;
    auto plugin = PluginHost::load(KORVANE_PLUGIN_PATH, error);
    ASSERT_TRUE(plugin) << error;
    // The fixed seed gives the same patterns in each run, so a failure can be repeated.
    std::mt19937 random(7);
    state::State written;
    // The chunk carries parameters as well as patterns, so the plug-in's own values are filled in
    // and only the patterns change.
    for (int i = 0; i < plugin->numParams(); ++i)
        written.parameters.push_back(plugin->parameter(i));
    written.patterns = state::randomPatterns(random);
    // All 64 must differ from the default, or a plug-in that ignored the chunk could still give
    // some of them back correctly.
    EXPECT_EQ(state::patternsNotDefault(written.patterns), 64);
    plugin->setChunk(state::build(written));
    // A missing chunk becomes an empty one, which parse refuses, so the assertion below reports
    // it.
    auto back = state::parse(plugin->chunk().value_or(std::vector<std::uint8_t>{}));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->patterns, written.patterns);
}

TEST(KorvaneStateTest, ParsingRefusesChunksThatDoNotHoldWhatTheyDeclare) {
    std::mt19937 random(3);
    state::State s;
    s.parameters.assign(29, 0.5f);
    s.patterns = state::randomPatterns(random);
    const std::vector<std::uint8_t> whole = state::build(s);
    ASSERT_TRUE(state::parse(whole));
    EXPECT_EQ(state::parse(whole)->patterns, s.patterns);
    // The cuts run from an empty chunk to one that lacks only its last byte; each must be refused,
    // not read in part.
    for (std::size_t cut : {std::size_t(0), std::size_t(119), std::size_t(121), whole.size() - 1})
        EXPECT_FALSE(state::parse(std::vector<std::uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(cut))))
            << cut;
    auto wrongVersion = whole;
    wrongVersion[0] = 3;
    EXPECT_FALSE(state::parse(wrongVersion));
    auto moreParameters = whole;
    // Declares 30 parameters where 29 were written, so the count no longer agrees with the bytes
    // that follow.
    moreParameters[2] = 30;
    EXPECT_FALSE(state::parse(moreParameters));
}

// ---------------------------------------------------------------------------
// The tool.

using testing_support::runTool;
using testing_support::ToolRun;

// The cases show three exit statuses: 0 when the tool did what was asked, 1 when a check fails or
// the plug-in does not load, and 2 when the arguments are wrong.
struct ToolCase {
    const char* what;
    std::string arguments;
    int status;
    const char* outputPart;
};

class CheckToolTest : public ::testing::TestWithParam<ToolCase> {};

TEST_P(CheckToolTest, ExitStatusAndOutput) {
    ToolRun run = runTool(GetParam().arguments);
    EXPECT_EQ(run.status, GetParam().status) << run.output;
    EXPECT_TRUE(contains(run.output, GetParam().outputPart)) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CheckToolTest,
    ::testing::Values(ToolCase{"noFile", "check", 2, "check takes one plug-in file"},
                      ToolCase{"twoFiles", "check a.so b.so", 2, "check takes one plug-in file"},
                      ToolCase{"unknownOption", "check a.so --fast", 2, "unknown option '--fast'"},
                      ToolCase{"badSeconds", "check a.so --seconds 0", 2, "--seconds takes a time"},
                      ToolCase{"missingFile", "check /nonexistent/plug.so", 1, "cannot load the plug-in"},
                      ToolCase{"list", "check --list", 0,
                               "audio-thread       heap and lock calls on the processing thread"},
                      ToolCase{"onePassing", std::string("check ") + KORVANE_PLUGIN_PATH + " --only identity", 0,
                               "PASS identity           \"Korvane\" by \"Mirrowdale\", id gvld"},
                      ToolCase{"unknownCheck", std::string("check ") + KORVANE_PLUGIN_PATH + " --only identity,nothing",
                               1, "FAIL nothing            no such check"}),
    [](const auto& test) { return std::string(test.param.what); });

// Through the window's own import paths (an X display and a stand-in
// chooser): the host's record of every parameter ends as the plug-in's.
TEST(CheckToolTest, TheHostIsToldOfWhatTheWindowImports) {
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs an X display";
    ToolRun run =
        runTool(std::string("check ") + KORVANE_PLUGIN_PATH + " --only host-record", testing_support::windowEnv());
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(contains(run.output, "PASS host-record")) << run.output;
    EXPECT_TRUE(contains(run.output, "wrong: none; bank:")) << run.output;
    // The space before the 0 matters: without it a figure such as 10 values told would match too.
    EXPECT_FALSE(contains(run.output, " 0 values told")) << run.output;
}

TEST(CheckToolTest, AThirdPartyPluginsFailuresAreReportedAndTheSuiteEnds) {
    const char* kars = "/usr/lib/vst/Kars-vst.so";
    if (!std::filesystem::exists(kars))
        GTEST_SKIP() << "dpf-plugins-vst is not installed";
    // Kars answers for program indexes it doesn't have.
    ToolRun run = runTool(std::string("check ") + kars + " --only out-of-range,identity");
    // One failed check is enough for status 1, even though identity passed.
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(contains(run.output, "PASS identity ")) << run.output;
    EXPECT_TRUE(contains(run.output, "FAIL out-of-range ")) << run.output;
    EXPECT_TRUE(contains(run.output, "1 of 2 checks passed")) << run.output;
}

} // namespace
