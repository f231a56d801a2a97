// The own pattern file (".303"): magic "gvl3patt", the steps, the name and
// optionally the parameter values.
#include "engine/files/file_io.h"
#include "engine/korvane.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace {

constexpr char kMagic[8] = {'g', 'v', 'l', '3', 'p', 'a', 't', 't'};
constexpr int kMaxName = 127;

} // namespace

// The pattern is built aside and placed only after the last check, so a refused file changes
// neither song nor parameters. Bytes left after the last field read are ignored.
void Korvane::importPattern(const char* path, int slot, bool withParams) {
    std::lock_guard lock(m_patternLock);
    reclaimPatterns();
    if (slot < -1 || slot >= Song::kSlots)
        return;
    const auto bytes = file_io::readFile(path);
    if (!bytes || bytes->size() < sizeof kMagic || std::memcmp(bytes->data(), kMagic, sizeof kMagic) != 0)
        return;

    file_io::ByteReader in(bytes->data(), bytes->size());
    in.skip(sizeof kMagic + 1); // the byte after the magic is not read
    const int n = in.u8();
    if (!in.ok() || n < 1 || n > Pattern::kMaxSteps)
        return;
    auto pattern = std::make_unique<Pattern>(n);
    for (int k = 0; k < n; ++k) {
        // Read as signed, so a byte of 128 or more turns negative and is refused. A file that ends
        // inside the steps is caught by the ok() test after the name, since a failed reader stays
        // failed.
        const int note = in.s8();
        const bool slide = in.u8() != 0;
        const bool accent = in.u8() != 0;
        if (note < 0 || note > Step::kMaxNote)
            return;
        // Start times are not stored in the file; they follow from the current step length.
        pattern->setStepTimeStart(k * m_stepLength, k);
        pattern->setStepNote(note, k);
        pattern->setStepSlide(slide, k);
        pattern->setStepAccent(accent, k);
    }
    const int length = in.s8();
    if (length < 0 || length > kMaxName)
        return;
    pattern->name = in.bytes(std::size_t(length));
    if (!in.ok())
        return;

    if (withParams) {
        const int count = in.u8();
        // A smaller count is accepted and leaves the remaining parameters as they are; a larger
        // one would overrun values.
        if (!in.ok() || count > kNumParams)
            return;
        float values[kNumParams];
        // All values are checked before the first is set, so a bad one late in the list cannot
        // leave half of them applied.
        for (int i = 0; i < count; ++i) {
            values[i] = in.f32();
            if (!std::isfinite(values[i]))
                return;
        }
        if (!in.ok())
            return;
        for (int i = 0; i < count; ++i) {
            if (i == kTriggerPt || (i == kSyncType && m_importLock))
                continue;
            setParameter(i, values[i]);
        }
    }
    placePattern(pattern.release(), slot);
    if (m_editor)
        m_editor->updateDisplay(false);
}

void Korvane::exportPattern(const char* path) {
    std::lock_guard lock(m_patternLock);
    reclaimPatterns();
    Pattern* p = m_currentPattern.load();
    if (!p)
        return;
    std::vector<std::uint8_t> out(std::begin(kMagic), std::end(kMagic));
    file_io::putU8(out, 0);
    const int n = p->getNBStep();
    file_io::putU8(out, unsigned(n));
    file_io::putSteps(out, *p, n);
    // The import reads the length as a signed byte: 200 would come back as -56 and be refused.
    const std::string name = p->name.substr(0, kMaxName);
    file_io::putU8(out, unsigned(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    file_io::putU8(out, kNumParams);
    for (int i = 0; i < kNumParams; ++i)
        file_io::putF32(out, getParameter(i));
    file_io::writeFile(path, out.data(), out.size());
}
