// Where parameter values reach the signal blocks. The engine holds no
// oscillator, delay or distortion units yet, so these forwards have nothing
// to drive.
#include "engine/korvane.h"

void Korvane::applyWaveform(bool) {}
void Korvane::applyDelayActive(bool) {}
void Korvane::applyDelaySync(bool) {}
void Korvane::applyDelayPingPong(bool) {}
void Korvane::applyDelayTime(float) {}
void Korvane::applyDelayVolume(float) {}
void Korvane::applyDelayFeedback(float) {}
void Korvane::applyDelayTune(float) {}
void Korvane::retimeDelay(double) {}
int Korvane::delayTimeSamples() const {
    return 0;
}
void Korvane::applyDistoDrive(float) {}
void Korvane::applyDistoSecond(float) {}
