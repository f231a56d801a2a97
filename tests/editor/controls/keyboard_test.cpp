// The on-screen keyboard: which note a press plays and how loud, drags from
// key to key, the release, and the keys lit by incoming notes. What it plays
// and stops goes to its callbacks, logged here.
#include "editor/controls/keyboard.h"
#include "tests/editor/controls/control_fixture.h"

#include <string>

namespace {

using namespace controls_test;

// In the keyboard panel at (0, 244): the keys at (8, 252)-(616, 380).
const CRect kPanel(0, 244, 622, 385);
const CRect kRect(8, 8, 616, 136);
constexpr int kTop = 252;

// Window x of white key w's left edge, and of the boundary right of it.
int whiteLeft(int w) {
    return 8 + 17 * w;
}

// Logs the calls a keyboard makes, as "on 60 v100, off 60".
struct NoteLog {
    std::string all;
    void add(const std::string& what) { all += (all.empty() ? "" : ", ") + what; }
    void bind(Keyboard* k) {
        k->m_playCallback = [this](int note, int velocity) {
            add("on " + std::to_string(note) + " v" + std::to_string(velocity));
        };
        k->m_stopCallback = [this](int note) { add("off " + std::to_string(note)); };
    }
    std::string take() { return std::exchange(all, {}); }
};

struct KeyboardTest : ::testing::Test {
    NoteLog log;
    Window w;
    // Unlit white grey 150, lit 160; unlit black grey 50, lit 60.
    Pix white{kt::makeBitmap(
        17, 256, [](int, int y) { return grey(y < 128 ? 150 : 160); }, "whitekey.png")};
    Pix black{kt::makeBitmap(
        10, 160, [](int, int y) { return grey(y < 80 ? 50 : 60); }, "blackkey.png")};
    Keyboard* keyboard = nullptr;

    KeyboardTest() {
        auto* panel = w.add(new CViewContainer(kPanel));
        keyboard = new Keyboard(kRect, white, black);
        log.bind(keyboard);
        keyboard->setBlackKeyLimit(56);
        panel->addView(keyboard);
    }
    // What the keyboard asked to play and stop since last time.
    std::string notes() { return log.take(); }
    void press(int x, int y, CButtonState b = kLButton) { kt::mouseDown(w.f(), CPoint(x, y), b); }
    void move(int x, int y, CButtonState b = kLButton) { kt::mouseMoved(w.f(), CPoint(x, y), b); }
    void release(int x, int y, CButtonState b = kLButton) { kt::mouseUp(w.f(), CPoint(x, y), b); }
};

TEST_F(KeyboardTest, APressPlaysTheKeyUnderThePointerLouderLowerDown) {
    struct Case {
        const char* what;
        int x, y; // window coordinates
        const char* notes;
    };
    // clang-format off
    const Case cases[] = {
        {"C, lower part",              16,  kTop + 100, "on 36 v99, off 36"},
        {"C#, its very top",           25,  kTop,       "on 37 v0, off 37"},
        {"E's upper band, left edge",  whiteLeft(2),      kTop + 10, "on 39 v15, off 39"},  // D#
        {"E's upper band, right edge", whiteLeft(3) - 1,  kTop + 10, "on 40 v9, off 40"},   // no black key right of E
        {"F's upper band, left edge",  whiteLeft(3),      kTop + 10, "on 41 v9, off 41"},   // none left of F
        {"B of the top octave",        whiteLeft(34) + 8, kTop + 127, "on 95 v126, off 95"},
        {"past the last key",          610, kTop + 64,  "on 95 v63, off 95"},
        {"top F#, not drawn: G plays", whiteLeft(32),     kTop + 10, "on 91 v9, off 91"},
        {"top D#, drawn",              whiteLeft(30),     kTop + 10, "on 87 v15, off 87"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        press(c.x, c.y);
        release(c.x, c.y);
        EXPECT_EQ(notes(), c.notes);
    }
}

TEST_F(KeyboardTest, DragsMoveTheNoteFromKeyToKeyBlackToBlackToo) {
    struct Case {
        const char* what;
        std::vector<CPoint> path; // press, moves, release at the last
        const char* notes;
    };
    // clang-format off
    const Case cases[] = {
        {"C to D",            {{16, 352}, {20, 352}, {33, 352}, {38, 340}}, "on 36 v99, off 36, on 38 v99, off 38"},
        {"C# to D#",          {{25, 262}, {42, 262}},                       "on 37 v15, off 37, on 39 v15, off 39"},
        {"C# to C# again",    {{25, 262}, {28, 300}},                       "on 37 v15, off 37"},
        {"up off the keys",   {{16, 352}, {22, 100}},                       "on 36 v99, off 36, on 37 v1, off 37"},
        {"right past the end",{{569, 352}, {700, 352}},       "on 93 v99, off 93, on 95 v99, off 95"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        press(int(c.path[0].x), int(c.path[0].y));
        for (size_t i = 1; i < c.path.size(); ++i)
            move(int(c.path[i].x), int(c.path[i].y));
        release(int(c.path.back().x), int(c.path.back().y));
        EXPECT_EQ(notes(), c.notes);
    }
}

TEST_F(KeyboardTest, AnyReleaseEndsTheGestureAndStopsTheNote) {
    press(16, 352);
    release(16, 352, kRButton);
    EXPECT_EQ(notes(), "on 36 v99, off 36");
    // Hover moves afterwards play nothing.
    move(33, 352, 0);
    move(50, 352, 0);
    EXPECT_EQ(notes(), "");
    // Other buttons neither play nor end anything.
    press(16, 352, kRButton);
    release(16, 352, kRButton);
    press(16, 352, CButtonState(kLButton | kRButton));
    release(16, 352, CButtonState(kLButton | kRButton));
    EXPECT_EQ(notes(), "");
}

TEST_F(KeyboardTest, IncomingNotesLightTheirKeysUntilTheMouseTakesOver) {
    struct Case {
        int status, note;
        int x, y; // a pixel of the key
        int grey;
    };
    // clang-format off
    const Case cases[] = {
        {0x90, 61, whiteLeft(15),     kTop + 40, 60},   // black key 14, C# of the third octave
        {0x80, 61, whiteLeft(15),     kTop + 40, 50},
        {0x90, 36, 12,                kTop + 100, 160},
        {0x90, 35, whiteLeft(34) + 8, kTop + 100, 150}, // below the keyboard: nothing
        {0x90, 95, whiteLeft(34) + 8, kTop + 100, 160},
        {0x91, 95, whiteLeft(34) + 8, kTop + 100, 160}, // another status: unchanged
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        keyboard->setMidiNote(c.status, c.note);
        EXPECT_EQ(w.greyAt(c.x, c.y), c.grey);
    }
    EXPECT_TRUE(keyboard->keys().blackLit[14] == false && keyboard->keys().whiteLit[0]);
    // Above the drawn range a flag is set but not drawn; above 127 nothing at all.
    keyboard->setMidiNote(0x90, 100);
    EXPECT_TRUE(keyboard->keys().whiteLit[37]);
    for (int note : {128, 147, 255, 100000, -5}) {
        keyboard->setMidiNote(0x90, note);
        keyboard->setMidiNote(0x80, note);
    }
    // A press takes over: the keys lit by notes go dark.
    press(whiteLeft(10) + 8, 352);
    EXPECT_EQ(w.greyAt(12, kTop + 100), 150);
    EXPECT_EQ(w.greyAt(whiteLeft(34) + 8, kTop + 100), 150);
    EXPECT_EQ(w.greyAt(whiteLeft(10) + 8, kTop + 100), 160);
    release(whiteLeft(10) + 8, 352);
    EXPECT_EQ(w.greyAt(whiteLeft(10) + 8, kTop + 100), 150);
}

TEST_F(KeyboardTest, TwentyTwoBlackKeysAreDrawnUnderTheLimit) {
    auto ops = opsOf(keyboard, kt::DrawOp::kBitmap);
    int whites = 0, blacks = 0;
    for (const auto& op : ops)
        (op.bitmap == "whitekey.png" ? whites : blacks)++;
    EXPECT_EQ(whites, 35);
    EXPECT_EQ(blacks, 22);
    EXPECT_EQ(rectText(ops[35].rect), "(20,252)-(30,332)"); // C#, centred on the boundary
    EXPECT_EQ(w.greyAt(whiteLeft(32), kTop + 10), 150); // top F#: a white key shows there
}

TEST(KeyboardImages, AZeroSizeKeyImageLeavesTheKeyboardInert) {
    NoteLog log;
    Window w;
    Pix white(kt::makeBitmap(
        17, 256, [](int, int) { return kWhiteCColor; }, "whitekey.png"));
    Pix empty(new CBitmap(0, 0));
    for (auto images : {std::pair<CBitmap*, CBitmap*>{white, empty}, {empty, white}, {nullptr, white}}) {
        auto* keyboard = w.add(new Keyboard(kRect, images.first, images.second));
        log.bind(keyboard);
        kt::mouseDown(w.f(), CPoint(16, 100));
        kt::mouseMoved(w.f(), CPoint(60, 100), kLButton);
        kt::mouseUp(w.f(), CPoint(60, 100));
        EXPECT_TRUE(kt::drawnBy(keyboard).empty());
        w.f()->removeView(keyboard, true);
    }
    EXPECT_EQ(log.take(), "");
}

TEST(KeyboardImages, CopiesHoldTheirOwnImagesAndAnswerTheirName) {
    Pix white(kt::makeBitmap(17, 256, [](int, int) { return kWhiteCColor; }));
    Pix black(kt::makeBitmap(10, 160, [](int, int) { return kBlackCColor; }));
    auto* keyboard = new Keyboard(kRect, white, black);
    int32_t before = white.get()->getNbReference();
    Keyboard* copy = keyboard->newCopy();
    EXPECT_EQ(white.get()->getNbReference(), before + 1);
    EXPECT_TRUE(copy->isTypeOf("Keyboard"));
    copy->forget();
    keyboard->forget();
    EXPECT_EQ(white.get()->getNbReference(), before - 1);
}

} // namespace
