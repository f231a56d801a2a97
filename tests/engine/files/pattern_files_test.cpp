/*
 * Tests how the engine reads and writes patterns in its own binary format, in ABL2 and ABL3 text
 * and in Phoscyon XML. A typical test builds a file, puts it in the fixture's folder, imports it
 * into a new engine and then looks at the pattern, the parameters or the whole state as a chunk.
 * An accepted import into the current slot installs a new Pattern object, so comparing the pointer
 * from before with the one after tells acceptance from refusal. Round trips export from one engine
 * and import into another, so a value can only arrive through the file. The last tests run the
 * host tool as a separate process and replay the fuzzers' corpus.
 */
#include "fuzz/fuzz_support.h"
#include "tests/support/engine_fixture.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using testing_support::Bytes;
using testing_support::chunkOf;
using testing_support::makeEngine;
namespace fs = std::filesystem;

// What one step should hold after an import. Note 0 is a rest and 1 to 60 are pitches. A step that
// no file has touched holds note 25 without slide or accent, so {25, false, false} can also mean
// that the reader never reached the step.
struct StepWant {
    int note;
    bool slide;
    bool accent;
};

class PatternFiles : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The suite and test names are part of the folder name, so tests running at the same time
        // in separate processes do not overwrite each other's files.
        m_dir =
            fs::temp_directory_path() / (std::string("korvane_files_") + info->test_suite_name() + "_" + info->name());
        // Clears what a run that stopped before TearDown may have left; it has to come before the
        // folder is created.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Writes the content and returns the full path. An existing file of the same name is replaced,
    // which lets loops reuse one name. A folder inside the name must already exist.
    std::string file(const std::string& name, const std::string& content) {
        const fs::path p = m_dir / name;
        // The stream is a temporary that closes at the end of this statement, so the content is on
        // disk before the path is handed to a reader. Binary mode keeps line ends and zero bytes
        // as given.
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }
    // The string is built from a range, not from a C string, so zero bytes inside the content do
    // not cut it short.
    std::string file(const std::string& name, const Bytes& content) {
        return file(name, std::string(content.begin(), content.end()));
    }
    // Only forms the path and creates nothing, which suits files that a writer under test has to
    // make itself.
    std::string path(const std::string& name) { return (m_dir / name).string(); }
    static std::string read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Checks only as many steps as are listed. The ASSERT on a null pattern leaves this helper
    // alone; the calling test carries on after it.
    static void expectSteps(Pattern* p, const std::vector<StepWant>& want) {
        ASSERT_NE(p, nullptr);
        for (std::size_t i = 0; i < want.size(); ++i) {
            // Storage steps can be read beyond the pattern's step count. That lets a caller list
            // one more step than the file had and check that it stayed as built.
            const Step* s = p->getStorageStep(int(i));
            EXPECT_EQ(s->getNote(), want[i].note) << "step " << i;
            EXPECT_EQ(s->getSlide(), want[i].slide) << "step " << i;
            EXPECT_EQ(s->getAccent(), want[i].accent) << "step " << i;
        }
    }

    fs::path m_dir;
};

// ---------------------------------------------------------------- own file

struct OwnFile {
    std::uint8_t spare = 0;
    // Written as it stands, whatever the size of notes; 5 here with 3 notes gives a file whose
    // steps are cut short.
    int steps = 3;
    std::vector<int> notes = {1, 0, 60};
    std::string name = "line";
    int nameLength = -1; // -1: the name's own length
    // Unset means that the file ends after the name. A value of 0 is different: the block is there
    // and holds no values.
    std::optional<int> paramCount;
    std::vector<float> params;
    std::string magic = "gvl3patt";

    // Values are narrowed to one byte without a check, so a note of -1 is written as 0xFF and a
    // name length of 128 as 0x80, the byte that reads as negative when taken as signed.
    Bytes bytes() const {
        Bytes b(magic.begin(), magic.end());
        b.push_back(spare);
        b.push_back(std::uint8_t(steps));
        for (std::size_t k = 0; k < notes.size(); ++k) {
            b.push_back(std::uint8_t(notes[k]));
            b.push_back(k % 2 ? 1 : 0); // slide
            // Using 7 and not 1 shows that a reader takes any non-zero byte as an accent.
            b.push_back(k == 0 ? 7 : 0); // accent: any non-zero byte
        }
        b.push_back(std::uint8_t(nameLength < 0 ? int(name.size()) : nameLength));
        b.insert(b.end(), name.begin(), name.end());
        if (paramCount) {
            b.push_back(std::uint8_t(*paramCount));
            // The lowest byte goes first whatever the machine's byte order: 0.75f has the bits
            // 0x3F400000 and is written as 00 00 40 3F.
            for (float v : params)
                for (int i = 0; i < 4; ++i)
                    b.push_back(std::uint8_t(std::bit_cast<std::uint32_t>(v) >> (8 * i)));
        }
        return b;
    }
};

// Count and values agree here, so a case that needs a damaged block changes the result afterwards.
// With 29 parameters the file is 24 + 1 + 116 = 141 bytes.
OwnFile withParams(int count) {
    OwnFile f;
    f.paramCount = count;
    f.params.assign(std::size_t(count), 0.75f);
    return f;
}

// Each case gets its own engine and differs from a valid file in as little as possible, so a
// refusal can be put down to that one difference. The params flag matters too: the same 24-byte
// file is accepted without it and refused with it, because the block it asks for is absent.
TEST_F(PatternFiles, OwnFileVariants) {
    struct Case {
        const char* what;
        Bytes bytes;
        // Passed on to importPattern: whether the parameter block is to be read. When it is false,
        // bytes after the name do no harm.
        bool params;
        bool accepted;
    };
    // Takes a default file, lets the caller change one thing and returns the bytes, which keeps
    // each case on a line or two.
    auto make = [](auto change) {
        OwnFile f;
        change(f);
        return f.bytes();
    };
    OwnFile full64;
    full64.steps = 64;
    full64.notes.assign(64, 30);
    const Case cases[] = {
        {"plain, ending after the name", OwnFile{}.bytes(), false, true},
        {"byte 8 holds anything", make([](OwnFile& f) { f.spare = 0xA5; }), false, true},
        {"64 steps", full64.bytes(), false, true},
        {"empty name", make([](OwnFile& f) { f.name.clear(); }), false, true},
        {"parameter block not asked for", withParams(29).bytes(), false, true},
        {"29 parameters", withParams(29).bytes(), true, true},
        {"no parameters", withParams(0).bytes(), true, true},
        {"wrong magic", make([](OwnFile& f) { f.magic = "gvl3pat_"; }), false, false},
        {"magic only", Bytes{'g', 'v', 'l', '3', 'p', 'a', 't', 't'}, false, false},
        {"empty file", Bytes{}, false, false},
        {"0 steps", make([](OwnFile& f) {
             f.steps = 0;
             f.notes.clear();
         }),
         false, false},
        {"65 steps", make([](OwnFile& f) {
             f.steps = 65;
             // All 65 steps are really in the file, so only the upper limit of 64 can refuse it,
             // not missing data.
             f.notes.assign(65, 1);
         }),
         false, false},
        {"steps cut short", make([](OwnFile& f) {
             // Five steps need 15 bytes, but only the 9 of three notes and a zero name length
             // follow, so the reader runs out inside the steps.
             f.steps = 5;
             f.name.clear();
             f.nameLength = 0;
         }),
         false, false},
        {"name cut short", make([](OwnFile& f) { f.nameLength = 9; }), false, false},
        {"name length 128 (negative)", make([](OwnFile& f) { f.nameLength = 128; }), false, false},
        {"note 61", make([](OwnFile& f) { f.notes[1] = 61; }), false, false},
        {"note -1", make([](OwnFile& f) { f.notes[2] = -1; }), false, false},
        {"parameter block missing", OwnFile{}.bytes(), true, false},
        {"30 parameters", withParams(30).bytes(), true, false},
        {"parameter values cut short",
         [] {
             auto b = withParams(29).bytes();
             // Removes one byte of the last float: 115 of the 116 value bytes remain, and a partly
             // read block must not be used.
             b.pop_back();
             return b;
         }(),
         true, false},
        {"NaN parameter",
         [] {
             auto f = withParams(5);
             f.params[3] = std::numeric_limits<float>::quiet_NaN();
             return f.bytes();
         }(),
         true, false},
        {"infinite parameter",
         [] {
             auto f = withParams(5);
             f.params[0] = -std::numeric_limits<float>::infinity();
             return f.bytes();
         }(),
         true, false},
    };
    for (const Case& c : cases) {
        auto k = makeEngine();
        // The chunk holds the engine's saved state. Comparing it whole also catches a refused file
        // that changed a parameter or another slot before it was given up.
        const Bytes before = chunkOf(*k);
        Pattern* old = k->getCurrentPattern();
        // Slot -1 stands for the current pattern.
        k->importPattern(file("p.303", c.bytes).c_str(), -1, c.params);
        if (!c.accepted) {
            EXPECT_EQ(chunkOf(*k), before) << c.what;
            EXPECT_EQ(k->getCurrentPattern(), old) << c.what;
            continue;
        }
        Pattern* p = k->getCurrentPattern();
        EXPECT_NE(p, old) << c.what;
        // A new engine's current pattern is the one in slot 0, so the imported object must now be
        // found there as well.
        EXPECT_EQ(p, k->m_song->getPattern(0)) << c.what;
        // Byte 9 is the step count, right after the 8 bytes of magic and the spare byte.
        EXPECT_EQ(p->getNBStep(), c.bytes[9]) << c.what;
    }
}

TEST_F(PatternFiles, OwnFileContents) {
    auto k = makeEngine();
    // Full groove would move step starts away from the even grid, so it is set first to show below
    // that the imported steps are timed without it.
    k->setParameter(kGroove, 1.0f);
    // Points at a step of the pattern about to be replaced. The import has to clear it, or it
    // would go on naming a step of a pattern that is no longer current.
    k->m_recordStep = k->getCurrentPattern()->getStep(0);
    k->importPattern(file("p.303", OwnFile{}.bytes()).c_str(), -1, false);
    Pattern* p = k->getCurrentPattern();
    EXPECT_EQ(p->getNBStep(), 3);
    EXPECT_EQ(p->name, "line");
    // The fourth entry lies past the file's 3 steps and must be as built. The second shows that a
    // rest keeps its slide.
    expectSteps(p, {{1, false, true}, {0, true, false}, {60, false, false}, {25, false, false}});
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(p->getStep(i)->getTimeStart(), 0.25 * i); // no groove
    EXPECT_EQ(k->m_recordStep.load(), nullptr);

    // An empty name in the file is kept as empty; it neither falls back to a default nor leaves
    // the previous name in place.
    OwnFile empty;
    empty.name.clear();
    k->importPattern(file("e.303", empty.bytes()).c_str(), -1, false);
    EXPECT_EQ(k->getCurrentPattern()->name, "");
}

TEST_F(PatternFiles, OwnFileParameterBlock) {
    auto k = makeEngine();
    OwnFile f = withParams(29);
    // Starting from the engine's present values means that only the parameters changed below can
    // move.
    for (int i = 0; i < 29; ++i)
        f.params[std::size_t(i)] = k->getParameter(i);
    f.params[kCutOff] = 0.7f;
    f.params[kNbStep] = 0.0f; // one step, on the pattern current before
    f.params[kTriggerPt] = 0.5f; // never applied
    f.params[kSyncType] = 0.9f; // never applied
    f.params[kResonance] = 3.0f; // clamped like a host value
    k->importPattern(file("p.303", f.bytes()).c_str(), -1, true);
    EXPECT_EQ(k->getParameter(kCutOff), 0.7f);
    EXPECT_EQ(k->getParameter(kResonance), 1.0f);
    EXPECT_EQ(k->getParameter(kTriggerPt), 0.0f);
    EXPECT_EQ(k->getParameter(kSyncType), 0.0f);
    EXPECT_EQ(k->m_syncType.load(), kSyncHost);
    // Nb Step was 0, which stands for one step, yet the imported pattern has the file's 3. The
    // parameter went to the pattern being replaced and did not shorten the new one.
    EXPECT_EQ(k->getCurrentPattern()->getNBStep(), 3);

    // Nb Step acts on the pattern that stays current when the file goes elsewhere.

    auto k2 = makeEngine();
    // A block may hold fewer than 29 values; these 11 reach far enough to include Nb Step.
    OwnFile g = withParams(11);
    for (int i = 0; i < 11; ++i)
        g.params[std::size_t(i)] = k2->getParameter(i);
    g.params[kNbStep] = 0.0f;
    k2->importPattern(file("q.303", g.bytes()).c_str(), 5, true);
    EXPECT_EQ(k2->getCurrentPattern()->getNBStep(), 1); // the pattern that stayed current
    EXPECT_EQ(k2->m_song->getPattern(5)->getNBStep(), 3);
}

// Three rules are checked: another slot leaves the current pattern and the recording step alone, a
// slot outside 0 to 63 changes nothing, and the current slot given by number acts like -1.
TEST_F(PatternFiles, SlotRule) {
    auto k = makeEngine();
    const std::string p = file("p.303", OwnFile{}.bytes());
    Pattern* current = k->getCurrentPattern();
    Step* recording = current->getStep(1);
    k->m_recordStep = recording;

    k->importPattern(p.c_str(), 5, false);
    EXPECT_EQ(k->getCurrentPattern(), current);
    EXPECT_EQ(k->m_recordStep.load(), recording);
    EXPECT_EQ(k->m_song->getPattern(5)->name, "line");

    const Bytes before = chunkOf(*k);
    // 64 is the first number past the end and -2 the first below the special -1. The files
    // themselves are valid for their readers, so the slot alone causes the refusal.
    for (int slot : {64, -2, 200}) {
        k->importPattern(p.c_str(), slot, false);
        k->importABLPattern(file("x.pat", std::string("C-2 1 0 0\n")).c_str(), slot, false);
        k->importPhoscyonPattern(file("x.phptr", std::string("<Pattern length=\"2\"/>")).c_str(), slot);
    }
    EXPECT_EQ(chunkOf(*k), before);

    k->importPattern(p.c_str(), 0, false); // the current slot by its number
    EXPECT_EQ(k->getCurrentPattern(), k->m_song->getPattern(0));
    EXPECT_EQ(k->getCurrentPattern()->name, "line");
    EXPECT_EQ(k->m_recordStep.load(), nullptr);
}

// The values come from the step index with periods 61, 3 and 5, so swapped flags or shifted steps
// would show. Notes run from 0 to 60 and start again, step 61 being 0, which covers the whole
// range in one pattern.
TEST_F(PatternFiles, OwnFileRoundTrip) {
    auto a = makeEngine();
    Pattern* p = a->getCurrentPattern();
    p->setNBStep(64);
    for (int i = 0; i < 64; ++i) {
        p->setStepNote(i % 61, i);
        p->setStepSlide(i % 3 == 0, i);
        p->setStepAccent(i % 5 == 0, i);
    }
    p->name = "round trip";
    a->setParameter(kCutOff, 0.33f);
    a->setParameter(kDistSel, 0.8f);
    const std::string out = path("out.303");
    a->exportPattern(out.c_str());
    EXPECT_EQ(read(out).substr(0, 8), "gvl3patt");

    auto b = makeEngine();
    // Trigger Pt and Sync Type are never applied from a file and Nb Step acts on the pattern being
    // replaced, which is why the parameter comparison below leaves these three out.
    b->importPattern(out.c_str(), -1, true);
    Pattern* q = b->getCurrentPattern();
    EXPECT_EQ(q->name, "round trip");
    EXPECT_EQ(q->getNBStep(), 64);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(q->getStep(i)->getNote(), i % 61);
        EXPECT_EQ(q->getStep(i)->getSlide(), i % 3 == 0);
        EXPECT_EQ(q->getStep(i)->getAccent(), i % 5 == 0);
    }
    for (int i = 0; i < 29; ++i)
        if (i != kTriggerPt && i != kSyncType && i != kNbStep) {
            EXPECT_EQ(b->getParameter(i), a->getParameter(i)) << "parameter " << i;
        }
}

// ---------------------------------------------------------------- ABL2

TEST_F(PatternFiles, Abl2StepLines) {
    struct Case {
        const char* line;
        bool accepted;
        StepWant want;
    };
    const Case cases[] = {
        {"C# 2 1 0 1", true, {2, false, true}},
        {"C# 2 0 0 1", true, {0, false, true}},
        {"  d#3 1 1 0  ", true, {4, true, false}},
        {"B-4 1 0 0", true, {12, false, false}},
        {"a#0 9 9 9", true, {11, true, true}},
        {"C-2 1", true, {1, false, false}}, // digits past the end count as 0
        {"C-2 1 x y", true, {1, false, false}}, // and so does a character that is no digit
        {"D-2", false, {}},
        {"X-2 1 0 0", false, {}},
        {"C 2 1 0 0", false, {}},
    };
    for (const Case& c : cases) {
        auto k = makeEngine();
        Pattern* old = k->getCurrentPattern();
        // A valid second step follows the line under test. If the first line took up too much or
        // too little of the text, the 5 with slide and accent expected for it would not appear.
        const std::string text = std::string("; ABL2 Meta tag: 2\n") + c.line + "\nE-1 1 1 1\n";
        k->importABLPattern(file("line.pat", text).c_str(), -1, false);
        if (!c.accepted) {
            EXPECT_EQ(k->getCurrentPattern(), old) << c.line;
            continue;
        }
        Pattern* p = k->getCurrentPattern();
        ASSERT_NE(p, old) << c.line;
        EXPECT_EQ(p->getNBStep(), 2);
        expectSteps(p, {c.want, {5, true, true}});
    }
}

// The count comes from the meta line, not from the number of step lines. It is 16 without such a
// line, at most 64, and a count of 1 is refused. A meta line after the steps no longer changes it.
TEST_F(PatternFiles, Abl2StepCounts) {
    std::string eight;
    for (int i = 0; i < 8; ++i)
        eight += "G-2 1 0 0\n";
    struct Case {
        std::string text;
        // The steps the pattern must have, which can be more than the 8 lines in the file.
        int steps; // 0: rejected
    };
    const Case cases[] = {
        {"; ABL2 Meta tag: 8\n" + eight, 8},
        {"; ABL2 Meta tag: 1\n" + eight, 0},
        {"; abl2 meta TAG: 100\n" + eight, 64},
        {"; ABL2 Meta tag: -5\n" + eight, 64}, // the sign bit cleared: a huge count
        {eight, 16},
        {"; ABL2 Meta tag: 4\n" + eight + "; ABL2 Meta tag: 2\n", 4},
        {"; only comments\n; ABL2 Meta tag: 4\n", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        auto k = makeEngine();
        Pattern* old = k->getCurrentPattern();
        k->importABLPattern(file("count.pat", c.text).c_str(), -1, false);
        if (c.steps == 0) {
            EXPECT_EQ(k->getCurrentPattern(), old) << c.text;
            continue;
        }
        Pattern* p = k->getCurrentPattern();
        ASSERT_NE(p, old) << c.text;
        EXPECT_EQ(p->getNBStep(), c.steps) << c.text;
        // Steps beyond the lines in the file stay as built. With a count of 64, steps 0 to 7 hold
        // G, which is 8, and steps 8 to 63 hold 25; with a count of 4 only four lines are used.
        const int read = std::min(c.steps, 8);
        for (int i = 0; i < c.steps; ++i)
            EXPECT_EQ(p->getStep(i)->getNote(), i < read ? 8 : 25) << "step " << i;
        EXPECT_DOUBLE_EQ(p->getStep(3)->getTimeStart(), 0.75);
    }
}

// The bare "D-2" has no digits and cannot be read. As the second of 3 steps it refuses the file,
// but after the second of 2 the reader has already stopped and never judges it.
TEST_F(PatternFiles, Abl2ShortLineRejectsOnlyBeforeTheLastStep) {
    auto k = makeEngine();
    Pattern* old = k->getCurrentPattern();
    k->importABLPattern(file("a.pat", "; ABL2 Meta tag: 3\nC-2 1 0 0\nD-2\nE-2 1 0 0\n").c_str(), -1, false);
    EXPECT_EQ(k->getCurrentPattern(), old);
    k->importABLPattern(file("b.pat", "; ABL2 Meta tag: 2\nC-2 1 0 0\nE-2 1 0 0\nD-2\n").c_str(), -1, false);
    EXPECT_NE(k->getCurrentPattern(), old);
    EXPECT_EQ(k->getCurrentPattern()->getNBStep(), 2);
}

// The fields go by position: tuning, cutoff, resonance, env mod, decay, accent. Cutoff is divided
// by 2.4, so 0.6 becomes 0.25. Env Mod has no field here and keeps its value.
TEST_F(PatternFiles, Abl2TuneLine) {
    const std::string text = "; ABL2 Meta tag: 2\n; tune :: 0.5 : 0.6 : 0.2\nC-2 1 0 0\nC-2 1 0 0\n";
    auto k = makeEngine();
    // Gate and groove are not in the file. They are moved off their expected values first, so that
    // the 0.5 and 0 checked below can only come from the import.
    k->setParameter(kGate, 0.1f);
    k->setParameter(kGroove, 0.7f);
    k->importABLPattern(file("t.pat", text).c_str(), -1, true);
    EXPECT_FLOAT_EQ(k->getParameter(kTuning), 0.5f);
    EXPECT_FLOAT_EQ(k->getParameter(kCutOff), 0.25f);
    EXPECT_FLOAT_EQ(k->getParameter(kResonance), 0.2f);
    EXPECT_EQ(k->getParameter(kGate), 0.5f);
    EXPECT_EQ(k->getParameter(kGroove), 0.0f);
    EXPECT_FLOAT_EQ(k->getParameter(kEnvMod), 0.170625f);

    auto without = makeEngine();
    // The import goes to slot 3 and changes that pattern, so the chunks as a whole may differ;
    // only the first 120 bytes are compared.
    const Bytes before = chunkOf(*without);
    without->importABLPattern(file("t.pat", text).c_str(), 3, false);
    Bytes after = chunkOf(*without);
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 120, after.begin())); // no parameter moved

    auto clamped = makeEngine();
    // One bad field does not spoil the line. 1.7 is held at 1, 9 ends as 1 / 2.4 and -3 as 0,
    // while nan and 1e999 leave their parameters as they were and the field after them is still
    // read.
    clamped->importABLPattern(file("c.pat", "; tune: 1.7 : 9 : -3 : nan : 1e999 : 0.123456789\n").c_str(), -1, true);
    EXPECT_EQ(clamped->getParameter(kTuning), 1.0f);
    EXPECT_FLOAT_EQ(clamped->getParameter(kCutOff), float(1.0 / 2.4));
    EXPECT_EQ(clamped->getParameter(kResonance), 0.0f);
    EXPECT_FLOAT_EQ(clamped->getParameter(kEnvMod), 0.170625f); // not a number: refused
    EXPECT_FLOAT_EQ(clamped->getParameter(kDecay), 0.9f); // infinite: refused
    EXPECT_FLOAT_EQ(clamped->getParameter(kAccent), 0.123456f); // cut to 8 characters
    // The tune line counts even though the file has no step line.
    EXPECT_EQ(clamped->getCurrentPattern(), clamped->m_song->getPattern(0));
}

TEST_F(PatternFiles, Abl2HandsOverToAbl3) {
    // The ABL3 reader reads the whole file again, tune line and all, in its
    // own grammar; what the ABL2 reading set before and ABL3 does not, stays.
    auto k = makeEngine();
    const std::string text = "; tune : 0.4 : 0.6 : 0.2\nC-2 1 0 0\n; ABL3 Meta tag: 2\n3 0 1 0 1 1\n3 1 0 0 0 1\n";
    k->importABLPattern(file("h.pat", text).c_str(), -1, true);
    // The first step line in this file is the ABL2 one. The ABL3 reader finds only four tokens in
    // "C-2 1 0 0" and gives it note 25, then reads 3 + 25 + 12 = 40 with slide. The last line
    // would give 3 + 25 - 12 = 16 but is not used: the meta count of 2 has been reached, so the
    // third step stays as built.
    Pattern* p = k->getCurrentPattern();
    EXPECT_EQ(p->getNBStep(), 16); // made at its first step line, before the meta line
    expectSteps(p, {{25, false, false}, {40, true, false}, {25, false, false}});
    EXPECT_EQ(k->getParameter(kTuning), 0.0f); // ABL3: "tune" takes the next token, ":"
    EXPECT_FLOAT_EQ(k->getParameter(kCutOff), 0.25f);
    EXPECT_FLOAT_EQ(k->getParameter(kResonance), 0.2f);
    EXPECT_EQ(k->retiredPatternCount(), 0u);
}

// Only the last dot of the file name starts the extension, and dots in folder names do not count.
// Names are cut to 24 characters, so the alphabet ends at x. A file without an extension gives
// "Default", while ".pat" gives an empty name.
TEST_F(PatternFiles, NamesComeFromTheFileName) {
    auto k = makeEngine();
    fs::create_directories(m_dir / "folder.with.dots");
    const std::string line = "C-2 1 0 0\n";
    struct Case {
        std::string file;
        std::string name;
    };
    const Case cases[] = {
        {"My Line.old.pat", "My Line.old"},
        {"folder.with.dots/noext", "Default"},
        {"abcdefghijklmnopqrstuvwxyz0123.pat", "abcdefghijklmnopqrstuvwx"},
        {".pat", ""},
    };
    for (const Case& c : cases) {
        k->importABLPattern(file(c.file, line).c_str(), -1, false);
        EXPECT_EQ(k->getCurrentPattern()->name, c.name) << c.file;
    }
}

// ---------------------------------------------------------------- ABL3

TEST_F(PatternFiles, Abl3StepLines) {
    struct Case {
        const char* line;
        StepWant want;
        // Whether the reader must report the note on standard output.
        bool message;
    };
    const Case cases[] = {
        {"3 0 1 0 1 1", {40, true, false}, false},
        {"3 1 0 0 0 1", {16, false, false}, false},
        {"11 0 1 0 0 1", {48, false, false}, false},
        {"3 0 0 0 0 0", {0, false, false}, false},
        {"3 0 0 1 1 0", {0, true, true}, false},
        {"  0   0  0 1 0 7 ", {25, false, true}, false},
        {"-12 1 0 0 0 1", {1, false, false}, false},
        {"36 0 0 0 0 1", {0, false, false}, true}, // 61
        {"-14 1 0 0 0 1", {0, false, false}, true}, // -1
        {"99999999999 0 0 0 0 1", {0, false, false}, true},
        {"3 0 0 1 1", {28, true, true}, false}, // five tokens: the gate is open
        {"3 0 1 1", {25, false, true}, false}, // fewer: note 25
        {"\r", {25, false, false}, false}, // a line of its line end alone
    };
    for (const Case& c : cases) {
        auto k = makeEngine();
        // Capture has to start before the import, as the reader prints while it runs, and it must
        // be ended in every round before the next one can start.
        testing::internal::CaptureStdout();
        k->importABLPattern(file("s.pat", std::string("; ABL3 Meta tag: 2\n") + c.line + "\n2 0 0 1 1 1\n").c_str(), -1,
                            false);
        const std::string printed = testing::internal::GetCapturedStdout();
        Pattern* p = k->getCurrentPattern();
        EXPECT_EQ(p->getNBStep(), 2) << c.line;
        // The fixed second line gives 2 + 25 = 27 with both flags, which shows that the line
        // before it used up exactly one step, even when it was just a line end.
        expectSteps(p, {c.want, {27, true, true}});
        EXPECT_EQ(printed, c.message ? "Korvane > ImportABL3Pattern ERROR : note out of range : step disabled\n" : "")
            << c.line;
    }
}

// Keys are found without regard to case, and the last two arguments ask for no parameters, yet the
// tune lines count. "tuneaccent" holds two keys in one token, so both take the 0.6 after it.
// Cutoff is 0.48 / 2.4 = 0.2.
TEST_F(PatternFiles, Abl3TuneLineAppliesEvenWithoutParameters) {
    auto k = makeEngine();
    k->setParameter(kGate, 0.2f);
    const std::string text = "; ABL3 Meta tag: 2\n"
                             "; Tune 0.3 CUTOFF 0.48 reso 0.7 volume 0.8 waveform 1\n"
                             "; tuneaccent 0.6 decay\n"
                             "0 0 0 0 0 1\n0 0 0 0 0 1\n";
    k->importABLPattern(file("t.pat", text).c_str(), -1, false);
    EXPECT_FLOAT_EQ(k->getParameter(kTuning), 0.6f); // the second tune line set it again
    EXPECT_FLOAT_EQ(k->getParameter(kAccent), 0.6f);
    EXPECT_FLOAT_EQ(k->getParameter(kCutOff), 0.2f);
    EXPECT_FLOAT_EQ(k->getParameter(kResonance), 0.7f);
    EXPECT_FLOAT_EQ(k->getParameter(kVolume), 0.8f);
    EXPECT_EQ(k->getParameter(kWaveform), 1.0f);
    EXPECT_FLOAT_EQ(k->getParameter(kDecay), 0.9f); // a key in the last token ends the line
    EXPECT_EQ(k->getParameter(kGate), 0.5f);

    // A rejected file changes nothing, its tune line included, whichever
    // reader it reaches first.
    for (bool throughAbl2 : {false, true}) {
        auto r = makeEngine();
        Pattern* old = r->getCurrentPattern();
        const Bytes before = chunkOf(*r);
        const std::string name = throughAbl2 ? "r2.pat" : "r3.pat";
        const std::string path = file(name, "; ABL3 Meta tag: 1\n; tune 0.1 cutoff 0.2\n0 0 0 0 0 1\n");
        if (throughAbl2)
            r->importABLPattern(path.c_str(), -1, true);
        else
            r->importABL3Pattern(path.c_str(), -1, false);
        EXPECT_EQ(r->getCurrentPattern(), old);
        EXPECT_EQ(chunkOf(*r), before);
    }
    auto r2 = makeEngine();
    const Bytes before = chunkOf(*r2);
    // Here the second step line is what fails, after a tune line and a good step have been read,
    // so values must be held back until the whole pattern is known to be valid.
    r2->importABLPattern(file("r.pat", "; ABL2 Meta tag: 2\n; tune : 0.1 : 0.2\nC-2 1 0 0\nbad\n").c_str(), -1, true);
    EXPECT_EQ(chunkOf(*r2), before);
}

// ---------------------------------------------------------------- Phoscyon

std::string phoscyon(const std::string& attributes, const std::string& steps) {
    return "<?xml version=\"1.0\"?>\n<Pattern application=\"x\" " + attributes + ">\n" + steps + "</Pattern>\n";
}

std::string steps(int n, const std::string& attributes) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "  <Step " + attributes + "/>\n";
    return s;
}

// The length attribute is required, must be a number from 1 to 64 and alone sets the step count.
// One Step element or none is enough for any length.
TEST_F(PatternFiles, PhoscyonVariants) {
    struct Case {
        const char* what;
        std::string text;
        int steps; // 0: rejected
    };
    const std::string one = steps(1, "gate=\"1\"");
    const Case cases[] = {
        {"length 1", phoscyon("length=\"1\"", one), 1},
        {"length 64", phoscyon("length=\"64\"", one), 64},
        {"no length", phoscyon("", one), 0},
        {"length 0", phoscyon("length=\"0\"", one), 0},
        {"length 65", phoscyon("length=\"65\"", one), 0},
        {"length not a number", phoscyon("length=\"many\"", one), 0},
        {"malformed", "<Pattern length=\"4\"><Step></Pattern>", 0},
        {"no Pattern element", "<Song length=\"4\"/>", 0},
        {"empty file", "", 0},
        {"nesting too deep",
         [] {
             // 200 nested elements are well-formed XML, so this file is refused for its depth and
             // not for a syntax error.
             std::string deep;
             for (int i = 0; i < 200; ++i)
                 deep += "<Step>";
             for (int i = 0; i < 200; ++i)
                 deep += "</Step>";
             return phoscyon("length=\"2\"", deep);
         }(),
         0},
        {"no steps at all", phoscyon("length=\"4\"", ""), 4},
    };
    for (const Case& c : cases) {
        auto k = makeEngine();
        Pattern* old = k->getCurrentPattern();
        k->importPhoscyonPattern(file("v.phptr", c.text).c_str(), -1);
        if (c.steps == 0) {
            EXPECT_EQ(k->getCurrentPattern(), old) << c.what;
            continue;
        }
        ASSERT_NE(k->getCurrentPattern(), old) << c.what;
        EXPECT_EQ(k->getCurrentPattern()->getNBStep(), c.steps) << c.what;
    }
}

// The first child counts as a step whatever its name; after it only Step elements do. The note is
// note + 25 + 12 * (octaveUp - octaveDown): 11 with one octave up is 48 and 0 with two down is 25
// - 24 = 1.
TEST_F(PatternFiles, PhoscyonSteps) {
    auto k = makeEngine();
    const std::string body = "  <First gate=\"1\" note=\"0\"/>\n"
                             "  <Step gate=\"1\" note=\"11\" octaveUp=\"1\" slide=\"1\"/>\n"
                             "  <Other gate=\"1\" note=\"5\"/>\n" // skipped: not a Step
                             "  <Step gate=\"0\" note=\"7\" octaveUp=\"2\" accent=\"3\"/>\n"
                             "  <Step gate=\"1\" note=\"0\" octaveDown=\"2\"/>\n"
                             "  <Step gate=\"1\" note=\"0\" octaveUp=\"10\"/>\n"
                             "  <Step gate=\"1\" note=\"2147483647\" octaveUp=\"2147483647\"/>\n";
    k->importPhoscyonPattern(file("s.phptr", phoscyon("length=\"8\" name=\"steps\"", body)).c_str(), -1);
    Pattern* p = k->getCurrentPattern();
    EXPECT_EQ(p->name, "steps");
    expectSteps(p, {{25, false, false},
                    {48, true, false},
                    {0, false, true},
                    {1, false, false},
                    {0, false, false}, // 145: no such note, a rest
                    {0, false, false},
                    {25, false, false}, // no element: as built
                    {25, false, false}});

    // With 16 elements and a length of 8, the surplus must not be written to storage beyond the
    // count either, so all 64 storage steps are checked: 2 + 25 = 27 for the first 8 and 25 after
    // them.
    k->importPhoscyonPattern(file("l.phptr", phoscyon("length=\"8\"", steps(16, "gate=\"1\" note=\"2\""))).c_str(), -1);
    EXPECT_EQ(k->getCurrentPattern()->getNBStep(), 8);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(k->getCurrentPattern()->getStorageStep(i)->getNote(), i < 8 ? 27 : 25) << i;

    k->importPhoscyonPattern(
        file("n.phptr", phoscyon("length=\"2\" name=\"abcdefghijklmnopqrstuvwxyz0123\"", "")).c_str(), -1);
    EXPECT_EQ(k->getCurrentPattern()->name, "abcdefghijklmnopqrstuvwx");
    // An empty name attribute gives "Default", unlike an empty name in the engine's own format,
    // which is kept.
    k->importPhoscyonPattern(file("e.phptr", phoscyon("length=\"2\" name=\"\"", "")).c_str(), -1);
    EXPECT_EQ(k->getCurrentPattern()->name, "Default");
}

// ---------------------------------------------------------------- round trips

void writeTestLine(Pattern& p, int n, int notes) {
    p.setNBStep(n);
    for (int i = 0; i < n; ++i) {
        p.setStepNote(i % 7 == 3 ? 0 : 1 + (i * 5) % notes, i);
        p.setStepSlide(i % 3 == 1, i);
        p.setStepAccent(i % 4 == 2, i);
    }
    // The same as the stem of "trip.pat", since the text readers take the name from the file name.
    p.name = "trip";
}

void expectSameLine(Pattern& a, Pattern& b) {
    // Stops here when the lengths differ, so the loop never asks the shorter pattern for a step it
    // lacks.
    ASSERT_EQ(a.getNBStep(), b.getNBStep());
    for (int i = 0; i < a.getNBStep(); ++i) {
        EXPECT_EQ(a.getStep(i)->getNote(), b.getStep(i)->getNote()) << "step " << i;
        EXPECT_EQ(a.getStep(i)->getSlide(), b.getStep(i)->getSlide()) << "step " << i;
        EXPECT_EQ(a.getStep(i)->getAccent(), b.getStep(i)->getAccent()) << "step " << i;
    }
}

TEST_F(PatternFiles, Abl3RoundTrip) {
    auto a = makeEngine();
    writeTestLine(*a->getCurrentPattern(), 64, 60);
    // Puts the highest note in as well, because the test line's formula need not reach it.
    a->getCurrentPattern()->setStepNote(60, 0);
    a->setParameter(kCutOff, 0.8f); // above 1 / 2.4: ABL3 keeps it
    a->setParameter(kTuning, 0.123f);
    a->setParameter(kVolume, 0.7f);
    a->setParameter(kWaveform, 1.0f);
    const std::string out = path("trip.pat");
    a->exportABL3Pattern(out.c_str());

    // First through the ABL3 reader directly, then through the ABL2 entry point, which has to
    // recognise the file and hand it over. Both must give the same result, with parameters equal
    // to the last bit.
    for (bool detect : {false, true}) {
        auto b = makeEngine();
        if (detect)
            b->importABLPattern(out.c_str(), -1, false);
        else
            b->importABL3Pattern(out.c_str(), -1, false);
        expectSameLine(*a->getCurrentPattern(), *b->getCurrentPattern());
        for (int i : {kVolume, kWaveform, kTuning, kCutOff, kResonance, kEnvMod, kDecay, kAccent})
            EXPECT_EQ(b->getParameter(i), a->getParameter(i)) << "parameter " << i;
        EXPECT_EQ(b->getCurrentPattern()->name, "trip");
    }
}

// ABL2 files keep no octave and cap CutOff at 1 / 2.4: lines in the lowest
// octave and CutOff up to that come back as they were.
TEST_F(PatternFiles, Abl2RoundTrip) {
    auto a = makeEngine();
    writeTestLine(*a->getCurrentPattern(), 32, 12);
    // ABL2 files hold six decimals, so values are compared within 1e-6. 0.375 is below 1 / 2.4,
    // about 0.4167, and is not capped.
    a->setParameter(kCutOff, 0.375f);
    a->setParameter(kTuning, 0.625f);
    a->setParameter(kWaveform, 1.0f);
    const std::string out = path("trip.pat");
    a->exportABL2Pattern(out.c_str());
    auto b = makeEngine();
    b->importABLPattern(out.c_str(), -1, true);
    expectSameLine(*a->getCurrentPattern(), *b->getCurrentPattern());
    for (int i : {kWaveform, kTuning, kCutOff, kResonance, kEnvMod, kDecay, kAccent})
        EXPECT_NEAR(b->getParameter(i), a->getParameter(i), 1e-6) << "parameter " << i;

    // What does not come back: octaves and a CutOff above 1 / 2.4.
    writeTestLine(*a->getCurrentPattern(), 4, 12);
    // Note 37 is C three octaves above note 1. As only the note name is read back, 37 - 36 = 1 is
    // what returns.
    a->getCurrentPattern()->setStepNote(37, 0);
    a->setParameter(kCutOff, 0.9f);
    a->exportABL2Pattern(out.c_str());
    b->importABLPattern(out.c_str(), -1, true);
    EXPECT_EQ(b->getCurrentPattern()->getStep(0)->getNote(), 1);
    EXPECT_FLOAT_EQ(b->getParameter(kCutOff), float(1.0 / 2.4));
}

TEST_F(PatternFiles, PhoscyonRoundTrip) {
    auto a = makeEngine();
    writeTestLine(*a->getCurrentPattern(), 64, 60);
    a->getCurrentPattern()->setStepNote(60, 1);
    // These characters have a meaning in XML, so the name survives only if the writer escapes them
    // and the reader turns them back. At 17 characters it is below the limit of 24.
    a->getCurrentPattern()->name = "Tom & \"Jerry\" <3>";
    const std::string out = path("trip.phptr");
    a->exportPhoscyonPattern(out.c_str());
    auto b = makeEngine();
    b->importPhoscyonPattern(out.c_str(), 7);
    expectSameLine(*a->getCurrentPattern(), *b->m_song->getPattern(7));
    EXPECT_EQ(b->m_song->getPattern(7)->name, "Tom & \"Jerry\" <3>");
}

TEST_F(PatternFiles, WritersLeaveNoFileWhereTheyCannotWrite) {
    auto k = makeEngine();
    // The parent folders do not exist, and no writer may create them or fail in a way that ends
    // the test.
    const std::string out = path("missing/folder/x");
    k->exportPattern(out.c_str());
    k->exportABL2Pattern(out.c_str());
    k->exportABL3Pattern(out.c_str());
    k->exportPhoscyonPattern(out.c_str());
    EXPECT_FALSE(fs::exists(out));
}

// A host in a decimal-comma locale reads and writes the same files.
class CommaLocale {
public:
    CommaLocale() {
        // The returned text belongs to the C library and may be overwritten by the next setlocale
        // call, so it is copied at once.
        m_old = std::setlocale(LC_ALL, nullptr);
        // Which locales exist depends on the system, so the first one that can be set is kept. If
        // none can, the locale is unchanged and m_ok stays false.
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"})
            if (std::setlocale(LC_ALL, name)) {
                m_ok = true;
                return;
            }
    }
    ~CommaLocale() { std::setlocale(LC_ALL, m_old.c_str()); }
    // Asks for the decimal point itself as well, as a locale's name alone does not prove that it
    // uses a comma.
    bool ok() const { return m_ok && std::localeconv()->decimal_point[0] == ','; }

private:
    std::string m_old;
    bool m_ok = false;
};

TEST_F(PatternFiles, NumbersIgnoreTheLocale) {
    CommaLocale comma;
    if (!comma.ok())
        GTEST_SKIP() << "no decimal-comma locale installed (Debian: locales, de_DE.UTF-8)";
    auto a = makeEngine();
    a->setParameter(kTuning, 0.375f);
    const std::string out = path("l.pat");
    a->exportABL3Pattern(out.c_str());
    EXPECT_NE(read(out).find("tune 0.375 "), std::string::npos);
    a->exportABL2Pattern(path("l2.pat").c_str());
    EXPECT_NE(read(path("l2.pat")).find("0.375000"), std::string::npos);

    auto b = makeEngine();
    // A reader that followed the locale would stop at the dot and take 0.75 as 0. Expecting 0.75
    // and 0.6 / 2.4 = 0.25 rules that out.
    b->importABLPattern(file("t.pat", "; tune : 0.75 : 0.6\nC-2 1 0 0\n").c_str(), -1, true);
    EXPECT_FLOAT_EQ(b->getParameter(kTuning), 0.75f);
    EXPECT_FLOAT_EQ(b->getParameter(kCutOff), 0.25f);
    b->importABL3Pattern(out.c_str(), -1, false);
    EXPECT_EQ(b->getParameter(kTuning), 0.375f);
}

// ---------------------------------------------------------------- test host

std::string runTool(const std::string& arguments, int& status) {
    const std::string command = std::string("'") + KORVANE_HOST_TOOL + "' " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[512];
    // Reads until the tool closes its output. Longer lines arrive in pieces of up to 511
    // characters and are joined again.
    while (pipe && std::fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    const int raw = pipe ? pclose(pipe) : -1;
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

Bytes readFileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The stream closes at the end of the statement, so the bytes are complete on disk before the tool
// is started on them.
void writeFileBytes(const fs::path& p, const Bytes& bytes) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The test host saves and loads chunks through the plug-in's VST 2 face.
TEST_F(PatternFiles, HostToolSavesAndLoadsChunksThroughThePlugin) {
    const auto saved = fs::path(path("tool_fresh.b303"));
    int status = -1;
    runTool(std::string("chunk-save '") + KORVANE_PLUGIN_PATH + "' '" + saved.string() + "'", status);
    ASSERT_EQ(status, 0);
    auto fresh = makeEngine();
    // The plug-in is loaded in another process, so equal bytes mean that its start state and chunk
    // format match those of an engine made here.
    EXPECT_EQ(readFileBytes(saved), chunkOf(*fresh));

    auto changed = makeEngine();
    changed->setParameter(kCutOff, 0.61f);
    // A slot other than the current one is changed too, so the comparison also covers patterns
    // that are not playing.
    changed->m_song->getPattern(4)->setNBStep(9);
    changed->m_song->getPattern(4)->name = "nine";
    const auto in = fs::path(path("tool_in.b303"));
    const auto out = fs::path(path("tool_out.b303"));
    writeFileBytes(in, chunkOf(*changed));
    const std::string text = runTool(
        std::string("chunk-load '") + KORVANE_PLUGIN_PATH + "' '" + in.string() + "' '" + out.string() + "'", status);
    EXPECT_EQ(status, 0) << text;
    EXPECT_NE(text.find("answered 1"), std::string::npos) << text;
    EXPECT_NE(text.find("CutOff"), std::string::npos) << text;
    EXPECT_EQ(readFileBytes(out), chunkOf(*changed));

    Bytes broken = chunkOf(*changed);
    // Changing this one byte makes the chunk unacceptable. The tool must then report the plug-in's
    // refusal in its text and also through exit code 1.
    broken[2] = 28;
    writeFileBytes(in, broken);
    const std::string refused =
        runTool(std::string("chunk-load '") + KORVANE_PLUGIN_PATH + "' '" + in.string() + "'", status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(refused.find("answered 0"), std::string::npos) << refused;
}

// A pattern goes through every format with korvane-host and comes back.
TEST_F(PatternFiles, HostToolConvertsAndShows) {
    auto a = makeEngine();
    writeTestLine(*a->getCurrentPattern(), 16, 60);
    a->getCurrentPattern()->name = "tool line";
    a->setParameter(kCutOff, 0.55f);
    const std::string start = path("start.303");
    a->exportPattern(start.c_str());

    int status = -1;
    std::string previous = start;
    // The output of one conversion is the input of the next: own format, text, XML, chunk and own
    // format again. File extensions choose the formats, and a fault in any link shows up in the
    // comparison at the end.
    for (const char* next : {"a.pat", "b.phptr", "c.b303", "d.303"}) {
        const std::string out = path(next);
        const std::string text = runTool("pattern-convert '" + previous + "' '" + out + "'", status);
        ASSERT_EQ(status, 0) << next << ": " << text;
        previous = out;
    }
    auto b = makeEngine();
    b->importPattern(previous.c_str(), -1, true);
    expectSameLine(*a->getCurrentPattern(), *b->getCurrentPattern());
    // The XML step drops the parameters; the name is the one the ABL3 file gave.
    EXPECT_EQ(b->getCurrentPattern()->name, "a");

    const std::string shown = runTool("pattern-show '" + start + "'", status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(shown.find("\"tool line\", 16 steps"), std::string::npos) << shown;
    EXPECT_NE(shown.find("CutOff"), std::string::npos) << shown;

    // Exit code 1 stands for a file that cannot be read and 2 for an extension that names no
    // format. With --from the same x.txt is accepted, and --to picks ABL2 for a .pat file.
    runTool("pattern-show '" + path("missing.303") + "'", status);
    EXPECT_EQ(status, 1);
    runTool("pattern-show '" + file("x.txt", "C-2 1 0 0\n") + "'", status);
    EXPECT_EQ(status, 2);
    runTool("pattern-show '" + path("x.txt") + "' --from abl", status);
    EXPECT_EQ(status, 0);
    runTool("pattern-convert '" + start + "' '" + path("e.pat") + "' --to abl2", status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(read(path("e.pat")).find("ABL2 Meta tag: 16"), std::string::npos);
}

// ---------------------------------------------------------------- corpus

// The fuzzers' seeds and every finding kept as a regression input go
// through the readers with the fuzzers' checks (a failed check stops the
// binary, after the file's name has been printed).
TEST(CorpusReplay, EveryInputReadsCleanly) {
    struct Kind {
        const char* folder;
        // Takes the raw bytes of one input and runs it on the given rig. The "chunk" folder is
        // listed twice, so its inputs go through two readers and count twice.
        void (*read)(fuzz::Rig&, const std::uint8_t*, std::size_t);
    };
    const Kind kinds[] = {{"chunk", fuzz::readChunk},
                          {"chunk", fuzz::readBank},
                          {"own", fuzz::readOwnPattern},
                          {"text", fuzz::readTextPattern},
                          {"xml", fuzz::readXmlPattern}};
    int replayed = 0;
    testing::internal::CaptureStdout(); // the ABL3 reader's messages
    for (const Kind& kind : kinds) {
        const fs::path folder = fs::path(KORVANE_SOURCE_DIR) / "tests" / "engine" / "files" / "corpus" / kind.folder;
        // Checked first because directory_iterator throws on a folder that is missing.
        ASSERT_TRUE(fs::is_directory(folder)) << folder;
        for (const auto& entry : fs::directory_iterator(folder)) {
            std::ifstream in(entry.path(), std::ios::binary);
            // The extra parentheses around the first argument keep this from being parsed as a
            // function declaration.
            const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // Goes to stderr because stdout is being captured; text held in the capture would be
            // lost if a check stopped the binary.
            std::fprintf(stderr, "replaying %s\n", entry.path().c_str());
            kind.read(fuzz::rig(), bytes.data(), bytes.size());
            ++replayed;
        }
    }
    testing::internal::GetCapturedStdout();
    // Guards against passing with folders that are present but almost empty.
    EXPECT_GT(replayed, 10);
}

} // namespace
