// Pattern operations: clear, copy and paste, transpose, shift and the
// randomisers. All run on the UI side except processRandomize(-1), which the
// render loop calls at a block start for a deferred request.
#include "engine/korvane.h"
#include "engine/pattern_random.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace {

// Shared by every engine in the process; they only vary the seeds.
std::atomic<int> g_randomizeCalls{1};
std::atomic<int> g_random3Calls{1};
std::atomic<int> g_parameterCalls{1};

int nextRand() {
    return std::rand();
}

// Whole seconds only, so callers mix in a call count to keep two runs in one second apart.
unsigned timeSeed() {
    return unsigned(std::time(nullptr));
}

// The length goes first so every index written lies within the target. Steps of the target past
// that length, and its name, stay as they were.
void copySteps(const Pattern& from, Pattern& to) {
    const int n = from.getNBStep();
    to.setNBStep(n);
    for (int i = 0; i < n; ++i) {
        const Step* s = from.getStep(i);
        to.setStepNote(s->getNote(), i);
        to.setStepSlide(s->getSlide(), i);
        to.setStepAccent(s->getAccent(), i);
        to.setStepTimeStart(s->getTimeStart(), i);
    }
}

// What moves when a line is shifted. The start time is left out, so it stays with the step's
// position.
struct StepValues {
    int note;
    bool slide;
    bool accent;
};

StepValues valuesOf(const Step& s) {
    return {s.getNote(), s.getSlide(), s.getAccent()};
}

void setValues(Step& s, const StepValues& v) {
    s.setNote(v.note);
    s.setSlide(v.slide);
    s.setAccent(v.accent);
}

} // namespace

void Korvane::PatternClear() {
    std::lock_guard lock(m_patternLock);
    reclaimPatterns();
    if (Pattern* p = m_currentPattern.load())
        p->clear();
}

void Korvane::PatternCopy(int slot) {
    std::lock_guard lock(m_patternLock);
    reclaimPatterns();
    Pattern* source = targetPattern(slot);
    if (!source)
        return;
    // Made once and reused; copySteps then gives it the source's length.
    if (!m_clipboard)
        m_clipboard = new Pattern(Pattern::kMaxSteps);
    copySteps(*source, *m_clipboard);
}

void Korvane::PatternPaste(int slot) {
    std::lock_guard lock(m_patternLock);
    reclaimPatterns();
    Pattern* target = targetPattern(slot);
    if (!m_clipboard || !target)
        return;
    // The target is rebuilt whole and swapped in, so the audio thread never
    // plays a half-pasted line. Its name and hidden steps stay.
    auto* pasted = new Pattern(*target);
    // Pasting 16 steps over a line of 32 leaves length 16, with the old steps 16..31 hidden behind
    // it.
    copySteps(*m_clipboard, *pasted);
    placePattern(pasted, slot == -1 ? -1 : slot);
}

void Korvane::patternTransposeUp() {
    std::lock_guard lock(m_patternLock);
    if (Pattern* p = m_currentPattern.load())
        p->transposeUp();
}

void Korvane::patternTransposeDown() {
    std::lock_guard lock(m_patternLock);
    if (Pattern* p = m_currentPattern.load())
        p->transposeDown();
}

void Korvane::patternShiftLeft() {
    std::lock_guard lock(m_patternLock);
    Pattern* p = m_currentPattern.load();
    if (!p)
        return;
    const int n = p->getNBStep();
    // Saved first, since the loop overwrites step 0: A B C becomes B C A. setNBStep keeps the
    // length at 1 or more, so there is a step to save.
    const StepValues first = valuesOf(*p->getStep(0));
    for (int i = 1; i < n; ++i)
        setValues(*p->getStep(i - 1), valuesOf(*p->getStep(i)));
    setValues(*p->getStep(n - 1), first);
    if (m_editor)
        m_editor->updateDisplay(false);
}

void Korvane::patternShiftRight() {
    std::lock_guard lock(m_patternLock);
    Pattern* p = m_currentPattern.load();
    if (!p)
        return;
    const int n = p->getNBStep();
    const StepValues last = valuesOf(*p->getStep(n - 1));
    // Runs downwards so each step is read before it is overwritten; upwards, step 0 would fill the
    // line. A B C becomes C A B.
    for (int i = n - 1; i >= 1; --i)
        setValues(*p->getStep(i), valuesOf(*p->getStep(i - 1)));
    setValues(*p->getStep(0), last);
    if (m_editor)
        m_editor->updateDisplay(false);
}

void Korvane::PatternRandom1(int slot) {
    if (slot == -1) {
        // Seeded here, on the caller's side: the audio thread reads no clock.
        m_randomSeed = (std::uint64_t(timeSeed()) << 32) | std::uint32_t(g_randomizeCalls.load());
        // Set after the seed, so the render loop finds it ready when it sees the request.
        m_randomizeRequested = true;
        return;
    }
    processRandomize(slot);
}

void Korvane::processRandomize(int slot) {
    if (slot == -1) {
        // Audio thread: in-place step writes only, with the engine's own
        // generator; no lock, no allocation.
        Pattern* p = m_currentPattern.load();
        if (!p)
            return;
        const int call = g_randomizeCalls.fetch_add(1);
        pattern_random::Generator gen(m_randomSeed.load() + std::uint64_t(call));
        // Captured by reference: randomizeSteps takes its callable by value, and a copied
        // generator would leave gen.state() at the seed.
        pattern_random::randomizeSteps(*p, [&gen] { return gen.next(); });
        m_randomSeed = gen.state();
        m_recordStep = nullptr;
        if (m_editor)
            m_editor->updateDisplay(false);
        return;
    }
    std::lock_guard lock(m_patternLock);
    reclaimPatterns();
    Pattern* p = targetPattern(slot);
    // Needs a current pattern even when the slot names another one.
    if (!m_currentPattern.load() || !p)
        return;
    std::srand(timeSeed() + unsigned(g_randomizeCalls.load()));
    pattern_random::randomizeSteps(*p, nextRand);
    // Reset only if the current line was redrawn; another slot leaves it alone.
    if (p == m_currentPattern.load())
        m_recordStep = nullptr;
    g_randomizeCalls.fetch_add(1);
    if (m_editor)
        m_editor->updateDisplay(false);
}

// Redraws one field of each step below the length: type 0 notes, 1 slides, 2 accents. Each step
// costs one draw, and the other fields keep their values.
void Korvane::patternRandom3(int type, int slot) {
    std::lock_guard lock(m_patternLock);
    reclaimPatterns();
    Pattern* p = targetPattern(slot);
    if (!m_currentPattern.load() || !p)
        return;
    std::srand(timeSeed() + unsigned(g_random3Calls.load()));
    const int n = p->getNBStep();
    for (int i = 0; i < n; ++i) {
        const float r = pattern_random::unit(nextRand());
        if (type == 0)
            p->setStepNote(pattern_random::note(r), i);
        else if (type == 1)
            p->setStepSlide(pattern_random::flag(r), i);
        else if (type == 2)
            p->setStepAccent(pattern_random::flag(r), i);
        else
            break; // no change, and no draws
    }
    if (p == m_currentPattern.load())
        m_recordStep = nullptr;
    g_random3Calls.fetch_add(1);
    if (m_editor)
        m_editor->updateDisplay(false);
}

void Korvane::randomParameters() {
    const auto address = std::uint32_t(reinterpret_cast<std::uintptr_t>(this));
    // The address brings the engine itself into the seed, so two engines asked in the same second
    // are unlikely to share one.
    std::srand(timeSeed() + unsigned(g_parameterCalls.load()) * address);
    static constexpr int kSound[] = {kCutOff, kResonance, kEnvMod, kDecay, kAccent};
    // Whole hundredths: a draw of 0.437 becomes 0.43. Going through setParameter stores each value
    // and tells the editor, as a host change would.
    for (int index : kSound)
        setParameter(index, float(int(pattern_random::unit(nextRand()) * 100.0f)) / 100.0f);
    // True from a draw of 0.5 up, as 0.5 * 12 = 6 is the first whole number above 5: square about
    // half the time.
    setParameter(kWaveform, int(pattern_random::unit(nextRand()) * 12.0f) > 5 ? 1.0f : 0.0f);
    g_parameterCalls.fetch_add(1);
    if (m_editor)
        m_editor->updateDisplay(false);
}
