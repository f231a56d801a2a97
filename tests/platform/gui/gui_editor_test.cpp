// The VST 2 editor binding: the host's editor opcodes reach the editor, edit
// gestures and automation reach the host, and opening and closing balance.
#include "platform/gui/testing.h"
#include "platform/vst2/audioeffectx.h"

#include <gtest/gtest.h>

namespace {

using namespace VSTGUI;
namespace kt = VSTGUI::testing;

// A minimal effect with one program and four parameters. Indexes outside 0 to 3 are ignored on
// writing and read as 0; values is public so that tests can look at what arrived.
class Effect : public vst2::AudioEffectX {
public:
    explicit Effect(vst2::HostCallback host) : vst2::AudioEffectX(host, 1, 4) {}
    void processReplacing(float**, float**, vst2::int32) override {}
    void setParameter(vst2::int32 index, float value) override {
        if (index >= 0 && index < 4)
            values[index] = value;
    }
    float getParameter(vst2::int32 index) override { return index >= 0 && index < 4 ? values[index] : 0.f; }
    float values[4] = {};
};

// A control that brackets a press with an edit gesture and reports on release.
class Fader : public CControl {
public:
    using CControl::CControl;
    // Only opens the gesture. A press without a release therefore leaves it open, which the test
    // of closing mid-gesture needs.
    CMouseEventResult onMouseDown(CPoint&, const CButtonState&) override {
        beginEdit();
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseUp(CPoint&, const CButtonState&) override {
        setValue(0.75f);
        // The listener is told between beginEdit and endEdit, so the host sees the automation
        // inside the gesture. The value is 0.75 wherever the mouse is, which keeps the log
        // predictable.
        valueChanged();
        endEdit();
        return kMouseEventHandled;
    }
    CLASS_METHODS(Fader, CBaseObject)
};

class Editor : public AEffGUIEditor, public IControlListener {
public:
    explicit Editor(vst2::AudioEffect* effect) : AEffGUIEditor(effect) {
        // The order is top, left, bottom, right: 100 high and 200 wide, matching the frame made in
        // open().
        rect = {0, 0, 100, 200};
        effect->setEditor(this);
    }
    bool open(void* parent) override {
        // The base class goes first because frame is overwritten next; a frame from an earlier
        // open has to be released before that.
        AEffGUIEditor::open(parent);
        frame = new CFrame(CRect(0, 0, 200, 100), this);
        // With a null parent the frame exists without a window, so these tests need no display.
        if (parent)
            frame->open(parent);
        // The tag 3 is the parameter index that valueChanged passes on, and the control's area
        // includes the point (20, 20) that the tests click.
        frame->addView(new Fader(CRect(10, 10, 50, 50), this, 3));
        ++opened;
        return true;
    }
    void valueChanged(CControl* control) override {
        effect->setParameterAutomated(control->getTag(), control->getValue());
    }
    int opened = 0;
};

TEST(Editor, TheHostSeesTheSizeAndAnEditor) {
    kt::RecordingHost host;
    auto* effect = new Effect(host.callback());
    new Editor(effect);
    vst2::AEffect* e = effect->getAeffect();
    EXPECT_TRUE(e->flags & vst2::effFlagsHasEditor);
    vst2::ERect* r = nullptr;
    EXPECT_EQ(e->dispatcher(e, vst2::effEditGetRect, 0, 0, &r, 0), 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->bottom, 100);
    EXPECT_EQ(r->right, 200);
    // effClose ends the effect and its editor, so neither is deleted here and r must not be read
    // afterwards.
    e->dispatcher(e, vst2::effClose, 0, 0, nullptr, 0);
}

TEST(Editor, EditGesturesAndAutomationReachTheHost) {
    kt::RecordingHost host;
    auto* effect = new Effect(host.callback());
    auto* editor = new Editor(effect);
    vst2::AEffect* e = effect->getAeffect();
    e->dispatcher(e, vst2::effEditOpen, 0, 0, nullptr, 0);
    ASSERT_NE(editor->getFrame(), nullptr);
    kt::click(editor->getFrame(), CPoint(20, 20));
    e->dispatcher(e, vst2::effEditIdle, 0, 0, nullptr, 0);
    EXPECT_EQ(kt::toString(host.log()), "begin(3) automate(3, 0.75) end(3)");
    EXPECT_FLOAT_EQ(effect->values[3], 0.75f);
    e->dispatcher(e, vst2::effEditClose, 0, 0, nullptr, 0);
    EXPECT_EQ(editor->getFrame(), nullptr);
    EXPECT_FALSE(editor->isOpen());
    e->dispatcher(e, vst2::effClose, 0, 0, nullptr, 0);
}

TEST(Editor, AGestureOpenWhenTheWindowClosesIsEnded) {
    kt::RecordingHost host;
    auto* effect = new Effect(host.callback());
    auto* editor = new Editor(effect);
    editor->open(nullptr);
    // No release follows, so no value is set and the log holds no automate entry; the end(3) can
    // only come from close().
    kt::mouseDown(editor->getFrame(), CPoint(20, 20));
    editor->close();
    EXPECT_EQ(kt::toString(host.log()), "begin(3) end(3)");
    delete effect;
}

TEST(Editor, OpenWhileOpenClosesFirstAndOpenCloseCyclesBalance) {
    // Counted before anything is created, so that each later comparison covers all that the test
    // made.
    int64_t before = CBaseObject::liveObjects();
    kt::RecordingHost host;
    auto* effect = new Effect(host.callback());
    auto* editor = new Editor(effect);
    // Rounds divisible by 3 open twice in a row, and odd rounds stay open, so the next round opens
    // over them. Round 1 stays open, for example, and round 2 opens again and then closes.
    for (int i = 0; i < 300; ++i) {
        editor->open(nullptr);
        if (i % 3 == 0)
            editor->open(nullptr);
        editor->idle();
        kt::click(editor->getFrame(), CPoint(20, 20));
        if (i % 2 == 0)
            editor->close();
    }
    // The last round, 299, is odd and leaves the editor open.
    editor->close();
    editor->idle();
    EXPECT_EQ(CBaseObject::liveObjects(), before);
    // The effect deletes its editor; an editor left open releases its frame.
    editor->open(nullptr);
    delete effect;
    EXPECT_EQ(CBaseObject::liveObjects(), before);
}

TEST(Editor, TheKnobModeIsTheKits) {
    // The mode is static and set before any editor exists, yet the editor made later reports it.
    AEffGUIEditor::setKnobMode(kLinearMode);
    kt::RecordingHost host;
    Effect effect(host.callback());
    AEffGUIEditor editor(&effect);
    EXPECT_EQ(editor.getKnobMode(), kLinearMode);
    // Later tests share this setting, so it does not stay linear.
    AEffGUIEditor::setKnobMode(kCircularMode);
}

} // namespace
