// State chunk: the 29 parameter values and the pattern records, packed
// little-endian. Bank files hold the same bytes.
#include "engine/files/file_io.h"
#include "engine/korvane.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr unsigned kVersion = 2;
constexpr std::size_t kHeaderBytes = 120; // version, count, 29 values, record count
constexpr std::size_t kNameField = 127; // name bytes after the length byte
constexpr std::size_t kMaxChunkBytes = kHeaderBytes + Song::kSlots * (3 * Pattern::kMaxSteps + 130);

std::size_t recordBytes(int steps) {
    return 3 * std::size_t(steps) + 130;
}

// One record read and checked; the pattern is complete or absent.
struct ChunkRecord {
    int slot = 0;
    std::unique_ptr<Pattern> pattern;
};

std::unique_ptr<Pattern> readRecord(file_io::ByteReader& in, int& slot) {
    slot = in.u8();
    const int n = in.u8();
    if (!in.ok() || slot >= Song::kSlots || n < 1 || n > Pattern::kMaxSteps)
        return nullptr;
    auto p = std::make_unique<Pattern>(n);
    for (int i = 0; i < n; ++i) {
        const int note = in.u8();
        const int slide = in.u8();
        const int accent = in.u8();
        if (note > Step::kMaxNote || slide > 1 || accent > 1)
            return nullptr;
        Step* s = p->getStep(i);
        s->setNote(note);
        s->setSlide(slide != 0);
        s->setAccent(accent != 0);
    }
    const std::size_t length = in.u8();
    if (length > kNameField)
        return nullptr;
    p->name = in.bytes(length);
    in.skip(kNameField - length);
    if (!in.ok())
        return nullptr;
    return p;
}

} // namespace

vst2::int32 Korvane::getChunk(void** data, bool) {
    std::lock_guard lock(m_patternLock);
    reclaimPatterns();
    if (!data)
        return 0;
    *data = nullptr;
    if (!m_song)
        return 0;

    // One snapshot of each pattern sizes and fills the record alike, however
    // the pattern changes meanwhile.
    std::vector<std::uint8_t> out;
    out.reserve(kMaxChunkBytes);
    file_io::putU16(out, kVersion);
    file_io::putU8(out, kNumParams);
    for (int i = 0; i < kNumParams; ++i)
        file_io::putF32(out, getParameter(i));
    const std::size_t countAt = out.size();
    file_io::putU8(out, 0);
    int count = 0;
    for (int slot = 0; slot < Song::kSlots; ++slot) {
        Pattern* p = m_song->getPattern(slot);
        if (!p)
            continue;
        const int n = std::clamp(p->getNBStep(), 1, Pattern::kMaxSteps);
        const std::size_t recordStart = out.size();
        file_io::putU8(out, unsigned(slot));
        file_io::putU8(out, unsigned(n));
        file_io::putSteps(out, *p, n);
        // A name longer than the field is cut rather than run into the next record.
        const std::string name = p->name;
        const std::size_t length = std::min(name.size(), kNameField);
        file_io::putU8(out, unsigned(length));
        out.insert(out.end(), name.begin(), name.begin() + std::ptrdiff_t(length));
        out.resize(recordStart + recordBytes(n), 0);
        ++count;
    }
    out[countAt] = std::uint8_t(count);
    m_chunk = std::move(out);
    *data = m_chunk.data();
    return vst2::int32(m_chunk.size());
}

vst2::int32 Korvane::setChunk(void* data, vst2::int32 byteSize, bool) {
    std::lock_guard lock(m_patternLock);
    reclaimPatterns();
    if (!data || byteSize < vst2::int32(kHeaderBytes) || std::size_t(byteSize) > kMaxChunkBytes || !m_song)
        return 0;

    // Everything is read and checked before anything changes.
    file_io::ByteReader in(static_cast<const std::uint8_t*>(data), std::size_t(byteSize));
    if (in.u16() != kVersion || in.u8() != kNumParams)
        return 0;
    float values[kNumParams];
    for (float& v : values) {
        v = in.f32();
        if (!std::isfinite(v))
            return 0;
    }
    const int count = in.u8();
    if (count > Song::kSlots)
        return 0;
    std::vector<ChunkRecord> records;
    records.reserve(std::size_t(count));
    for (int r = 0; r < count; ++r) {
        ChunkRecord record;
        record.pattern = readRecord(in, record.slot);
        // Slots come in ascending order, each once.
        if (!record.pattern || (!records.empty() && record.slot <= records.back().slot))
            return 0;
        records.push_back(std::move(record));
    }
    if (!in.ok() || in.remaining() != 0)
        return 0;

    // Parameters first: Nb Step and trigger pt act on the pattern that is
    // current now, which the records then replace.
    for (int i = 0; i < kNumParams; ++i)
        setParameter(i, values[i]);
    for (ChunkRecord& record : records)
        placePattern(record.pattern.release(), record.slot);
    m_recordStep = nullptr;
    setStepLength();
    if (m_editor)
        m_editor->updateDisplay(false);
    return 1;
}

void Korvane::importBank(const char* path, int) {
    auto bytes = file_io::readFile(path, kMaxChunkBytes);
    if (!bytes || bytes->empty())
        return;
    setChunk(bytes->data(), vst2::int32(bytes->size()), false);
}

void Korvane::exportBank(const char* path) {
    void* data = nullptr;
    const vst2::int32 size = getChunk(&data, false);
    if (size > 0 && data)
        file_io::writeFile(path, data, std::size_t(size));
}
