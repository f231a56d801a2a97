/*
 * Connects a plug-in to its host in both directions. Opcodes from the host enter dispatcher(),
 * which unpacks index, value, ptr and opt into the arguments of one virtual hook and turns bool
 * answers into 1 or 0; opcodes it does not handle go on to AudioEffect. Requests to the host leave
 * through the audioMaster callback with cEffect naming the sender, and return early when there is
 * no callback. The flag setters change cEffect, and the default category is read back from there.
 */
#include "platform/vst2/audioeffectx.h"

namespace vst2 {

AudioEffectX::AudioEffectX(HostCallback master, int32 programs, int32 params) : AudioEffect(master, programs, params) {}

// Touches one bit and keeps the other flags. getPlugCategory() tests the same bit, so its default
// answer follows this call.
void AudioEffectX::isSynth(bool state) {
    if (state)
        cEffect.flags |= effFlagsIsSynth;
    else
        cEffect.flags &= ~effFlagsIsSynth;
}

void AudioEffectX::noTail(bool state) {
    if (state)
        cEffect.flags |= effFlagsNoSoundInStop;
    else
        cEffect.flags &= ~effFlagsNoSoundInStop;
}

PlugCategory AudioEffectX::getPlugCategory() {
    return (cEffect.flags & effFlagsIsSynth) ? kPlugCategSynth : kPlugCategUnknown;
}

VstTimeInfo* AudioEffectX::getTimeInfo(int32 filter) {
    if (!audioMaster)
        return nullptr;
    // The callback returns an integer, so the pointer has to be cast back; filter travels in the
    // value argument.
    return reinterpret_cast<VstTimeInfo*>(audioMaster(&cEffect, audioMasterGetTime, 0, filter, nullptr, 0.0f));
}

bool AudioEffectX::sendVstEventsToHost(VstEvents* events) {
    if (!audioMaster || !events)
        return false;
    // Exactly 1 counts as success, while ioChanged() accepts any nonzero answer.
    return audioMaster(&cEffect, audioMasterProcessEvents, 0, 0, events, 0.0f) == 1;
}

int32 AudioEffectX::getCurrentProcessLevel() {
    if (!audioMaster)
        return 0;
    return int32(audioMaster(&cEffect, audioMasterGetCurrentProcessLevel, 0, 0, nullptr, 0.0f));
}

bool AudioEffectX::ioChanged() {
    if (!audioMaster)
        return false;
    return audioMaster(&cEffect, audioMasterIOChanged, 0, 0, nullptr, 0.0f) != 0;
}

intptr AudioEffectX::dispatcher(int32 opcode, int32 index, intptr value, void* ptr, float opt) {
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effProcessEvents:
        // A null ptr is answered with 0 here, as in the other cases that pass ptr or text on, so
        // the hooks need no null check for calls from this switch.
        return ptr ? processEvents(static_cast<VstEvents*>(ptr)) : 0;
    case effCanBeAutomated:
        return canParameterBeAutomated(index) ? 1 : 0;
    case effString2Parameter:
        return text ? (string2parameter(index, text) ? 1 : 0) : 0;
    case effGetNumProgramCategories:
        return 1;
    case effGetProgramNameIndexed:
        // The hook takes value first and index second, the reverse of the dispatcher's own order.
        return text ? (getProgramNameIndexed(int32(value), index, text) ? 1 : 0) : 0;
    case effGetInputProperties:
        return ptr ? (getInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0) : 0;
    case effGetOutputProperties:
        return ptr ? (getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0) : 0;
    case effGetPlugCategory:
        return getPlugCategory();
    case effSetBlockSizeAndSampleRate:
        // The size arrives in value and the rate in opt.
        setBlockSizeAndSampleRate(int32(value), opt);
        return 1;
    case effSetBypass:
        return setBypass(value != 0) ? 1 : 0;
    case effGetEffectName:
        return text ? (getEffectName(text) ? 1 : 0) : 0;
    case effGetVendorString:
        return text ? (getVendorString(text) ? 1 : 0) : 0;
    case effGetProductString:
        return text ? (getProductString(text) ? 1 : 0) : 0;
    case effGetVendorVersion:
        return getVendorVersion();
    case effCanDo:
        return text ? canDo(text) : 0;
    case effGetTailSize:
        return getGetTailSize();
    case effGetVstVersion:
        return getVstVersion();
    case effStartProcess:
        return startProcess();
    case effStopProcess:
        return stopProcess();
    default:
        return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

} // namespace vst2
