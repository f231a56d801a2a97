// The pattern-sync list: a click opens it downwards, a click on an item
// chooses it and reports k / (n - 1), the host value picks an item.
#include "editor/controls/drop_down.h"
#include "tests/editor/controls/control_fixture.h"

#include <cmath>

namespace {

using namespace controls_test;

const CRect kRect(120, 138, 186, 159); // 21-px rows
constexpr int kTag = 11;

struct DropDownTest : ::testing::Test {
    Window w;
    // Grey 60 marks the arrow, so a single pixel shows whether it is drawn.
    Pix arrow{greyStrip(12, 12, 1, "arrowup.png", 60)};
    DropDown* list = w.add(new DropDown(kRect, w.listener(), kTag));

    DropDownTest() {
        for (const char* item : {"Free", "1 step", "1 beat", "1 BAR", "AUTO"})
            list->addItem(item);
        list->setArrowPix(arrow);
    }
    // The y of the middle of row r (0 the header).
    static int rowY(int r) { return 138 + 21 * r + 10; }
    // Keeps the filled rectangles of row height. Rows are 21 px and the limit of 22 leaves one
    // pixel to spare, while a fill behind the whole open list, 126 px high, is left out.
    std::vector<kt::DrawOp> fillsOfRows() {
        std::vector<kt::DrawOp> fills;
        for (const kt::DrawOp& op : opsOf(list, kt::DrawOp::kRect))
            if (op.style == kDrawFilled && op.rect.getHeight() <= 22)
                fills.push_back(op);
        return fills;
    }
};

TEST_F(DropDownTest, OpensDownwardsOneRowPerItemAndReportsTheItemClicked) {
    struct Case {
        int row;
        const char* log;
        const char* shown;
    };
    // clang-format off
    const Case cases[] = {
        {4, "changed(11, 0.75)", "1 BAR"},
        {1, "changed(11, 0)",    "Free"},
        {5, "changed(11, 1)",    "AUTO"},
        {3, "changed(11, 0.5)",  "1 beat"},
        {0, "",                  "1 beat"},  // the header closes unchanged
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        w.clearLog();
        // The choice carries over between cases, so the last one, which clicks the header, must
        // still show the item picked before it. Row 4 is item 3 of five, hence 3 / 4 = 0.75.
        kt::click(w.f(), CPoint(150, rowY(0)));
        ASSERT_TRUE(list->isOpen());
        EXPECT_EQ(rectText(list->getViewSize()), "(120,138)-(186,264)"); // 126 px: six rows
        // The mouse area has to grow with the view, or clicks on the item rows would miss the
        // list.
        EXPECT_EQ(rectText(list->getMouseableArea()), "(120,138)-(186,264)");
        kt::click(w.f(), CPoint(150, rowY(c.row)));
        EXPECT_FALSE(list->isOpen());
        EXPECT_EQ(rectText(list->getViewSize()), "(120,138)-(186,159)");
        EXPECT_EQ(w.logText(), c.log);
        EXPECT_EQ(list->getSelectedText(), c.shown);
    }
}

TEST_F(DropDownTest, TheHostValuePicksAnItemAndNeverPointsPastTheList) {
    struct Case {
        float v;
        const char* shown;
    };
    // clang-format off
    const Case cases[] = {
        {0.75f, "1 BAR"},
        {0.7f,  "1 beat"},  // int(2.8)
        {0.0f,  "Free"},
        {1.0f,  "AUTO"},
        {7.0f,  "AUTO"},
        {-3.f,  "Free"},
        {NAN,   "Free"},    // refused: stays
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        // The item is the value times n - 1, cut to a whole number and held within the list: 7
        // gives the last item and -3 the first. NaN comes after -3, so staying put means Free.
        list->setValue(c.v);
        EXPECT_EQ(list->getSelectedText(), c.shown);
        auto texts = opsOf(list, kt::DrawOp::kString);
        // A closed list draws one string, the chosen item in the header.
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, c.shown);
    }
    EXPECT_EQ(w.logText(), "");
}

TEST_F(DropDownTest, WhileOpenTheRowUnderThePointerIsHighlighted) {
    kt::click(w.f(), CPoint(150, rowY(0)));
    struct Case {
        int y;
        int hover; // highlighted item row, 0 none
    };
    // The pointer jumps down and back up, so a highlight left behind on an earlier row would be
    // caught.
    const Case cases[] = {{rowY(0), 0}, {rowY(3), 3}, {rowY(5), 5}, {rowY(1), 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        kt::mouseMoved(w.f(), CPoint(150, c.y));
        auto fills = fillsOfRows();
        // Five fills for five items: the header is not among them, so fills[0] belongs to row 1.
        ASSERT_EQ(fills.size(), 5u);
        for (int i = 1; i <= 5; ++i)
            EXPECT_EQ(fills[size_t(i - 1)].colour, i == c.hover ? CColor(0, 170, 255, 192) : CColor(80, 80, 92, 176))
                << "row " << i;
    }
    auto texts = opsOf(list, kt::DrawOp::kString);
    ASSERT_EQ(texts.size(), 6u);
    // Text 0 is the header, so text 3 belongs to row 3, whose top is 138 + 3 * 21 = 201.
    EXPECT_EQ(texts[3].text, "1 beat");
    EXPECT_EQ(rectText(texts[3].rect), "(124,201)-(190,223)"); // moved 4 px right, one px taller
    EXPECT_EQ(rectText(texts[5].rect), "(124,243)-(190,264)"); // the last row is not
}

TEST_F(DropDownTest, TheArrowSitsAtTheHeadersBottomRight) {
    auto bitmaps = opsOf(list, kt::DrawOp::kBitmap);
    ASSERT_EQ(bitmaps.size(), 1u);
    // The 12-px image ends at the header's corner: 186 - 12 = 174 and 159 - 12 = 147.
    EXPECT_EQ(rectText(bitmaps[0].rect), "(174,147)-(186,159)");
    kt::click(w.f(), CPoint(150, rowY(0)));
    // Opening moves the bottom of the view to 264, but the arrow stays with the header.
    EXPECT_EQ(rectText(opsOf(list, kt::DrawOp::kBitmap)[0].rect), "(174,147)-(186,159)");
    EXPECT_EQ(w.greyAt(180, 150), 60);
}

TEST(DropDownEdges, AnEmptyListShowsEmptyAndOneItemReportsNothing) {
    Window w;
    auto* empty = w.add(new DropDown(kRect, w.listener(), kTag));
    EXPECT_EQ(empty->getSelectedText(), "empty");
    // With no items there is nothing to pick, and the value must be harmless.
    empty->setValue(0.5f);
    kt::click(w.f(), CPoint(150, 148));
    EXPECT_EQ(rectText(empty->getViewSize()), "(120,138)-(186,159)"); // no rows
    kt::click(w.f(), CPoint(150, 148));
    EXPECT_FALSE(empty->isOpen());
    // A single item has no value to report (k / 0).
    auto* one = w.add(new DropDown(CRect(300, 10, 366, 31), w.listener(), 5));
    one->addItem("only");
    kt::click(w.f(), CPoint(310, 20));
    // The header ends at 31, so y = 40 is in the one item row below it.
    kt::click(w.f(), CPoint(310, 40));
    EXPECT_EQ(one->getSelectedText(), "only");
    // Both lists report to this log, so it also covers the value and the clicks given to the empty
    // one.
    EXPECT_EQ(w.logText(), "");
    EXPECT_TRUE(one->isTypeOf("DropDown"));
    // The copy brings its items and choice along; it is in no window, so the test drops it.
    DropDown* copy = one->newCopy();
    EXPECT_EQ(copy->getSelectedText(), "only");
    copy->forget();
}

} // namespace
