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

// The distortion units "Dist Sel" chooses between, in the order of its values.
enum DistoType : int { kDistoOverdrive = 0, kDistoClipInferno, kDistoValve, kDistoUltraCrunch, kNumDistoTypes };

// The unit a "Dist Sel" value in 0..1 selects: four equal quarters, 1 in the
// last.
constexpr DistoType distoTypeOf(float value) {
    const int t = int(float(kNumDistoTypes) * value);
    return t >= kNumDistoTypes ? kDistoUltraCrunch : DistoType(t);
}

// The value that selects a unit: the start of its quarter.
constexpr float distoValueOf(DistoType type) {
    return float(type) / float(kNumDistoTypes);
}

enum PattSyncMode : int { kPattSyncFree = 0, kPattSyncStep, kPattSyncBeat, kPattSyncBar, kPattSyncAuto };
