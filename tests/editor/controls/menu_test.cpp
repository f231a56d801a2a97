// The pop-up menu view (20-px rows, a hover bar, checkmarks, a click that
// reports the row) and the text display of the window's captions.
#include "editor/controls/menu.h"
#include "editor/controls/touch_display.h"
#include "tests/editor/controls/control_fixture.h"

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using namespace controls_test;

struct MenuTest : ::testing::Test {
    // One folder per process: ctest runs each case in a process of its own,
    // and a checkmark half written by another reads as no image.
    static std::string resources() {
        return ::testing::TempDir() + "korvane_menu_resources-" + std::to_string(getpid());
    }
    static void SetUpTestSuite() {
        ASSERT_TRUE(kt::writeTestPNG(resources(), "checkmark.png", 12, 12, [](int, int) { return grey(70); }));
        setResourcesFolder(resources());
    }
    static void TearDownTestSuite() {
        setResourcesFolder("");
        std::filesystem::remove_all(resources());
    }

    Window w;
    std::vector<std::string> chosen;

    // Four rows, the second checked, at (300, 100), 86 px high.
    Menu* fourRows() {
        auto* menu = w.add(new Menu(CRect(300, 100, 420, 186), [this](Menu* m, int row) {
            chosen.push_back(m->getItem(row).m_text);
            // As the editor does: the menu goes at once.
            m->getFrame()->removeView(m, true);
        }));
        menu->addItem(MenuItem("Clear"));
        menu->addItem(MenuItem("Random", true));
        menu->addItem(MenuItem("Copy"));
        menu->addItem(MenuItem("Paste"));
        return menu;
    }
};

TEST_F(MenuTest, ThePointerHoversTheRowItIsOnOrTheLastBelowTheRows) {
    Menu* menu = fourRows();
    struct Case {
        int y;
        int row;
    };
    const Case cases[] = {{100, 0}, {119, 0}, {120, 1}, {139, 1}, {165, 3}, {184, 3}};
    for (const Case& c : cases) {
        kt::mouseMoved(w.f(), CPoint(350, c.y));
        EXPECT_EQ(menu->getHoverRow(), c.row) << c.y;
        auto fills = opsOf(menu, kt::DrawOp::kRect);
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(rectText(fills[0].rect), rectText(CRect(302, 102 + 20 * c.row, 418, 122 + 20 * c.row)));
    }
}

TEST_F(MenuTest, AClickReportsTheHoverRowAndTheMenuMayGo) {
    struct Case {
        std::vector<int> moves;
        const char* chosen;
    };
    const Case cases[] = {{{}, "Clear"}, {{125, 170}, "Paste"}, {{145}, "Copy"}};
    for (const Case& c : cases) {
        chosen.clear();
        fourRows();
        for (int y : c.moves)
            kt::mouseMoved(w.f(), CPoint(350, y));
        // No move at the press itself: a press before any move reports row 0.
        CPoint at(350, c.moves.empty() ? 170 : c.moves.back());
        kt::mouseDown(w.f(), at, kRButton);
        kt::mouseUp(w.f(), at, kRButton);
        ASSERT_EQ(chosen.size(), 1u);
        EXPECT_EQ(chosen[0], c.chosen);
        EXPECT_EQ(w.f()->getNbViews(), 0); // removed in its own handler, safely
    }
}

TEST_F(MenuTest, RowsDrawTheirTextFrom20PxAndACheckmarkOnCheckedRows) {
    Menu* menu = fourRows();
    auto texts = opsOf(menu, kt::DrawOp::kString);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[1].text, "Random");
    EXPECT_EQ(rectText(texts[1].rect), "(320,122)-(420,142)");
    EXPECT_EQ(texts[1].align, kLeftText);
    EXPECT_EQ(texts[1].colour, CColor(0, 143, 214, 254));
    auto marks = opsOf(menu, kt::DrawOp::kBitmap);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(rectText(marks[0].rect), "(304,124)-(316,136)");
    EXPECT_EQ(w.greyAt(310, 130), 70);
    // The panel covers the rows plus 3 px, whatever the view's height.
    auto paths = opsOf(menu, kt::DrawOp::kPath);
    ASSERT_EQ(paths.size(), 3u); // two fills and the outline
    EXPECT_EQ(opsOf(menu, kt::DrawOp::kRect).size(), 0u); // no hover bar before a move
}

TEST_F(MenuTest, AMenuHidesOnlyOnceThePointerHasMovedOverItAndLeft) {
    Menu* menu = fourRows();
    kt::mouseMoved(w.f(), CPoint(200, 50));
    kt::mouseMoved(w.f(), CPoint(350, 130)); // enters and moves over it
    kt::mouseMoved(w.f(), CPoint(200, 50)); // leaves
    EXPECT_FALSE(menu->isVisible());

    Menu* other = fourRows();
    kt::mouseExitedWindow(w.f());
    EXPECT_TRUE(other->isVisible()); // never moved over
}

TEST(TouchDisplay, ShowsZeroThenATextOrOneOfItsList) {
    Window w;
    auto* bar = w.add(new TouchDisplay(CRect(5, 414, 80, 433)));
    EXPECT_EQ(bar->getText(), "0");
    bar->m_texts = {"steps 1 - 16", "steps 17 - 32", "steps 33 - 48", "steps 49 - 64"};
    struct Case {
        int index;
        const char* text;
    };
    const Case cases[] = {{2, "steps 33 - 48"}, {4, "steps 33 - 48"}, {-1, "steps 33 - 48"}, {0, "steps 1 - 16"}};
    for (const Case& c : cases) {
        bar->setValue(c.index);
        EXPECT_EQ(bar->getText(), c.text) << c.index;
    }
    bar->setText("Default");
    bar->m_textColour = CColor(220, 220, 220, 255);
    auto texts = opsOf(bar, kt::DrawOp::kString);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "Default");
    EXPECT_EQ(texts[0].align, kCenterText);
    EXPECT_EQ(texts[0].colour, CColor(220, 220, 220, 255));
    EXPECT_EQ(kt::drawnBy(bar).size(), 1u); // no background, no frame
    EXPECT_TRUE(bar->isTypeOf("TouchDisplay"));
}

} // namespace
