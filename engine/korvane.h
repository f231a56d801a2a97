// The plug-in's effect object: one per instance. The VST 2 face is a thin
// layer over the engine state kept here.
//
// Threads: processEvents/processReplacing run on the host's audio thread;
// setParameter on any thread; pattern operations on the UI thread. Every
// member that crosses threads is an atomic.
#pragma once

#include "engine/midi_in.h"
#include "engine/model/song.h"
#include "engine/params.h"
#include "vst2/audioeffectx.h"

#include <array>
#include <atomic>
#include <cstdint>

class Gravelin3Editor;

class Korvane : public vst2::AudioEffectX {
public:
    explicit Korvane(vst2::HostCallback audioMaster);
    ~Korvane() override;

    // VST 2 face.
    void suspend() override;
    void resume() override;
    void setSampleRate(float rate) override;
    void setBlockSize(vst2::int32 size) override;
    void processReplacing(float** inputs, float** outputs, vst2::int32 sampleFrames) override;
    void setParameter(vst2::int32 index, float value) override;
    float getParameter(vst2::int32 index) override;
    vst2::int32 getProgram() override { return 0; }
    void setProgram(vst2::int32 program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    void getParameterLabel(vst2::int32 index, char* label) override;
    void getParameterDisplay(vst2::int32 index, char* text) override;
    void getParameterName(vst2::int32 index, char* text) override;
    bool canParameterBeAutomated(vst2::int32 index) override;
    bool getProgramNameIndexed(vst2::int32 category, vst2::int32 index, char* text) override;
    bool getOutputProperties(vst2::int32 index, vst2::VstPinProperties* properties) override;
    vst2::int32 processEvents(vst2::VstEvents* events) override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    vst2::int32 getVendorVersion() override;
    vst2::int32 canDo(char* text) override;
    virtual void process(float** inputs, float** outputs, vst2::int32 sampleFrames);
    virtual bool copyProgram(vst2::int32 destination);

    // Parameter conversions called by setParameter.
    void setWaveform(float v);
    void setSyncType(float v);
    void setDisto(float v);
    void setVolume(float v);
    void setResonance(float v);
    void setPatternSync(float v);
    void setSlideTime(float v);
    void triggerPatternFromParameter(float v);
    void setDistoParam1(float v);
    void setDistoParam2(float v);
    void setPatternSyncDisplay(char* text);

    // Sequencer operations from outside the render loop.
    void setStepLength();
    void triggerPattern(int index, int ignored = 0);

    // Pattern editing (UI thread). Slot -1 is the current pattern.
    Pattern* getCurrentPattern() { return m_currentPattern.load(); }
    void PatternClear();
    void PatternCopy(int slot);
    void PatternPaste(int slot);
    void patternTransposeUp();
    void patternTransposeDown();
    void patternShiftLeft();
    void patternShiftRight();
    void PatternRandom1(int slot);
    void processRandomize(int slot);
    void patternRandom3(int type, int slot);
    void randomParameters();

    // State chunk and pattern files (UI or host thread).
    vst2::int32 getChunk(void** data, bool isPreset = false) override;
    vst2::int32 setChunk(void* data, vst2::int32 byteSize, bool isPreset = false) override;
    void importBank(const char* path, int slot);
    void exportBank(const char* path);
    void importPattern(const char* path, int slot, bool withParams);
    void exportPattern(const char* path);
    void importABLPattern(const char* path, int slot, bool withParams);
    void importABL3Pattern(const char* path, int slot, bool withParams);
    void exportABL2Pattern(const char* path);
    void exportABL3Pattern(const char* path);
    void importPhoscyonPattern(const char* path, int slot);
    void exportPhoscyonPattern(const char* path);

    // Stored value of parameter i as the host set it (0..1); no derivation.
    float storedParam(int index) const { return m_params[std::size_t(index)].load(std::memory_order_relaxed); }

    // Members the editor and other parts read. m_currentStep is the index of
    // the next step to start (0..64 after the last step: readers clamp).
    std::atomic<int> m_syncType{kSyncHost};
    std::atomic<bool> m_internalPlaying{false};
    std::atomic<double> m_hostTempo{120.0};
    std::atomic<int> m_currentStep{0};
    std::atomic<bool> m_hostPlaying{false};
    std::atomic<int> m_currentPatternIndex{0};
    Song* m_song = nullptr;
    std::atomic<Pattern*> m_currentPattern{nullptr};
    Pattern* m_clipboard = nullptr;
    Gravelin3Editor* m_editor = nullptr;
    std::atomic<bool> m_randomizeRequested{false};

    // Parameter-derived state.
    std::atomic<double> m_internalTempo{120.0};
    std::atomic<int> m_slideSamples{5512};
    std::atomic<int> m_gateOffset{0};
    std::atomic<double> m_grooveOffset{0.0};
    std::atomic<int> m_pattSyncMode{kPattSyncAuto};
    std::atomic<double> m_pattSyncBeats{1.0};
    std::atomic<int> m_triggerIndex{0};
    std::atomic<bool> m_recordPattern{false};
    float m_antialias = 1.0f;
    std::atomic<int> m_distoType{0};
    std::atomic<int> m_previousDistoType{0};

    // Sequencer state.
    std::atomic<int> m_samplesPerBeat{22050};
    std::atomic<double> m_samplesPerStep{5512.5};
    std::atomic<double> m_stepLength{0.25};
    std::atomic<double> m_sampleCounter{0.0};
    std::atomic<double> m_beatPosition{0.0};
    std::atomic<double> m_patternPosition{0.0};
    std::atomic<bool> m_switchPending{false};
    std::atomic<Step*> m_recordStep{nullptr};
    std::atomic<Step*> m_previousStep{nullptr};
    std::atomic<Step*> m_nextStep{nullptr};

    // Odd while the audio thread is inside processReplacing; patterns taken
    // out of use are freed only once it has moved on.
    std::atomic<std::uint64_t> m_audioEpoch{0};

    // Voice hand-over flags, raised by setParameter, consumed per block.
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_voiceStopped{true};
    std::atomic<bool> m_hostResync{false};
    std::atomic<bool> m_midiNoteOn{false};
    std::array<std::atomic<int>, 128> m_heldNoteCount{};

    // Output stage flags.
    std::atomic<bool> m_distoSwitched{false};
    std::atomic<bool> m_distoTypeChanged{false};

    std::atomic<bool> m_importLock{true};

    // MIDI input (audio thread only): what processEvents records for the
    // block's renderers and for step recording.
    NoteEvent m_noteEvents[kNoteEventCapacity] = {};
    int m_noteEventCount = 0; // queued events; the MIDI-driven voice reuses it as read position
    std::array<int, kMidiNotes> m_heldOrder{}; // press order of held notes 32..127, for step recording
    int m_lastVelocity = 0;
    bool m_bendSlideOn = false;
    bool m_bendSlideOff = false;
    void setPitchBend(int lsb, int msb);              // lsb, msb: 0..127, else ignored
    void addNoteOn(int note, int velocity, int delta);  // note 0..127, else ignored; velocity clamped to 0..127
    void addNoteOff(int note, int velocity, int delta); // as addNoteOn
    void recordPattern(int note, int velocity, bool on); // notes 32..127, others ignored
    void queueNoteEvent(int type, int note, int velocity, int delta);
    void compactNoteEvents();
    void processMidiMessage(int status, int d1, int d2);

    // Buffers, made outside processing.
    float* m_oscBlock = nullptr;
    float* m_lowRateBuffer = nullptr;
    int m_lowRateCapacity = 0;
    float* m_crossfadeBuffers[2] = {nullptr, nullptr};
    static constexpr int kCrossfadeFrames = 16384;
    float m_fadeBuffer[64] = {};

private:
    // Parameter values handed to the signal blocks (blocks.cpp).
    void applyWaveform(bool square);
    void applyDelayActive(bool on);
    void applyDelaySync(bool on);
    void applyDelayPingPong(bool on);
    void applyDelayTime(float v);
    void applyDelayVolume(float v);
    void applyDelayFeedback(float v);
    void applyDelayTune(float v);
    void retimeDelay(double bpm);
    int delayTimeSamples() const;
    void applyDistoDrive(float v);
    void applyDistoSecond(float v);

    void storeParam(int index, float v) { m_params[std::size_t(index)].store(v, std::memory_order_relaxed); }
    void growLowRateBuffer();
    void updateGateOffset();

    std::array<std::atomic<float>, kNumParams> m_params{};
};

// The factory the entry point calls.
vst2::AudioEffect* createEffectInstance(vst2::HostCallback audioMaster);
