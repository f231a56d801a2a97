// Host parameters: value conversion into engine state, and their texts.
// Conversions that take a ceiling or truncate run in single precision so a
// value read back through getParameter sets the same count again.
#include "engine/korvane.h"
#include "engine/pattern_retire.h"

#include <algorithm>
#include <cmath>

namespace {

struct ParamText {
    const char* name;
    const char* label;
};

constexpr ParamText kParamText[kNumParams] = {
    {"Volume", "dB"},   {"Waveform", " "},  {"Tuning", " "},     {"CutOff", "%"},    {"Resonance", " "},
    {"EnvMod", "%"},    {"Decay", "%"},     {"Accent", "%"},     {"Gate", "ms"},     {"Groove", "%"},
    {"Nb Step", " "},   {"Patt Sync", " "}, {"Slide Time", " "}, {"antialias", " "}, {"trigger pt", " "},
    {"Delay ", " "},    {"Dly sync", " "},  {"Dly ping", " "},   {"Dly time", " "},  {"Dly vol", " "},
    {"Dly fdbk", " "},  {"Dly filt", " "},  {"Disto", " "},      {"Dist Sel", " "},  {"Dist prm1", " "},
    {"Dist prm2", " "}, {"Synctype", " "},  {"int BPM", " "},    {"rec patt", " "},
};

constexpr const char* kPattSyncText[] = {"free", "1 step", "1 BEAT", "1 BAR", "AUTO"};
// Indexed by DistoType, so position 2 is the text for kDistoValve; the order must follow the enum.
constexpr const char* kDistoText[kNumDistoTypes] = {"Overdrive", "ClipInferno", "HotFuzz", "Ultracrunch"};
// Indexed by PattSyncMode. The zeros for free and AUTO only fill the table: setPatternSync does
// not read them.
constexpr double kPattSyncBeats[] = {0.0, 0.25, 1.0, 4.0, 0.0};

constexpr int kTextMax = vst2::kVstMaxProgNameLen;
constexpr int kNumberMax = vst2::kVstMaxParamStrLen;

float onOff(float v) {
    return v >= 0.5f ? 1.0f : 0.0f;
}

// Truncates, so 0.999 shows as 99.
int percent(float v) {
    return int(v * 100.0f);
}

} // namespace

// Turns the gate value into a signed sample offset, zero at 0.5 and at most two fifths of a
// quarter beat either way. With 22050 samples per beat the limit is 2 * 5512 / 5 = 2204, so gate 0
// gives 2204 and gate 1 gives -2204. A new kGate must be stored before the call.
void Korvane::updateGateOffset() {
    const int s = m_samplesPerBeat;
    const int limit = 2 * (s / 4) / 5;
    m_gateOffset = int(float(limit) * (1.0f - 2.0f * storedParam(kGate)));
}

void Korvane::setParameter(vst2::int32 index, float v) {
    // A non-finite value carries no meaning: ignore it entirely.
    if (!std::isfinite(v))
        return;
    v = std::clamp(v, 0.0f, 1.0f);
    // Length, groove and trigger touch the current pattern from the caller's thread.
    PatternReaderScope reading(m_sideReaders);

    switch (index) {
    case kVolume:
    case kTuning:
    case kCutOff:
    case kResonance:
    case kEnvMod:
    case kDecay:
    case kAccent:
        storeParam(index, v);
        break;
    case kWaveform:
        // setWaveform compares with the stored value and stores the new one itself, so storing
        // here first would hide the change.
        setWaveform(v);
        break;
    case kGate:
        storeParam(index, v);
        updateGateOffset();
        break;
    case kGroove:
        storeParam(index, v);
        m_grooveOffset = double(v) * 0.09375;
        setStepLength();
        break;
    case kNbStep:
        storeParam(index, v);
        if (Pattern* p = m_currentPattern.load()) {
            // 0 gives 1 step, 0.5 gives ceil(7.5) + 1 = 9 and 1 gives 16, so this parameter never
            // sets a length above 16 although a pattern can have 64.
            p->setNBStep(int(std::ceil(15.0f * v)) + 1);
            setStepLength();
        }
        if (m_editor)
            m_editor->updateDisplay(false);
        break;
    case kPattSync:
        storeParam(index, v);
        setPatternSync(v);
        break;
    case kSlideTime:
        storeParam(index, v);
        setSlideTime(v);
        break;
    case kAntialias:
        break; // fixed on
    case kTriggerPt:
        triggerPatternFromParameter(v);
        break;
    case kDelayOn:
        storeParam(index, onOff(v));
        applyDelayActive(v >= 0.5f);
        break;
    case kDelaySync:
        storeParam(index, onOff(v));
        applyDelaySync(v >= 0.5f);
        break;
    case kDelayPing:
        storeParam(index, onOff(v));
        applyDelayPingPong(v >= 0.5f);
        break;
    case kDelayTime:
        storeParam(index, v);
        applyDelayTime(v);
        break;
    case kDelayVolume:
        storeParam(index, v);
        applyDelayVolume(v);
        break;
    case kDelayFeedback:
        storeParam(index, v);
        applyDelayFeedback(v);
        break;
    case kDelayFilter:
        storeParam(index, v);
        applyDelayTune(v);
        break;
    case kDisto: {
        const float q = onOff(v);
        // Raised only on a real change: processCrossfade clears the flag and fades the unit in or
        // out, which a repeated value must not start.
        if (q != storedParam(kDisto))
            m_distoSwitched = true;
        storeParam(index, q);
        break;
    }
    case kDistSel:
        storeParam(index, v);
        setDisto(v);
        break;
    case kDistParam1:
        setDistoParam1(v);
        storeParam(index, v);
        break;
    case kDistParam2:
        setDistoParam2(v);
        storeParam(index, v);
        break;
    case kSyncType:
        // Not stored here: setSyncType returns early when the value equals the stored one, and
        // otherwise stores it itself.
        setSyncType(v);
        break;
    case kIntBpm:
        // Maps to whole tempos from 40 to 300: 0.5 gives 130 + 40 = 170, and getParameter returns
        // (170 - 40) / 260 = 0.5. The delay follows at once only under internal sync; otherwise
        // setSyncType retimes it on a switch from host to internal.
        m_internalTempo = double(int(std::ceil(260.0f * v)) + 40);
        if (m_syncType == kSyncInternal)
            retimeDelay(m_internalTempo);
        break;
    case kRecPatt:
        m_recordPattern = v >= 0.5f;
        break;
    default:
        break;
    }
    if (m_editor)
        m_editor->setParameter(index, v);
}

float Korvane::getParameter(vst2::int32 index) {
    switch (index) {
    case kTriggerPt:
        // 0.03125 is 1/32, the inverse of triggerPatternFromParameter: index 5 reads as 0.15625,
        // and 0.15625 * 32 is 5 again without rounding.
        return float(m_triggerIndex.load()) * 0.03125f;
    case kIntBpm:
        return float(m_internalTempo.load() - 40.0) / 260.0f;
    case kRecPatt:
        return m_recordPattern ? 1.0f : 0.0f;
    default:
        if (index < 0 || index >= kNumParams)
            return 0.0f;
        return storedParam(index);
    }
}

// Goes round setParameter, so nothing here clamps the value or tells the editor.
// processGlobalVolume picks it up at its next call and smooths the way there.
void Korvane::setVolume(float v) {
    storeParam(kVolume, v);
}

void Korvane::setResonance(float v) {
    storeParam(kResonance, v);
}

void Korvane::setPatternSync(float v) {
    // Truncation gives each mode below AUTO a quarter of the range: 0.25 selects 1 step, 0.75 one
    // bar, 0.99 still one bar, and only 1 reaches AUTO.
    const int mode = std::clamp(int(4.0f * v), 0, 4);
    m_pattSyncMode = mode;
    // Free and AUTO leave the last beat length in place.
    if (mode >= kPattSyncStep && mode <= kPattSyncBar)
        m_pattSyncBeats = kPattSyncBeats[mode];
}

void Korvane::setSlideTime(float v) {
    // The cube makes the low end finer: 0 gives 5512 samples, 0.5 gives 7500 + 5512 = 13012 and 1
    // gives 65512.
    m_slideSamples = int(v * v * v * 60000.0f + 5512.0f);
}

void Korvane::triggerPatternFromParameter(float v) {
    triggerPattern(int(v * 32.0f));
}

void Korvane::setDistoParam1(float v) {
    applyDistoDrive(v);
}

void Korvane::setDistoParam2(float v) {
    applyDistoSecond(v);
}

void Korvane::setPatternSyncDisplay(char* text) {
    const int mode = m_pattSyncMode;
    if (mode >= 0 && mode <= 4)
        vst2::copyString(text, kPattSyncText[mode], kTextMax);
}

// Quantises to exactly 0 or 1, since the display tests for 0. The oscillator is touched only when
// the stored shape changes.
void Korvane::setWaveform(float v) {
    const float q = v < 0.5f ? 0.0f : 1.0f;
    const bool changed = q != storedParam(kWaveform);
    storeParam(kWaveform, q);
    if (changed)
        applyWaveform(q != 0.0f);
}

void Korvane::setDisto(float v) {
    const int t = distoTypeOf(v);
    // Noted before m_distoType changes, because processCrossfade2 renders the outgoing sound with
    // it.
    m_previousDistoType = m_distoType.load();
    if (t != m_distoType) {
        m_distoTypeChanged = true;
        m_distoType = t;
        if (m_editor)
            m_editor->updateDistoParamText(t);
    } else if (m_distoTypeChanged && m_editor) {
        m_editor->updateDistoParamText(t);
    }
}

void Korvane::setSyncType(float v) {
    // Only an identical value is skipped; moving from 0.4 to 0.5 stays internal yet runs that
    // branch again.
    if (v == storedParam(kSyncType))
        return;
    const int old = m_syncType;
    if (v < 0.33f) {
        m_syncType = kSyncHost;
        if (old != kSyncHost)
            m_hostResync = true;
    } else if (v < 0.66f) {
        // A line the host is playing gets a stop request; in the other cases the voice is marked
        // stopped directly.
        if (old != kSyncHost)
            m_voiceStopped = true;
        else if (m_hostPlaying)
            m_stopRequested = true;
        else
            m_voiceStopped = true;
        m_internalPlaying = false;
        m_syncType = kSyncInternal;
    } else {
        if (!m_voiceStopped)
            m_stopRequested = true;
        m_syncType = kSyncMidi;
        // Nothing is held any more; a MIDI-driven voice still sounding sees
        // that at its next block and fades out rather than cut.
        for (auto& c : m_heldNoteCount)
            c = 0;
    }
    storeParam(kSyncType, v);

    const int now = m_syncType;
    // Only a direct change between host and internal sync swaps the delay's tempo here, and equal
    // tempos need no new timing.
    if (old == kSyncInternal && now == kSyncHost && m_hostTempo != m_internalTempo)
        retimeDelay(m_hostTempo);
    else if (old == kSyncHost && now == kSyncInternal && m_hostTempo != m_internalTempo)
        retimeDelay(m_internalTempo);

    if (m_editor)
        m_editor->m_syncModeChanged = true;
}

void Korvane::getParameterName(vst2::int32 index, char* text) {
    if (index >= 0 && index < kNumParams)
        vst2::copyString(text, kParamText[index].name, kTextMax);
    else
        vst2::copyString(text, "invalid", kTextMax);
}

void Korvane::getParameterLabel(vst2::int32 index, char* label) {
    if (index >= 0 && index < kNumParams)
        vst2::copyString(label, kParamText[index].label, kTextMax);
    else
        vst2::copyString(label, " ", kTextMax);
}

void Korvane::getParameterDisplay(vst2::int32 index, char* text) {
    // Hosts show the buffer as it is: every index leaves a text, the empty
    // one where there is nothing to show.
    vst2::copyString(text, "", kTextMax);
    const float v = index >= 0 && index < kNumParams ? storedParam(index) : 0.0f;
    switch (index) {
    case kVolume:
    case kDelayVolume:
        dB2string(v, text, kNumberMax);
        break;
    case kWaveform:
        vst2::copyString(text, v == 0.0f ? "saw" : "square", kTextMax);
        break;
    case kTuning:
    case kResonance:
    case kNbStep:
        float2string(v, text, kNumberMax);
        break;
    case kCutOff:
    case kEnvMod:
    case kDecay:
    case kAccent:
    case kGroove:
    case kDelayFeedback:
    case kDistParam1:
    case kDistParam2:
        int2string(percent(v), text, kNumberMax);
        break;
    case kGate:
        // The offset counts against the step, so a gate above 0.5, whose offset is negative, shows
        // more than the step length.
        ms2string(float(int(m_samplesPerStep.load()) - m_gateOffset.load()), text, kNumberMax);
        break;
    case kPattSync:
        setPatternSyncDisplay(text);
        break;
    case kSlideTime:
        ms2string(float(m_slideSamples.load()), text, kNumberMax);
        break;
    case kAntialias:
        vst2::copyString(text, v == 0.0f ? "OFF" : "ON", kTextMax);
        break;
    case kTriggerPt:
        int2string(m_triggerIndex + 1, text, kNumberMax);
        break;
    case kDelayOn:
    case kDelaySync:
    case kDelayPing:
    case kDisto:
        vst2::copyString(text, v < 0.5f ? "OFF" : "ON", kTextMax);
        break;
    case kDelayTime: {
        // At least 1, so the division cannot fail at a rate of 0. The product is taken in 64 bits:
        // 3,000,000 samples times 1000 would overflow an int. 22050 samples at 44100 give 500 ms.
        const long long rate = std::max(1LL, (long long)getSampleRate());
        int2string(int((long long)delayTimeSamples() * 1000LL / rate), text, kNumberMax);
        break;
    }
    case kDelayFilter:
        // Centred: 0 shows -100, 0.5 shows 0 and 1 shows 100.
        int2string(int((2.0f * v - 1.0f) * 100.0f), text, kNumberMax);
        break;
    case kDistSel: {
        const int t = m_distoType;
        if (t >= 0 && t < kNumDistoTypes)
            vst2::copyString(text, kDistoText[t], kTextMax);
        break;
    }
    default:
        break; // 26, 27, 28 and unknown indexes show nothing
    }
}
