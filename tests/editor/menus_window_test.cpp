#include "editor/controls/menu.h"
#include "editor/controls/notebox.h"
#include "editor/controls/pattern_selector2.h"
#include "editor/controls/push_button.h"
#include "editor/controls/touch_display.h"
#include "editor/pattern_browser.h"
#include "tests/editor/temp_home.h"
#include "tests/editor/window/window_fixture.h"
#include "tests/support/engine_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

using namespace window_test;
using testing_support::TempHome;
using VSTGUI::CPoint;
using VSTGUI::CRect;

namespace {

std::vector<Menu*> menusOf(Window& w) {
    std::vector<Menu*> out;
    for (const kt::ViewInfo& v : w.tree())
        if (v.className == "Menu")
            out.push_back(static_cast<Menu*>(v.view));
    return out;
}

std::vector<std::string> rowsOf(const Menu* m) {
    std::vector<std::string> rows;
    for (int i = 0; i < m->getItemCount(); ++i)
        rows.push_back(m->getItem(i).m_text + (m->getItem(i).m_checked ? " *" : ""));
    return rows;
}

std::string noteText(Window& w, int column) {
    auto* n = w.shownAt<Notebox>("Notebox", 15 + 35 * column, 300);
    return n ? n->getText() : "?";
}

std::string patternName(Window& w) {
    auto* d = w.shownAt<TouchDisplay>("TouchDisplay", 86, 12);
    return d ? d->getText() : "?";
}

// Pattern files made by an engine of their own: the first step's note and
// the name tell them apart.
struct PatternFiles {
    std::unique_ptr<Korvane> source = testing_support::makeEngine();
    void own(const std::string& path, int firstNote, const std::string& name) {
        Pattern* p = source->getCurrentPattern();
        p->setStepNote(firstNote, 0);
        p->name = name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        source->exportPattern(path.c_str());
    }
    void text(const std::string& path, int firstNote) {
        source->getCurrentPattern()->setStepNote(firstNote, 0);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        source->exportABL2Pattern(path.c_str());
    }
    void xml(const std::string& path, int firstNote) {
        source->getCurrentPattern()->setStepNote(firstNote, 0);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        source->exportPhoscyonPattern(path.c_str());
    }
};

} // namespace

TEST(MenusInTheWindow, DistortionMenuMarksTheRunningTypeAndAutomatesTheChoice) {
    RunningWindow w([](Korvane& k) { k.setParameter(kDistSel, 1.0f); });
    w.rightClick({230, 85});
    w.host.clear(); // the button's own press and release
    std::vector<Menu*> menus = menusOf(w);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0]->getViewSize(), CRect(230, 85, 330, 171));
    EXPECT_EQ(rowsOf(menus[0]), (std::vector<std::string>{"Overdrive", "ClipInferno", "Valve", "UltraCrunch *"}));
    w.chooseRow(menus[0]->getViewSize(), 1);
    EXPECT_EQ(w.hostLog(), "automate(23, 0.25)");
    EXPECT_EQ(w.engine->m_distoType.load(), 1);
    EXPECT_TRUE(menusOf(w).empty());
    // Reopened near the window's corner it stays inside.
    w.editor->showDistoSelector(0, CPoint(600, 420));
    ASSERT_EQ(menusOf(w).size(), 1u);
    EXPECT_EQ(menusOf(w)[0]->getViewSize(), CRect(521, 351, 621, 437));
    EXPECT_EQ(rowsOf(menusOf(w)[0])[1], "ClipInferno *");
}

TEST(MenusInTheWindow, OneMenuOfEachKindAtATime) {
    RunningWindow w;
    w.rightClick({188, 402}); // random
    w.rightClick({230, 85}); // distortion
    EXPECT_EQ(menusOf(w).size(), 2u);
    w.rightClick({190, 406}); // random again, below the first menu: replaces it
    std::vector<Menu*> menus = menusOf(w);
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(menus[1]->getViewSize(), CRect(190, 281, 290, 406));
    // Random notes: the cells show the new notes.
    w.chooseRow(menus[1]->getViewSize(), 1);
    const Pattern* p = w.engine->getCurrentPattern();
    for (int i = 0; i < 16; ++i)
        if (p->getStep(i)->getNote() != 0) {
            EXPECT_EQ(noteText(w, i), g_note[(p->getStep(i)->getNote() - 1) % 12]) << i;
        }
    EXPECT_EQ(menusOf(w).size(), 1u);
    // Closing the window releases what is left.
    w.editor->close();
    w.editor->open(nullptr);
    EXPECT_TRUE(menusOf(w).empty());
}

TEST(MenusInTheWindow, PatternMenuCommands) {
    TempHome home;
    PatternFiles files;
    const std::string xml = home.root() + "/x.phptr";
    files.xml(xml, 7);
    RunningWindow w([](Korvane& k) {
        for (int slot = 0; slot < 32; ++slot)
            k.m_song->getPattern(slot)->setStepNote(1 + slot, 0);
    });
    auto* selector = w.shownAt<PatternSelector2>("PatternSelector2", 20, 98);
    ASSERT_NE(selector, nullptr);
    w.click({50, 108}); // tab B
    w.rightClick({70, 128}); // pattern 11, bank B's first row, third cell
    std::vector<Menu*> menus = menusOf(w);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(rowsOf(menus[0])[0], "pattern 11");
    const CRect at = menus[0]->getViewSize();
    EXPECT_EQ(at, CRect(70, 128, 170, 253));

    // Copy slot 10, paste it into the current slot: the cells follow.
    w.chooseRow(at, 2);
    EXPECT_EQ(w.engine->m_clipboard->getStep(0)->getNote(), 11);
    w.click({30, 108}); // tab A
    w.rightClick({30, 128}); // pattern 1, the current one
    w.chooseRow(menusOf(w)[0]->getViewSize(), 3);
    EXPECT_EQ(w.engine->getCurrentPattern()->getStep(0)->getNote(), 11);
    EXPECT_EQ(noteText(w, 0), g_note[10]);
    // Clear the current slot: no stale cell is left.
    w.rightClick({30, 128});
    w.chooseRow(menusOf(w)[0]->getViewSize(), 1);
    EXPECT_EQ(noteText(w, 0), "C-");
    EXPECT_EQ(w.engine->getCurrentPattern()->getStep(0)->getNote(), 25);

    // Import into pattern 7: slot 6, not the current pattern.
    {
        kt::FileSelectorAnswer answer({xml});
        w.rightClick({70, 148}); // pattern 7
        w.chooseRow(menusOf(w)[0]->getViewSize(), 5);
        EXPECT_EQ(answer.asked(), 1);
    }
    EXPECT_EQ(w.engine->m_song->getPattern(6)->getStep(0)->getNote(), 7);
    EXPECT_EQ(w.engine->getCurrentPattern()->getStep(0)->getNote(), 25);

    // Its first row switches at once while stopped, and the cell does not
    // go on blinking.
    w.host.clear();
    w.rightClick({70, 148});
    w.chooseRow(menusOf(w)[0]->getViewSize(), 0);
    w.idle();
    EXPECT_EQ(w.hostLog(), "automate(14, 0.1875)");
    EXPECT_EQ(w.engine->m_currentPatternIndex.load(), 6);
    EXPECT_FALSE(selector->isAwaitingConfirmation());
    EXPECT_EQ(selector->choice().current, 7);
    EXPECT_EQ(noteText(w, 0), g_note[6]);
    // So does a left click on a cell.
    w.click({90, 128}); // pattern 4
    w.idle();
    EXPECT_EQ(w.engine->m_currentPatternIndex.load(), 3);
    EXPECT_FALSE(selector->isAwaitingConfirmation());
    EXPECT_EQ(selector->choice().current, 4);
}

TEST(MenusInTheWindow, ImportAndExportThroughTheDialogs) {
    TempHome home;
    PatternFiles files;
    const std::string own = home.root() + "/in/a.303";
    files.own(own, 40, "from file");
    RunningWindow w;
    const std::string bank = home.root() + "/in/all.b303";
    {
        // The whole state of another engine, with a different current pattern.
        auto other = testing_support::makeEngine();
        other->getCurrentPattern()->setStepNote(60, 0);
        other->getCurrentPattern()->name = "banked";
        other->exportBank(bank.c_str());
    }

    {
        kt::FileSelectorAnswer answer({own});
        w.click({311, 402}); // import, left click
        EXPECT_EQ(answer.asked(), 1);
    }
    EXPECT_EQ(noteText(w, 0), g_note[39 % 12]);
    EXPECT_EQ(patternName(w), "from file");

    // The import menu's bank row: the whole state, cells refreshed.
    {
        kt::FileSelectorAnswer answer({bank});
        w.rightClick({311, 402});
        ASSERT_EQ(menusOf(w).size(), 1u);
        EXPECT_EQ(menusOf(w)[0]->getViewSize(), CRect(311, 337, 451, 402));
        w.chooseRow(menusOf(w)[0]->getViewSize(), 2);
        EXPECT_EQ(answer.asked(), 1);
    }
    EXPECT_EQ(noteText(w, 0), g_note[59 % 12]);
    EXPECT_EQ(patternName(w), "banked");

    // Export: the button writes the own format; the menu's rows the others.
    const std::string out = home.root() + "/out";
    std::filesystem::create_directories(out);
    {
        kt::FileSelectorAnswer answer({out + "/mine"});
        w.click({353, 402});
        EXPECT_EQ(answer.lastDefaultSaveName(), "banked.303");
    }
    {
        kt::FileSelectorAnswer answer({out + "/mine"});
        w.rightClick({353, 402});
        w.chooseRow(menusOf(w)[0]->getViewSize(), 4);
        EXPECT_EQ(answer.lastTitle(), "Export bank");
    }
    EXPECT_TRUE(std::filesystem::exists(out + "/mine.303"));
    EXPECT_EQ(chunkOf(*w.engine), [&] {
        auto k = testing_support::makeEngine();
        k->importBank((out + "/mine.b303").c_str(), -1);
        return chunkOf(*k);
    }());
    EXPECT_TRUE(menusOf(w).empty());
}

TEST(LogoMenu, ListsThePatternFolderAndWalksTheChosenFolder) {
    TempHome home;
    PatternFiles files;
    const std::string root = home.patterns();
    files.own(root + "/A/one.303", 1, "one");
    files.text(root + "/B/two.pat", 2);
    files.own(root + "/B/alpha.303", 3, "alpha");
    files.xml(root + "/three.phptr", 4);
    home.folder("Documents/Mirrowdale/Korvane/Patterns/Empty");
    home.file("Documents/Mirrowdale/Korvane/Patterns/notes.txt");

    RunningWindow w; // made after the folder: its list is the first folder with files
    EXPECT_EQ(w.editor->presets().m_presetList, std::vector<std::string>{root + "/A/one.303"});
    auto* logo = w.shownAt<VSTGUI::COptionMenu>("COptionMenu", 210, 10);
    ASSERT_NE(logo, nullptr);
    std::vector<std::string> titles;
    for (VSTGUI::CMenuItem* item : logo->getItems())
        titles.push_back(item->getTitle() + (item->getSubmenu() ? "/" : ""));
    EXPECT_EQ(titles, (std::vector<std::string>{"A/", "B/", "three"}));

    // Forward before anything was chosen: the list's only file.
    w.click({400, 27});
    EXPECT_EQ(patternName(w), "one");

    ASSERT_TRUE(kt::chooseMenuEntry(logo, {1, 1})); // B, two
    w.idle();
    EXPECT_EQ(patternName(w), "two");
    EXPECT_EQ(w.engine->getCurrentPattern()->getStep(0)->getNote(), 2);
    EXPECT_EQ(w.editor->presets().m_presetList, (std::vector<std::string>{root + "/B/alpha.303", root + "/B/two.pat"}));
    w.click({400, 27}); // forward wraps to alpha
    EXPECT_EQ(patternName(w), "alpha");
    w.click({272, 27}); // backward
    EXPECT_EQ(patternName(w), "two");
    w.click({272, 27});
    EXPECT_EQ(patternName(w), "alpha");
    // Loading by path never automates (the menu's tag is 0, the volume's).
    EXPECT_EQ(w.hostLog().find("automate(0"), std::string::npos);

    // A file added while the window is closed shows at the next opening.
    files.own(root + "/four.303", 5, "four");
    w.editor->close();
    w.editor->open(nullptr);
    logo = w.shownAt<VSTGUI::COptionMenu>("COptionMenu", 210, 10);
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->getNbEntries(), 4);
}

TEST(LogoMenu, NoPatternFolder) {
    TempHome home;
    RunningWindow w;
    auto* logo = w.shownAt<VSTGUI::COptionMenu>("COptionMenu", 210, 10);
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->getNbEntries(), 0);
    const Bytes before = chunkOf(*w.engine);
    w.click({400, 27});
    w.click({272, 27});
    EXPECT_EQ(chunkOf(*w.engine), before);
}

TEST(LogoMenu, AFifoInPlaceOfAListedFileChangesNothing) {
    TempHome home;
    PatternFiles files;
    const std::string root = home.patterns();
    files.own(root + "/a.303", 1, "a");
    files.own(root + "/b.303", 2, "b");
    files.own(root + "/c.303", 3, "c");
    RunningWindow w;
    ASSERT_EQ(w.editor->presets().m_presetList.size(), 3u);
    // Forward from index 0 reaches b, backward from there a: both are swapped
    // for FIFOs after the list was read.
    std::filesystem::remove(root + "/b.303");
    std::filesystem::remove(root + "/a.303");
    testing_support::FifoGuard b(root + "/b.303");
    testing_support::FifoGuard a(root + "/a.303");
    const Bytes before = chunkOf(*w.engine);
    w.click({400, 27}); // forward: b
    EXPECT_EQ(chunkOf(*w.engine), before);
    w.click({272, 27}); // backward: a
    EXPECT_EQ(chunkOf(*w.engine), before);
    EXPECT_FALSE(b.blocked());
    EXPECT_FALSE(a.blocked());
    w.click({272, 27}); // backward wraps to c, a real file
    EXPECT_EQ(patternName(w), "c");
}

TEST(LogoMenu, TreesThatNeverEndOpenTheWindowAtOnce) {
    // Folders each holding four links to the next, and a link to "/": the
    // window still opens with the pattern folder's own files listed.
    TempHome home;
    PatternFiles files;
    const std::string top = "Documents/Mirrowdale/Korvane/Patterns/";
    for (int i = 1; i <= 12; ++i) {
        home.folder(top + "F" + std::to_string(i));
        for (int l = 1; i < 12 && l <= 4; ++l)
            home.link(top + "F" + std::to_string(i) + "/n" + std::to_string(l), "../F" + std::to_string(i + 1));
    }
    home.link(top + "root", "/");
    files.own(home.patterns() + "/a.303", 1, "a");
    const auto start = std::chrono::steady_clock::now();
    RunningWindow w;
    w.editor->close();
    w.editor->open(nullptr);
    // Generous: the unbounded walk took minutes here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    auto* logo = w.shownAt<VSTGUI::COptionMenu>("COptionMenu", 210, 10);
    ASSERT_NE(logo, nullptr);
    ASSERT_GE(logo->getNbEntries(), 1);
    EXPECT_EQ(logo->getItems().front()->getTitle(), "a");
    EXPECT_EQ(w.editor->presets().m_presetList, std::vector<std::string>{home.patterns() + "/a.303"});
}
