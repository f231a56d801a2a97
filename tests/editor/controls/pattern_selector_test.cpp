// The pattern selector: bank tabs over 2 x 4 cells; a click asks for a
// pattern through parameter 14, the asked-for cell blinks until the engine
// confirms it.
#include "editor/controls/pattern_selector2.h"
#include "tests/editor/controls/control_fixture.h"

#include <cmath>
#include <memory>

namespace {

using namespace controls_test;

const CRect kRect(20, 98, 100, 158);
constexpr int kTag = 14;

// Test images: pattern n unlit grey n, lit 100 + n; tab c unlit 200 + c, lit 210 + c.
struct Images {
    CBitmap* normal[32];
    CBitmap* lit[32];
    CBitmap* tabs[4];
    CBitmap* tabsLit[4];
    Images() {
        for (int n = 1; n <= 32; ++n) {
            normal[n - 1] = greyStrip(16, 16, 1, "Pat" + std::to_string(n) + " State 1.png", n);
            lit[n - 1] = greyStrip(16, 16, 1, "Pat" + std::to_string(n) + " State 2.png", 100 + n);
        }
        for (int c = 0; c < 4; ++c) {
            tabs[c] = greyStrip(16, 16, 1, std::string("PAT ") + char('A' + c) + " STATE 1.png", 200 + c);
            tabsLit[c] = greyStrip(16, 16, 1, std::string("PAT ") + char('A' + c) + " STATE 2.png", 210 + c);
        }
    }
    ~Images() {
        for (CBitmap* b : normal)
            b->forget();
        for (CBitmap* b : lit)
            b->forget();
        for (CBitmap* b : tabs)
            b->forget();
        for (CBitmap* b : tabsLit)
            b->forget();
    }
};

struct SelectorTest : ::testing::Test {
    kt::TestClock clock;
    Window w;
    Images images;
    std::vector<std::string> rightClicks;
    PatternSelector2* selector = w.add(new PatternSelector2(kRect, w.listener(), kTag));

    SelectorTest() {
        selector->setNormalPix(images.normal);
        selector->setActivePix(images.lit);
        selector->setSelectorNormalPix(images.tabs);
        selector->setSelectorActivePix(images.tabsLit);
        selector->m_rightClickCallback = [this](int n, const CPoint& p) {
            rightClicks.push_back(std::to_string(n) + " at " + std::to_string(int(p.x)) + "," +
                                  std::to_string(int(p.y)));
        };
    }
    // Grey level drawn in the middle of a cell: row 0 tabs, rows 1, 2 cells.
    int cellGrey(int row, int column) { return w.greyAt(20 + 20 * column + 10, 98 + 20 * row + 10); }
    // What the cells of the bank shown draw, row 1 then row 2.
    std::vector<int> cells() {
        std::vector<int> g;
        for (int r = 1; r <= 2; ++r)
            for (int c = 0; c < 4; ++c)
                g.push_back(cellGrey(r, c));
        return g;
    }
};

TEST_F(SelectorTest, ACellClickAsksForItsPatternOfTheBankShown) {
    struct Case {
        const char* what;
        int tab; // -1 stays
        CPoint at;
        const char* log;
    };
    // clang-format off
    const Case cases[] = {
        {"B, row 2 column 0: 13",  1,  CPoint(30, 145), "changed(14, 0.375)"},
        {"A, row 1 column 0: 1",   0,  CPoint(25, 120), "changed(14, 0)"},
        {"D, row 2 column 3: 32",  3,  CPoint(99, 157), "changed(14, 0.96875)"},
        {"tab C alone",            -1, CPoint(65, 100), ""},
        {"C, row 1 column 2: 19",  -1, CPoint(65, 125), "changed(14, 0.5625)"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.tab >= 0)
            kt::click(w.f(), CPoint(25 + 20 * c.tab, 105));
        w.clearLog();
        kt::click(w.f(), c.at);
        EXPECT_EQ(w.logText(), c.log);
    }
    EXPECT_EQ(selector->choice().current, 1); // nothing moves before the engine says so
}

TEST_F(SelectorTest, TheHostValueIsReadAsTheEngineReadsItOnlySlots0To31) {
    struct Case {
        float v;
        int pending;
        int bank;
    };
    // clang-format off
    const Case cases[] = {
        {0.375f,     13, 1},
        {0.0f,       1,  0},
        {31.f / 32,  32, 3},
        {5.f / 32,   6,  0},
        {1.0f,       6,  0},  // slot 32: the engine ignores it, so does the selector
        {-0.01f,     6,  0},
        {NAN,        6,  0},
        {7.f,        6,  0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        selector->setValue(c.v);
        EXPECT_EQ(selector->choice().pending, c.pending);
        EXPECT_EQ(selector->choice().bank, c.bank);
        EXPECT_TRUE(selector->isAwaitingConfirmation());
    }
    EXPECT_EQ(w.logText(), "");
}

TEST_F(SelectorTest, ThePendingCellBlinksEvery80MsFrom100UntilTheEngineConfirms) {
    kt::click(w.f(), CPoint(50, 105)); // bank B
    kt::click(w.f(), CPoint(30, 145)); // pattern 13
    selector->setValue(0.375f); // the host's echo
    EXPECT_EQ(cellGrey(2, 0), 13);
    struct Step {
        uint32_t at; // ms since the selector was made
        int grey;
    };
    const Step steps[] = {{99, 13}, {100, 113}, {179, 113}, {180, 13}, {260, 113}, {340, 13}};
    for (const Step& s : steps) {
        clock.advance(uint32_t(s.at - clock.now()));
        EXPECT_EQ(cellGrey(2, 0), s.grey) << "at " << s.at << " ms";
    }
    // Another slot changes nothing; the asked-for one lights it for good.
    selector->setIndex(5);
    EXPECT_TRUE(selector->isAwaitingConfirmation());
    selector->setIndex(12);
    EXPECT_FALSE(selector->isAwaitingConfirmation());
    EXPECT_EQ(selector->choice().current, 13);
    for (int i = 0; i < 4; ++i) {
        clock.advance(80);
        EXPECT_EQ(cellGrey(2, 0), 113);
    }
    EXPECT_EQ(cellGrey(1, 0), 9); // pattern 9 unlit
}

TEST_F(SelectorTest, TabsShowTheirBankAndThePendingCellOnlyThere) {
    selector->setValue(2.f / 32); // pattern 3 pending, bank A
    clock.advance(100); // in its lit phase
    EXPECT_EQ(cells(), (std::vector<int>{101, 2, 103, 4, 5, 6, 7, 8}));
    EXPECT_EQ(cellGrey(0, 0), 210);
    kt::click(w.f(), CPoint(85, 105)); // bank D
    EXPECT_EQ(cells(), (std::vector<int>{25, 26, 27, 28, 29, 30, 31, 32}));
    EXPECT_EQ(cellGrey(0, 0), 200);
    EXPECT_EQ(cellGrey(0, 3), 213);
    kt::click(w.f(), CPoint(25, 105)); // back to A: still blinking
    EXPECT_EQ(cellGrey(1, 2), 103);
}

TEST_F(SelectorTest, ARightClickOnACellCallsBackATabRefusesIt) {
    kt::click(w.f(), CPoint(85, 105)); // bank D
    EXPECT_EQ(kt::mouseDown(w.f(), CPoint(45, 105), kRButton), kMouseEventNotHandled);
    kt::mouseUp(w.f(), CPoint(45, 105), kRButton);
    kt::mouseDown(w.f(), CPoint(45, 145), kRButton);
    kt::mouseUp(w.f(), CPoint(45, 145), kRButton);
    EXPECT_EQ(rightClicks, std::vector<std::string>{"30 at 45,145"});
    EXPECT_EQ(w.logText(), "");
    selector->setListener(nullptr);
    kt::click(w.f(), CPoint(65, 145), kRButton);
    EXPECT_EQ(rightClicks.size(), 1u);
}

TEST(SelectorFallback, MissingImagesDrawGreenOutlinesAndCopiesBlinkOnTheirOwn) {
    kt::TestClock clock;
    Window w;
    auto* bare = w.add(new PatternSelector2(kRect, w.listener(), kTag));
    auto rects = opsOf(bare, kt::DrawOp::kRect);
    ASSERT_EQ(rects.size(), 12u);
    EXPECT_EQ(rectText(rects[0].rect), "(22,100)-(38,116)");
    EXPECT_EQ(rects[0].colour, kGreenCColor);
    bare->setValue(0.5f);
    PatternSelector2* copy = bare->newCopy();
    EXPECT_TRUE(copy->isTypeOf("PatternSelector2"));
    w.f()->removeView(bare, true);
    clock.advance(100);
    EXPECT_TRUE(copy->choice().blinkPhase);
    copy->forget();
}

} // namespace
