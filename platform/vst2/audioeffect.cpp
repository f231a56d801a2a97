/*
 * Connects the C function pointers of an AEffect record to a C++ plug-in object. The constructor
 * fills the record and stores this in it; the host then calls the static thunks, which recover the
 * object and call its virtual methods. Control requests go through dispatcher, which checks their
 * arguments and forwards them to the object or its editor, while audio and parameter calls go
 * straight to their methods. The object lives until the host sends effClose.
 */
#include "platform/vst2/audioeffect.h"

#include <cstring>

namespace vst2 {

namespace {

// Gives null for a missing record or an empty object field, which lets each thunk turn such a call
// into a no-op or a zero result.
AudioEffect* self(AEffect* e) {
    return e ? static_cast<AudioEffect*>(e->object) : nullptr;
}

intptr dispatchThunk(AEffect* e, int32 opcode, int32 index, intptr value, void* ptr, float opt) {
    AudioEffect* fx = self(e);
    if (!fx)
        return 0;
    // The plug-in's close() runs before the object is destroyed. The record is a member of that
    // object, so e dangles after the delete and the host must not use it again.
    if (opcode == effClose) {
        fx->dispatcher(opcode, index, value, ptr, opt);
        delete fx;
        return 1;
    }
    return fx->dispatcher(opcode, index, value, ptr, opt);
}

void processThunk(AEffect* e, float** in, float** out, int32 frames) {
    // An empty block never reaches the plug-in, so processReplacing can count on at least one
    // frame and a non-null out; in is passed on as the host gave it.
    if (AudioEffect* fx = self(e); fx && out && frames > 0)
        fx->processReplacing(in, out, frames);
}

void processDoubleThunk(AEffect* e, double** in, double** out, int32 frames) {
    if (AudioEffect* fx = self(e); fx && out && frames > 0)
        fx->processDoubleReplacing(in, out, frames);
}

void setParameterThunk(AEffect* e, int32 index, float value) {
    if (AudioEffect* fx = self(e))
        fx->setParameter(index, value);
}

float getParameterThunk(AEffect* e, int32 index) {
    AudioEffect* fx = self(e);
    return fx ? fx->getParameter(index) : 0.0f;
}

} // namespace

void copyString(char* dst, const char* src, int maxLen) {
    if (!dst)
        return;
    if (!src || maxLen <= 0) {
        dst[0] = 0;
        return;
    }
    // strnlen looks at no more than maxLen characters, so a longer src is cut: "abcdef" with
    // maxLen 4 becomes "abcd" plus the terminator. dst therefore needs room for maxLen + 1 bytes.
    std::size_t n = strnlen(src, std::size_t(maxLen));
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

AudioEffect::AudioEffect(HostCallback master, int32 programs, int32 params)
    : audioMaster(master), numPrograms(programs), numParams(params) {
    // cEffect starts zeroed, so fields not set here, such as flags and initialDelay, stay 0 until
    // a setter changes them.
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchThunk;
    // The accumulating entry is obsolete; hosts that still call it get replacing output.
    cEffect.process = processThunk;
    cEffect.setParameter = setParameterThunk;
    cEffect.getParameter = getParameterThunk;
    cEffect.numPrograms = programs;
    cEffect.numParams = params;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.ioRatio = 1.0f;
    cEffect.object = this;
    cEffect.uniqueID = fourCC('N', 'o', 'E', 'f');
    cEffect.version = 1;
    cEffect.processReplacing = processThunk;
    cEffect.processDoubleReplacing = processDoubleThunk;
}

AudioEffect::~AudioEffect() {
    // Passing an editor to setEditor hands over its ownership, so it must be heap-allocated and
    // not deleted elsewhere.
    delete editor;
}

void AudioEffect::setEditor(AEffEditor* newEditor) {
    editor = newEditor;
    // An editor without a window is still kept and reachable through getEditor(); only the flag
    // that announces it to the host is withheld.
    if (editor && editor->hasWindow())
        cEffect.flags |= effFlagsHasEditor;
    else
        cEffect.flags &= ~effFlagsHasEditor;
}

void AudioEffect::canProcessReplacing(bool state) {
    if (state)
        cEffect.flags |= effFlagsCanReplacing;
    else
        cEffect.flags &= ~effFlagsCanReplacing;
}

void AudioEffect::programsAreChunks(bool state) {
    if (state)
        cEffect.flags |= effFlagsProgramChunks;
    else
        cEffect.flags &= ~effFlagsProgramChunks;
}

int32 AudioEffect::getChunk(void** data, bool) {
    if (data)
        *data = nullptr;
    return 0;
}

int32 AudioEffect::setChunk(void*, int32, bool) {
    return 0;
}

int32 AudioEffect::getMasterVersion() {
    if (!audioMaster)
        return 1;
    intptr v = audioMaster(&cEffect, audioMasterVersion, 0, 0, nullptr, 0.0f);
    // A host that answers 0 counts as version 1, the same as having no callback.
    return v == 0 ? 1 : int32(v);
}

void AudioEffect::setParameterAutomated(int32 index, float value) {
    // The value is stored first, so a host that reads the parameter back during the callback
    // already gets the new one.
    setParameter(index, value);
    if (audioMaster)
        audioMaster(&cEffect, audioMasterAutomate, index, 0, nullptr, value);
}

bool AudioEffect::beginEdit(int32 index) {
    return audioMaster && audioMaster(&cEffect, audioMasterBeginEdit, index, 0, nullptr, 0.0f) != 0;
}

bool AudioEffect::endEdit(int32 index) {
    return audioMaster && audioMaster(&cEffect, audioMasterEndEdit, index, 0, nullptr, 0.0f) != 0;
}

// Opcodes without a case return 0, the usual reply for "not supported". An override can handle
// more of them and pass the rest on to this method.
intptr AudioEffect::dispatcher(int32 opcode, int32 index, intptr value, void* ptr, float opt) {
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effOpen:
        open();
        return 0;
    case effClose:
        close();
        return 0;
    case effSetProgram:
        // The range is tested on the full intptr, before the cast to int32 could fold a huge value
        // into a valid program number.
        if (value >= 0 && value < numPrograms)
            setProgram(int32(value));
        return 0;
    case effGetProgram:
        return getProgram();
    case effSetProgramName:
        if (text)
            setProgramName(text);
        return 0;
    case effGetProgramName:
        // The default text methods write their terminator without a check, so null has to be
        // stopped here.
        if (text)
            getProgramName(text);
        return 0;
    case effGetParamLabel:
        if (text)
            getParameterLabel(index, text);
        return 0;
    case effGetParamDisplay:
        if (text)
            getParameterDisplay(index, text);
        return 0;
    case effGetParamName:
        if (text)
            getParameterName(index, text);
        return 0;
    case effSetSampleRate:
        setSampleRate(opt);
        return 0;
    case effSetBlockSize:
        setBlockSize(int32(value));
        return 0;
    case effMainsChanged:
        // Nonzero switches processing on and zero switches it off.
        if (value)
            resume();
        else
            suspend();
        return 0;
    case effEditGetRect:
        if (editor && ptr)
            return editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
        return 0;
    case effEditOpen:
        if (editor)
            return editor->open(ptr) ? 1 : 0;
        return 0;
    case effEditClose:
        if (editor)
            editor->close();
        return 0;
    case effEditIdle:
        if (editor)
            editor->idle();
        return 0;
    case effGetChunk:
        if (!ptr)
            return 0;
        // index selects the scope: nonzero asks for the current preset, zero for the whole bank.
        // The return value is the chunk's size in bytes.
        return getChunk(static_cast<void**>(ptr), index != 0);
    case effSetChunk:
        // The upper bound is the largest int32, so the cast below cannot change the size.
        if (!ptr || value <= 0 || value > 0x7fffffff)
            return 0;
        return setChunk(ptr, int32(value), index != 0);
    default:
        return 0;
    }
}

} // namespace vst2
