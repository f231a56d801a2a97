// An off-screen render of a small scene (bitmaps at source offsets, a
// container's background, filled and stroked round rectangles, frames, an
// ellipse, a hidden view) compared with its golden image. Text is left out:
// glyphs change with font versions. KORVANE_UPDATE_GOLDEN=1 rewrites it.
#include "platform/gui/testing.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace VSTGUI;
namespace kt = VSTGUI::testing;

// Built from the source folder, so the image is found, and rewritten in place, whatever folder the
// test runs in.
const std::string kGolden = std::string(KORVANE_SOURCE_DIR) + "/tests/platform/gui/golden/kit_scene.png";

// Draws its shapes at offsets from getViewSize, which is in the parent's coordinates, so a mistake
// in the container's offset moves the whole group and shows up in the comparison.
class Shapes : public CView {
public:
    explicit Shapes(const CRect& r) : CView(r) {}
    void draw(CDrawContext* context) override {
        const CRect& r = getViewSize();
        // Drawn in by one pixel on each side, so the stroke, which straddles the outline, stays
        // within the view.
        CRect box(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
        // The path belongs to the caller. It serves both the fill and the stroke and is released
        // after the second use.
        CGraphicsPath* path = context->createRoundRectGraphicsPath(box, 4.0);
        context->setDrawMode(kAntiAliasing);
        context->setFillColor(CColor(0, 0, 0, 128));
        context->drawGraphicsPath(path, CDrawContext::kPathFilled);
        context->setFrameColor(kGreyCColor);
        context->drawGraphicsPath(path, CDrawContext::kPathStroked);
        path->forget();
        context->setDrawMode(kAliasing);
        context->setFrameColor(kGreenCColor);
        context->drawRect(CRect(r.left + 6, r.top + 6, r.left + 20, r.top + 16));
        // Partly transparent, so the chequered panel behind it shows through and blending is
        // compared too.
        context->setFillColor(CColor(0, 170, 255, 192));
        context->drawRect(CRect(r.left + 24, r.top + 6, r.right - 6, r.top + 16), kDrawFilled);
        context->setDrawMode(kAntiAliasing);
        context->setFillColor(CColor(255, 170, 0));
        context->drawEllipse(CRect(r.left + 6, r.top + 20, r.left + 26, r.bottom - 4), kDrawFilled);
    }
    CLASS_METHODS_NOCOPY(Shapes, CView)
};

// Returns an image with one reference that the caller must release. The views and other bitmaps
// are gone by then.
CBitmap* renderScene() {
    auto* frame = new CFrame(CRect(0, 0, 96, 64), nullptr);
    // Red grows with x and green with y, at most to 135 and 103, so no value wraps and a shifted
    // background changes the pixels.
    CBitmap* back = kt::makeBitmap(
        96, 64, [](int x, int y) { return CColor(uint8_t(40 + x), uint8_t(40 + y), 60); }, "background.png");
    frame->setBackground(back);
    back->forget();
    // A film strip of four 16 x 16 frames; frame 2 is drawn.
    CBitmap* strip = kt::makeBitmap(
        16, 64,
        [](int x, int y) {
            // The frame number, 0 to 3, tints a disc around the middle of each 16 pixel tile: row
            // 40 gives k = 2. Pixels whose squared distance from 8,8 is 36 or more are
            // transparent.
            int k = y / 16;
            bool ring = (x - 8) * (x - 8) + (y % 16 - 8) * (y % 16 - 8) < 36;
            return ring ? CColor(uint8_t(60 * k), 255, uint8_t(255 - 60 * k)) : CColor(0, 0, 0, 0);
        },
        "strip.png");
    // Each knob holds its own reference to the strip, so the scene can drop its own before the
    // knobs are drawn.
    struct Knob : CView {
        Knob(const CRect& r, CBitmap* b) : CView(r), strip(b) { strip->remember(); }
        ~Knob() override { strip->forget(); }
        // The offset 0,32 skips two tiles of 16 rows, which selects the third.
        void draw(CDrawContext* c) override { c->drawBitmap(strip, getViewSize(), CPoint(0, 32), 1.f); }
        CBitmap* strip;
        CLASS_METHODS_NOCOPY(Knob, CView)
    };
    frame->addView(new Knob(CRect(4, 4, 20, 20), strip));
    auto* panel = new CViewContainer(CRect(24, 4, 92, 60));
    CBitmap* panelImage = kt::makeBitmap(
        68, 56, [](int x, int y) { return ((x / 4 + y / 4) % 2) ? CColor(30, 30, 30) : CColor(50, 50, 50); },
        "panel.png");
    panel->setBackground(panelImage);
    panelImage->forget();
    panel->addView(new Shapes(CRect(2, 2, 66, 54)));
    // Lies over the panel's corner, where it would change pixels if hidden views were drawn.
    auto* hidden = new Knob(CRect(0, 0, 16, 16), strip);
    hidden->setVisible(false);
    panel->addView(hidden);
    frame->addView(panel);
    strip->forget();
    kt::renderAll(frame);
    CBitmap* image = frame->getBackBuffer();
    // The back buffer is held by the frame, so it needs a reference of its own before the frame is
    // released.
    image->remember();
    frame->forget();
    return image;
}

TEST(Golden, TheSceneRendersAsItsGoldenImage) {
    CBitmap* image = renderScene();
    if (std::getenv("KORVANE_UPDATE_GOLDEN")) {
        ASSERT_TRUE(kt::writePNG(image, kGolden));
        image->forget();
        // Skips so that a run which rewrites the image is not counted as a passed comparison.
        GTEST_SKIP() << "golden image rewritten";
    }
    auto* golden = new CBitmap(kGolden);
    ASSERT_TRUE(golden->isLoaded()) << kGolden;
    // Anti-aliased edges may move by a shade between cairo builds.
    EXPECT_EQ(kt::countDifferences(image, golden, 2), 0);
    // The drawn film-strip frame is frame 2, copied 1:1.
    EXPECT_EQ(image->getPixel(12, 12), CColor(120, 255, 135));
    golden->forget();
    image->forget();
}

} // namespace
