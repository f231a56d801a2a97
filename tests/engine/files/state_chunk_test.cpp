/*
 * Pins down the byte layout of the engine's saved state and the rules for restoring it, both from
 * memory and through bank files. Tests take a chunk from one engine, sometimes edit bytes at fixed
 * offsets, hand it to setChunk or importBank, then take a new chunk and compare the bytes.
 * setChunk returns 1 when it accepts a chunk and 0 when it refuses one. The offsets hold only
 * while the records before them have 16 steps, because record size depends on pattern length. The
 * last tests cover pointers into patterns that a restore replaces.
 */
#include "tests/support/engine_fixture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using testing_support::Bytes;
using testing_support::chunkOf;
using testing_support::makeEngine;

// Values are stored low byte first, so the loop starts at the highest address and shifts each
// earlier byte in below it. This gives the same result whatever the byte order of the machine
// running the test.
float floatAt(const Bytes& b, std::size_t at) {
    std::uint32_t bits = 0;
    for (int i = 3; i >= 0; --i)
        bits = (bits << 8) | b[at + std::size_t(i)];
    return std::bit_cast<float>(bits);
}

// Inverse of floatAt: byte i takes bits 8*i to 8*i+7, and the cast to std::uint8_t drops the
// higher ones.
void putFloat(Bytes& b, std::size_t at, float v) {
    const auto bits = std::bit_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = std::uint8_t(bits >> (8 * i));
}

// Each step is note, slide, accent, in the order the record stores them.
constexpr int kDefaultLine[16][3] = {
    {13, 0, 0}, {15, 1, 1}, {15, 0, 0}, {14, 0, 1}, {12, 1, 0}, {16, 0, 0}, {15, 0, 0}, {14, 0, 0},
    {16, 0, 0}, {13, 1, 0}, {8, 0, 1},  {16, 0, 1}, {12, 0, 0}, {16, 0, 0}, {18, 1, 0}, {12, 0, 1},
};

// Indexed by parameter number, in the order the chunk stores the values.
constexpr float kDefaults[29] = {1.0f,      0.0f, 0.5f, 0.09375f, 0.919375f, 0.170625f, 0.9f,
                                 0.304375f, 0.5f, 0.0f, 1.0f,     1.0f,      0.0f,      1.0f,
                                 0.0f,      0.0f, 1.0f, 0.0f,     0.5f,      0.3f,      0.3f,
                                 0.5f,      0.0f, 0.0f, 0.0f,     0.5f,      0.0f,      float(120 - 40) / 260.0f,
                                 0.0f};

std::filesystem::path tempPath(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("korvane_chunk_" + name);
}

// The stream is a temporary, so the file is flushed and closed before this returns and can be read
// back at once.
void writeBytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A file that cannot be opened yields an empty result rather than an error.
Bytes readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A state that differs from the fresh one everywhere the chunk looks.
void changeState(Korvane& k) {
    k.setParameter(kCutOff, 0.61f);
    k.setParameter(kResonance, 0.125f);
    k.setParameter(kWaveform, 1.0f);
    k.setParameter(kDelayOn, 1.0f);
    k.setParameter(kDistSel, 0.6f);
    k.setParameter(kGroove, 0.4f);
    k.setParameter(kIntBpm, 0.5f);
    k.setParameter(kTriggerPt, 3.0f / 32.0f); // stopped: slot 3 becomes current
    Pattern* p3 = k.m_song->getPattern(3);
    p3->setNBStep(12);
    // Note 60 on the next line is the highest a chunk may carry, and step 11 is the last of the
    // 12.
    p3->setStepNote(0, 2);
    p3->setStepNote(60, 11);
    p3->setStepSlide(true, 5);
    p3->name = "Acid line";
    Pattern* p9 = k.m_song->getPattern(9);
    p9->setNBStep(64);
    // The modulo keeps the notes within 0 to 60; steps 61 to 63 start again at 0, 1 and 2.
    for (int i = 0; i < 64; ++i)
        p9->setStepNote(i % 61, i);
    // 127 characters fill the name field exactly. With the one-step pattern and the empty name
    // below, this puts the extremes of length and name size into the chunk.
    p9->name = std::string(127, 'x');
    k.m_song->getPattern(10)->setNBStep(1);
    k.m_song->getPattern(11)->name.clear();
}

} // namespace

TEST(StateChunk, FreshEngineFieldByField) {
    auto k = makeEngine();
    const Bytes b = chunkOf(*k);
    // The header takes 2 version bytes, 1 count byte, 29 * 4 value bytes and 1 record count, 120
    // in all. A 16-step record takes 2 + 16 * 3 + 1 + 127 = 178 bytes, and 120 + 64 * 178 = 11512.
    ASSERT_EQ(b.size(), 11512u);
    EXPECT_EQ(b[0], 0x02);
    EXPECT_EQ(b[1], 0x00);
    EXPECT_EQ(b[2], 0x1D);
    for (int i = 0; i < 29; ++i) {
        // The stored value must match the engine's bit for bit in value, while the literal table
        // on the next line is allowed a few units of rounding.
        EXPECT_EQ(floatAt(b, 3 + 4 * std::size_t(i)), k->getParameter(i)) << "parameter " << i;
        EXPECT_FLOAT_EQ(floatAt(b, 3 + 4 * std::size_t(i)), kDefaults[i]) << "parameter " << i;
    }
    EXPECT_EQ(b[119], 0x40);

    // Record 0 holds the default line.
    EXPECT_EQ(b[120], 0x00);
    EXPECT_EQ(b[121], 0x10);
    for (int s = 0; s < 16; ++s)
        for (int f = 0; f < 3; ++f)
            EXPECT_EQ(b[122 + 3 * std::size_t(s) + std::size_t(f)], kDefaultLine[s][f]) << "step " << s;
    // Slot and length bytes, then 16 steps of 3 bytes, put the name's length byte at 170. The 127
    // bytes after it are text padded with zeros.
    const std::size_t nameAt = 122 + 48;
    EXPECT_EQ(b[nameAt], 9);
    EXPECT_EQ(std::string(b.begin() + nameAt + 1, b.begin() + nameAt + 10), "pattern 1");
    for (std::size_t i = nameAt + 10; i < nameAt + 128; ++i)
        ASSERT_EQ(b[i], 0) << "offset " << i;

    // Every later record: its slot, 16 steps of note 25, its own name.
    for (int slot = 1; slot < 64; ++slot) {
        // A fixed stride works only because every pattern of a fresh engine has 16 steps.
        const std::size_t at = 120 + 178 * std::size_t(slot);
        EXPECT_EQ(b[at], slot);
        EXPECT_EQ(b[at + 1], 16);
        EXPECT_EQ(b[at + 2], 25);
        const std::string name = "pattern " + std::to_string(slot + 1);
        EXPECT_EQ(b[at + 50], name.size());
        EXPECT_EQ(std::string(b.begin() + std::ptrdiff_t(at + 51), b.begin() + std::ptrdiff_t(at + 51 + name.size())),
                  name);
    }
}

TEST(StateChunk, RecordSizeFollowsTheLength) {
    auto k = makeEngine();
    k->m_song->getPattern(0)->setNBStep(1);
    // A record is 130 + 3 * steps bytes: 133 for one step and 322 for 64. Only the steps in use
    // are stored, whereas the name field keeps its full width.
    EXPECT_EQ(chunkOf(*k).size(), 11512u - 178 + 133);
    k->m_song->getPattern(0)->setNBStep(64);
    EXPECT_EQ(chunkOf(*k).size(), 11512u - 178 + 322);
}

TEST(StateChunk, LongNameIsCutToTheField) {
    auto k = makeEngine();
    k->m_song->getPattern(0)->name = std::string(300, 'n');
    const Bytes b = chunkOf(*k);
    ASSERT_EQ(b.size(), 11512u);
    EXPECT_EQ(b[120 + 50], 127);
    EXPECT_EQ(b[120 + 178], 1); // the next record starts where it belongs
}

TEST(StateChunk, SaveRestoreSaveGivesTheSameBytesAndSound) {
    auto a = makeEngine();
    changeState(*a);
    const Bytes saved = chunkOf(*a);

    auto b = makeEngine();
    // setChunk takes a non-const pointer, hence the cast on the const bytes.
    ASSERT_EQ(b->setChunk(const_cast<std::uint8_t*>(saved.data()), int(saved.size()), false), 1);
    EXPECT_EQ(chunkOf(*b), saved);
    // The layout has no field of its own for the current slot, so it has to come back through the
    // stored kTriggerPt value of 3/32.
    EXPECT_EQ(b->m_currentPatternIndex.load(), 3);
    EXPECT_EQ(b->getCurrentPattern(), b->m_song->getPattern(3));
    EXPECT_EQ(b->getCurrentPattern()->name, "Acid line");
    EXPECT_EQ(b->getCurrentPattern()->getNBStep(), 12);
    // The current pattern's steps take the groove's start times.
    EXPECT_DOUBLE_EQ(b->getCurrentPattern()->getStep(1)->getTimeStart(), 0.25 + 0.4f * 0.09375);

    // Both play the same: internal clock, same pattern, same sound.
    const int n = 512;
    std::vector<float> left[2], right[2];
    Korvane* engines[2] = {a.get(), b.get()};
    for (int e = 0; e < 2; ++e) {
        engines[e]->setParameter(kSyncType, 0.5f);
        engines[e]->internalPlay();
        std::vector<float> l(n), r(n);
        float* outs[2] = {l.data(), r.data()};
        for (int block = 0; block < 40; ++block) {
            engines[e]->processReplacing(nullptr, outs, n);
            left[e].insert(left[e].end(), l.begin(), l.end());
            right[e].insert(right[e].end(), r.begin(), r.end());
        }
    }
    double energy = 0.0;
    for (float v : left[0])
        energy += double(v) * v;
    // Without this, two silent engines would pass the comparisons below.
    EXPECT_GT(energy, 0.0); // the line plays
    EXPECT_EQ(left[0], left[1]);
    EXPECT_EQ(right[0], right[1]);
}

TEST(StateChunk, OutOfRangeValuesAreClampedLikeHostValues) {
    auto k = makeEngine();
    Bytes b = chunkOf(*k);
    // Finite values outside 0 to 1 are accepted and pulled to the nearer end, unlike NaN and
    // infinity, which make setChunk refuse the chunk.
    putFloat(b, 3 + 4 * kCutOff, 7.5f);
    putFloat(b, 3 + 4 * kResonance, -2.0f);
    ASSERT_EQ(k->setChunk(b.data(), int(b.size()), false), 1);
    EXPECT_EQ(k->getParameter(kCutOff), 1.0f);
    EXPECT_EQ(k->getParameter(kResonance), 0.0f);
}

TEST(StateChunk, FewerRecordsLeaveTheOtherSlots) {
    auto k = makeEngine();
    // Header and one record for slot 7, a two-step line named "ab".
    Bytes b = chunkOf(*k);
    // Keeps the version, the value count and the 29 values, and drops the old record count at
    // offset 119 so that a count of 1 can take its place.
    b.resize(119);
    b.push_back(1);
    // Slot 7, length 2, steps (30, slide) and (0, accent), name length 2, then the text. The
    // resize pads these 11 bytes to the 136 of a two-step record.
    Bytes record = {7, 2, 30, 1, 0, 0, 0, 1, 2, 'a', 'b'};
    record.resize(3 * 2 + 130, 0);
    b.insert(b.end(), record.begin(), record.end());
    Pattern* other = k->m_song->getPattern(8);
    ASSERT_EQ(k->setChunk(b.data(), int(b.size()), false), 1);
    Pattern* p = k->m_song->getPattern(7);
    EXPECT_EQ(p->name, "ab");
    EXPECT_EQ(p->getNBStep(), 2);
    EXPECT_EQ(p->getStep(0)->getNote(), 30);
    EXPECT_TRUE(p->getStep(0)->getSlide());
    EXPECT_EQ(p->getStep(1)->getNote(), 0);
    EXPECT_TRUE(p->getStep(1)->getAccent());
    // Comparing pointers shows that slot 8 kept its very pattern object, not merely equal content.
    EXPECT_EQ(k->m_song->getPattern(8), other);
}

// Each broken chunk is refused whole: the state stays byte for byte.
TEST(StateChunk, BrokenChunksChangeNothing) {
    struct Case {
        const char* what;
        std::function<void(Bytes&)> spoil;
    };
    // Both offsets rely on slot 0 still having 16 steps, which changeState leaves alone.
    const std::size_t rec0 = 120, name0 = 120 + 50;
    // Some cases break a rule only in relation to the rest of the chunk. A count of 63 leaves 178
    // bytes over, slot 0 in the second record repeats the first, and a last length of 17 asks for
    // 3 bytes more than remain.
    const Case cases[] = {
        {"version 1", [](Bytes& b) { b[0] = 1; }},
        {"version 0x0102", [](Bytes& b) { b[1] = 1; }},
        {"28 values", [](Bytes& b) { b[2] = 28; }},
        {"30 values", [](Bytes& b) { b[2] = 30; }},
        {"NaN value", [](Bytes& b) { putFloat(b, 3 + 4 * 5, std::numeric_limits<float>::quiet_NaN()); }},
        {"infinite value", [](Bytes& b) { putFloat(b, 3, std::numeric_limits<float>::infinity()); }},
        {"65 records", [](Bytes& b) { b[119] = 65; }},
        {"one record more than held", [](Bytes& b) { b[119] = 63; }},
        {"slot 64", [rec0](Bytes& b) { b[rec0] = 64; }},
        {"slots out of order", [](Bytes& b) { b[120 + 178] = 0; }},
        {"length 0", [rec0](Bytes& b) { b[rec0 + 1] = 0; }},
        {"length 65", [rec0](Bytes& b) { b[rec0 + 1] = 65; }},
        {"note 61", [rec0](Bytes& b) { b[rec0 + 2] = 61; }},
        {"note 255", [rec0](Bytes& b) { b[rec0 + 2] = 255; }},
        {"slide 2", [rec0](Bytes& b) { b[rec0 + 3] = 2; }},
        {"accent 7", [rec0](Bytes& b) { b[rec0 + 4] = 7; }},
        {"name length 128", [name0](Bytes& b) { b[name0] = 128; }},
        {"truncated in the header", [](Bytes& b) { b.erase(b.begin() + 100, b.end()); }},
        {"truncated before the records", [](Bytes& b) { b.erase(b.begin() + 119, b.end()); }},
        {"truncated in a record", [](Bytes& b) { b.pop_back(); }},
        {"one byte more", [](Bytes& b) { b.push_back(0); }},
        {"last record's length grown", [](Bytes& b) { b[b.size() - 178 + 1] = 17; }},
    };
    auto k = makeEngine();
    changeState(*k);
    const Bytes before = chunkOf(*k);
    // Equal bytes alone would not reveal a pattern swapped for an identical copy, so the pointer
    // is checked as well.
    Pattern* current = k->getCurrentPattern();
    for (const Case& c : cases) {
        // Each case starts from the intact chunk, so one case's damage never reaches the next.
        Bytes b = before;
        c.spoil(b);
        EXPECT_EQ(k->setChunk(b.data(), int(b.size()), false), 0) << c.what;
        EXPECT_EQ(chunkOf(*k), before) << c.what;
        EXPECT_EQ(k->getCurrentPattern(), current) << c.what;
    }
    EXPECT_EQ(k->setChunk(nullptr, 11512, false), 0);
    EXPECT_EQ(k->setChunk(const_cast<std::uint8_t*>(before.data()), -1, false), 0);
    EXPECT_EQ(k->setChunk(const_cast<std::uint8_t*>(before.data()), 0, false), 0);
    EXPECT_EQ(chunkOf(*k), before);
}

TEST(BankFile, ExportThenImport) {
    auto a = makeEngine();
    changeState(*a);
    const auto path = tempPath("bank.b303");
    a->exportBank(path.c_str());
    EXPECT_EQ(readBytes(path), chunkOf(*a));

    auto b = makeEngine();
    b->importBank(path.c_str(), 5);
    EXPECT_EQ(chunkOf(*b), chunkOf(*a));
    std::filesystem::remove(path);
}

TEST(BankFile, UnreadableFilesChangeNothing) {
    auto k = makeEngine();
    const Bytes before = chunkOf(*k);
    const auto empty = tempPath("empty.b303");
    writeBytes(empty, {});
    Bytes big = before;
    // 65536 bytes exceeds the largest possible chunk, 120 + 64 * 322 = 20728, though the file
    // begins with a valid one.
    big.resize(1 << 16, 0);
    const auto oversized = tempPath("big.b303");
    writeBytes(oversized, big);
    Bytes other = before;
    other[0] = 3;
    const auto wrong = tempPath("wrong.b303");
    writeBytes(wrong, other);

    // Besides the three written files, this tries an empty path, a file that does not exist and a
    // directory.
    for (const std::string& path :
         {std::string(), tempPath("missing.b303").string(), empty.string(), oversized.string(), wrong.string(),
          std::filesystem::temp_directory_path().string()}) {
        k->importBank(path.c_str(), -1);
        EXPECT_EQ(chunkOf(*k), before) << path;
    }
    for (const auto& p : {empty, oversized, wrong})
        std::filesystem::remove(p);
}

TEST(BankFile, ExportToAnUnwritablePathLeavesNoFile) {
    auto k = makeEngine();
    // The parent folder is never created, so the file cannot be opened for writing.
    const auto path = tempPath("no_such_folder") / "bank.b303";
    k->exportBank(path.c_str());
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Patterns replaced while a block may be running stay allocated until the
// audio thread has left that block.
TEST(StateChunk, ReplacedPatternsWaitForTheAudioThread) {
    auto k = makeEngine();
    const Bytes b = chunkOf(*k);
    k->m_audioEpoch.fetch_add(1); // the audio thread is inside a block
    ASSERT_EQ(k->setChunk(const_cast<std::uint8_t*>(b.data()), int(b.size()), false), 1);
    // The chunk carries all 64 slots, so the restore replaces every pattern, and an odd epoch
    // holds all the old ones back.
    EXPECT_EQ(k->retiredPatternCount(), 64u);
    k->m_audioEpoch.fetch_add(1); // the block ends
    // The count drops once the epoch is even again, with no further restore needed.
    EXPECT_EQ(k->retiredPatternCount(), 0u);

    // Between blocks nothing needs to wait.
    ASSERT_EQ(k->setChunk(const_cast<std::uint8_t*>(b.data()), int(b.size()), false), 1);
    EXPECT_EQ(k->retiredPatternCount(), 0u);
}

TEST(StateChunk, RestoreDropsTheRecordStep) {
    auto k = makeEngine();
    const Bytes b = chunkOf(*k);
    // Points into a pattern the restore is about to replace; if it were kept, it would dangle once
    // that pattern is freed.
    k->m_recordStep = k->getCurrentPattern()->getStep(2);
    ASSERT_EQ(k->setChunk(const_cast<std::uint8_t*>(b.data()), int(b.size()), false), 1);
    EXPECT_EQ(k->m_recordStep.load(), nullptr);
}
