#pragma once

// One cycle of the square wave the voice plays: a capacitor-coupled pulse
// whose plateaus rise for ~60 samples after each edge and then sag toward 0
// (time constant ~520 samples). Edges between samples 1..3 and 525..527.
constexpr int kStoredCycleLen = 1024;
extern const float kStoredCycle[kStoredCycleLen];
