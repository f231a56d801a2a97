// The extended VST 2 base: events, pins, identity texts, capabilities and
// the host services a plug-in calls while processing.
#pragma once

#include "platform/vst2/audioeffect.h"

namespace vst2 {

// A plug-in overrides only the hooks it supports; dispatcher() calls them and the defaults answer
// for the rest. An override of dispatcher() has to pass on what it does not handle, or the hooks
// are no longer reached.
class AudioEffectX : public AudioEffect {
public:
    AudioEffectX(HostCallback audioMaster, int32 numPrograms, int32 numParams);

    intptr dispatcher(int32 opcode, int32 index, intptr value, void* ptr, float opt) override;

    virtual int32 processEvents(VstEvents*) { return 0; }
    // Unlike the other bool hooks, this one defaults to true, so a plug-in must override it to
    // exclude a parameter.
    virtual bool canParameterBeAutomated(int32) { return true; }
    virtual bool string2parameter(int32, char*) { return false; }
    virtual bool getProgramNameIndexed(int32, int32, char*) { return false; }
    virtual bool getInputProperties(int32, VstPinProperties*) { return false; }
    virtual bool getOutputProperties(int32, VstPinProperties*) { return false; }
    virtual PlugCategory getPlugCategory();
    virtual bool setBypass(bool) { return false; }
    virtual bool getEffectName(char*) { return false; }
    virtual bool getVendorString(char*) { return false; }
    virtual bool getProductString(char*) { return false; }
    virtual int32 getVendorVersion() { return 0; }
    // In VST 2 an answer of 0 means "don't know", 1 means yes and -1 means no.
    virtual int32 canDo(char*) { return 0; }
    virtual int32 getGetTailSize() { return 0; }
    virtual int32 getVstVersion() { return kVstVersion; }
    virtual int32 startProcess() { return 0; }
    virtual int32 stopProcess() { return 0; }
    // Applies the size before the rate. An override has to call both setters or this version,
    // otherwise the combined opcode changes neither value.
    virtual void setBlockSizeAndSampleRate(int32 size, float rate) {
        setBlockSize(size);
        setSampleRate(rate);
    }

    void isSynth(bool state = true);
    void noTail(bool state = true);
    // Null when the host gives no time information.
    VstTimeInfo* getTimeInfo(int32 filter);
    // False when there is no callback, when events is null or when the host answers anything but
    // 1.
    bool sendVstEventsToHost(VstEvents* events);
    int32 getCurrentProcessLevel();
    bool ioChanged();
};

} // namespace vst2
