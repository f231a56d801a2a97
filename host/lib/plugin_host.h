// A small, well-behaved VST 2 host for tests and the korvane-host tool. It
// loads any plug-in file, drives it the way a music host does and records what
// the plug-in tells the host. The plug-in is untrusted: its records, counts and
// strings are checked before use.
//
// One thread drives a PluginHost (loading, set-up, processing, reading the
// records between blocks); the plug-in may call back from any thread.
#pragma once

#include "host/lib/transport.h"
#include "platform/vst2/aeffect_abi.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace korvane::host {

struct HostConfig {
    double sampleRate = 44100.0; // answered from the start, even while the plug-in is built
    int blockSize = 512; // 1..65536
    int maxFrames = 0; // blocks may run up to this many frames, past the announced size (0: up to it)
    std::size_t eventCapacity = 65536; // events from the plug-in kept until cleared; later ones are counted as dropped
};

// A MIDI message for the plug-in, placed at a frame of the next block.
struct MidiMessage {
    vst2::int32 deltaFrames = 0;
    std::array<std::uint8_t, 3> bytes{};

    static MidiMessage noteOn(vst2::int32 frame, int note, int velocity, int channel = 0);
    static MidiMessage noteOff(vst2::int32 frame, int note, int channel = 0);
};

// An event the plug-in handed to the host.
struct ReceivedEvent {
    std::uint64_t block = 0; // index of the block being processed, or of the next block when sent outside processing
    int blockFrames = 0; // frames of that block while processing, 0 outside
    bool duringProcess = false;
    std::uint64_t list = 0; // which of the plug-in's hand-overs it came in, counted from 1
    vst2::int32 type = 0;
    vst2::int32 byteSize = 0;
    vst2::int32 deltaFrames = 0;
    vst2::int32 flags = 0;
    std::array<std::uint8_t, 4> midi{}; // MIDI events only
};

struct Automation {
    vst2::int32 index = 0;
    float value = 0.0f;
};

struct PinInfo {
    std::string label;
    std::string shortLabel;
    vst2::int32 flags = 0;
    vst2::int32 arrangement = 0;
};

struct WindowSize {
    int width = 0;
    int height = 0;
};

class PluginHost {
public:
    // Texts from the plug-in are read from zeroed buffers of this size and always terminated.
    static constexpr int kTextBuffer = 256;
    static constexpr int kMaxChannels = 64;
    static constexpr int kMaxCount = 65536; // parameters, programs
    static constexpr std::size_t kMaxChunk = 64u << 20;
    static constexpr int kGuardFrames = 16; // checked past each output block
    static constexpr vst2::int32 kVendorVersion = 1;

    // Why a file can't be a plug-in library to map: missing, not a regular
    // file, not a 64-bit x86-64 ELF file, or cut short; empty when none.
    static std::string fileProblem(const std::string& path);
    // Loads a plug-in file through VSTPluginMain (or the old "main") and opens it,
    // after fileProblem finds nothing. Null with the reason in error on failure.
    static std::unique_ptr<PluginHost> load(const std::string& path, std::string& error, const HostConfig& config = {});
    // The same for an entry function already in this process.
    static std::unique_ptr<PluginHost> fromEntry(vst2::PluginEntry entry, std::string& error,
                                                 const HostConfig& config = {});

    ~PluginHost(); // closes the editor, suspends, closes the plug-in, unloads the file
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    vst2::AEffect& effect() const { return *m_effect; }
    // Any call, passed as it stands, for probing calls a well-behaved host wouldn't make.
    vst2::intptr dispatch(vst2::int32 opcode, vst2::int32 index = 0, vst2::intptr value = 0, void* ptr = nullptr,
                          float opt = 0.0f);

    // Identity.
    std::string effectName();
    std::string vendorString();
    std::string productString();
    vst2::intptr vendorVersion();
    vst2::intptr vstVersion();
    vst2::intptr category();
    vst2::intptr canDo(const std::string& capability);
    vst2::int32 uniqueId() const { return m_effect->uniqueID; }
    vst2::int32 flags() const { return m_effect->flags; }
    int numInputs() const { return m_numInputs; }
    int numOutputs() const { return m_numOutputs; }
    int numParams() const { return m_numParams; }
    int numPrograms() const { return m_numPrograms; }

    // Set-up, outside processing.
    // Both suspend a resumed plug-in for the change and resume it after.
    void setSampleRate(double rate); // > 0
    void setBlockSize(int frames); // 1..65536, sizes the host's buffers
    void resume(); // effMainsChanged on
    void suspend(); // effMainsChanged off
    bool resumed() const { return m_resumed; }
    double sampleRate() const { return m_sampleRate.load(); }
    int blockSize() const { return m_blockSize.load(); }

    // Processing. Queued messages go to the plug-in in one effProcessEvents call
    // just before the next block and stay valid until that block has ended.
    void queueMidi(const MidiMessage& message);
    // Runs one block of 0..max(blockSize, maxFrames) frames; false (nothing called) otherwise.
    bool process(int frames);
    float* input(int channel); // 0..numInputs-1; the test may fill it
    const float* output(int channel) const; // 0..numOutputs-1, the last block's frames
    std::uint64_t blocksProcessed() const { return m_blocks.load(); }
    int outputOverruns() const { return m_overruns; } // blocks in which the plug-in wrote past the frames it was given

    // Parameters; indexes are passed as they stand.
    float parameter(int index);
    void setParameter(int index, float value);
    std::string paramName(int index);
    std::string paramLabel(int index);
    std::string paramDisplay(int index);
    bool canBeAutomated(int index);

    // Programs and chunks.
    vst2::intptr program();
    void setProgram(int program);
    std::string programName();
    void setProgramName(const std::string& name); // passed as it stands, up to 255 characters
    std::optional<std::string> programNameIndexed(int index, int category = -1);
    std::optional<std::vector<std::uint8_t>> chunk(bool preset = false);
    vst2::intptr setChunk(const std::vector<std::uint8_t>& data, bool preset = false);

    // Pins.
    std::optional<PinInfo> inputPin(int index);
    std::optional<PinInfo> outputPin(int index);

    // Editor. The window is the native parent handle (an X11 window id on Linux).
    std::optional<vst2::ERect> editorRect();
    bool openEditor(void* window);
    void idleEditor();
    void closeEditor();
    bool editorOpen() const { return m_editorOpen; }

    // The transport the time info comes from; change it between blocks.
    Transport& transport() { return m_transport; }
    void setTimeInfoAvailable(bool available) { m_timeInfoAvailable = available; } // false: the query answers null
    int timeRequests() const;
    vst2::int32 lastTimeRequest() const; // the flags of the last query

    // What the plug-in told the host. Read them between blocks.
    std::vector<ReceivedEvent> receivedEvents() const;
    std::vector<ReceivedEvent> takeReceivedEvents();
    std::size_t droppedEvents() const;
    std::vector<Automation> automation() const;
    void clearAutomation();
    int beginEdits() const;
    int endEdits() const;
    int displayUpdates() const;
    int ioChanges() const;
    std::optional<WindowSize> requestedWindowSize() const;

    // The host's own answers.
    static const char* vendor() { return "Korvane"; }
    static const char* product() { return "korvane-host"; }
    static bool hostCanDo(const char* capability);

    // The plug-in's calls land here.
    vst2::intptr callback(vst2::int32 opcode, vst2::int32 index, vst2::intptr value, void* ptr, float opt);

private:
    class SuspendScope;
    explicit PluginHost(const HostConfig& config);
    static std::unique_ptr<PluginHost> start(std::unique_ptr<PluginHost> host, vst2::PluginEntry entry,
                                             std::string& error);
    std::string text(vst2::int32 opcode, vst2::int32 index);
    std::optional<PinInfo> pin(vst2::int32 opcode, int index);
    void sizeBuffers();
    int frameLimit() const;
    void sendQueuedEvents();
    void collectEvents(const void* events);
    template <class T>
    T locked(const T& record) const {
        std::lock_guard lock(m_recordLock);
        return record;
    }

    vst2::AEffect* m_effect = nullptr;
    void* m_library = nullptr;
    bool m_keepLoaded = false;
    HostConfig m_config;
    // Atomics: the plug-in may ask for them from any thread while the host's set-up changes them.
    std::atomic<double> m_sampleRate;
    std::atomic<int> m_blockSize;
    int m_numInputs = 0;
    int m_numOutputs = 0;
    int m_numParams = 0;
    int m_numPrograms = 0;
    bool m_resumed = false;
    bool m_editorOpen = false;
    bool m_timeInfoAvailable = true;
    Transport m_transport;

    std::vector<std::vector<float>> m_inputs;
    std::vector<std::vector<float>> m_outputs;
    std::vector<float*> m_inputPtrs;
    std::vector<float*> m_outputPtrs;
    std::vector<float> m_spare; // stands in for a plug-in without inputs or outputs
    int m_lastFrames = 0;
    std::atomic<std::uint64_t> m_blocks{0};
    std::atomic<int> m_processingFrames{0}; // the frames of the block in progress
    int m_overruns = 0;

    std::vector<vst2::VstMidiEvent> m_queued;
    std::vector<std::uintptr_t> m_eventBlock; // a VstEvents record with room for every queued event

    mutable std::mutex m_recordLock;
    std::vector<ReceivedEvent> m_received;
    std::size_t m_dropped = 0;
    std::uint64_t m_lists = 0; // event lists the plug-in handed over
    std::vector<Automation> m_automation;
    int m_beginEdits = 0;
    int m_endEdits = 0;
    int m_displayUpdates = 0;
    int m_ioChanges = 0;
    int m_timeRequests = 0;
    vst2::int32 m_lastTimeRequest = 0;
    std::optional<WindowSize> m_windowSize;
};

} // namespace korvane::host
