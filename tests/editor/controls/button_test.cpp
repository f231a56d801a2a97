// The toggle button of an on/off parameter, its radio group, and the text
// label beside the sync switch.
#include "editor/controls/button.h"
#include "editor/controls/simple_display.h"
#include "tests/editor/controls/control_fixture.h"

#include <cmath>

namespace {

using namespace controls_test;

// The "Disto" button: parameter 22, blue set, right click opens a menu.
constexpr int kTag = 22;
const CRect kRect(222, 77, 238, 93);
const CPoint kInside(230, 85);

// The three images are plain greys, 10 for normal, 20 for pressed and 30 for active, so one pixel
// tells which of them was drawn. The calls vector collects right-click callbacks as text.
struct ButtonTest : ::testing::Test {
    Window w;
    Pix normal{greyStrip(16, 16, 1, "push blue serum like.png", 10)};
    Pix pressed{greyStrip(16, 16, 1, "push blue serum like1.png", 20)};
    Pix active{greyStrip(16, 16, 1, "push blue serum like2.png", 30)};
    std::vector<std::string> calls;

    Button* make(bool toggle = true, const CRect& r = kRect, int tag = kTag) {
        auto* b = w.add(new Button(r, w.listener(), tag));
        b->setNormalPix(normal);
        b->setPressedPix(pressed);
        b->setActivePix(active);
        b->m_toggle = toggle;
        b->m_rightClickCallback = [this](int t, const CPoint& p) {
            calls.push_back(std::to_string(t) + " at " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
        };
        return b;
    }
    // Reads the centre of the default rectangle, so it says nothing about a button made elsewhere.
    int shown() { return w.greyAt(int(kInside.x), int(kInside.y)); }
};

TEST_F(ButtonTest, AToggleReportsOnReleaseWhereverThePointerIs) {
    make();
    // Each step starts from the state the last one left, so their order matters. The second row
    // lets go at 400,300, far outside, and still switches off.
    struct Step {
        const char* what;
        CPoint release;
        const char* log;
        int grey;
    };
    // clang-format off
    const Step steps[] = {
        {"on",                    kInside,          "begin(22) changed(22, 1) end(22)", 30},
        {"off, released outside", CPoint(400, 300), "begin(22) changed(22, 0) end(22)", 10},
        {"on again",              kInside,          "begin(22) changed(22, 1) end(22)", 30},
    };
    // clang-format on
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        w.clearLog();
        kt::mouseDown(w.f(), kInside);
        // The press only opens the edit; the new value is reported on release, between begin and
        // end.
        EXPECT_EQ(w.logText(), "begin(22)");
        EXPECT_EQ(shown(), 20); // pressed while held
        kt::mouseMoved(w.f(), s.release, kLButton);
        kt::mouseUp(w.f(), s.release);
        EXPECT_EQ(w.logText(), s.log);
        EXPECT_EQ(shown(), s.grey);
    }
}

TEST_F(ButtonTest, SetValueTurnsAToggleOnFromOneHalfAsTheEngineSwitches) {
    struct Case {
        float v;
        bool on;
        int grey;
    };
    // clang-format off
    const Case cases[] = {
        {0.0f,  false, 10},
        {0.3f,  false, 10},  // the engine keeps 0.0 for it
        {0.49f, false, 10},
        {0.5f,  true,  30},
        {1.0f,  true,  30},
    };
    // clang-format on
    Button* b = make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        b->setValue(c.v);
        EXPECT_EQ(b->isOn(), c.on);
        EXPECT_EQ(shown(), c.grey);
        // The value is kept as set, not snapped: 0.3 reads back as 0.3 although the button is off.
        EXPECT_FLOAT_EQ(b->getValue(), c.v);
    }
    // The last case left the button on at 1.0, and after a NaN it must still be so.
    b->setValue(NAN);
    EXPECT_TRUE(b->isOn());
    EXPECT_FLOAT_EQ(b->getValue(), 1.0f);
    // Setting a value from code reports nothing to the listener, which keeps a host update from
    // echoing back.
    EXPECT_EQ(w.logText(), "");
}

TEST_F(ButtonTest, AMomentaryButtonReportsOnPressAndReleaseAndShowsTheHostValue) {
    Button* b = make(false);
    kt::mouseDown(w.f(), kInside);
    EXPECT_EQ(shown(), 20);
    kt::mouseUp(w.f(), kInside);
    // Here the press reports 1 before begin, and the edit closes after the release reports 0.
    EXPECT_EQ(w.logText(), "changed(22, 1) begin(22) changed(22, 0) end(22)");
    EXPECT_EQ(shown(), 10);
    b->setValue(0.4f);
    EXPECT_EQ(shown(), 10);
    // Without toggling, an on value shows the pressed image, 20, not the active one, 30.
    b->setValue(0.5f);
    EXPECT_EQ(shown(), 20);
}

TEST_F(ButtonTest, ARightClickCallsBackWithTheTagAndLeavesTheStateAlone) {
    Button* b = make();
    kt::mouseDown(w.f(), kInside, kRButton);
    // The release is away from the press at 230,85, so the callback text shows which of the two
    // positions is passed.
    kt::mouseUp(w.f(), CPoint(236, 90), kRButton);
    EXPECT_EQ(calls, std::vector<std::string>{"22 at 236,90"});
    EXPECT_FALSE(b->isOn());
    EXPECT_EQ(w.logText(), "begin(22) end(22)");
    // Without a listener the callback is not made.
    b->setListener(nullptr);
    kt::click(w.f(), kInside, kRButton);
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(ButtonTest, ARightReleaseThatComesInsideBeginEditStillCallsBack) {
    // A host that idles the window from its beginEdit: the release is
    // handled before the press handler returns.
    struct ReleaseOnBegin : IControlListener {
        CFrame* frame = nullptr;
        void valueChanged(CControl*) override {}
        // This runs inside mouseDown, so the press must be on record before beginEdit is called,
        // or the release would find nothing to finish.
        void controlBeginEdit(CControl*) override { kt::mouseUp(frame, kInside, kRButton); }
    } host;
    host.frame = w.f();
    Button* b = make();
    b->setListener(&host);
    kt::mouseDown(w.f(), kInside, kRButton);
    EXPECT_EQ(calls, std::vector<std::string>{"22 at 230,85"});
    EXPECT_FALSE(b->isEditing());
    // The next left click is only a click.
    b->setListener(w.listener());
    // If the right press were still pending, this left click would add a second call.
    kt::click(w.f(), kInside, kLButton);
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(ButtonTest, ADisabledButtonRefusesTheLeftButtonButNotTheRight) {
    Button* b = make();
    b->m_disabled = true;
    // The refused press is handed back as not handled and opens no edit; the log at the end holds
    // only the right click's begin and end.
    EXPECT_EQ(kt::mouseDown(w.f(), kInside), kMouseEventNotHandled);
    kt::mouseUp(w.f(), kInside);
    b->setValue(1.f); // a disabled toggle keeps its state
    EXPECT_FALSE(b->isOn());
    kt::click(w.f(), kInside, kRButton);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(w.logText(), "begin(22) end(22)");
}

TEST_F(ButtonTest, InAGroupTurningOneOnTurnsTheOtherOffAndReportsIt) {
    ButtonGroup group;
    Button* first = make(true, CRect(344, 77, 360, 93), 15);
    Button* second = make(true, CRect(424, 77, 440, 93), 17);
    group.addButton(first);
    group.addButton(second);
    first->setValue(1.f);
    // The group locks the button that is on by disabling it, which is what stops a second click
    // from leaving the group with none selected.
    EXPECT_TRUE(first->m_disabled);
    w.clearLog();
    kt::click(w.f(), CPoint(430, 85));
    // The old button reports 0 before the new one reports 1, so the listener does not see both on.
    // Button 15 gets no begin or end of its own.
    EXPECT_EQ(w.logText(), "begin(17) changed(15, 0) changed(17, 1) end(17)");
    EXPECT_FALSE(first->isOn());
    EXPECT_FALSE(first->m_disabled);
    EXPECT_TRUE(second->m_disabled);
    // The selected one cannot be clicked off.
    w.clearLog();
    kt::click(w.f(), CPoint(430, 85));
    EXPECT_EQ(w.logText(), "");
}

TEST_F(ButtonTest, NoImageDrawsNothingCopiesHoldTheirOwnImages) {
    auto* bare = w.add(new Button(CRect(0, 0, 16, 16), w.listener(), 1));
    EXPECT_TRUE(kt::drawnBy(bare).empty());
    Button* b = make();
    // The copy takes a reference of its own on the shared image, and forget gives it back; without
    // it the image could go while the copy still uses it.
    int32_t before = normal.get()->getNbReference();
    Button* copy = b->newCopy();
    EXPECT_EQ(normal.get()->getNbReference(), before + 1);
    EXPECT_TRUE(copy->isTypeOf("Button"));
    EXPECT_FALSE(copy->isTypeOf("CView"));
    copy->forget();
    EXPECT_EQ(normal.get()->getNbReference(), before);
}

TEST(SimpleDisplay, ATransparentLeftAlignedLabel) {
    Window w;
    auto* label = w.add(new SimpleDisplay(CRect(455, 2, 495, 18)));
    label->setText("host sync");
    label->m_textColour = CColor(210, 210, 210, 255);
    label->m_font = kNormalFontSmall;
    EXPECT_TRUE(label->getTransparency());
    // Drawing is captured as a list of operations; the later count of one in all shows that the
    // text is the only thing drawn.
    auto texts = opsOf(label, kt::DrawOp::kString);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "host sync");
    EXPECT_EQ(texts[0].align, kLeftText);
    EXPECT_EQ(texts[0].colour, CColor(210, 210, 210, 255));
    EXPECT_EQ(texts[0].fontSize, 11);
    EXPECT_EQ(kt::drawnBy(label).size(), 1u); // no background
    EXPECT_TRUE(label->isTypeOf("SimpleDisplay"));
}

} // namespace
