// The note and octave cells: one step per cell height dragged, one per wheel
// notch, only between a press and its release; locked cells ignore both.
#include "editor/controls/notebox.h"
#include "editor/controls/octave_box.h"
#include "tests/editor/controls/control_fixture.h"

namespace {

using namespace controls_test;

// Column 2 of the step editor: 18-px cells.
const CRect kNoteRect(85, 300, 107, 318);
const CRect kOctaveRect(85, 327, 107, 345);

struct CellsTest : ::testing::Test {
    // The window must be declared before the cells, because their initialisers call w.add and
    // members are built in order of declaration.
    Window w;
    std::vector<std::string> calls;
    // The 2 is the column, which the cell hands back as the first argument of its callback.
    Notebox* note = w.add(new Notebox(kNoteRect, 2));
    OctaveBox* octave = w.add(new OctaveBox(kOctaveRect, 2));

    CellsTest() {
        note->m_callback = [this](int column, int value) {
            calls.push_back("note " + std::to_string(column) + " " + std::to_string(value));
        };
        octave->m_callback = [this](int column, int value) {
            calls.push_back("octave " + std::to_string(column) + " " + std::to_string(value));
        };
    }
    std::string joined() const {
        std::string all;
        for (const auto& c : calls)
            all += (all.empty() ? "" : ", ") + c;
        return all;
    }
};

// The steps follow from a window one cell high that shifts by 18 with each step. It starts at 0 to
// 18; going above it adds one and moves it up, going below takes one off and moves it down, and
// its edges count as inside. At 33 it spans -54 to -36, so -95 needs three moves to reach 36,
// where it spans -108 to -90. Then -70 lies below it and steps down twice, until -72 to -54 holds
// it.
TEST_F(CellsTest, EachCellHeightDraggedIsOneStep) {
    struct Step {
        int d; // pointer offset from the cell's top
        int value;
    };
    // clang-format off
    const Step steps[] = {
        {5, 30}, {0, 30},
        {-1, 31}, {-18, 31}, {-19, 32}, {-37, 33},  // up: thresholds 0, -18, -36
        {-95, 34}, {-95, 35}, {-95, 36}, {-95, 36}, // one step a move: a fast drag catches up
        {-70, 35}, {-70, 34}, {-70, 34},            // back down, one height a step
        {40, 33}, {40, 32}, {40, 31}, {40, 30}, {40, 29}, {40, 28}, {40, 28},
    };
    // clang-format on
    note->setValue(30);
    kt::mouseDown(w.f(), CPoint(90, 309));
    for (const Step& s : steps) {
        kt::mouseMoved(w.f(), CPoint(90, 300 + s.d), kLButton);
        EXPECT_EQ(note->getValue(), s.value) << "at d = " << s.d;
    }
    kt::mouseUp(w.f(), CPoint(90, 340));
    // One callback for each change of value: six up to 36, two down to 34 and six more down to 28.
    // Moves that change nothing are silent.
    EXPECT_EQ(calls.size(), 14u);
    EXPECT_EQ(calls.front(), "note 2 31");
    EXPECT_EQ(calls.back(), "note 2 28");
    // The name is the value modulo 12: 28 leaves 4, which is E.
    EXPECT_EQ(note->getText(), "E-");
    // The release re-arms: a new drag starts from the cell's own edges.
    calls.clear();
    kt::mouseDown(w.f(), CPoint(90, 309));
    kt::mouseMoved(w.f(), CPoint(90, 299), kLButton);
    kt::mouseUp(w.f(), CPoint(90, 299));
    EXPECT_EQ(joined(), "note 2 29");
}

TEST_F(CellsTest, TheIssuesThreeMovesGiveThreeCallbacks) {
    kt::mouseDown(w.f(), CPoint(90, 330));
    // Each offset lies one pixel past the next threshold (0, -18, -36), so each move gives one
    // step from the starting value 0.
    for (int d : {-1, -19, -37})
        kt::mouseMoved(w.f(), CPoint(90, 327 + d), kLButton);
    kt::mouseUp(w.f(), CPoint(90, 290));
    EXPECT_EQ(joined(), "octave 2 1, octave 2 2, octave 2 3");
    // Value 3 is the fourth label, counting from -2 at value 0.
    EXPECT_EQ(octave->getText(), "+1");
}

TEST_F(CellsTest, LimitsStopTheValueWithoutACallback) {
    struct Case {
        const char* what;
        StepCell* cell;
        int start;
        int d;
        float wheel;
    };
    // clang-format off
    const Case cases[] = {
        {"note at B-2 up",      note,   59, -1, +1.f},
        {"note at C-2 down",    note,   0,  40, -1.f},
        {"octave at -2 down",   octave, 0,  40, -1.f},
        {"octave at +2 up",     octave, 4,  -1, +1.f},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.cell == note)
            note->setValue(c.start);
        else
            octave->setValue(c.start);
        CRect r = c.cell->getViewSize();
        CPoint inside(r.left + 5, r.top + 5);
        kt::mouseDown(w.f(), inside);
        // Both offsets leave the 18-px cell, -1 above and 40 below, so the drag would step if the
        // value had room.
        kt::mouseMoved(w.f(), CPoint(inside.x, r.top + c.d), kLButton);
        kt::mouseUp(w.f(), inside);
        // The wheel comes after the release and pushes the same way, so both inputs are tried
        // against the limit.
        kt::wheel(w.f(), inside, c.wheel);
        EXPECT_EQ(c.cell->getValue(), c.start);
    }
    EXPECT_EQ(joined(), "");
}

TEST_F(CellsTest, TheWheelStepsByOneOnEitherAxis) {
    note->setValue(10);
    // Only the sign of the distance matters: +3 gives one step up, and -0.5 further down gives a
    // whole step down.
    kt::wheel(w.f(), CPoint(90, 305), +3.f);
    kt::wheel(w.f(), CPoint(90, 305), +1.f, kMouseWheelAxisX);
    kt::wheel(w.f(), CPoint(90, 305), -0.5f);
    // The octave cell is still at 0, its lowest value, so this notch leaves no entry in the log.
    kt::wheel(w.f(), CPoint(90, 335), -1.f);
    EXPECT_EQ(joined(), "note 2 11, note 2 12, note 2 11");
    EXPECT_EQ(note->getValue(), 11);
}

TEST_F(CellsTest, ALockedCellIgnoresDragsAndTheWheelButTakesThePress) {
    // The casts give the braced list one element type; two different pointer types would not
    // compile here.
    for (StepCell* cell : {static_cast<StepCell*>(note), static_cast<StepCell*>(octave)}) {
        cell->setLocked(true);
        CRect r = cell->getViewSize();
        // The press still counts as handled when the cell is locked.
        EXPECT_EQ(kt::mouseDown(w.f(), CPoint(r.left + 5, r.top + 5)), kMouseEventHandled);
        kt::mouseMoved(w.f(), CPoint(r.left + 5, r.top - 30), kLButton);
        kt::mouseUp(w.f(), CPoint(r.left + 5, r.top - 30));
        kt::wheel(w.f(), CPoint(r.left + 5, r.top + 5), +1.f);
        // Both cells start at 0 with room above, so an upward drag or notch that got through would
        // show here.
        EXPECT_EQ(cell->getValue(), 0);
    }
    EXPECT_EQ(joined(), "");
}

TEST_F(CellsTest, BothCellsMoveOnlyBetweenAPressAndItsRelease) {
    // Hover moves (no press, or after a release the cell saw) change nothing.
    for (StepCell* cell : {static_cast<StepCell*>(note), static_cast<StepCell*>(octave)}) {
        CRect r = cell->getViewSize();
        kt::mouseMoved(w.f(), CPoint(r.left + 5, r.top + 1));
        kt::mouseMoved(w.f(), CPoint(r.left + 5, r.top - 1));
        // The click arms and disarms the drag; the moves after it cross the top edge again, as
        // those before it did, and must be just as silent.
        kt::click(w.f(), CPoint(r.left + 5, r.top + 5));
        kt::mouseMoved(w.f(), CPoint(r.left + 5, r.top - 1));
        kt::mouseMoved(w.f(), CPoint(r.left + 5, r.top + 1));
    }
    EXPECT_EQ(joined(), "");
    // A release the cell never sees (it lost the mouse mid-drag): the hover
    // moves that follow must not go on dragging.
    for (StepCell* cell : {static_cast<StepCell*>(note), static_cast<StepCell*>(octave)}) {
        calls.clear();
        CRect r = cell->getViewSize();
        kt::mouseDown(w.f(), CPoint(r.left + 5, r.top + 5));
        kt::mouseMoved(w.f(), CPoint(r.left + 5, r.top - 1), kLButton);
        // Hiding the cell takes the mouse from it. The release then lands one pixel above the
        // cell, so it does not reach the cell by position either.
        cell->setVisible(false);
        cell->setVisible(true);
        kt::mouseUp(w.f(), CPoint(r.left + 5, r.top - 1));
        // After the step up the drag window spans -18 to 0, so a drag still alive would take the
        // move to 2 as a step down and bring the value back to 0.
        for (int d : {2, 17, 9, 0})
            kt::mouseMoved(w.f(), CPoint(r.left + 5, r.top + d));
        EXPECT_EQ(cell->getValue(), 1);
        EXPECT_EQ(calls.size(), 1u) << cell->getClassName();
        // The next drag starts afresh from the cell's edges.
        kt::mouseDown(w.f(), CPoint(r.left + 5, r.top + 5));
        // 17 is inside a fresh window of 0 to 18 and changes nothing. Against the old window of
        // -18 to 0 it would step down.
        kt::mouseMoved(w.f(), CPoint(r.left + 5, r.top + 17), kLButton);
        kt::mouseUp(w.f(), CPoint(r.left + 5, r.top + 17));
        EXPECT_EQ(cell->getValue(), 1);
    }
}

TEST_F(CellsTest, SetValueAndClearChangeTheTextWithoutACallback) {
    struct Case {
        int noteValue;
        const char* noteText;
        int noteShown;
        int octaveValue;
        const char* octaveText;
    };
    // clang-format off
    const Case cases[] = {
        {0,  "C-", 0,  0, "-2"},
        {36, "C-", 36, 3, "+1"},
        {59, "B-", 59, 4, "+2"},
        {70, "B-", 59, 7, "+2"},   // the note clamps, the octave ignores
        {-4, "C-", 0,  -1, "+2"},
        {13, "C#", 13, 1, "-1"},
    };
    // clang-format on
    for (const Case& c : cases) {
        note->setValue(c.noteValue);
        // The order of the cases matters: the octave ignores 7 and -1, so those rows still show
        // the +2 set by the 4 before them.
        octave->setValue(c.octaveValue);
        EXPECT_EQ(note->getText(), c.noteText) << c.noteValue;
        EXPECT_EQ(note->getValue(), c.noteShown);
        EXPECT_EQ(octave->getText(), c.octaveText) << c.octaveValue;
    }
    note->clear();
    EXPECT_EQ(note->getText(), "");
    EXPECT_EQ(opsOf(note, kt::DrawOp::kString).size(), 1u); // an empty string: the box alone
    EXPECT_EQ(opsOf(note, kt::DrawOp::kString)[0].text, "");
    // Clearing is not final: the next value brings the text back.
    note->setValue(13);
    EXPECT_EQ(note->getText(), "C#");
    EXPECT_EQ(joined(), "");
}

TEST_F(CellsTest, TheBoxIsARoundedPathInsetOnePixelWithTheTextCentred) {
    note->m_backgroundColour = kBlackCColor;
    note->m_textColour = CColor(255, 170, 0, 255);
    note->setValue(4);
    auto paths = opsOf(note, kt::DrawOp::kPath);
    ASSERT_EQ(paths.size(), 2u); // filled, then stroked
    EXPECT_EQ(paths[0].colour, kBlackCColor);
    EXPECT_EQ(paths[1].colour, kGreyCColor);
    // The text takes the cell's own colour, while the outline above is grey although no outline
    // colour was set here.
    auto texts = opsOf(note, kt::DrawOp::kString);
    EXPECT_EQ(texts[0].text, "E-");
    EXPECT_EQ(texts[0].colour, CColor(255, 170, 0, 255));
    EXPECT_EQ(texts[0].align, kCenterText);
    EXPECT_TRUE(note->isTypeOf("Notebox"));
    EXPECT_TRUE(octave->isTypeOf("OctaveBox"));
    EXPECT_FALSE(octave->isTypeOf("Notebox"));
    // The copy carries the text over and belongs to no window, so the test releases it itself.
    Notebox* copy = note->newCopy();
    EXPECT_EQ(copy->getText(), "E-");
    copy->forget();
}

TEST(CellLabels, TheTablesHoldTheNoteNamesAndOctaves) {
    EXPECT_EQ(g_note[0], "C-");
    EXPECT_EQ(g_note[6], "F#");
    EXPECT_EQ(g_note[11], "B-");
    EXPECT_EQ(g_octave[0], "-2");
    // The table goes on past the cell's range: drags and the wheel stop at index 4, which is +2.
    // An empty entry follows +3.
    EXPECT_EQ(g_octave[5], "+3");
    EXPECT_EQ(g_octave[6], "");
}

} // namespace
