// Option menus: entries and sub-menus, the pop-up list chosen through with
// the mouse, what the listener and the last item menu report, and ownership.
#include "platform/gui/testing.h"

#include <gtest/gtest.h>

namespace {

using namespace VSTGUI;
namespace kt = VSTGUI::testing;

// A menu item carrying a path, as the editor's browser makes them.
class PathItem : public CMenuItem {
public:
    // The menu knows nothing of the path. Whoever handles a choice gets a plain item back and
    // casts it to this type to read it.
    PathItem(const std::string& title, const std::string& path) : CMenuItem(title.c_str()), path(path) {}
    std::string path;
};

// The menu under test has tag 0 and three entries: "one", the sub-menu "B" with "two" and "three",
// and "four". The index paths in the tests follow this tree.
struct Menus : ::testing::Test {
    kt::OffscreenWindow window{300, 200};
    COptionMenu* menu = nullptr;

    void SetUp() override {
        menu = new COptionMenu(CRect(10, 10, 41, 41), window.listener(), 0, nullptr, nullptr,
                               kPopupStyle | kNoTextStyle | kNoFrame);
        menu->addEntry(new PathItem("one", "/p/one.303"));
        auto* sub = new COptionMenu;
        sub->addEntry(new PathItem("two", "/p/B/two.pat"));
        sub->addEntry(new PathItem("three", "/p/B/three.pat"));
        menu->addEntry(sub, "B");
        // The entry keeps its own reference to the sub-menu, so the one from new is given up here.
        sub->forget();
        menu->addEntry(new PathItem("four", "/p/four.phptr"));
        window.add(menu);
    }
};

TEST_F(Menus, EntriesAndSubMenusAreCounted) {
    EXPECT_EQ(menu->getNbEntries(), 3);
    EXPECT_EQ(menu->getEntry(1)->getTitle(), "B");
    ASSERT_NE(menu->getEntry(1)->getSubmenu(), nullptr);
    EXPECT_EQ(menu->getEntry(1)->getSubmenu()->getNbEntries(), 2);
    // The index just past the end gives null. Before the first choice there is also no current
    // item and no last item menu.
    EXPECT_EQ(menu->getEntry(3), nullptr);
    EXPECT_EQ(menu->getCurrent(), nullptr);
    EXPECT_EQ(menu->getLastItemMenu(), nullptr);
}

TEST_F(Menus, ChoosingInASubMenuReportsTheMenuAndTheEntry) {
    // The path is read from the top: entry 1 is "B", and entry 1 inside it is "three".
    ASSERT_TRUE(kt::chooseMenuEntry(menu, {1, 1}));
    EXPECT_EQ(kt::toString(window.log()), "changed(0, 1)");
    int32_t index = -1;
    COptionMenu* last = menu->getLastItemMenu(index);
    // The sub-menu is reported, not the menu that was opened, so the chosen item has to be fetched
    // from the returned menu with its own index.
    ASSERT_EQ(last, menu->getEntry(1)->getSubmenu());
    EXPECT_EQ(index, 1);
    auto* item = dynamic_cast<PathItem*>(last->getCurrent());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->path, "/p/B/three.pat");
    // The list closed.
    EXPECT_FALSE(menu->isPopupOpen());
    EXPECT_EQ(window.frame()->getModalView(), nullptr);
    // Just the menu itself is left in the frame; an open list would count as a further view.
    EXPECT_EQ(window.frame()->getNbViews(), 1);
}

TEST_F(Menus, ChoosingATopLevelEntry) {
    ASSERT_TRUE(kt::chooseMenuEntry(menu, {2}));
    // With no sub-menu involved, the opened menu is its own last item menu.
    EXPECT_EQ(menu->getLastItemMenu(), menu);
    EXPECT_EQ(dynamic_cast<PathItem*>(menu->getCurrent())->path, "/p/four.phptr");
}

TEST_F(Menus, APathToNoEntryChoosesNothing) {
    // Four ways to miss: 5 is past the end, {1} stops at an entry that merely leads to a sub-menu,
    // {1, 7} is past the end of that sub-menu, and {0, 0} tries to go below a plain entry. In each
    // case the list must be closed again.
    for (std::vector<int32_t> path : {std::vector<int32_t>{5}, {1}, {1, 7}, {0, 0}}) {
        EXPECT_FALSE(kt::chooseMenuEntry(menu, path));
        EXPECT_FALSE(menu->isPopupOpen());
    }
    EXPECT_TRUE(window.log().empty());
}

TEST_F(Menus, APressOpensTheListAndAClickOutsideClosesItWithoutAChoice) {
    kt::click(window.frame(), CPoint(20, 20));
    EXPECT_TRUE(menu->isPopupOpen());
    // The open list is the frame's modal view, which is how a click elsewhere in the window
    // reaches it and closes it.
    EXPECT_NE(window.frame()->getModalView(), nullptr);
    // The releasing click of the opening press chose nothing.
    EXPECT_TRUE(window.log().empty());
    // Inside the 300 by 200 window but away from the list, so it counts as a dismissal.
    kt::click(window.frame(), CPoint(290, 190));
    EXPECT_FALSE(menu->isPopupOpen());
    EXPECT_TRUE(window.log().empty());
    EXPECT_EQ(window.frame()->getNbViews(), 1);
}

TEST_F(Menus, TheListOpensBelowTheMenuAndAClickOnARowChoosesIt) {
    kt::click(window.frame(), CPoint(20, 20));
    auto tree = kt::walk(window.frame());
    const kt::ViewInfo* list = kt::find(tree, "OptionMenuPopup");
    ASSERT_NE(list, nullptr);
    // The list shows the titles of the top level alone; "two" and "three" stay in their sub-menu.
    EXPECT_NE(list->text().find("one|B|four"), std::string::npos) << list->text();
    // Row 0 lies just below the menu's bottom edge (41).
    kt::mouseMoved(window.frame(), CPoint(30, 50));
    kt::click(window.frame(), CPoint(30, 50));
    EXPECT_EQ(kt::toString(window.log()), "changed(0, 0)");
    EXPECT_EQ(menu->getLastItemMenu(), menu);
}

TEST_F(Menus, AnEmptyMenuOpensAnEmptyListAndReportsNothing) {
    auto* empty = window.add(new COptionMenu(CRect(100, 10, 131, 41), window.listener(), 0));
    kt::click(window.frame(), CPoint(110, 20));
    EXPECT_TRUE(empty->isPopupOpen());
    // Aims at the place where a first row would be; with no entries there is nothing to choose.
    // The click after it, well away, makes sure that the list is closed.
    kt::click(window.frame(), CPoint(110, 50));
    kt::click(window.frame(), CPoint(290, 190));
    EXPECT_FALSE(empty->isPopupOpen());
    EXPECT_TRUE(window.log().empty());
}

TEST_F(Menus, TheClickedBitmapShowsWhileTheListIsOpen) {
    CBitmap* normal = kt::makeBitmap(
        31, 31, [](int, int) { return kRedCColor; }, "logo.png");
    // The same bitmap serves as the normal and the clicked picture, so its name is expected in
    // both states.
    auto* logo = window.add(new COptionMenu(CRect(200, 10, 231, 41), window.listener(), 0, normal, normal, 17412));
    logo->setTransparency(true);
    logo->addEntry("x");
    normal->forget();
    // A single drawing operation, the bitmap, is the measure for the later check that a choice
    // adds no title.
    EXPECT_EQ(kt::drawnBy(logo).size(), 1u);
    EXPECT_EQ(kt::drawnBy(logo)[0].bitmap, "logo.png");
    kt::click(window.frame(), CPoint(210, 20));
    ASSERT_TRUE(logo->isPopupOpen());
    EXPECT_EQ(kt::drawnBy(logo)[0].bitmap, "logo.png");
    ASSERT_TRUE(logo->choose({0}));
    // No title drawn with style 17412 (no text, no frame), even with a choice.
    EXPECT_EQ(kt::drawnBy(logo).size(), 1u);
}

// The menu sits near the lower right corner and has 100 entries, so a list placed simply below it
// would run out of the 300 by 200 frame on its longer side.
TEST_F(Menus, TheListStaysInsideTheFrameAndScrollsWhenTooLong) {
    auto* longMenu = window.add(new COptionMenu(CRect(250, 150, 290, 190), window.listener(), 5));
    for (int i = 0; i < 100; ++i)
        longMenu->addEntry(("entry " + std::to_string(i)).c_str());
    kt::click(window.frame(), CPoint(260, 160));
    for (const auto& op : kt::drawnBy(window.frame()->getModalView())) {
        EXPECT_GE(op.rect.left, 0);
        EXPECT_GE(op.rect.top, 0);
        EXPECT_LE(op.rect.right, 300);
        EXPECT_LE(op.rect.bottom, 200);
    }
    // Closes the list without a choice, so the log later holds one change alone.
    kt::click(window.frame(), CPoint(5, 5));
    ASSERT_TRUE(kt::chooseMenuEntry(longMenu, {80}));
    EXPECT_EQ(longMenu->getCurrentIndex(), 80);
    // The first number is the menu's tag, 5, and the second the chosen index.
    EXPECT_EQ(kt::toString(window.log()), "changed(5, 80)");
}

// A menu choice is reported as a plain value change, without the begin and end of an edit that a
// dragged control would send.
TEST_F(Menus, ChoosingMakesNoEditGesture) {
    ASSERT_TRUE(kt::chooseMenuEntry(menu, {0}));
    for (const auto& e : window.log())
        EXPECT_EQ(e.kind, kt::LogEntry::kValueChanged);
}

TEST(MenuOwnership, MenusItemsAndSubMenusAreReleasedWithTheFrame) {
    // Counted before any window exists, so after the rounds the number must be exactly the same.
    // Many rounds make even a leak of one object per window stand out.
    int64_t before = CBaseObject::liveObjects();
    for (int round = 0; round < 200; ++round) {
        kt::OffscreenWindow window(100, 100);
        auto* menu = window.add(new COptionMenu(CRect(0, 0, 20, 20), window.listener(), 0));
        for (int i = 0; i < 3; ++i) {
            auto* sub = new COptionMenu;
            sub->addEntry(new PathItem("x", "/x"));
            // The middle sub-menu is left out and dies with its forget below, together with its
            // item; the other two live on through the menu. Both ways of release are thus covered.
            if (i != 1)
                menu->addEntry(sub, "sub");
            sub->forget();
        }
        menu->addEntry(new PathItem("y", "/y"));
        // Closed with the list open.
        kt::click(window.frame(), CPoint(5, 5));
    }
    EXPECT_EQ(CBaseObject::liveObjects(), before);
}

} // namespace
