/*
 * Checks which files an import accepts, where their pattern and sound land in the engine, and what
 * an export leaves on disk. Sample files of the different kinds are written from one engine with
 * known steps and cut-off, then loaded into fresh engines, mostly through a file dialog whose
 * answer is prepared beforehand. The outcome is read from the first four steps, the cut-off, or
 * the whole state as a chunk, where equal chunks mean that nothing changed. Exports are checked by
 * importing them again. One test lowers a limit of the whole process and must restore it before it
 * goes on.
 */
#include "editor/import_export.h"
#include "engine/korvane.h"
#include "platform/gui/testing.h"
#include "tests/editor/temp_home.h"
#include "tests/support/engine_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace ie = import_export;
namespace kt = VSTGUI::testing;
using testing_support::makeEngine;
using testing_support::TempHome;

namespace {

using testing_support::Bytes;
using testing_support::chunkOf;

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty result, not
// an error.
Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The first steps as notes; accents as a negative sign.
std::vector<int> stepsOf(const Pattern* p) {
    // Note 1 with an accent becomes -1, and note 4 without one stays 4. An accent on note 0 would
    // not show, because -0 is 0. A missing step gives 999 and a null pattern an empty list, so
    // neither can equal the expected steps.
    std::vector<int> v;
    for (int i = 0; p && i < 4; ++i) {
        const Step* s = p->getStep(i);
        v.push_back(s ? (s->getAccent() ? -s->getNote() : s->getNote()) : 999);
    }
    return v;
}

// Notes within one octave: ABL2 files do not keep the octave.
const std::vector<int> kSourceSteps = {4, -1, 0, 12};
constexpr float kSourceCutoff = 0.3f; // ABL2 files hold cut-offs up to 1 / 2.4

// An engine whose current pattern and sound differ from a fresh one's, and
// one file of each kind written from it.
struct Files {
    TempHome home;
    // The engine stays alive beside its files, because the export tests write from it again and
    // compare its chunk.
    std::unique_ptr<Korvane> source = makeEngine();
    std::string own, text, xml, bank, upper, noDot;
    Bytes bankChunk;
    Files() {
        Pattern* p = source->getCurrentPattern();
        // These calls produce kSourceSteps: 4 on step 0, an accented 1 on step 1 that reads as -1,
        // then 0 and 12.
        p->setStepNote(4, 0);
        p->setStepNote(1, 1);
        p->setStepAccent(true, 1);
        p->setStepNote(0, 2);
        p->setStepNote(12, 3);
        // The other accents are cleared explicitly, so the expected steps do not depend on what a
        // new pattern holds there.
        for (int i : {0, 2, 3})
            p->setStepAccent(false, i);
        source->setParameter(kCutOff, kSourceCutoff);
        const std::string folder = home.folder("files");
        own = folder + "/a.303";
        text = folder + "/a.pat";
        xml = folder + "/a.phptr";
        bank = folder + "/a.b303";
        upper = folder + "/b.PAT";
        noDot = folder + "/pattern";
        source->exportPattern(own.c_str());
        // The text sample is in the ABL2 format, which is why the notes and the cut-off above keep
        // within its limits.
        source->exportABL2Pattern(text.c_str());
        source->exportPhoscyonPattern(xml.c_str());
        // The bank holds a second pattern in slot 5, so that it is seen to replace every slot.
        source->m_song->getPattern(5)->setStepNote(60, 0);
        source->exportBank(bank.c_str());
        // Taken right after the bank is written, with no change in between, so it is the state
        // that a bank import has to reproduce.
        bankChunk = chunkOf(*source);
        // The two copies have valid contents under names the dispatch does not know, so a refusal
        // can come only from the name.
        std::filesystem::copy_file(text, upper);
        std::filesystem::copy_file(own, noDot);
    }
};

// The place where an import is expected to leave its pattern. Nowhere also demands that the rest
// of the state is untouched.
enum class Lands { Nowhere, Current, Slot6, WholeState };

} // namespace

TEST(ImportDispatch, ExtensionOfTheFileName) {
    struct Case {
        const char* path;
        ie::FileKind kind;
    };
    // Only what follows the last dot of the last path component counts, and case matters.
    // "/p.303/file" has its dot in the folder and gives None, "/p/a.303.bak" ends in an unknown
    // extension, and "/p/.303" still counts as Own although nothing stands before the dot.
    const Case cases[] = {
        {"/p/a.303", ie::FileKind::Own},    {"/p/a.pat", ie::FileKind::Text}, {"/p/a.phptr", ie::FileKind::Xml},
        {"/p/a.b303", ie::FileKind::Bank},  {"/p/a.PAT", ie::FileKind::None}, {"/p/a.303.bak", ie::FileKind::None},
        {"/p/303", ie::FileKind::None},     {"303", ie::FileKind::None},      {"/p.303/file", ie::FileKind::None},
        {"/p/x.y.pat", ie::FileKind::Text}, {"/p/.303", ie::FileKind::Own},   {"", ie::FileKind::None},
        {"/p/a.", ie::FileKind::None},      {"a.b303", ie::FileKind::Bank},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ie::fileKindOf(c.path), c.kind) << c.path;
}

// Every caller with every kind of file, through the answered open dialog
// (the pattern folder's loads take the path without one); the effect is read
// back from the engine: where the pattern landed and whether the sound came
// along.
TEST(ImportDispatch, CallerTimesExtension) {
    Files f;
    struct Case {
        ie::Source source;
        int row;
        int slot;
        const std::string* path;
        Lands lands;
        bool params;
    };
    using S = ie::Source;
    // A bank is taken only from the import menu, whichever row was chosen, and then replaces the
    // whole state. Import-menu row 1 and a plain path bring the sound along from own and text
    // files, the button does so from own files only, and the xml file never changes the cut-off.
    // The slot is 6 for the pattern menu and -1 elsewhere.
    const Case cases[] = {
        {S::Button, 0, -1, &f.own, Lands::Current, true},
        {S::Button, 0, -1, &f.text, Lands::Current, false},
        {S::Button, 0, -1, &f.xml, Lands::Current, false},
        {S::Button, 0, -1, &f.bank, Lands::Nowhere, false},
        {S::Button, 0, -1, &f.upper, Lands::Nowhere, false},
        {S::Button, 0, -1, &f.noDot, Lands::Nowhere, false},
        {S::ImportMenu, 0, -1, &f.own, Lands::Current, false},
        {S::ImportMenu, 0, -1, &f.text, Lands::Current, false},
        {S::ImportMenu, 0, -1, &f.xml, Lands::Current, false},
        {S::ImportMenu, 0, -1, &f.bank, Lands::WholeState, true},
        {S::ImportMenu, 1, -1, &f.own, Lands::Current, true},
        {S::ImportMenu, 1, -1, &f.text, Lands::Current, true},
        {S::ImportMenu, 1, -1, &f.xml, Lands::Current, false},
        {S::ImportMenu, 1, -1, &f.bank, Lands::WholeState, true},
        {S::ImportMenu, 2, -1, &f.own, Lands::Current, false},
        {S::ImportMenu, 2, -1, &f.text, Lands::Current, false},
        {S::ImportMenu, 2, -1, &f.bank, Lands::WholeState, true},
        {S::ImportMenu, 2, -1, &f.upper, Lands::Nowhere, false},
        {S::PatternMenu, 0, 6, &f.own, Lands::Slot6, false},
        {S::PatternMenu, 0, 6, &f.text, Lands::Slot6, false},
        {S::PatternMenu, 0, 6, &f.xml, Lands::Slot6, false},
        {S::PatternMenu, 0, 6, &f.bank, Lands::Nowhere, false},
        {S::Path, 0, -1, &f.own, Lands::Current, true},
        {S::Path, 0, -1, &f.text, Lands::Current, true},
        {S::Path, 0, -1, &f.xml, Lands::Current, false},
        {S::Path, 0, -1, &f.bank, Lands::Nowhere, false},
        {S::Path, 0, -1, &f.noDot, Lands::Nowhere, false},
    };
    kt::OffscreenWindow window;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "source " << int(c.source) << " row " << c.row << " " << *c.path);
        // A new engine for every case, so that one import cannot hide the effect of the next.
        auto k = makeEngine();
        const Bytes before = chunkOf(*k);
        // The starting steps of both possible targets are kept, so a pattern that landed in the
        // wrong one is noticed.
        const std::vector<int> freshCurrent = stepsOf(k->getCurrentPattern());
        const std::vector<int> freshSlot6 = stepsOf(k->m_song->getPattern(6));
        const float cutoff = k->getParameter(kCutOff);
        kt::FileSelectorAnswer answer({*c.path});
        if (c.source == S::Path)
            ie::importFile(*k, c.source, c.row, c.slot, *c.path);
        else
            ie::importWithDialog(window.frame(), *k, c.source, c.row, c.slot);
        // A path import must not open a dialog, while the other sources must ask exactly once.
        EXPECT_EQ(answer.asked(), c.source == S::Path ? 0 : 1);
        if (c.source != S::Path) {
            EXPECT_EQ(answer.lastTitle(), "Import acid pattern");
            EXPECT_EQ(answer.lastStyle(), VSTGUI::CNewFileSelector::kSelectFile);
        }

        // Checked apart from the steps: a pattern that arrives with the wrong choice about its
        // sound fails here even if its notes are right. Without parameters the fresh engine's
        // cut-off has to remain.
        EXPECT_EQ(k->getParameter(kCutOff), c.params ? kSourceCutoff : cutoff);
        switch (c.lands) {
        case Lands::Nowhere:
            // The chunk covers more than the steps and the cut-off, so a half-applied import would
            // show as well.
            EXPECT_EQ(chunkOf(*k), before);
            break;
        case Lands::Current:
            EXPECT_EQ(stepsOf(k->getCurrentPattern()), kSourceSteps);
            EXPECT_EQ(stepsOf(k->m_song->getPattern(6)), freshSlot6);
            break;
        case Lands::Slot6:
            EXPECT_EQ(stepsOf(k->m_song->getPattern(6)), kSourceSteps);
            EXPECT_EQ(stepsOf(k->getCurrentPattern()), freshCurrent);
            break;
        case Lands::WholeState:
            // Comparing the whole chunk includes slot 5, which the bank filled with a note of its
            // own.
            EXPECT_EQ(chunkOf(*k), f.bankChunk);
            break;
        }
    }
}

TEST(ImportDispatch, CancelledOrRefusedChangesNothing) {
    Files f;
    kt::OffscreenWindow window;
    // The extension is a known one, so this file passes the check of the name and has to be
    // refused for its contents.
    const std::string broken = f.home.file("files/broken.303", "gvl3pattXX");
    const std::string missing = f.home.root() + "/files/missing.pat";
    const std::string folder = f.home.root() + "/files";
    // In order: a cancelled dialog, a damaged file, a file that does not exist, and a folder.
    const std::vector<std::vector<std::string>> answers = {{}, {broken}, {missing}, {folder}};
    for (const auto& paths : answers) {
        for (ie::Source source : {ie::Source::Button, ie::Source::ImportMenu, ie::Source::PatternMenu}) {
            auto k = makeEngine();
            const Bytes before = chunkOf(*k);
            kt::FileSelectorAnswer answer(paths);
            // Row 1 asks for the parameters too, so a refusal that still let the sound through
            // would change the chunk.
            ie::importWithDialog(window.frame(), *k, source, 1, source == ie::Source::PatternMenu ? 6 : -1);
            EXPECT_EQ(answer.asked(), 1);
            EXPECT_EQ(chunkOf(*k), before) << (paths.empty() ? "cancelled" : paths[0]);
        }
    }
}

// Opening a FIFO for reading normally waits until a writer comes, which would freeze the window.
// The four known extensions and a bare name are tried, so each reader has to refuse it by itself.
TEST(ImportDispatch, AFifoIsRefusedWithoutWaiting) {
    Files f;
    kt::OffscreenWindow window;
    for (const char* name : {"fifo.303", "fifo.pat", "fifo.phptr", "fifo.b303", "fifo"}) {
        testing_support::FifoGuard fifo(f.home.root() + "/files/" + name);
        for (ie::Source source : {ie::Source::Button, ie::Source::ImportMenu, ie::Source::PatternMenu}) {
            auto k = makeEngine();
            const Bytes before = chunkOf(*k);
            kt::FileSelectorAnswer answer({fifo.path()});
            ie::importWithDialog(window.frame(), *k, source, 1, source == ie::Source::PatternMenu ? 6 : -1);
            EXPECT_EQ(chunkOf(*k), before) << name;
        }
        // Asked after the three sources have had their turn, so one check covers every attempt on
        // this name.
        EXPECT_FALSE(fifo.blocked()) << name;
    }
}

TEST(Export, EachFormatThroughTheSaveDialog) {
    Files f;
    kt::OffscreenWindow window;
    // The slash cannot stand in a file name, so the suggestions below show a dash in its place.
    // The name is set after the sample files were written, so the bank is compared with a newly
    // taken chunk, not with bankChunk.
    f.source->getCurrentPattern()->name = "Acid/Line";
    struct Case {
        ie::ExportFormat format;
        const char* answer; // as typed in the dialog
        const char* written;
        const char* suggested;
    };
    // The right extension is added when missing and not doubled when present: "two.pat" stays as
    // it is, while "three.303" exported as ABL3 becomes "three.303.pat".
    const Case cases[] = {
        {ie::ExportFormat::Own, "out", "out.303", "Acid-Line.303"},
        {ie::ExportFormat::Abl2, "two.pat", "two.pat", "Acid-Line.pat"},
        {ie::ExportFormat::Abl3, "three.303", "three.303.pat", "Acid-Line.pat"},
        {ie::ExportFormat::Phoscyon, "x", "x.phptr", "Acid-Line.phptr"},
        {ie::ExportFormat::Bank, "all.b303", "all.b303", "Korvane bank.b303"},
    };
    const std::string folder = f.home.folder("out");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        kt::FileSelectorAnswer answer({folder + "/" + c.answer});
        ie::exportWithDialog(window.frame(), *f.source, c.format);
        EXPECT_EQ(answer.asked(), 1);
        EXPECT_EQ(answer.lastStyle(), VSTGUI::CNewFileSelector::kSelectSaveFile);
        EXPECT_EQ(answer.lastTitle(), ie::exportInfo(c.format).title);
        EXPECT_EQ(answer.lastDefaultSaveName(), c.suggested);
        const std::string written = folder + "/" + c.written;
        ASSERT_TRUE(std::filesystem::exists(written));

        // What was written reads back through the dispatch of the folder browser.
        auto k = makeEngine();
        // A bank has to go through the import menu, since a plain path import refuses it.
        if (c.format == ie::ExportFormat::Bank) {
            ie::importFile(*k, ie::Source::ImportMenu, 2, -1, written);
            EXPECT_EQ(chunkOf(*k), chunkOf(*f.source));
        } else {
            ie::importFile(*k, ie::Source::Path, 0, -1, written);
            EXPECT_EQ(stepsOf(k->getCurrentPattern()), kSourceSteps);
        }
    }
    // Cancelled: nothing written.
    const auto count = std::distance(std::filesystem::directory_iterator(folder), {});
    kt::FileSelectorAnswer cancel(std::vector<std::string>{});
    ie::exportWithDialog(window.frame(), *f.source, ie::ExportFormat::Own);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), count);
}

TEST(Export, WithExtension) {
    struct Case {
        const char* path;
        ie::ExportFormat format;
        const char* expected;
    };
    // An extension in a folder name does not count, so "/p.pat/a" still gets its own. A name that
    // is nothing but the extension gets it again: "/p/.303" becomes "/p/.303.303", although an
    // import takes the same name as an own file.
    const Case cases[] = {
        {"/p/a", ie::ExportFormat::Own, "/p/a.303"},          {"/p/a.303", ie::ExportFormat::Own, "/p/a.303"},
        {"/p/a.pat", ie::ExportFormat::Own, "/p/a.pat.303"},  {"/p/.303", ie::ExportFormat::Own, "/p/.303.303"},
        {"/p/a.b303", ie::ExportFormat::Bank, "/p/a.b303"},   {"/p/a.303", ie::ExportFormat::Bank, "/p/a.303.b303"},
        {"/p.pat/a", ie::ExportFormat::Abl2, "/p.pat/a.pat"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ie::withExtension(c.path, c.format), c.expected) << c.path;
}

// The file grows past what the process may write: the write fails half-way.
TEST(Export, AFailedExportLeavesTheOldFileIntact) {
    Files f;
    kt::OffscreenWindow window;
    const std::string folder = f.home.folder("keep");
    const std::string target = f.home.file("keep/song.b303", "the good old bank");
    const Bytes old = readBytes(target);

    // The limit belongs to the whole process, so the old value is kept to be put back.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write return an error that the export can handle.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered. The hard one stays as it was, so the process may raise the
    // soft limit again.
    small.rlim_cur = 64; // a bank is several hundred bytes
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    {
        kt::FileSelectorAnswer answer({target});
        ie::exportWithDialog(window.frame(), *f.source, ie::ExportFormat::Bank);
        // The pattern export is aimed at the same file, so it too has to leave the old contents in
        // place.
        f.source->exportPattern((folder + "/song.b303").c_str());
    }
    // Restored before the checks, because output of the test itself would fall under the limit if
    // it went to a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(readBytes(target), old);
    // No half-written file is left beside it.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // The complete listing is compared, so a leftover under any name fails the test.
    EXPECT_EQ(names, std::vector<std::string>{"song.b303"});

    // Without the limit the same export replaces it, keeping its mode.
    chmod(target.c_str(), 0640);
    kt::FileSelectorAnswer answer({target});
    ie::exportWithDialog(window.frame(), *f.source, ie::ExportFormat::Bank);
    // A bank file holds the same bytes as the chunk, so the two can be compared directly.
    EXPECT_EQ(readBytes(target), f.bankChunk);
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions set by chmod above.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(Export, ThroughALinkTheLinkStays) {
    Files f;
    const std::string real = f.home.file("real/p.303", "old");
    f.home.folder("links");
    // The target is relative and resolves from the folder of the link, not from the working
    // directory.
    f.home.link("links/p.303", "../real/p.303");
    ie::exportTo(*f.source, ie::ExportFormat::Own, f.home.root() + "/links/p.303");
    // Putting a new file in place of the path itself would turn the link into a regular file and
    // leave the real one at "old".
    EXPECT_TRUE(std::filesystem::is_symlink(f.home.root() + "/links/p.303"));
    // The source has not changed since its own file was written, so a second export must give the
    // same bytes.
    EXPECT_EQ(readBytes(real), readBytes(f.own));
}
