// The view tree: drawing order, hidden views, dirty flags redrawn at idle,
// coordinates of nested containers and reference counts.
#include "platform/gui/testing.h"
#include "tests/platform/gui/probe_view.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace VSTGUI;
using kit_test::Probe;
namespace kt = VSTGUI::testing;

// The squares overlap from 40 to 60, so (50, 50) lies in both and shows which view was painted
// last. (10, 10) lies only in the first and (90, 90) only in the second, which proves that both
// were drawn at all.
TEST(Tree, ViewsDrawInTheOrderTheyWereAdded) {
    kt::OffscreenWindow window(100, 100);
    std::vector<std::string> log;
    window.add(new Probe("a", CRect(0, 0, 60, 60), kRedCColor, &log));
    window.add(new Probe("b", CRect(40, 40, 100, 100), kBlueCColor, &log));
    kt::renderAll(window.frame());
    EXPECT_EQ(kt::pixel(window.frame(), 10, 10), kRedCColor);
    EXPECT_EQ(kt::pixel(window.frame(), 50, 50), kBlueCColor);
    EXPECT_EQ(kt::pixel(window.frame(), 90, 90), kBlueCColor);
}

TEST(Tree, AddingBeforeAViewDrawsBelowIt) {
    kt::OffscreenWindow window(100, 100);
    std::vector<std::string> log;
    auto* top = window.add(new Probe("top", CRect(0, 0, 60, 60), kRedCColor, &log));
    // The second argument names the child to insert in front of in the drawing order. Both probes
    // cover the same rectangle, so the order alone decides the colour: had the new view gone to
    // the end, (10, 10) would be blue.
    window.frame()->addView(new Probe("under", CRect(0, 0, 60, 60), kBlueCColor, &log), top);
    kt::renderAll(window.frame());
    EXPECT_EQ(kt::pixel(window.frame(), 10, 10), kRedCColor);
}

TEST(Tree, AHiddenContainerAndItsChildrenAreNotDrawn) {
    kt::OffscreenWindow window(100, 100);
    std::vector<std::string> log;
    window.frame()->setBackgroundColor(kWhiteCColor);
    auto* panel = window.add(new CViewContainer(CRect(10, 10, 90, 90)));
    panel->setBackgroundColor(kGreenCColor);
    // The panel starts at (10, 10), so this child covers (20, 20) to (30, 30) of the frame. That
    // is why (25, 25) is red while (50, 50) shows only the panel's green.
    auto* inner = new Probe("inner", CRect(10, 10, 20, 20), kRedCColor, &log);
    panel->addView(inner);
    kt::renderAll(window.frame());
    // The child is placed in the panel's coordinates.
    EXPECT_EQ(kt::pixel(window.frame(), 25, 25), kRedCColor);
    EXPECT_EQ(kt::pixel(window.frame(), 50, 50), kGreenCColor);
    panel->setVisible(false);
    // Taken after hiding but before the next idle, so the check further down covers two redraws:
    // the one that erases the panel and the one asked for by the child itself.
    int drawsBefore = inner->draws;
    kt::idle(window.frame());
    EXPECT_EQ(kt::pixel(window.frame(), 25, 25), kWhiteCColor);
    EXPECT_EQ(kt::pixel(window.frame(), 50, 50), kWhiteCColor);
    // The child's own visible flag is still set here. Only its parent is hidden, so the idle has
    // to take the ancestors into account before it draws a dirty view.
    inner->setDirty(true);
    kt::idle(window.frame());
    EXPECT_EQ(inner->draws, drawsBefore);
    // Nothing is marked dirty by hand after this call: showing the panel must itself ask for the
    // repaint that brings the child back.
    panel->setVisible(true);
    kt::idle(window.frame());
    EXPECT_EQ(kt::pixel(window.frame(), 25, 25), kRedCColor);
}

TEST(Tree, ChildrenAreClippedToTheirContainerAndThemselves) {
    kt::OffscreenWindow window(100, 100);
    std::vector<std::string> log;
    window.frame()->setBackgroundColor(kWhiteCColor);
    // The panel ends at x = 50. The child below runs from 20 to 80 in the panel, which is 30 to 90
    // in the frame, so x = 45 is painted and x = 55 must keep the white ground.
    auto* panel = window.add(new CViewContainer(CRect(10, 10, 50, 50)));
    panel->setTransparency(true);
    // Reaches past the panel's right edge.
    panel->addView(new Probe("wide", CRect(20, 0, 80, 10), kRedCColor, &log));
    kt::renderAll(window.frame());
    EXPECT_EQ(kt::pixel(window.frame(), 45, 15), kRedCColor);
    EXPECT_EQ(kt::pixel(window.frame(), 55, 15), kWhiteCColor);
}

TEST(Tree, SetDirtyOnlySetsAFlagAndTheNextIdleRedrawsTheView) {
    kt::OffscreenWindow window(100, 100);
    std::vector<std::string> log;
    auto* a = window.add(new Probe("a", CRect(0, 0, 50, 50), kRedCColor, &log));
    auto* b = window.add(new Probe("b", CRect(50, 50, 100, 100), kBlueCColor, &log));
    // This first idle does the drawing that is due after the views were added. Without it the
    // counts taken next would not start from a settled tree.
    kt::idle(window.frame());
    int aDraws = a->draws, bDraws = b->draws;
    a->setDirty(true);
    EXPECT_EQ(a->draws, aDraws);
    EXPECT_TRUE(a->isDirty());
    kt::idle(window.frame());
    EXPECT_EQ(a->draws, aDraws + 1);
    // The two rectangles touch only at the corner (50, 50) and share no pixel, so redrawing one
    // must leave the other's count alone.
    EXPECT_EQ(b->draws, bDraws);
    EXPECT_FALSE(a->isDirty());
    // The flag was cleared by the redraw, so a further idle finds nothing to do and the count
    // stays where it was.
    kt::idle(window.frame());
    EXPECT_EQ(a->draws, aDraws + 1);
}

TEST(Tree, DirtyFlagsSetFromAnotherThreadAreDrawnAtIdle) {
    kt::OffscreenWindow window(100, 100);
    std::vector<std::string> log;
    std::vector<Probe*> views;
    for (int i = 0; i < 10; ++i)
        views.push_back(window.add(new Probe("v", CRect(i * 10, 0, i * 10 + 10, 10), kRedCColor, &log)));
    kt::idle(window.frame());
    // Tells the loop below when the thread has set its last flag. It is atomic because one thread
    // writes it while the other reads it.
    std::atomic<bool> done{false};
    // The thread only sets flags; adding views, drawing and releasing stay on the test's own
    // thread. The views must outlive it, so it is joined before the window goes out of scope.
    std::thread engine([&] {
        for (int round = 0; round < 2000; ++round)
            for (Probe* v : views)
                v->setDirty(true);
        done = true;
    });
    while (!done)
        kt::idle(window.frame());
    engine.join();
    // A flag set after the last pass of the loop had gone by its view would still be up when the
    // thread finished. With no more writers, one further idle must clear them all.
    kt::idle(window.frame());
    for (Probe* v : views)
        EXPECT_FALSE(v->isDirty());
}

TEST(Tree, InvalidRedrawsAtIdleNotAtOnce) {
    kt::OffscreenWindow window(100, 100);
    std::vector<std::string> log;
    auto* a = window.add(new Probe("a", CRect(0, 0, 50, 50), kRedCColor, &log));
    kt::idle(window.frame());
    int draws = a->draws;
    // Has the same timing as setDirty: the count stays put until the idle and then rises by
    // exactly one.
    a->invalid();
    EXPECT_EQ(a->draws, draws);
    kt::idle(window.frame());
    EXPECT_EQ(a->draws, draws + 1);
}

TEST(Tree, CoordinatesOfNestedViews) {
    kt::OffscreenWindow window(200, 200);
    std::vector<std::string> log;
    auto* outer = window.add(new CViewContainer(CRect(10, 20, 190, 190)));
    auto* inner = new CViewContainer(CRect(5, 5, 100, 100));
    outer->addView(inner);
    auto* leaf = new Probe("leaf", CRect(1, 2, 11, 12), kRedCColor, &log);
    inner->addView(leaf);
    // The offsets of the parents add up: 10 + 5 + 1 = 16 across and 20 + 5 + 2 = 27 down, and the
    // size of 10 by 10 is kept.
    EXPECT_EQ(leaf->getFrameRect(), CRect(16, 27, 26, 37));
    CPoint p(3, 4);
    // A view's local coordinates are those of its parent, not counted from its own corner. The
    // shift is therefore (15, 25), the two containers together, and (3, 4) becomes (18, 29)
    // without the leaf's (1, 2).
    leaf->localToFrame(p);
    EXPECT_EQ(p, CPoint(18, 29));
    leaf->frameToLocal(p);
    EXPECT_EQ(p, CPoint(3, 4));
    EXPECT_EQ(leaf->getFrame(), window.frame());
    EXPECT_EQ(window.frame()->getViewAt(CPoint(20, 30), true), leaf);
    // The events carry the same local coordinates: (20, 30) less (15, 25) is (5, 5). The release
    // is the last thing a click logs, so it is at the back.
    kt::click(window.frame(), CPoint(20, 30));
    EXPECT_EQ(log.back(), "leaf up 5,5");
}

TEST(Tree, AddViewRefusesAViewThatAlreadyHasAParent) {
    kt::OffscreenWindow window(100, 100);
    std::vector<std::string> log;
    auto* a = window.add(new Probe("a", CRect(0, 0, 10, 10), kRedCColor, &log));
    auto* panel = window.add(new CViewContainer(CRect(0, 0, 50, 50)));
    // This probe already belongs to the frame. The calls after it try a null pointer and the
    // container itself, and the count at the end shows that none of them left a child behind.
    EXPECT_FALSE(panel->addView(a));
    EXPECT_FALSE(panel->addView(nullptr));
    EXPECT_FALSE(panel->addView(panel));
    EXPECT_EQ(panel->getNbViews(), 0);
}

TEST(Tree, RemovingWithoutForgetHandsTheReferenceBack) {
    kt::OffscreenWindow window(100, 100);
    std::vector<std::string> log;
    auto* a = window.add(new Probe("a", CRect(0, 0, 10, 10), kRedCColor, &log));
    // With false the tree gives up the view without releasing it, so its single reference passes
    // to the caller. A second removal fails because the view is no longer a child, and the test
    // must call forget itself.
    EXPECT_TRUE(window.frame()->removeView(a, false));
    EXPECT_EQ(a->getFrame(), nullptr);
    EXPECT_EQ(a->getParentView(), nullptr);
    EXPECT_EQ(a->getNbReference(), 1);
    EXPECT_FALSE(window.frame()->removeView(a, false));
    a->forget();
}

TEST(Tree, ReleasingTheFrameReleasesEveryViewAndBitmap) {
    int64_t before = CBaseObject::liveObjects();
    for (int round = 0; round < 300; ++round) {
        // Declared before the window so that it is destroyed after it: the probe keeps a pointer
        // to this log for as long as the tree lives.
        std::vector<std::string> log;
        kt::OffscreenWindow window(100, 100);
        CBitmap* bitmap = kt::makeBitmap(
            4, 4, [](int, int) { return kRedCColor; }, "x.png");
        auto* panel = window.add(new CViewContainer(CRect(0, 0, 50, 50)));
        panel->setBackground(bitmap);
        panel->addView(new Probe("a", CRect(0, 0, 10, 10), kRedCColor, &log));
        // The bitmap is now shared by the panel, the label and the test, each with a reference of
        // its own. The test drops its own below, and the other two go with the window at the end
        // of the round.
        auto* label = window.add(new CTextLabel(CRect(50, 50, 90, 70), "text", bitmap));
        label->setFont(new CFontDesc("Sans", 10));
        // The font was created with one reference and the label took another. The getter is used
        // to drop the first, as the test kept no pointer to it.
        label->getFont()->forget();
        bitmap->forget();
        kt::idle(window.frame());
    }
    EXPECT_EQ(CBaseObject::liveObjects(), before);
}

TEST(Tree, TheTypeTestAnswersTheClassAndWhatItChainsTo) {
    CViewContainer container(CRect(0, 0, 1, 1));
    EXPECT_TRUE(container.isTypeOf("CViewContainer"));
    EXPECT_TRUE(container.isTypeOf("CView"));
    EXPECT_TRUE(container.isTypeOf("CBaseObject"));
    EXPECT_FALSE(container.isTypeOf("CControl"));
    EXPECT_FALSE(container.isTypeOf(nullptr));
    EXPECT_STREQ(container.getClassName(), "CViewContainer");
    CTextLabel label(CRect(0, 0, 10, 10), "hello");
    // The copy is a separate object that belongs to the caller: one reference, no frame, and a
    // forget to end it. The original lives on the stack and is not released that way.
    CTextLabel* copy = label.newCopy();
    EXPECT_EQ(copy->getText(), "hello");
    EXPECT_EQ(copy->getNbReference(), 1);
    EXPECT_EQ(copy->getFrame(), nullptr);
    copy->forget();
}

TEST(Tree, TheWalkListsClassRectangleVisibilityTagValueAndWhatIsDrawn) {
    kt::OffscreenWindow window(200, 100);
    auto* panel = window.add(new CViewContainer(CRect(10, 10, 110, 60)));
    CBitmap* bitmap = kt::makeBitmap(
        20, 10, [](int, int) { return kBlueCColor; }, "panel.png");
    panel->setBackground(bitmap);
    bitmap->forget();
    auto* label = new CTextLabel(CRect(5, 5, 55, 25), "Hello");
    label->setFontColor(CColor(1, 2, 3));
    label->setFont(kNormalFontBig);
    label->setTag(7);
    label->setValue(0.25f);
    panel->addView(label);
    // A hidden view must still be listed, with its rectangle, text and drawing, so the walk cannot
    // simply follow what a repaint would show.
    label->setVisible(false);
    auto tree = kt::walk(window.frame());
    // The frame itself is not an entry, which leaves the panel and then its child one level
    // deeper. The check is fatal because the lines below index both entries.
    ASSERT_EQ(tree.size(), 2u);
    EXPECT_EQ(tree[0].className, "CViewContainer");
    EXPECT_EQ(tree[0].bitmaps(), std::vector<std::string>{"panel.png"});
    EXPECT_EQ(tree[1].className, "CTextLabel");
    EXPECT_EQ(tree[1].depth, 1);
    // Rectangles are listed in frame coordinates: (5, 5, 55, 25) inside a panel at (10, 10) gives
    // (15, 15, 65, 35).
    EXPECT_EQ(tree[1].rect, CRect(15, 15, 65, 35));
    EXPECT_FALSE(tree[1].visible);
    EXPECT_FALSE(tree[1].shown);
    EXPECT_TRUE(tree[1].isControl);
    EXPECT_EQ(tree[1].tag, 7);
    EXPECT_FLOAT_EQ(tree[1].value, 0.25f);
    EXPECT_EQ(tree[1].text(), "Hello");
    EXPECT_EQ(tree[1].textColour(), CColor(1, 2, 3));
    EXPECT_EQ(tree[1].fontName(), "Arial");
    EXPECT_EQ(tree[1].fontSize(), 14);
    ASSERT_FALSE(tree[1].drawn.empty());
    EXPECT_EQ(tree[1].drawn.back().rect, CRect(15, 15, 65, 35));
}

} // namespace
