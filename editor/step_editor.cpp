/*
 * Works out cell values and writes edits into the current pattern. The three writers share one
 * template, which holds the reader scope from fetching the pattern until the change is done, so
 * the pattern cannot be freed in between.
 */
#include "editor/step_editor.h"

#include "engine/korvane.h"
#include "engine/pattern_retire.h"

namespace step_editor {

namespace {

template <class Write>
bool write(Korvane& engine, int step, Write w) {
    PatternReaderScope reading = engine.readPatterns();
    Pattern* p = engine.getCurrentPattern();
    if (!p || !p->getStep(step))
        return false;
    w(*p);
    return true;
}

} // namespace

// Moves at most one octave per call: 30 lies in octave 2, so asking for 4 gives 42. From 55,
// asking for 5 would give 67, above 59, so nothing is returned.
std::optional<int> towardOctave(int noteValue, int octave) {
    const int c = octaveOf(noteValue);
    const int v = c > octave ? noteValue - 12 : c < octave ? noteValue + 12 : noteValue;
    if (v < 0 || v > kMaxNoteValue)
        return std::nullopt;
    return v;
}

bool barMayChange(int syncType, bool internalPlaying, bool hostPlaying, bool stepEdit) {
    if (stepEdit)
        return true;
    if (syncType == kSyncInternal)
        return !internalPlaying;
    if (syncType == kSyncHost)
        return !hostPlaying;
    return true;
}

float stepsBoxValue(int stepCount) {
    return float(stepCount - 1) / 15.0f;
}

bool writeNote(Korvane& engine, int step, int note) {
    return write(engine, step, [=](Pattern& p) { p.setStepNote(note, step); });
}

bool writeSlide(Korvane& engine, int step, bool on) {
    return write(engine, step, [=](Pattern& p) { p.setStepSlide(on, step); });
}

bool writeAccent(Korvane& engine, int step, bool on) {
    return write(engine, step, [=](Pattern& p) { p.setStepAccent(on, step); });
}

} // namespace step_editor
