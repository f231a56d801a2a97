// The pattern-driven renderer: the sequencer's clock. It follows the host
// transport or the internal clock, switches patterns at their sync points,
// starts steps, sends their notes out and has the voice render behind it.
#include "engine/voice_chain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Host tempos outside this range are not believed: the last good one stays.
constexpr double kMinHostTempo = 1.0;
constexpr double kMaxHostTempo = 1000.0;
// Positions beyond this many beats are not believed either.
constexpr double kMaxHostPpq = 1e9;
// A host position this far (in beats) from where the last block ended is a jump.
constexpr double kJumpTolerance = 0.01;
constexpr vst2::int32 kTimeInfoRequest = 0x3e07;

constexpr int kMidiTransportStart = 0xFA;
constexpr int kMidiTransportStop = 0xFC;
constexpr int kVelocityAccent = 127;
constexpr int kVelocityPlain = 64;

// A note value from a pattern, whatever a file or chunk put there.
int stepNote(const Step& s) {
    const int note = s.getNote();
    return note >= 0 && note <= Step::kMaxNote ? note : 0;
}

int stepCount(const Pattern& p) {
    return std::clamp(p.getNBStep(), 1, Pattern::kMaxSteps);
}

bool atSyncPoint(double counter, long long interval) {
    return static_cast<long long>(counter) % interval == 0;
}

// At the internal rate the counter stays below one interval, which keeps its
// fraction: each wrap is a sync point, and so is a counter of exactly 0.
bool lowRateSyncPoint(double& counter, double interval) {
    interval = std::max(interval, 1.0);
    if (counter >= interval) {
        counter = std::fmod(counter, interval);
        return true;
    }
    return counter == 0.0;
}

} // namespace

Korvane::HostTime Korvane::readHostTime() {
    HostTime t;
    t.tempo = m_hostTempo;
    const vst2::VstTimeInfo* info = getTimeInfo(kTimeInfoRequest);
    if (!info)
        return t;
    const double tempo = info->tempo;
    const double ppq = info->ppqPos;
    const bool playing = (info->flags & vst2::kVstTransportPlaying) != 0;
    if (std::isfinite(tempo) && tempo >= kMinHostTempo && tempo <= kMaxHostTempo)
        t.tempo = tempo;
    // Without a usable position the host cannot be followed: it counts as
    // stopped, and starts cleanly once the position is good.
    const bool positioned = std::isfinite(ppq) && std::fabs(ppq) < kMaxHostPpq;
    t.playing = playing && positioned;
    t.ppq = positioned ? ppq : 0.0;
    return t;
}

void Korvane::reposition(double ppq, double spb, bool jump) {
    Pattern* p = m_play.pattern;
    const int len = p ? stepCount(*p) : 1;
    const double stepLen = 0.25;
    double pos;
    int cur;
    if (ppq < 0.0) {
        // Pre-roll or count-in: wait silently for the position to reach 0,
        // where the first step starts on time.
        pos = ppq;
        cur = 0;
        m_gateClosed = true;
    } else {
        pos = std::fmod(ppq, len * stepLen);
        cur = std::clamp(int(pos / stepLen), 0, len - 1);
    }
    m_play.sampleCounter = ppq * spb;
    m_play.patternPosition = pos;
    m_glideFactor = 1;
    // A small jump inside the step now playing keeps that step sounding.
    if (jump && p && m_play.recordStep && ppq >= 0.0 && m_play.recordStep == &p->steps[std::size_t(cur)]) {
        m_play.currentStep = cur + 1;
        return;
    }
    m_play.currentStep = cur;
    m_play.recordStep = m_play.previousStep = m_play.nextStep = nullptr;
    m_recordStep = nullptr;
}

void Korvane::startStep(Step* step, int i) {
    Pattern* p = m_play.pattern;
    const int len = stepCount(*p);
    if (m_editor)
        m_editor->processStep(m_play.currentStep);

    if (m_gateClosed) {
        bool allSlide = true;
        for (int k = 0; k < len && allSlide; ++k)
            allSlide = p->steps[std::size_t(k)].getSlide();
        if (allSlide)
            m_gateClosed = false;
    }

    m_play.previousStep = m_play.recordStep;
    m_play.recordStep = step;
    m_recordStep = step;
    ++m_play.currentStep;
    m_stepSampleCount = 0;

    if (m_recordPattern)
        processRecordPatternNote();

    const int note = stepNote(*step);
    const bool accent = step->getAccent();
    const bool slide = step->getSlide();
    const Step* prev = m_play.previousStep;
    const bool prevSlide = prev && prev->getSlide();
    const int midi = note + kStepNoteMidiOffset;

    // An earlier, different note still sounding ends at the next block's middle.
    if (m_soundingNote >= 0 && m_soundingNote != midi && m_pendingNoteOn[std::size_t(m_soundingNote)])
        m_delayedNoteOff[std::size_t(m_soundingNote)] = true;
    // A step that starts while the voice fades out after a stop sounds no
    // more than the fade lets it: it sends no note-on.
    if (note > 0 && !m_stopRequested) {
        // Only a slide into the same, still sounding note goes on without a new note-on.
        const bool slideOn = midi == m_soundingNote && prevSlide && m_pendingNoteOn[std::size_t(midi)];
        if (!slideOn)
            midiNoteOn(midi, accent ? kVelocityAccent : kVelocityPlain, i);
    }
    m_soundingNote = midi;

    Step* next = p->getStep(m_play.currentStep);
    if (!next)
        next = p->getStep(0);
    m_play.nextStep = next;

    // At the internal rate a slide glides even after the gate closed.
    const bool glide =
        prevSlide && stepNote(*prev) != 0 && note != 0 && m_oscFreq != 0 && (m_lowRate.active || !m_gateClosed);
    voiceNoteStart(note, accent, glide);
    m_tieToNext = slide && note != 0 && next && stepNote(*next) != 0;
}

void Korvane::processGravelin(float** inputs, float** outputs, int n) {
    if (takeRequest(m_randomizeRequested))
        processRandomize(-1);

    // Step pointers are good only inside the pattern they came from: a
    // pattern replaced since the last block takes them all away.
    Pattern* p = m_currentPattern.load();
    if (p != m_play.pattern) {
        m_play.pattern = p;
        m_play.recordStep = m_play.previousStep = m_play.nextStep = nullptr;
        m_recordStep = nullptr;
    } else if (!m_recordStep.load()) {
        m_play.recordStep = nullptr;
    }

    // Below 22050 Hz the sequencer runs at the internal rate (low_rate.cpp).
    const double sr = m_lowRate.active ? LowRate::kRate : getSampleRate();
    const HostTime& ht = m_hostTime;
    double spb = 60.0 * sr / ht.tempo;
    m_samplesPerStep = 0.25 * spb;
    m_samplesPerBeat = int(spb);
    const bool playing = ht.playing;

    applyUiRequests(spb);
    m_oscBlockOffset = 0;
    queueDelayedNoteOffs(n);

    const int sync = m_syncType;
    if (midiVoiceTakesBlock(sync)) {
        resetPendingNote();
        if (m_lowRate.active)
            processTest2(outputs[0], n, m_lowRate.factor);
        else
            processTest(inputs, outputs, n);
        publishPlayState();
        return;
    }

    // At the internal rate the block is mono and keeps the gate offset last set.
    float* left = outputs[0];
    float* right = m_lowRate.active ? nullptr : outputs[1];
    std::memset(left, 0, sizeof(float) * std::size_t(n));
    if (!m_lowRate.active)
        updateGateOffset();

    if (sync == kSyncHost) {
        const bool was = m_hostPlaying;
        if (playing && !was) {
            reposition(ht.ppq, spb, false);
            m_stopRequested = false;
            m_fadeGain = 1.0;
            m_voiceStopped = false;
            if (m_editor)
                m_editor->sendMidiMessage(kMidiTransportStart, 0, 0);
        } else if (!playing && was) {
            if (m_editor)
                m_editor->sendMidiMessage(kMidiTransportStop, 0, 0);
        } else if (playing && m_expectedPpqValid && std::fabs(ht.ppq - m_expectedPpq) > kJumpTolerance) {
            reposition(ht.ppq, spb, true);
        }
    }
    m_hostPlaying = playing;
    m_expectedPpq = ht.ppq + n / spb;
    m_expectedPpqValid = playing && sync == kSyncHost;

    if (sync == kSyncHost && playing && takeRequest(m_hostResync)) {
        m_stopRequested = false;
        m_fadeGain = 1.0;
        m_voiceStopped = false;
        reposition(ht.ppq, spb, false);
    }

    if (sync == kSyncHost) {
        if (m_voiceStopped) {
            resetPendingNote();
            m_switchPending = false;
            if (right)
                std::memcpy(right, left, sizeof(float) * std::size_t(n));
            publishPlayState();
            return;
        }
        if (!playing) {
            m_stopRequested = true;
            m_switchPending = false;
        }
    } else if (sync == kSyncInternal) {
        const double tempo = std::clamp(m_internalTempo.load(), 40.0, 300.0);
        spb = 60.0 * sr / (std::isfinite(tempo) ? tempo : 120.0);
        m_samplesPerStep = 0.25 * spb;
        if (m_voiceStopped) {
            resetPendingNote();
            if (right)
                std::memcpy(right, left, sizeof(float) * std::size_t(n));
            publishPlayState();
            return;
        }
    }

    int len = p ? stepCount(*p) : 1;
    const int syncMode = m_pattSyncMode;
    const double interval = syncMode == kPattSyncAuto ? double(int(len * m_samplesPerStep)) : m_pattSyncBeats * spb;
    const long long intervalI = std::max(1LL, static_cast<long long>(interval));
    const double beatsPerSample = 1.0 / spb;

    voiceBlockSetup(sr, n);

    // The voice renders behind the sequencer, a run at a time: up to each
    // oscillator sub-block's end, and before anything here changes its
    // state (a step start, the end of the fade).
    constexpr int kRun = Oscillator::kUpdateInterval;
    double gains[kRun];
    int voiceFrom = 0;
    const auto renderVoice = [&](int to) {
        voiceRender(left, gains + (voiceFrom & (kRun - 1)), voiceFrom, to);
        voiceFrom = to;
    };

    // Samples to the next sync point while the counter counts up from 0 or
    // more; -1 has each sample test the counter itself.
    long long toSync = -1;
    if (!m_lowRate.active && m_play.sampleCounter >= 0.0) {
        const long long r = static_cast<long long>(m_play.sampleCounter) % intervalI;
        toSync = r == 0 ? 0 : intervalI - r;
    }

    int i = 0;
    for (; i < n && p; ++i) {
        // A quiet stretch first: samples with no sync point, switch, fade,
        // wrap or step start move only the clock, kept in registers here.
        // Flags the UI thread raises meanwhile count from the stretch's end.
        if (toSync > 0 && !m_stopRequested && !(m_switchPending && syncMode == kPattSyncFree)) {
            const int cur = m_play.currentStep;
            const bool stepAhead = cur >= 0 && cur < std::min(p->getNBStep(), Pattern::kMaxSteps);
            const double limit = std::min(len * 0.25, stepAhead ? p->steps[std::size_t(cur)].getTimeStart() : INFINITY);
            double pos = m_play.patternPosition;
            double counter = m_play.sampleCounter;
            const double fade = m_fadeGain;
            while (i < n && toSync > 0 && pos < limit) {
                gains[i & (kRun - 1)] = fade;
                pos += beatsPerSample;
                counter += 1.0;
                --toSync;
                ++i;
                if ((i & (kRun - 1)) == 0) {
                    m_play.patternPosition = pos;
                    m_play.sampleCounter = counter;
                    renderVoice(i);
                }
            }
            m_play.patternPosition = pos;
            m_play.sampleCounter = counter;
            if (i == n)
                break;
        }

        bool syncPoint;
        if (toSync >= 0)
            syncPoint = toSync == 0;
        else if (m_lowRate.active)
            syncPoint = lowRateSyncPoint(m_play.sampleCounter, interval);
        else
            syncPoint = atSyncPoint(m_play.sampleCounter, intervalI);
        if (syncPoint && m_switchPending) {
            p = performSwitch();
            len = stepCount(*p);
        }
        if (m_switchPending && syncMode == kPattSyncFree) {
            p = performSwitch();
            len = stepCount(*p);
            if (!m_lowRate.active)
                toSync = 0; // the counter restarted at this sample
        }

        if (m_stopRequested) {
            if (m_fadeGain == 0.0) {
                renderVoice(i);
                m_stopRequested = false;
                m_voiceStopped = true;
                endOwedNotes(i);
                dist_initdist();
                IIR_resetIIR(m_voiceFilter);
                break;
            }
            m_fadeGain = std::max(0.0, m_fadeGain - m_fadeStep);
        }

        const double patternBeats = len * 0.25;
        if (m_play.patternPosition >= patternBeats) {
            m_play.patternPosition -= patternBeats;
            if (m_play.patternPosition >= patternBeats)
                m_play.patternPosition = std::fmod(m_play.patternPosition, patternBeats);
            m_play.currentStep = 0;
        }

        // The steps that start now; the length is read live, as the pattern's own getStep does.
        for (int cur; (cur = m_play.currentStep) >= 0 && cur < std::min(p->getNBStep(), Pattern::kMaxSteps);) {
            Step* s = &p->steps[std::size_t(cur)];
            if (m_play.patternPosition < s->getTimeStart())
                break;
            renderVoice(i);
            startStep(s, i);
        }

        gains[i & (kRun - 1)] = m_fadeGain;
        m_play.patternPosition += beatsPerSample;
        m_play.sampleCounter += 1.0;
        if (toSync >= 0)
            toSync = toSync == 0 ? intervalI - 1 : toSync - 1;
        if (((i + 1) & (kRun - 1)) == 0)
            renderVoice(i + 1);
    }
    renderVoice(i);

    if (right)
        std::memcpy(right, left, sizeof(float) * std::size_t(n));
    publishPlayState();
}
