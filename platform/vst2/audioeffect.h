// The VST 2 plug-in base: owns the AEffect record that the host sees and
// turns the host's dispatcher calls into virtual member calls.
#pragma once

#include "platform/vst2/aeffect_abi.h"
#include "platform/vst2/aeffeditor.h"

#include <atomic>

namespace vst2 {

class AudioEffect {
public:
    AudioEffect(HostCallback audioMaster, int32 numPrograms, int32 numParams);
    virtual ~AudioEffect();
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    virtual intptr dispatcher(int32 opcode, int32 index, intptr value, void* ptr, float opt);

    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}
    virtual void setSampleRate(float rate) { sampleRate = rate; }
    virtual void setBlockSize(int32 size) { blockSize = size; }
    virtual void processReplacing(float** inputs, float** outputs, int32 sampleFrames) = 0;
    virtual void processDoubleReplacing(double**, double**, int32) {}

    virtual void setParameter(int32, float) {}
    virtual float getParameter(int32) { return 0.0f; }
    // Sets the value and tells the host, so it records the automation.
    virtual void setParameterAutomated(int32 index, float value);
    // The user starts and ends changing a parameter (a gesture the host may
    // show or record as one edit).
    virtual bool beginEdit(int32 index);
    virtual bool endEdit(int32 index);

    virtual int32 getProgram() { return curProgram; }
    virtual void setProgram(int32 program) { curProgram = program; }
    virtual void setProgramName(char*) {}
    virtual void getProgramName(char* name) { name[0] = 0; }
    virtual void getParameterLabel(int32, char* label) { label[0] = 0; }
    virtual void getParameterDisplay(int32, char* text) { text[0] = 0; }
    virtual void getParameterName(int32, char* text) { text[0] = 0; }
    virtual int32 getChunk(void** data, bool isPreset = false);
    virtual int32 setChunk(void* data, int32 byteSize, bool isPreset = false);

    AEffect* getAeffect() { return &cEffect; }
    HostCallback getAudioMaster() const { return audioMaster; }
    AEffEditor* getEditor() { return editor; }
    void setEditor(AEffEditor* newEditor);
    float getSampleRate() const { return sampleRate.load(std::memory_order_relaxed); }
    int32 getBlockSize() const { return blockSize.load(std::memory_order_relaxed); }
    int32 getMasterVersion();

    void setUniqueID(int32 id) { cEffect.uniqueID = id; }
    void setNumInputs(int32 n) { cEffect.numInputs = n; }
    void setNumOutputs(int32 n) { cEffect.numOutputs = n; }
    void setInitialDelay(int32 delay) { cEffect.initialDelay = delay; }
    void canProcessReplacing(bool state = true);
    void programsAreChunks(bool state = true);

    // Display helpers for parameter texts; each writes at most maxLen
    // characters plus the terminator.
    void dB2string(float value, char* text, int32 maxLen);
    void ms2string(float samples, char* text, int32 maxLen);
    static void float2string(float value, char* text, int32 maxLen);
    static void int2string(int32 value, char* text, int32 maxLen);

protected:
    HostCallback audioMaster;
    AEffEditor* editor = nullptr;
    // Hosts set these up on one thread while others read texts or set
    // parameters that depend on them.
    std::atomic<float> sampleRate{44100.0f};
    std::atomic<int32> blockSize{1024};
    int32 numPrograms;
    int32 numParams;
    std::atomic<int32> curProgram{0};
    AEffect cEffect{};
};

// Bounded copy: at most maxLen characters, always terminated.
void copyString(char* dst, const char* src, int maxLen);

} // namespace vst2
