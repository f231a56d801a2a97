// The plug-in's effect object: one per instance. The VST 2 face is a thin
// layer over the engine state kept here.
//
// The class is spread over chapter files; each section below declares what
// its file defines, and the members it owns:
//
//   chapter                     holds                                        runs on
//   korvane.cpp                 construction, the VST 2 face, buffers        host (not audio)
//   parameters.cpp              host parameters: conversions and texts       any thread
//   parameter_wiring.cpp        values handed on to the signal blocks        any thread
//   block_entry.cpp             the host block cut into slices               audio
//   output_stage.cpp            distortion, its crossfades, master volume    audio
//   low_rate.cpp                host rates below 22050 Hz                    audio
//   sequencer_clock.cpp         the pattern-driven renderer: clock, steps    audio
//   sequencer_control.cpp       step times, triggers, switches, recording    UI; audio at block start
//   voice.cpp, voice_chain.h    the voice: set-up, note starts, the chain    audio
//   midi_in.cpp                 MIDI input recorded for the block            audio
//   midi_voice.cpp              the MIDI-driven voice                        audio; play/stop any
//   midi_out.cpp                MIDI output handed to the host               audio
//   pattern_edit.cpp            pattern operations and randomisers           UI
//   pattern_slots.cpp           whole patterns into slots, retiring          UI
//   files/state_chunk.cpp       state chunk and bank files                   UI or host
//   files/own_pattern.cpp       the own pattern file                         UI
//   files/text_pattern.cpp      the text patterns                            UI
//   files/xml_pattern.cpp       the XML patterns                             UI
//
// Threads: processEvents/processReplacing run on the host's audio thread;
// setParameter on any thread; pattern operations on the UI thread. Every
// member that crosses threads is an atomic.
#pragma once

#include "dsplib/studio/genlib/downsampler4x.h"
#include "dsplib/studio/genlib/upsampler4x.h"
#include "engine/dsp/clipper12.h"
#include "engine/dsp/cruncher.h"
#include "engine/dsp/delay.h"
#include "engine/dsp/iir.h"
#include "engine/dsp/oscillator.h"
#include "engine/dsp/overdrive.h"
#include "engine/dsp/param_smooth.h"
#include "engine/dsp/take_request.h"
#include "engine/dsp/valve.h"
#include "engine/dsp/voice_filter.h"
#include "engine/editor_link.h"
#include "engine/midi_in.h"
#include "engine/midi_out.h"
#include "engine/model/song.h"
#include "engine/params.h"
#include "engine/pattern_retire.h"
#include "platform/vst2/audioeffectx.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class Korvane : public vst2::AudioEffectX {
    // ---------------------------------------------------------------- korvane.cpp
    // Construction and the VST 2 face; the buffers are made here, outside
    // processing.
public:
    explicit Korvane(vst2::HostCallback audioMaster);
    ~Korvane() override;

    void suspend() override;
    void resume() override;
    void setSampleRate(float rate) override;
    void setBlockSize(vst2::int32 size) override;
    vst2::int32 getProgram() override { return 0; }
    void setProgram(vst2::int32 program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    bool canParameterBeAutomated(vst2::int32 index) override;
    bool getProgramNameIndexed(vst2::int32 category, vst2::int32 index, char* text) override;
    bool getOutputProperties(vst2::int32 index, vst2::VstPinProperties* properties) override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    vst2::int32 getVendorVersion() override;
    vst2::int32 canDo(char* text) override;
    virtual void process(float** inputs, float** outputs, vst2::int32 sampleFrames);
    virtual bool copyProgram(vst2::int32 destination);

    // Members other parts read (the window through the named reads below):
    //   m_syncType            0 host sync, 1 internal clock, 2 midi in
    //   m_internalPlaying     the internal transport runs (sync type 1)
    //   m_hostTempo           host tempo in BPM at the last block (the last
    //                         usable one when the host gave none)
    //   m_currentStep         the NEXT step to start, 0..64 (64 once the last
    //                         of 64 steps has started): use playingStep()
    //                         for the step now playing
    //   m_hostPlaying         the host transport played at the last block
    //   m_currentPatternIndex song slot 0..63 of the current pattern
    //   m_song, m_currentPattern  the pattern store and the pattern that plays
    std::atomic<int> m_syncType{kSyncHost};
    std::atomic<bool> m_internalPlaying{false};
    std::atomic<double> m_hostTempo{120.0};
    std::atomic<int> m_currentStep{0};
    std::atomic<bool> m_hostPlaying{false};
    std::atomic<int> m_currentPatternIndex{0};
    Song* m_song = nullptr;
    std::atomic<Pattern*> m_currentPattern{nullptr};
    Pattern* m_clipboard = nullptr;

    // The named reads for the window, any thread: each loads its member as
    // the engine stores it.
    int syncType() const { return m_syncType.load(); }
    bool internalPlaying() const { return m_internalPlaying.load(); }
    bool hostPlaying() const { return m_hostPlaying.load(); }
    double hostTempo() const { return m_hostTempo.load(); }
    int currentSlot() const { return m_currentPatternIndex.load(); }
    // The NEXT step to start (m_currentStep); playingStep() is the one playing.
    int nextStep() const { return m_currentStep.load(); }
    // The window, when the plug-in has one (set by whoever makes it; the
    // AudioEffect base owns and deletes it).
    EditorLink* m_editor = nullptr;
    std::atomic<bool> m_randomizeRequested{false};

    std::atomic<bool> m_importLock{true};

    // Buffers, made outside processing.
    float* m_oscBlock = nullptr;
    int m_oscBlockCapacity = 0;
    float* m_lowRateBuffer = nullptr;
    int m_lowRateCapacity = 0;
    float* m_crossfadeBuffers[2] = {nullptr, nullptr};
    static constexpr int kCrossfadeFrames = 16384;
    float m_fadeBuffer[64] = {};

    // Signal blocks, built in this order.
    Oscillator m_oscillator;
    Delay m_delay{131072};
    ohm::studio::genlib::Downsampler4x m_downsampler;
    ohm::studio::genlib::Upsampler4x m_upsampler;
    static constexpr int kDistoPiece = 64; // host samples per distortion call
    float m_oversampleBuffer[4 * kDistoPiece] = {};
    CParamSmooth m_volumeSmoother{4.0f, 44100.0f};
    Overdrive m_overdrive;
    Clipper12 m_clipper;
    Valve m_valve;
    Cruncher m_cruncher;

private:
    void growLowRateBuffer();

    // ---------------------------------------------------------------- parameters.cpp
    // Host parameters: conversion into engine state, and their texts.
public:
    void setParameter(vst2::int32 index, float value) override;
    float getParameter(vst2::int32 index) override;
    void getParameterLabel(vst2::int32 index, char* label) override;
    void getParameterDisplay(vst2::int32 index, char* text) override;
    void getParameterName(vst2::int32 index, char* text) override;

    // Conversions called by setParameter.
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

    // Stored value of parameter i as the host set it (0..1); no derivation.
    float storedParam(int index) const { return m_params[std::size_t(index)].load(std::memory_order_relaxed); }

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

    // Voice hand-over flags, raised by setParameter, consumed per block.
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_voiceStopped{true};
    std::atomic<bool> m_hostResync{false};
    std::atomic<bool> m_midiVoiceActive{false}; // the MIDI-driven voice sounds
    std::array<std::atomic<int>, 128> m_heldNoteCount{};

    // Output stage flags.
    std::atomic<bool> m_distoSwitched{false};
    std::atomic<bool> m_distoTypeChanged{false};

private:
    void storeParam(int index, float v) { m_params[std::size_t(index)].store(v, std::memory_order_relaxed); }
    void updateGateOffset();

    std::array<std::atomic<float>, kNumParams> m_params{};

    // ---------------------------------------------------------------- parameter_wiring.cpp
    // Parameter values handed to the signal blocks.
private:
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

    // ---------------------------------------------------------------- block_entry.cpp
    // The host block, cut into slices that fit every buffer; each slice runs
    // a renderer, the output stage, the delay and the volume.
public:
    void processReplacing(float** inputs, float** outputs, vst2::int32 sampleFrames) override;

    // Odd while the audio thread is inside processEvents or processReplacing;
    // patterns taken out of use are freed only once it has moved on.
    std::atomic<std::uint64_t> m_audioEpoch{0};
    // Other threads reading patterns outside the UI's pattern lock (see
    // PatternReaderScope): nothing retired is freed while one is inside.
    std::atomic<int> m_sideReaders{0};
    // Whether the audio thread is inside a block now.
    bool audioBlockRunning() const { return (m_audioEpoch.load(std::memory_order_acquire) & 1) != 0; }
    // Keeps every pattern the caller reads alive while the scope lasts, for
    // reads outside the UI's pattern operations.
    [[nodiscard]] PatternReaderScope readPatterns() { return PatternReaderScope(m_sideReaders); }

private:
    struct HostTime {
        bool playing = false; // transport runs and the position is usable
        double ppq = 0.0; // quarter notes at the start of the slice
        double tempo = 120.0; // usable tempo: the host's, or the last good one
    };
    void renderHostBlock(float** inputs, float** outputs, int n);
    void renderSlice(float** inputs, float** outputs, int n, bool first);

    HostTime m_hostTime; // the host block's time, read once per processReplacing

    // ---------------------------------------------------------------- output_stage.cpp
    // Distortion in pieces of kDistoPiece samples, its crossfades, the volume.
public:
    void processDisto(float** out, int n);
    void processInternalDisto(float** out, int n);
    void processCrossfade(float** out, int n);
    void processCrossfade2(float** out, int n);
    void processGlobalVolume(float** out, int n);
    // The same with the type and the on/off state given.
    void processDistoType(float** out, int n, int type);
    void processCrossfadeType(float** out, int n, bool on, int type);
    int m_blockDistoType = 0; // the type this block distorts with

private:
    void runDistoPiece(float* buf, int n, int type);

    // ---------------------------------------------------------------- low_rate.cpp
    // Host rates below 22050 Hz: the renderers run at 44100 Hz while active.
public:
    // processGravelin2 and processTest2 render n samples at 44100 Hz;
    // factor = 44100 / rate.
    void processGravelin2(float* out, int n, double factor);
    void processTest2(float* out, int n, double factor);

    struct LowRate {
        static constexpr double kRate = 44100.0;
        bool active = false;
        double factor = 1.0; // internal samples per host sample
        double origin = 0.0; // internal time of the slice's first host sample
    };
    LowRate m_lowRate;
    float m_lowRateRate = 0.0f; // the host rate the carried offset belongs to
    int hostFrame(int internalIndex) const;

private:
    void processLowRate(float** outputs, int n);

    // ---------------------------------------------------------------- sequencer_clock.cpp
    // The pattern-driven renderer: follows the host transport or the
    // internal clock, switches patterns, starts steps, has the voice render.
public:
    void processGravelin(float** inputs, float** outputs, int n);

    unsigned m_recordCursor = 0;
    int m_soundingNote = -1; // MIDI note of the last step that started
    int m_stepSampleCount = 0;
    int m_oscBlockOffset = 0;
    double m_fadeGain = 1.0;
    double m_fadeStep = 1.0 / 441.0;
    double m_expectedPpq = 0.0; // where the host should be at the next block
    bool m_expectedPpqValid = false;

private:
    HostTime readHostTime();
    void reposition(double ppq, double spb, bool jump);
    void startStep(Step* step, int i);

    // ---------------------------------------------------------------- sequencer_control.cpp
    // Sequencer state changed from outside the render loop.
public:
    void setStepLength();
    void triggerPattern(int index, int ignored = 0);
    // Audio thread: a queued switch at a sync point; step recording at a step start.
    void synchroPattern();
    void processRecordPatternNote();
    // UI thread, sync type 1 only: the audio thread carries them out at its
    // next block start.
    void internalPlay();
    void internalStop();
    // The step now playing, 0..63, for displays.
    int playingStep() const;

    // Sequencer state.
    std::atomic<int> m_samplesPerBeat{22050};
    std::atomic<double> m_samplesPerStep{5512.5};
    std::atomic<double> m_stepLength{0.25};
    std::atomic<double> m_sampleCounter{0.0};
    std::atomic<double> m_beatPosition{0.0};
    std::atomic<double> m_patternPosition{0.0};
    std::atomic<bool> m_switchPending{false};
    // A pattern switch waits for its sync point.
    bool switchPending() const { return m_switchPending.load(); }
    std::atomic<Step*> m_recordStep{nullptr};
    std::atomic<Step*> m_previousStep{nullptr};
    std::atomic<Step*> m_nextStep{nullptr};

    // UI-thread requests the audio thread applies at its next block start.
    std::atomic<bool> m_restartRequested{false}; // the current pattern was switched while stopped
    std::atomic<int> m_transportRequest{0}; // internal transport: 0 none, 1 play, 2 stop

    // The sequencer's play state, owned by the audio thread; the atomics
    // above publish it. Step pointers point into `pattern` only.
    struct PlayState {
        Pattern* pattern = nullptr; // the pattern the last block played
        double patternPosition = 0.0;
        double sampleCounter = 0.0;
        int currentStep = 0;
        Step* recordStep = nullptr;
        Step* previousStep = nullptr;
        Step* nextStep = nullptr;
    };
    PlayState m_play;

private:
    void applyUiRequests(double spb);
    Pattern* performSwitch();
    void publishPlayState();

    // ---------------------------------------------------------------- voice.cpp, voice_chain.h
    // The voice: block set-up and note starts (voice.cpp), the per-sample
    // chain (voice_chain.h). Audio thread only, in the chain's precision
    // (VoiceReal, engine/dsp/precision.h).
public:
    void GVReset();
    void initResampler();
    void processResampler2(int n);

    VoiceReal m_oscFreq = 0;
    VoiceReal m_glideFactor = 1;
    VoiceReal m_oscPhase = 0;
    VoiceReal m_ampEnv = 0;
    bool m_gateClosed = true;
    VoiceReal m_cutoffBias = 0;
    VoiceReal m_filterEnv = 2.5;
    VoiceReal m_accentTarget = 0;
    VoiceReal m_accentEnv = 0;
    VoiceReal m_accentLevel = 0;
    VoiceReal m_accentGain = 0;
    VoiceReal m_noteLevel = 1;
    bool m_stepAccent = false;
    bool m_tieToNext = false;
    bool m_squareWave = false;
    tbiquadFIR m_oscSmoother;
    tbiquad m_dcBlocker;
    tbiquad m_voiceFilter;
    tbiquad m_spareFilter;

    // Values the voice takes once per block.
    struct VoiceBlock {
        VoiceReal r = 1;
        float tuning = 0.5f;
        float tune = 1;
        VoiceReal keyCut = 0;
        VoiceReal resoBase = 0;
        float accentDepth = 0;
        float decay = 1;
        float envDepth = 0; // E
        float envOffset = 0; // 2E
        double targetFall = 0;
        double levelFall = 0;
        VoiceReal phaseStep = 0;
        int stepSamples = 1;
        float gateBase = 0;
        VoiceReal smoothSlow = 0;
        VoiceReal smoothFast = 0;
        VoiceReal dcCoef = 0;
        // Rates and steps of the per-sample updates, r folded in.
        VoiceReal biasRateAccent = 0;
        VoiceReal biasRatePlain = 0;
        VoiceReal ampRateClosed = 0;
        VoiceReal ampRateOpen = 0;
        VoiceReal noteDecay = 1;
        VoiceReal accentEnvRate = 0;
        VoiceReal accentGainRate = 0;
        float accentReso = 0; // 0.04 x accentDepth
        VoiceReal phaseIncrement = 0;
        VoiceFilterRate filterRate;
        bool bandLimited = true;
        int blockLength = 0;
        bool midiDriven = false; // set while the MIDI-driven renderer runs the voice (voiceSample)
        // The parameter values tune, cutBase and resoBase were worked out
        // from (-1: none yet); a block whose values hold skips the sine and
        // powers of two.
        float tuneFrom = -1, cutFrom = -1, resoFrom = -1;
        float cutBase = 0;
    };
    VoiceBlock m_voiceBlock;

private:
    void voiceBlockSetup(double sr, int n);
    void voiceNoteStart(int note, bool accent, bool glide);
    // Per-sample factor that takes the note value to target in samples (>= 1).
    VoiceReal voiceGlideFactor(VoiceReal target, int samples) const;
    // One sample of the MIDI-driven voice (voice_chain.h has the chain).
    VoiceReal voiceSample(int i);
    // Keeps the voice's filter memories finite and clear of tiny values.
    void voiceCheckFilters();

    // voice_chain.h
    template <bool Square>
    VoiceReal renderVoiceSample(int i);
    // The sequencer's voice for samples from..to-1 of the block into out,
    // each times its gain (gain[0] is sample from's); the run lies inside
    // one oscillator sub-block.
    void voiceRender(float* out, const double* gain, int from, int to);
    template <bool Square, bool UnitRate>
    void voiceRun(float* out, const double* gain, int from, int to);

    // ---------------------------------------------------------------- midi_in.cpp
    // MIDI input (audio thread only): what processEvents records for the
    // block's renderers and for step recording.
public:
    vst2::int32 processEvents(vst2::VstEvents* events) override;

    NoteEvent m_noteEvents[kNoteEventCapacity] = {};
    int m_noteEventCount = 0; // queued events; the MIDI-driven voice reuses it as read position
    std::array<int, kMidiNotes> m_heldOrder{}; // press order of held notes 32..127, for step recording
    int m_lastVelocity = 0;
    bool m_bendSlideOn = false;
    bool m_bendSlideOff = false;
    void setPitchBend(int lsb, int msb); // lsb, msb: 0..127, else ignored
    void addNoteOn(int note, int velocity, int delta); // note 0..127, else ignored; velocity clamped to 0..127
    void addNoteOff(int note, int velocity, int delta); // as addNoteOn
    void recordPattern(int note, int velocity, bool on); // notes 32..127, others ignored
    void queueNoteEvent(int type, int note, int velocity, int delta);
    void compactNoteEvents();
    void processMidiMessage(int status, int d1, int d2);
    void addDelayedNoteOff(int note); // note 0..127, else ignored

    // ---------------------------------------------------------------- midi_voice.cpp
    // The MIDI-driven voice. play and stop are for the on-screen keyboard's
    // thread: they queue the note, and the audio thread plays it at its next
    // block start. Both do nothing outside sync type 2.
public:
    void processTest(float** inputs, float** outputs, int n);
    void play(int note, int velocity, int ignored = 0);
    void stop(int note, int velocity, int ignored = 0);
    bool m_midiVoiceReleasing = false;
    double m_midiVoiceGain = 1.0;
    float m_declickOffset = 0.0f;
    double m_declickStep = 1.0 / 441.0;
    float m_lastOutput = 0.0f;
    NoteQueue m_keyboardNotes;
    void midiVoicePress(int note, int velocity); // audio thread; notes outside 36..95 ignored
    void midiVoiceRelease(int note, int velocity); // audio thread; notes not held ignored
    bool midiVoiceTakesBlock(int sync);
    void renderMidiVoice(float* out, int n, bool lowRate);

    // ---------------------------------------------------------------- midi_out.cpp
    // MIDI output (audio thread only): the sequencer's notes queued with
    // their frame, handed to the host once per block.
public:
    void addMidiMsg(int status, int note, int velocity, int delta);
    bool addMidiMsg(unsigned long packed, int delta);
    void resetPendingNote();
    void PrepareEventList();
    bool sendMidiOut(int status, int data1, int data2);

    MidiOutSlot m_midiOutRing[kMidiOutRingSize] = {};
    int m_midiOutWrite = 0;
    int m_midiOutRead = 0;
    bool m_midiOutOverflow = false;
    std::array<bool, kMidiNotes> m_pendingNoteOn{}; // a note-on went out, its note-off is owed
    std::array<bool, kMidiNotes> m_delayedNoteOff{}; // note-off owed at the next block's middle
    vst2::VstMidiEvent m_midiEvents[kMidiOutEvents] = {};
    MidiOutEventBlock m_vstEvents;
    int m_midiFrameOffset = 0; // frame of the slice being rendered in the host block
    std::int64_t m_midiHandedFrame = 0; // no event goes out before this frame of the host block
    int m_hostBlockFrames = 0; // frames of the host block being processed, 0 outside
    std::uintptr_t m_midiClient = 0; // no CoreMIDI port on this platform
    std::uintptr_t m_midiSource = 0;

private:
    void initMidiOut();
    void midiNoteOn(int note, int velocity, int frame);
    void midiNoteOff(int note, int frame);
    // Every owed note ends at frame, and no note-off queued for later stays later.
    void endOwedNotes(int frame);
    // Note-offs queued for later in the block move up to this frame: those of
    // one note, or every note-off when note is negative.
    void pullNoteOffsUp(int frame, int note);
    void queueDelayedNoteOffs(int n);
    void handMidiToHost();
    int midiOutQueued() const;

    // ---------------------------------------------------------------- pattern_edit.cpp
    // Pattern editing (UI thread). Slot -1 is the current pattern.
public:
    Pattern* getCurrentPattern() { return m_currentPattern.load(); }
    // The pattern in a song slot; read it inside readPatterns().
    Pattern* patternAt(int slot) { return m_song ? m_song->getPattern(slot) : nullptr; }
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

private:
    std::atomic<std::uint64_t> m_randomSeed{0}; // seeds the audio-side randomise

    // ---------------------------------------------------------------- pattern_slots.cpp
    // Pattern hand-over. Replaced patterns wait in m_retired until
    // m_audioEpoch shows that the audio thread cannot hold them;
    // m_patternLock orders the UI-side pattern operations among themselves
    // (the host may call setChunk from its own thread). The audio thread
    // never takes the lock.
public:
    // Takes ownership of a complete pattern and puts it in a slot: -1 or the
    // current slot makes it the current pattern; any slot outside 0..63
    // frees it and changes nothing.
    void placePattern(Pattern* pattern, int slot);
    // Replaced patterns not yet freed.
    std::size_t retiredPatternCount();
    // The current pattern's name, read in turn with the pattern operations
    // that write names; none without a current pattern.
    std::optional<std::string> currentPatternName();

private:
    Pattern* targetPattern(int slot); // -1 the current pattern, else the slot's; null outside
    void reclaimPatterns();
    bool patternInUse(const Pattern* pattern) const;
    std::recursive_mutex m_patternLock;
    PatternRetireList m_retired;

    // ---------------------------------------------------------------- files/*.cpp
    // The state chunk and the pattern files (UI or host thread).
public:
    // files/state_chunk.cpp
    vst2::int32 getChunk(void** data, bool isPreset = false) override;
    vst2::int32 setChunk(void* data, vst2::int32 byteSize, bool isPreset = false) override;
    void importBank(const char* path, int slot);
    void exportBank(const char* path);
    // files/own_pattern.cpp
    void importPattern(const char* path, int slot, bool withParams);
    void exportPattern(const char* path);
    // files/text_pattern.cpp
    void importABLPattern(const char* path, int slot, bool withParams);
    void importABL3Pattern(const char* path, int slot, bool withParams);
    void exportABL2Pattern(const char* path);
    void exportABL3Pattern(const char* path);
    // files/xml_pattern.cpp
    void importPhoscyonPattern(const char* path, int slot);
    void exportPhoscyonPattern(const char* path);

private:
    std::vector<std::uint8_t> m_chunk; // what getChunk handed out last
};
