/*
 * Builds the effect object in its default state, answers the host's VST 2 queries and allocates
 * the buffers that the audio code renders into. The constructor stores default parameter values
 * directly with storeParam, so the settings of the delay and distortion blocks are made by hand
 * beside them. Buffers are made or replaced in setSampleRate, setBlockSize and resume, and freed
 * in the destructor. The low-rate buffer depends on both rate and block size, so each of those
 * three calls ends up checking it after its own change.
 */
#include "engine/korvane.h"

#include "engine/dsp/voice_tables.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Notes use the Step numbering, where 0 is a rest and 25 the default note, so 13 lies one octave
// below the default.
constexpr int kDefaultLine[16][3] = {
    // note, slide, accent
    {13, 0, 0}, {15, 1, 1}, {15, 0, 0}, {14, 0, 1}, {12, 1, 0}, {16, 0, 0}, {15, 0, 0}, {14, 0, 0},
    {16, 0, 0}, {13, 1, 0}, {8, 0, 1},  {16, 0, 1}, {12, 0, 0}, {16, 0, 0}, {18, 1, 0}, {12, 0, 1},
};

// Refuses NaN and infinity as well as zero and negative rates, since the rate is used as a
// divisor.
bool validRate(float rate) {
    return std::isfinite(rate) && rate > 0.0f;
}

} // namespace

Korvane::Korvane(vst2::HostCallback audioMaster) : vst2::AudioEffectX(audioMaster, 1, kNumParams) {
    // Without a host callback this part is skipped and m_song and m_currentPattern stay null, so
    // code that uses them has to test for null.
    if (audioMaster) {
        m_song = new Song();
        m_currentPatternIndex = 0;
        m_currentPattern = m_song->getPattern(0);
        m_clipboard = nullptr;
        m_grooveOffset = 0.0;
        setStepLength();

        Pattern* p = m_currentPattern;
        for (int i = 0; i < 16; ++i) {
            p->setStepNote(kDefaultLine[i][0], i);
            p->setStepSlide(kDefaultLine[i][1] != 0, i);
            p->setStepAccent(kDefaultLine[i][2] != 0, i);
        }
        m_currentStep = 0;
        m_beatPosition = 0.0;
        m_patternPosition = 0.0;

        setNumInputs(0);
        isSynth(true);
        // Hosts recognise the plug-in in saved projects by this ID, so changing it would orphan
        // them.
        setUniqueID(vst2::fourCC('g', 'v', 'l', 'd'));
        setNumOutputs(2);
        canProcessReplacing(true);
        // Makes the host save and restore state through getChunk and setChunk instead of parameter
        // by parameter.
        programsAreChunks(true);

        storeParam(kVolume, 1.0f);
        storeParam(kWaveform, 0.0f);
        storeParam(kTuning, 0.5f);
        storeParam(kCutOff, 0.09375f);
        storeParam(kResonance, 0.919375f);
        storeParam(kEnvMod, 0.170625f);
        storeParam(kDecay, 0.9f);
        storeParam(kAccent, 0.304375f);
        storeParam(kSyncType, 0.0f);
        storeParam(kGate, 0.5f);
        storeParam(kGroove, 0.0f);
        storeParam(kNbStep, 1.0f);
    }

    initFunTab1();
    initFunTab2();
    GVReset();

    storeParam(kSlideTime, 0.0f);
    storeParam(kPattSync, 1.0f);
    // Starts with null step pointers, as these may only point into the pattern set on the next
    // line.
    m_play = PlayState{};
    m_play.pattern = m_currentPattern.load();
    m_soundingNote = -1;
    m_fadeGain = 1.0;
    // A full fade from 1 to 0 takes 441 steps, which is 10 ms at 44100 Hz.
    m_fadeStep = 1.0 / 441.0;
    initMidiOut();

    initResampler();
    storeParam(kAntialias, 1.0f);
    m_antialias = 1.0f;

    storeParam(kDelayTime, 0.5f);
    storeParam(kDelayFeedback, 0.3f);
    storeParam(kDelayVolume, 0.3f);
    storeParam(kDelayFilter, 0.5f);
    storeParam(kDelayOn, 0.0f);
    storeParam(kDelaySync, 1.0f);
    storeParam(kDelayPing, 0.0f);
    // storeParam only records a value, so the delay is given the same settings here; a changed
    // default must be changed in both places.
    m_delay.setActive(false);
    m_delay.setVolume(0.3f);
    m_delay.setFeedback(0.3f);
    m_delay.setTimeF(0.5f);
    m_delay.setPingPong(false);
    m_delay.setSync(true);
    m_delay.setTune(0.5f);

    storeParam(kDisto, 0.0f);
    storeParam(kDistSel, 0.0f);
    storeParam(kDistParam1, 0.0f);
    storeParam(kDistParam2, 0.5f);
    // Current and previous type start equal and both flags start clear, so no type change is
    // pending at the first block.
    m_distoType = kDistoOverdrive;
    m_clipper.clear();
    m_clipper.m_scream = 0.5f;
    m_overdrive.m_mix = 0.5f;
    m_distoSwitched = false;
    m_distoTypeChanged = false;
    m_previousDistoType = kDistoOverdrive;
    std::memset(m_fadeBuffer, 0, sizeof m_fadeBuffer);

    m_upsampler.set_nbr_chn(1);
    m_downsampler.set_nbr_chn(1);

    m_importLock = true;
}

Korvane::~Korvane() {
    // Any of these may still be null, for instance when resume never ran; delete ignores null.
    // m_currentPattern has no delete of its own because it was fetched from m_song.
    delete m_song;
    delete m_clipboard;
    delete[] m_oscBlock;
    delete[] m_lowRateBuffer;
    delete[] m_crossfadeBuffers[0];
    delete[] m_crossfadeBuffers[1];
    // The base deletes the editor.
}

void Korvane::suspend() {
    // A randomise request that has not been carried out yet is dropped.
    m_randomizeRequested = false;
}

void Korvane::growLowRateBuffer() {
    const float rate = getSampleRate();
    // Written as a negated comparison so that a NaN rate also returns.
    if (!(rate < 22050.0f))
        return;
    // Room for one host block at 44100 Hz, with the ratio rounded up: 512 frames at 8000 Hz give a
    // ratio of 5.5125, taken as 6, so 3072 samples.
    const int n = int(float(getBlockSize()) * std::ceil(44100.0f / rate));
    if (m_lowRateCapacity < n) {
        // Allocated before the old buffer is deleted, so a failed allocation leaves the old buffer
        // and its capacity valid.
        float* buffer = new float[std::size_t(n)]();
        delete[] m_lowRateBuffer;
        m_lowRateBuffer = buffer;
        m_lowRateCapacity = n;
    }
}

void Korvane::resume() {
    // Clears the resamplers' memory so that sound from before the pause does not leak into the
    // first block.
    m_upsampler.clear_buffers();
    m_downsampler.clear_buffers();
    const int size = getBlockSize();
    // setBlockSize returns early when the size is unchanged, so the oscillator buffer may not
    // exist yet; this makes it.
    if (!m_oscBlock && size > 0) {
        m_oscBlock = new float[std::size_t(size)]();
        m_oscBlockCapacity = size;
    }
    growLowRateBuffer();
    if (!m_crossfadeBuffers[0]) {
        m_crossfadeBuffers[0] = new float[kCrossfadeFrames]();
        m_crossfadeBuffers[1] = new float[kCrossfadeFrames]();
    }
}

void Korvane::setSampleRate(float rate) {
    if (!validRate(rate))
        return;
    // exchange returns the old rate, so the delay is updated only on a real change, while the
    // blocks above it are set up on every valid call.
    const float previous = sampleRate.exchange(rate);
    m_clipper.setSamplerate(int(rate));
    m_valve.setSamplerate(int(rate));
    m_volumeSmoother.init(4.0f, rate);
    if (rate != previous) {
        m_delay.setSampleRate(rate);
        m_delay.update();
    }
    growLowRateBuffer();
}

void Korvane::setBlockSize(vst2::int32 size) {
    if (size <= 0 || size == getBlockSize())
        return;
    // Set before growLowRateBuffer runs, because that reads the size back through getBlockSize.
    blockSize = size;
    float* block = new float[std::size_t(size)]();
    delete[] m_oscBlock;
    m_oscBlock = block;
    m_oscBlockCapacity = size;
    growLowRateBuffer();
}

void Korvane::setProgram(vst2::int32 program) {
    if (program == 0)
        curProgram = 0;
}

void Korvane::setProgramName(char* name) {
    // An empty name is ignored, so the current pattern keeps the one it has.
    if (!name || !name[0])
        return;
    char text[vst2::kVstMaxProgNameLen + 1];
    vst2::copyString(text, name, vst2::kVstMaxProgNameLen);
    {
        // Names are plain strings: write them in turn with the other pattern operations.
        std::lock_guard lock(m_patternLock);
        if (Pattern* p = m_currentPattern.load())
            p->name = text;
    }
    // Runs after the lock's scope has closed, so the redraw does not hold up other pattern
    // operations.
    if (m_editor)
        m_editor->updateDisplay(false);
}

// The host shows whatever its buffer holds: leave it the empty name.
void Korvane::getProgramName(char* name) {
    vst2::copyString(name, "", vst2::kVstMaxProgNameLen);
}

bool Korvane::canParameterBeAutomated(vst2::int32 index) {
    return index >= 0 && index < kNumParams;
}

bool Korvane::getProgramNameIndexed(vst2::int32, vst2::int32, char*) {
    return false;
}

bool Korvane::getOutputProperties(vst2::int32 index, vst2::VstPinProperties* properties) {
    if (index < 0 || index > 1 || !properties)
        return false;
    // Pins count from 0 but labels from 1: index 0 reads "gvld out 1".
    std::snprintf(properties->label, sizeof properties->label, "gvld out %1d", int(index) + 1);
    properties->flags = vst2::kVstPinIsActive | vst2::kVstPinIsStereo;
    return true;
}

bool Korvane::getEffectName(char* name) {
    vst2::copyString(name, "Korvane", vst2::kVstMaxProgNameLen);
    return true;
}

bool Korvane::getVendorString(char* text) {
    vst2::copyString(text, "Mirrowdale", vst2::kVstMaxProgNameLen);
    return true;
}

bool Korvane::getProductString(char* text) {
    vst2::copyString(text, "Korvane VST", vst2::kVstMaxProgNameLen);
    return true;
}

vst2::int32 Korvane::getVendorVersion() {
    return 1;
}

vst2::int32 Korvane::canDo(char* text) {
    static const char* const kCanDo[] = {"receiveVstEvents", "receiveVstMidiEvent", "sendVstEvents",
                                         "sendVstMidiEvent"};
    if (text)
        for (const char* c : kCanDo)
            if (std::strcmp(text, c) == 0)
                return 1;
    // In VST 2, 1 means yes and -1 means no; null or unlisted text gets -1.
    return -1;
}

void Korvane::process(float** inputs, float** outputs, vst2::int32 sampleFrames) {
    processReplacing(inputs, outputs, sampleFrames);
}

bool Korvane::copyProgram(vst2::int32) {
    return false;
}
