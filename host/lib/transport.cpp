/*
 * Keeps a play position in two units, quarter notes and samples, and writes it into the time
 * record a plug-in reads. The setters store state, fill takes a snapshot without changing any of
 * it, and advance then moves both positions past the block just played. Starting, stopping,
 * recording and jumping raise one shared flag that stays up until advance clears it, so advance
 * must come after the block that should see the change.
 */
#include "host/lib/transport.h"

#include <chrono>
#include <cmath>

namespace korvane::host {

void Transport::setSampleRate(double rate) {
    if (rate > 0.0 && std::isfinite(rate))
        m_sampleRate = rate;
}

void Transport::setTempo(double bpm) {
    m_tempo = bpm;
}

void Transport::setTimeSignature(vst2::int32 numerator, vst2::int32 denominator) {
    m_numerator = numerator;
    m_denominator = denominator;
}

void Transport::setPlaying(bool playing) {
    if (playing != m_playing)
        m_changed = true;
    m_playing = playing;
}

void Transport::locate(double ppq) {
    m_ppq = ppq;
    // Quarter note 4 at 120 BPM and 44100 Hz becomes sample 88200. A later tempo change leaves
    // this position as it is.
    m_samplePos = tempoUsable() ? ppq * 60.0 / m_tempo * m_sampleRate : 0.0;
    m_changed = true;
}

void Transport::setRecording(bool recording) {
    if (recording != m_recording)
        m_changed = true;
    m_recording = recording;
}

void Transport::setOfferedFlags(vst2::int32 validFlags) {
    m_offered = validFlags & kAllValid;
}

bool Transport::tempoUsable() const {
    return std::isfinite(m_tempo) && m_tempo > 0.0;
}

void Transport::fill(vst2::VstTimeInfo& info) const {
    info = {};
    info.samplePos = m_samplePos;
    info.sampleRate = m_sampleRate;
    info.flags = m_offered;
    if (m_playing)
        info.flags |= vst2::kVstTransportPlaying;
    if (m_recording)
        info.flags |= vst2::kVstTransportRecording;
    if (m_changed)
        info.flags |= vst2::kVstTransportChanged;
    if (m_offered & vst2::kVstNanosValid) {
        auto now = std::chrono::steady_clock::now().time_since_epoch();
        info.nanoSeconds = double(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    }
    if (m_offered & vst2::kVstPpqPosValid)
        info.ppqPos = m_ppq;
    if (m_offered & vst2::kVstTempoValid)
        info.tempo = m_tempo;
    if (m_offered & vst2::kVstTimeSigValid) {
        info.timeSigNumerator = m_numerator;
        info.timeSigDenominator = m_denominator;
    }
    if (m_offered & vst2::kVstBarsValid) {
        // An odd signature has no usable bar length; the bar then starts at 0.
        double barLength = m_denominator > 0 ? m_numerator * 4.0 / m_denominator : 0.0;
        // In 3/4 a bar is 3 quarter notes long, so position 7.5 gives a bar start of 6.
        if (barLength > 0.0 && std::isfinite(m_ppq))
            info.barStartPos = std::floor(m_ppq / barLength) * barLength;
    }
    if ((m_offered & vst2::kVstClockValid) && tempoUsable() && std::isfinite(m_ppq)) {
        // MIDI clock ticks 24 times a quarter note.
        double ticks = m_ppq * 24.0;
        double toNext = std::ceil(ticks) - ticks;
        // Position 1.01 is tick 24.24, leaving 0.76 of a tick: 698 samples at 120 BPM and 44100
        // Hz. Exactly on a tick the answer is 0.
        info.samplesToNextClock = vst2::int32(std::lround(toNext / 24.0 * 60.0 / m_tempo * m_sampleRate));
    }
}

void Transport::advance(int frames) {
    if (m_playing && frames > 0) {
        m_samplePos += frames;
        if (tempoUsable())
            m_ppq += frames / m_sampleRate * m_tempo / 60.0;
    }
    // Cleared even when stopped or given no frames.
    m_changed = false;
}

} // namespace korvane::host
