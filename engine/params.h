// The 29 host parameters, in the order hosts, the editor's control tags and
// the state chunk use.
#pragma once

enum ParamIndex : int {
    kVolume = 0,
    kWaveform,
    kTuning,
    kCutOff,
    kResonance,
    kEnvMod,
    kDecay,
    kAccent,
    kGate,
    kGroove,
    kNbStep,
    kPattSync,
    kSlideTime,
    kAntialias,
    kTriggerPt,
    kDelayOn,
    kDelaySync,
    kDelayPing,
    kDelayTime,
    kDelayVolume,
    kDelayFeedback,
    kDelayFilter,
    kDisto,
    kDistSel,
    kDistParam1,
    kDistParam2,
    kSyncType,
    kIntBpm,
    kRecPatt,
    kNumParams
};

enum SyncType : int { kSyncHost = 0, kSyncInternal = 1, kSyncMidi = 2 };

enum PattSyncMode : int { kPattSyncFree = 0, kPattSyncStep, kPattSyncBeat, kPattSyncBar, kPattSyncAuto };
