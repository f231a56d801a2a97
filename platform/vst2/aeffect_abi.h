// The VST 2.4 binary interface as hosts and plug-ins exchange it on x86-64:
// records, opcode numbers, flags and string limits. Written from the public
// description of the interface; layouts must match what real hosts expect.
#pragma once

#include <cstdint>

namespace vst2 {

using int32 = std::int32_t;
using intptr = std::intptr_t;

// Packs four characters with the first in the highest byte. Going through uint8_t stops a negative
// char from sign-extending over the bytes above it.
constexpr int32 fourCC(char a, char b, char c, char d) {
    return (int32(std::uint8_t(a)) << 24) | (int32(std::uint8_t(b)) << 16) | (int32(std::uint8_t(c)) << 8) |
           int32(std::uint8_t(d));
}

// Works out to 0x56737450, the bytes of V, s, t and P from high to low.
constexpr int32 kEffectMagic = fourCC('V', 's', 't', 'P');
constexpr int32 kVstVersion = 2400;

// Declared ahead of its definition because the function types below take a pointer to it, and the
// record in turn holds pointers of those types.
struct AEffect;
using HostCallback = intptr (*)(AEffect* effect, int32 opcode, int32 index, intptr value, void* ptr, float opt);
using DispatcherProc = intptr (*)(AEffect* effect, int32 opcode, int32 index, intptr value, void* ptr, float opt);
using ProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, int32 sampleFrames);
using ProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs, int32 sampleFrames);
using SetParameterProc = void (*)(AEffect* effect, int32 index, float parameter);
using GetParameterProc = float (*)(AEffect* effect, int32 index);

// Field order and widths are the contract, so nothing may be moved or resized. With x86-64
// alignment, four bytes of padding follow magic, putting dispatcher at offset 8, and four more
// follow flags, putting resvd1 at 64. The whole record takes 192 bytes.
struct AEffect {
    int32 magic;
    DispatcherProc dispatcher;
    ProcessProc process; // accumulating, obsolete; kept for the layout
    SetParameterProc setParameter;
    GetParameterProc getParameter;
    int32 numPrograms;
    int32 numParams;
    int32 numInputs;
    int32 numOutputs;
    int32 flags;
    intptr resvd1;
    intptr resvd2;
    int32 initialDelay;
    int32 realQualities;
    int32 offQualities;
    float ioRatio;
    // Holds the plug-in's own C++ object; AudioEffect stores its this pointer here, and the C
    // entry points get back to the instance through it.
    void* object;
    void* user;
    int32 uniqueID;
    int32 version;
    ProcessProc processReplacing;
    ProcessDoubleProc processDoubleReplacing;
    char future[56];
};

// Each value is one bit of AEffect::flags, so they are combined with | and cleared with & ~. The
// gaps in the bit numbers must stay as they are.
enum EffectFlags : int32 {
    effFlagsHasEditor = 1 << 0,
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsCanDoubleReplacing = 1 << 12,
};

// Host to plug-in.
enum EffectOpcode : int32 {
    // Only the first value is written out and the rest count up from it, so an entry's place is
    // its number in the interface: effEditGetRect is 13 and effGetChunk is 23. Inserting, removing
    // or reordering an entry would renumber all that follow. Entries that AudioEffect::dispatcher
    // does not handle still have to keep their places.
    effOpen = 0,
    effClose,
    effSetProgram,
    effGetProgram,
    effSetProgramName,
    effGetProgramName,
    effGetParamLabel,
    effGetParamDisplay,
    effGetParamName,
    effGetVu,
    effSetSampleRate,
    effSetBlockSize,
    effMainsChanged,
    effEditGetRect,
    effEditOpen,
    effEditClose,
    effEditDraw,
    effEditMouse,
    effEditKey,
    effEditIdle,
    effEditTop,
    effEditSleep,
    effIdentify,
    effGetChunk,
    effSetChunk,
    effProcessEvents,
    effCanBeAutomated,
    effString2Parameter,
    effGetNumProgramCategories,
    effGetProgramNameIndexed,
    effCopyProgram,
    effConnectInput,
    effConnectOutput,
    effGetInputProperties,
    effGetOutputProperties,
    effGetPlugCategory,
    effGetCurrentPosition,
    effGetDestinationBuffer,
    effOfflineNotify,
    effOfflinePrepare,
    effOfflineRun,
    effProcessVarIo,
    effSetSpeakerArrangement,
    effSetBlockSizeAndSampleRate,
    effSetBypass,
    effGetEffectName,
    effGetErrorText,
    effGetVendorString,
    effGetProductString,
    effGetVendorVersion,
    effVendorSpecific,
    effCanDo,
    effGetTailSize,
    effIdle,
    effGetIcon,
    effSetViewPosition,
    effGetParameterProperties,
    effKeysRequired,
    effGetVstVersion,
    effEditKeyDown,
    effEditKeyUp,
    effSetEditKnobMode,
    effGetMidiProgramName,
    effGetCurrentMidiProgram,
    effGetMidiProgramCategory,
    effHasMidiProgramsChanged,
    effGetMidiKeyName,
    effBeginSetProgram,
    effEndSetProgram,
    effGetSpeakerArrangement,
    effShellGetNextPlugin,
    effStartProcess,
    effStopProcess,
    effSetTotalSampleToProcess,
    effSetPanLaw,
    effBeginLoadBank,
    effBeginLoadProgram,
    effSetProcessPrecision,
    effGetNumMidiInputChannels,
    effGetNumMidiOutputChannels,
};

// Plug-in to host.
enum HostOpcode : int32 {
    // Numbered by position as well, from 0, and sent by the plug-in through HostCallback; the
    // order here must not change either.
    audioMasterAutomate = 0,
    audioMasterVersion,
    audioMasterCurrentId,
    audioMasterIdle,
    audioMasterPinConnected,
    // Keeps number 5 occupied, so that audioMasterWantMidi stays 6 and audioMasterGetTime stays 7.
    audioMasterUnused5,
    audioMasterWantMidi,
    audioMasterGetTime,
    audioMasterProcessEvents,
    audioMasterSetTime,
    audioMasterTempoAt,
    audioMasterGetNumAutomatableParameters,
    audioMasterGetParameterQuantization,
    audioMasterIOChanged,
    audioMasterNeedIdle,
    audioMasterSizeWindow,
    audioMasterGetSampleRate,
    audioMasterGetBlockSize,
    audioMasterGetInputLatency,
    audioMasterGetOutputLatency,
    audioMasterGetPreviousPlug,
    audioMasterGetNextPlug,
    audioMasterWillReplaceOrAccumulate,
    audioMasterGetCurrentProcessLevel,
    audioMasterGetAutomationState,
    audioMasterOfflineStart,
    audioMasterOfflineRead,
    audioMasterOfflineWrite,
    audioMasterOfflineGetCurrentPass,
    audioMasterOfflineGetCurrentMetaPass,
    audioMasterSetOutputSampleRate,
    audioMasterGetOutputSpeakerArrangement,
    audioMasterGetVendorString,
    audioMasterGetProductString,
    audioMasterGetVendorVersion,
    audioMasterVendorSpecific,
    audioMasterSetIcon,
    audioMasterCanDo,
    audioMasterGetLanguage,
    audioMasterOpenWindow,
    audioMasterCloseWindow,
    audioMasterGetDirectory,
    audioMasterUpdateDisplay,
    audioMasterBeginEdit,
    audioMasterEndEdit,
    audioMasterOpenFileSelector,
    audioMasterCloseFileSelector,
    audioMasterEditFile,
    audioMasterGetChunkFile,
    audioMasterGetInputSpeakerArrangement,
};

// The host's answer to audioMasterGetCurrentProcessLevel, telling the plug-in in which kind of
// thread or pass it is being called.
enum ProcessLevel : int32 {
    kVstProcessLevelUnknown = 0,
    kVstProcessLevelUser,
    kVstProcessLevelRealtime,
    kVstProcessLevelPrefetch,
    kVstProcessLevelOffline,
};

// The plug-in's answer to effGetPlugCategory; the values again follow from the order.
enum PlugCategory : int32 {
    kPlugCategUnknown = 0,
    kPlugCategEffect,
    kPlugCategSynth,
    kPlugCategAnalysis,
    kPlugCategMastering,
    kPlugCategSpacializer,
    kPlugCategRoomFx,
    kPlugSurroundFx,
    kPlugCategRestoration,
    kPlugCategOfflineProcess,
    kPlugCategShell,
    kPlugCategGenerator,
};

// String limits, each without the terminator.
constexpr int kVstMaxProgNameLen = 24;
// A buffer for a text of this limit needs one byte more: copyString with maxLen 8 can write nine
// bytes.
constexpr int kVstMaxParamStrLen = 8;
constexpr int kVstMaxVendorStrLen = 64;
constexpr int kVstMaxProductStrLen = 64;
constexpr int kVstMaxEffectNameLen = 32;
constexpr int kVstMaxLabelLen = 64;
constexpr int kVstMaxShortLabelLen = 8;

// Eight doubles and then six int32 fields give 64 + 24 = 88 bytes without padding. The flags field
// says which of the optional fields the host has filled in, so test the matching bit before
// reading one.
struct VstTimeInfo {
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    int32 timeSigNumerator;
    int32 timeSigDenominator;
    int32 smpteOffset;
    int32 smpteFrameRate;
    int32 samplesToNextClock;
    int32 flags;
};

// The bits up to 7 describe transport and automation state, while those from 8 up mark fields of
// VstTimeInfo as valid. samplePos and sampleRate have no such bit.
enum TimeInfoFlags : int32 {
    kVstTransportChanged = 1,
    kVstTransportPlaying = 1 << 1,
    kVstTransportCycleActive = 1 << 2,
    kVstTransportRecording = 1 << 3,
    kVstAutomationWriting = 1 << 6,
    kVstAutomationReading = 1 << 7,
    kVstNanosValid = 1 << 8,
    kVstPpqPosValid = 1 << 9,
    kVstTempoValid = 1 << 10,
    kVstBarsValid = 1 << 11,
    kVstCyclePosValid = 1 << 12,
    kVstTimeSigValid = 1 << 13,
    kVstSmpteValid = 1 << 14,
    kVstClockValid = 1 << 15,
};

enum EventType : int32 {
    kVstMidiType = 1,
    kVstSysExType = 6,
};

// The common form of an event. Its first four fields match those of VstMidiEvent, so a receiver
// can read type through this struct and only then cast to the specific record.
struct VstEvent {
    int32 type;
    int32 byteSize;
    int32 deltaFrames;
    int32 flags;
    char data[16];
};

// Has the same 32 bytes as VstEvent: six int32 fields, four MIDI bytes and four single-byte
// fields. deltaFrames is the event's offset in samples from the start of the block.
struct VstMidiEvent {
    int32 type;
    int32 byteSize;
    int32 deltaFrames;
    int32 flags;
    int32 noteLength;
    int32 noteOffset;
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

enum MidiEventFlags : int32 {
    kVstMidiEventIsRealtime = 1,
};

// A variable-length record: events starts at offset 16, so n events need 16 + 8 * n bytes, 56 for
// five. sizeof covers just two entries and must not be used to allocate or copy a longer list.
struct VstEvents {
    int32 numEvents;
    intptr reserved;
    VstEvent* events[2]; // really numEvents entries
};

// The label arrays are part of the fixed 128-byte layout and include the terminator, so a
// terminated label has at most 63 characters and a short one 7.
struct VstPinProperties {
    char label[kVstMaxLabelLen];
    int32 flags;
    int32 arrangementType;
    char shortLabel[kVstMaxShortLabelLen];
    char future[48];
};

enum PinFlags : int32 {
    kVstPinIsActive = 1,
    kVstPinIsStereo = 1 << 1,
    kVstPinUseSpeaker = 1 << 2,
};

// Edges come in the order top, left, bottom, right, so width is right - left and height is bottom
// - top. effEditGetRect passes an ERect**, which means the editor hands out a pointer to a
// rectangle that must outlive the call.
struct ERect {
    std::int16_t top;
    std::int16_t left;
    std::int16_t bottom;
    std::int16_t right;
};

// These catch a changed size at compile time, but not two fields of equal size that have swapped
// places.
static_assert(sizeof(VstEvent) == 32);
static_assert(sizeof(VstMidiEvent) == 32);
static_assert(sizeof(VstTimeInfo) == 88);
static_assert(sizeof(VstPinProperties) == 128);
// The sum follows the field order: the first 8 covers magic with its padding, and the lone 4 after
// 4 * 5 is the padding behind flags.
static_assert(sizeof(AEffect) == 8 * 5 + 4 * 5 + 4 + 8 * 2 + 4 * 3 + 4 + 8 * 2 + 4 * 2 + 8 * 2 + 56);

// The plug-in's exported entry.
using PluginEntry = AEffect* (*)(HostCallback host);

} // namespace vst2
