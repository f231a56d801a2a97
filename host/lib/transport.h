// The transport the test host pretends to run: tempo, time signature, play
// state and position, as a plug-in reads them through the time info query.
#pragma once

#include "platform/vst2/aeffect_abi.h"

namespace korvane::host {

class Transport {
public:
    // Every validity flag the host can offer.
    static constexpr vst2::int32 kAllValid = vst2::kVstNanosValid | vst2::kVstPpqPosValid | vst2::kVstTempoValid |
                                             vst2::kVstBarsValid | vst2::kVstTimeSigValid | vst2::kVstClockValid;

    void setSampleRate(double rate); // > 0; other values are ignored
    void setTempo(double bpm); // any value, even 0, negative or NaN: reported as it stands
    void setTimeSignature(vst2::int32 numerator, vst2::int32 denominator); // any values, reported as they stand
    void setPlaying(bool playing); // a change raises the changed flag for the next block
    void locate(double ppq); // jumps to a quarter-note position; raises the changed flag
    void setRecording(bool recording);
    void setOfferedFlags(vst2::int32 validFlags); // which validity flags the host offers (default kAllValid)

    double tempo() const { return m_tempo; }
    double ppqPos() const { return m_ppq; }
    double samplePos() const { return m_samplePos; }
    double sampleRate() const { return m_sampleRate; }
    bool playing() const { return m_playing; }
    bool changed() const { return m_changed; }

    // What a host answers to the time info query; every offered field is filled.
    void fill(vst2::VstTimeInfo& info) const;
    // Moves the clock on by one processed block and clears the changed flag.
    void advance(int frames);

private:
    bool tempoUsable() const;

    double m_sampleRate = 44100.0;
    double m_tempo = 120.0;
    double m_ppq = 0.0;
    double m_samplePos = 0.0;
    vst2::int32 m_numerator = 4;
    vst2::int32 m_denominator = 4;
    vst2::int32 m_offered = kAllValid;
    bool m_playing = false;
    bool m_recording = false;
    bool m_changed = false;
};

} // namespace korvane::host
