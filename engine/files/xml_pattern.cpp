// "Phoscyon" XML patterns (".phptr"): a "Pattern" element with its step
// elements, read and written through tinyxml2.
#include "engine/files/file_io.h"
#include "engine/korvane.h"

#include <tinyxml2.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

constexpr std::size_t kMaxName = 24;
constexpr int kOctave = 12;

} // namespace

void Korvane::importPhoscyonPattern(const char* path, int slot) {
    // The whole import runs under the pattern lock, so it takes its turn with the other pattern
    // operations.
    std::lock_guard lock(m_patternLock);
    reclaimPatterns();
    // Slot -1 stands for the current pattern. Checking the slot first means a bad one costs no
    // file access.
    if (slot < -1 || slot >= Song::kSlots)
        return;
    // Read here rather than by LoadFile so that an oversized file is refused unread.
    const auto bytes = file_io::readFile(path);
    if (!bytes)
        return;
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    // The length is passed along, so the bytes need no terminating zero.
    doc.Parse(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (doc.ErrorID() != tinyxml2::XML_SUCCESS)
        return;
    const tinyxml2::XMLElement* root = doc.FirstChildElement("Pattern");
    if (!root)
        return;
    (void)root->Attribute("application");
    const char* name = root->Attribute("name");
    // A missing or non-numeric length reads as 0, which the range check below refuses.
    const int length = root->IntAttribute("length", 0);
    (void)root->IntAttribute("shuffle", 0);
    (void)root->IntAttribute("tempo", 0);
    if (length < 1 || length > Pattern::kMaxSteps)
        return;

    // The unique_ptr owns the pattern until release() hands it to placePattern, which takes
    // ownership even when it refuses the slot.
    auto pattern = std::make_unique<Pattern>(length);
    if (name) {
        std::string cut = std::string(name).substr(0, kMaxName);
        if (!cut.empty())
            pattern->name = cut;
    }
    int i = 0;
    // Stops at the shorter of the two: with length 16 and four elements, steps 0..3 are written
    // and the rest stay as the constructor left them.
    for (const tinyxml2::XMLElement* e = root->FirstChildElement(); e && i < length;
         e = e->NextSiblingElement("Step"), ++i) {
        // Held as long long because the file may give any int: an octaveUp of 2000000000 times 12
        // would overflow 32 bits.
        const long long note = e->IntAttribute("note", 0);
        const long long up = e->IntAttribute("octaveUp", 0);
        const long long down = e->IntAttribute("octaveDown", 0);
        const int gate = e->IntAttribute("gate", 0);
        pattern->setStepSlide(e->IntAttribute("slide", 0) != 0, i);
        pattern->setStepAccent(e->IntAttribute("accent", 0) != 0, i);
        // A note the voice has no pitch for becomes a rest.
        const long long value = note + kOctave * up - kOctave * down + Step::kDefaultNote;
        const bool playable = value >= 0 && value <= Step::kMaxNote;
        // The cast is reached only for values already in range. A value of 0 passes as playable
        // but stores the same 0 as a rest.
        pattern->setStepNote(gate != 0 && playable ? int(value) : 0, i);
    }
    placePattern(pattern.release(), slot);
    if (m_editor)
        m_editor->updateDisplay(false);
}

void Korvane::exportPhoscyonPattern(const char* path) {
    std::lock_guard lock(m_patternLock);
    reclaimPatterns();
    // Loaded once, so the header and all steps describe the same pattern.
    const Pattern* p = m_currentPattern.load();
    if (!p)
        return;
    const int n = p->getNBStep();
    tinyxml2::XMLPrinter out;
    out.PushHeader(false, true);
    out.OpenElement("Pattern");
    out.PushAttribute("application", "Korvane");
    out.PushAttribute("name", p->name.c_str());
    out.PushAttribute("length", n);
    out.PushAttribute("shuffle", 0);
    out.PushAttribute("tempo", int(std::lround(m_internalTempo.load())));
    for (int i = 0; i < n; ++i) {
        const Step* s = p->getStep(i);
        const int note = s->getNote();
        // note = semitone + 12 x (up - down) + 25, with the semitone in 0..11.
        int semitone = 0;
        int octaves = 0;
        if (note > 0) {
            const int d = note - Step::kDefaultNote;
            // Rounds down rather than towards zero, to keep the semitone in 0..11. For d = -5 this
            // gives -(16 / 12) = -1 octave and semitone 7; plain division would give 0 and leave
            // -5.
            octaves = d >= 0 ? d / kOctave : -((-d + kOctave - 1) / kOctave);
            semitone = d - kOctave * octaves;
        }
        out.OpenElement("Step");
        out.PushAttribute("note", semitone);
        out.PushAttribute("octaveUp", octaves > 0 ? octaves : 0);
        out.PushAttribute("octaveDown", octaves < 0 ? -octaves : 0);
        // A rest is written as note 0 with no octaves, which alone would read back as the default
        // note; gate 0 is what makes it a rest again.
        out.PushAttribute("gate", note > 0 ? 1 : 0);
        out.PushAttribute("accent", s->getAccent() ? 1 : 0);
        out.PushAttribute("slide", s->getSlide() ? 1 : 0);
        out.CloseElement();
    }
    out.CloseElement();
    // CStrSize counts the terminating zero, which must not land in the file.
    file_io::writeFile(path, out.CStr(), std::size_t(out.CStrSize() - 1));
}
