// Where parameter values reach the signal blocks. Each block publishes what
// it is given; its audio-thread side takes the values over per block.
#include "engine/korvane.h"

void Korvane::applyWaveform(bool square) {
    m_oscillator.setSquare(square);
}

void Korvane::applyDelayActive(bool on) {
    m_delay.setActive(on);
}

void Korvane::applyDelaySync(bool on) {
    m_delay.setSync(on);
}

void Korvane::applyDelayPingPong(bool on) {
    m_delay.setPingPong(on);
}

void Korvane::applyDelayTime(float v) {
    m_delay.setTimeF(v);
}

void Korvane::applyDelayVolume(float v) {
    m_delay.setVolume(v);
}

void Korvane::applyDelayFeedback(float v) {
    m_delay.setFeedback(v);
}

void Korvane::applyDelayTune(float v) {
    m_delay.setTune(v);
}

// Only the tempo: the delay has the rate from setSampleRate, and a rate read
// here could be overtaken by a set-up on another thread.
void Korvane::retimeDelay(double bpm) {
    m_delay.setTempo(bpm);
    m_delay.update();
}

int Korvane::delayTimeSamples() const {
    return m_delay.getDelayTime();
}

void Korvane::applyDistoDrive(float v) {
    m_overdrive.m_drive = v;
    m_clipper.m_drive = v;
    m_valve.m_drive = v;
    m_cruncher.setDrive(v);
}

void Korvane::applyDistoSecond(float v) {
    m_overdrive.m_mix = v;
    m_clipper.m_scream = v;
    m_cruncher.setThreshold(v);
}
