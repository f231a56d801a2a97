// The default pattern at a tempo where every step is a whole number of
// samples, and the MIDI it sends over one bar.
#pragma once

#include "tests/support/midi_out.h"

#include <vector>

namespace testing_support {

// 60 x 44100 / 32768: one beat is exactly 32768 samples at 44100 Hz, so
// positions add up without rounding and a step lasts 8192 samples.
constexpr double kExactTempo = 2646000.0 / 32768.0;
constexpr int kStep = 8192;

// The default line over one bar at kExactTempo in blocks of 512: note-ons at
// step starts, gate note-offs 3881 samples in (4959 when accented), and the
// note-off of a note slid out of at the middle of the block after the step.
inline const std::vector<MidiOut> kDefaultBar = {
    {0, 0x90, 48, 64},      {3881, 0x80, 48, 0},    {8192, 0x90, 50, 127},  {20265, 0x80, 50, 0},
    {24576, 0x90, 49, 127}, {29535, 0x80, 49, 0},   {32768, 0x90, 47, 64},  {40960, 0x90, 51, 64},
    {41728, 0x80, 47, 0},   {44841, 0x80, 51, 0},   {49152, 0x90, 50, 64},  {53033, 0x80, 50, 0},
    {57344, 0x90, 49, 64},  {61225, 0x80, 49, 0},   {65536, 0x90, 51, 64},  {69417, 0x80, 51, 0},
    {73728, 0x90, 48, 64},  {81920, 0x90, 43, 127}, {82688, 0x80, 48, 0},   {86879, 0x80, 43, 0},
    {90112, 0x90, 51, 127}, {95071, 0x80, 51, 0},   {98304, 0x90, 47, 64},  {102185, 0x80, 47, 0},
    {106496, 0x90, 51, 64}, {110377, 0x80, 51, 0},  {114688, 0x90, 53, 64}, {122880, 0x90, 47, 127},
    {123648, 0x80, 53, 0},  {127839, 0x80, 47, 0},
};
constexpr int kBar = 16 * kStep;

} // namespace testing_support
