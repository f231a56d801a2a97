// The step editor's rules apart from its views: which step a column shows,
// how the note and octave cells turn into a step's note and back, when the
// shown bar may change, and what the steps box shows. Edits go to the
// engine's current pattern; with none, nothing is written.
#pragma once

#include <optional>

class Korvane;

namespace step_editor {

constexpr int kColumns = 16;
constexpr int kBars = 4;
constexpr int kMaxNoteValue = 59; // a note cell's value: the step's note - 1
constexpr int kMaxOctave = 4;

// The pattern step of a column of the shown bar.
constexpr int stepOf(int bar, int column) {
    return bar * kColumns + column;
}
// The octave cell of a note cell's value.
constexpr int octaveOf(int noteValue) {
    return noteValue / 12;
}
// The note cell's value one octave toward the requested one; nothing when
// that leaves 0..59.
std::optional<int> towardOctave(int noteValue, int octave);
// The bar may change while the transport of the sync type stands, in midi
// in, or with step edit on.
bool barMayChange(int syncType, bool internalPlaying, bool hostPlaying, bool stepEdit);
// The steps box's value for a step count; it turns it back into the count.
float stepsBoxValue(int stepCount);

// Writes into the engine's current pattern, so that nothing retired is freed
// meanwhile; steps at or beyond the pattern's length are left alone. False
// when nothing was written (no current pattern, a step outside it).
bool writeNote(Korvane& engine, int step, int note);
bool writeSlide(Korvane& engine, int step, bool on);
bool writeAccent(Korvane& engine, int step, bool on);

} // namespace step_editor
