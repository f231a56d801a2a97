// Drawing into the off-screen image: bitmaps copied at a source offset and
// never scaled, missing images, rectangles, paths and text.
#include "platform/gui/detail/text.h"
#include "platform/gui/testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>

namespace {

using namespace VSTGUI;
namespace kt = VSTGUI::testing;

// A film strip of `frames` frames of 8 x 8 pixels, frame k painted grey k * 10.
CBitmap* strip(int frames) {
    // Integer division puts rows 0 to 7 in frame 0, 8 to 15 in frame 1 and so on, so any row tells
    // which frame it came from: row 28 gives 28 / 8 = 3 and grey 30. Grey stays distinct up to
    // frame 25 (250); frame 26 would wrap in uint8_t to 4. The caller owns the bitmap and must
    // forget it.
    return kt::makeBitmap(8, 8 * frames, [](int, int y) {
        auto g = uint8_t((y / 8) * 10);
        return CColor(g, g, g);
    });
}

// Draws into the frame's back buffer through a view.
class Painter : public CView {
public:
    // The view covers the whole 100 x 100 frame, so coordinates inside the function are also pixel
    // coordinates of the image. The function runs during rendering, not here, so whatever it
    // captures by reference has to live until then.
    explicit Painter(std::function<void(CDrawContext*)> paint) : CView(CRect(0, 0, 100, 100)), m_paint(paint) {}
    void draw(CDrawContext* context) override { m_paint(context); }
    CLASS_METHODS_NOCOPY(Painter, CView)

private:
    std::function<void(CDrawContext*)> m_paint;
};

// Renders one Painter in a frame of its own and hands back the finished pixels. The frame is gone
// before the function returns, so callers may let `f` capture their locals by reference. The
// returned image carries a reference that the caller must give back with forget().
CBitmap* paint(std::function<void(CDrawContext*)> f, CColor background = kWhiteCColor) {
    auto* frame = new CFrame(CRect(0, 0, 100, 100), nullptr);
    frame->setBackgroundColor(background);
    frame->addView(new Painter(f));
    kt::renderAll(frame);
    CBitmap* image = frame->getBackBuffer();
    // The back buffer belongs to the frame. Taking a reference has to come before frame->forget(),
    // or the image could go away together with the frame.
    image->remember();
    frame->forget();
    return image;
}

// The source pixel of a probe is the probe minus the top left of dest plus the offset. With dest
// at 10,10 and offset 28, probe 10,14 reads source row 14 - 10 + 28 = 32, the first row of frame
// 4, hence grey 40. The strip is 8 x 80, so offset 80 starts just below its last row.
TEST(Draw, DrawBitmapCopiesTheSourceRegionAtTheOffsetWithoutScaling) {
    CBitmap* film = strip(10);
    struct Case {
        CRect dest;
        CPoint offset;
        // Counted from the corner of the painted image, not from dest.
        CPoint probe;
        CColor expected;
    };
    // clang-format off
    const Case cases[] = {
        {CRect(10, 10, 18, 18), CPoint(0, 24), CPoint(10, 10), CColor(30, 30, 30)},  // frame 3
        {CRect(10, 10, 18, 18), CPoint(0, 24), CPoint(17, 17), CColor(30, 30, 30)},
        {CRect(10, 10, 18, 18), CPoint(0, 24), CPoint(18, 18), kWhiteCColor},          // outside dest
        {CRect(10, 10, 18, 18), CPoint(0, 28), CPoint(10, 14), CColor(40, 40, 40)},  // half way into frame 4
        // A destination larger than the image: the rest stays untouched, nothing is stretched.
        {CRect(0, 0, 40, 40),   CPoint(0, 0),  CPoint(7, 7),   CColor(0, 0, 0)},
        {CRect(0, 0, 40, 40),   CPoint(0, 0),  CPoint(20, 7),  kWhiteCColor},
        // An offset past the image draws nothing.
        {CRect(0, 0, 8, 8),     CPoint(0, 80), CPoint(3, 3),   kWhiteCColor},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Each case paints a new image, so no pixel of an earlier case can satisfy a later one.
        CBitmap* image = paint([&](CDrawContext* context) { context->drawBitmap(film, c.dest, c.offset, 1.f); });
        EXPECT_EQ(image->getPixel(int(c.probe.x), int(c.probe.y)), c.expected)
            << "offset " << c.offset.y << " probe " << c.probe.x << "," << c.probe.y;
        image->forget();
    }
    film->forget();
}

// Black at half strength over the white background leaves 255 * 0.5 = 127.5; the tolerance of 2
// allows for rounding in the blend.
TEST(Draw, DrawBitmapAlphaBlendsOverWhatIsBelow) {
    CBitmap* black = kt::makeBitmap(4, 4, [](int, int) { return kBlackCColor; });
    CBitmap* image = paint([&](CDrawContext* context) { context->drawBitmap(black, CRect(0, 0, 4, 4), {}, 0.5f); });
    CColor p = image->getPixel(1, 1);
    EXPECT_NEAR(p.red, 127, 2);
    image->forget();
    black->forget();
}

TEST(Draw, AMissingImageIsEmptyAndDrawsNothing) {
    // The resources folder is state of the whole process, which is why the tests that change it
    // set it back to {} when they finish.
    setResourcesFolder("/nonexistent-folder");
    auto* missing = new CBitmap("nothing here.png");
    // A failed load still leaves a usable object: it has size 0 x 0, keeps the name it was asked
    // for and can be passed to drawBitmap.
    EXPECT_FALSE(missing->isLoaded());
    EXPECT_EQ(missing->getWidth(), 0);
    EXPECT_EQ(missing->getHeight(), 0);
    EXPECT_EQ(missing->getResourceName(), "nothing here.png");
    CBitmap* image = paint([&](CDrawContext* context) { context->drawBitmap(missing, CRect(0, 0, 50, 50)); });
    // The probe lies well inside the 50 x 50 destination, so white here means that nothing at all
    // was painted, not even a placeholder.
    EXPECT_EQ(image->getPixel(10, 10), kWhiteCColor);
    image->forget();
    missing->forget();
    setResourcesFolder({});
}

TEST(Draw, BitmapsLoadByExactFileNameFromTheResourcesFolder) {
    // The process id in the name keeps test programs that run at the same time out of each other's
    // folder.
    auto folder = std::filesystem::temp_directory_path() / ("kit-resources-" + std::to_string(getpid()));
    // Columns 0 to 19 are opaque red, the rest is half transparent blue. Without the file the
    // checks below would say nothing, so a failed write ends the test.
    ASSERT_TRUE(kt::writeTestPNG(folder, "LOGO KV 41x41 orange.png", 41, 41,
                                 [](int x, int) { return x < 20 ? kRedCColor : CColor(0, 0, 255, 128); }));
    setResourcesFolder(folder);
    auto* logo = new CBitmap("LOGO KV 41x41 orange.png");
    EXPECT_TRUE(logo->isLoaded());
    EXPECT_EQ(logo->getWidth(), 41);
    EXPECT_EQ(logo->getHeight(), 41);
    EXPECT_EQ(logo->getPixel(0, 0), kRedCColor);
    // Colour comes back unmultiplied by alpha: blue reads 255 with alpha 128, not 128 with alpha
    // 128.
    EXPECT_EQ(logo->getPixel(30, 0), CColor(0, 0, 255, 128));
    logo->forget();
    // The name is taken as it stands: other case, other file.
    auto* other = new CBitmap("logo kv 41x41 orange.png");
    // Relies on a file system that tells upper from lower case, as the usual Linux ones do.
    EXPECT_FALSE(other->isLoaded());
    other->forget();
    setResourcesFolder({});
    std::filesystem::remove_all(folder);
}

// An empty folder selects the default. Here the kit's code is part of the test program, so the
// file it is loaded from is the executable behind /proc/self/exe: for /x/bin/test the answer is
// /x/bin/Resources.
TEST(Draw, TheResourcesFolderLiesBesideTheFileTheKitIsLoadedFrom) {
    setResourcesFolder({});
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(getResourcesFolder(), (self.parent_path() / "Resources").string());
}

TEST(Draw, AnUnreadableImageIsEmpty) {
    auto folder = std::filesystem::temp_directory_path() / ("kit-bad-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    FILE* f = std::fopen((folder / "broken.png").c_str(), "wb");
    // The eight signature bytes are those of a real PNG and only the data after them is nonsense,
    // so looking at the signature alone would not be enough to refuse the file.
    std::fputs("\x89PNG\r\n\x1a\nnot really", f);
    // Closing flushes the buffered bytes; the bitmap must not be loaded before that.
    std::fclose(f);
    setResourcesFolder(folder);
    auto* broken = new CBitmap("broken.png");
    EXPECT_FALSE(broken->isLoaded());
    EXPECT_EQ(broken->getWidth(), 0);
    broken->forget();
    setResourcesFolder({});
    std::filesystem::remove_all(folder);
}

// Rectangles include their left and top edge and exclude right and bottom: 10 to 20 fills pixels
// 10 to 19. The stroked one keeps to the same pixels, 30 to 39, and leaves its inside alone. The
// exact blue at 30,30 and 39,39 also shows that the line sits on whole pixels instead of being
// smeared across two.
TEST(Draw, RectanglesFillTheirPixelsAndFramesLieInside) {
    CBitmap* image = paint([](CDrawContext* context) {
        context->setFillColor(kRedCColor);
        context->drawRect(CRect(10, 10, 20, 20), kDrawFilled);
        context->setFrameColor(kBlueCColor);
        context->drawRect(CRect(30, 30, 40, 40), kDrawStroked);
    });
    EXPECT_EQ(image->getPixel(10, 10), kRedCColor);
    EXPECT_EQ(image->getPixel(19, 19), kRedCColor);
    EXPECT_EQ(image->getPixel(20, 20), kWhiteCColor);
    EXPECT_EQ(image->getPixel(30, 30), kBlueCColor);
    EXPECT_EQ(image->getPixel(39, 39), kBlueCColor);
    EXPECT_EQ(image->getPixel(35, 35), kWhiteCColor);
    EXPECT_EQ(image->getPixel(40, 40), kWhiteCColor);
    image->forget();
}

TEST(Draw, RoundRectPathsFillAndStroke) {
    CBitmap* image = paint([](CDrawContext* context) {
        // The path is created with a reference for the caller, so the painting function gives it
        // back once both draw calls are done.
        CGraphicsPath* path = context->createRoundRectGraphicsPath(CRect(10, 10, 50, 30), 4.0);
        context->setDrawMode(kAntiAliasing);
        context->setFillColor(kBlackCColor);
        context->drawGraphicsPath(path, CDrawContext::kPathFilled);
        context->setFrameColor(kRedCColor);
        context->drawGraphicsPath(path, CDrawContext::kPathStroked);
        path->forget();
    });
    EXPECT_EQ(image->getPixel(30, 20), kBlackCColor);
    // The rounded corner leaves the very corner pixel (almost) white.
    EXPECT_GT(image->getPixel(10, 10).green, 200);
    // The stroke runs along the top edge.
    CColor top = image->getPixel(30, 10);
    // The bounds are loose because antialiasing may cover the row only partly. Bare black fill
    // would have red 0 and bare background green 255, so both checks together need the stroke.
    // Half a row of red over black, for instance, gives a red of about 127, which passes.
    EXPECT_GT(top.red, 100);
    EXPECT_LT(top.green, 160);
    image->forget();
}

// Counts red pixels in each half of the image instead of comparing positions, so the result does
// not hang on the font that is installed.
TEST(Draw, StringsAreDrawnInTheFontColourAlignedInTheirRectangle) {
    struct Case {
        CHoriTxtAlign align;
        // 1 when most of the text must lie left of x = 50, 0 when it must not.
        int expectLeftHalf;
    };
    for (const Case c : {Case{kLeftText, 1}, Case{kRightText, 0}}) {
        CBitmap* image = paint([&](CDrawContext* context) {
            context->setFont(kNormalFontBig);
            context->setFontColor(kRedCColor);
            context->drawString("WW", CRect(0, 0, 100, 30), c.align, true);
        });
        int left = 0, right = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 100; ++x) {
                CColor p = image->getPixel(x, y);
                // White also has red 255, so green has to be low as well. An edge pixel that is
                // half red, half white has green near 127 and is not counted.
                if (p.red > 200 && p.green < 100)
                    (x < 50 ? left : right)++;
            }
        // Needed for the right aligned case: with no text at all, 0 > 0 is false and the next
        // check would pass.
        EXPECT_GT(left + right, 10) << "no text drawn";
        EXPECT_EQ(left > right, c.expectLeftHalf == 1);
        // Nothing below the rectangle.
        EXPECT_EQ(image->getPixel(50, 40), kWhiteCColor);
        image->forget();
    }
}

TEST(Draw, ClipRectanglesNeverGrowPastTheViewsClip) {
    CBitmap* image = paint([](CDrawContext* context) {
        context->setClipRect(CRect(0, 0, 20, 20));
        context->setFillColor(kRedCColor);
        context->drawRect(CRect(0, 0, 100, 100), kDrawFilled);
        // Goes back to the clip of the view, not to an unlimited one. The blue rectangle reaches
        // to 200, beyond the 100 x 100 image, and is cut there; its visible part at 95,95 lies
        // outside the first clip of 20 x 20.
        context->resetClipRect();
        context->setFillColor(kBlueCColor);
        context->drawRect(CRect(90, 90, 200, 200), kDrawFilled);
    });
    EXPECT_EQ(image->getPixel(5, 5), kRedCColor);
    EXPECT_EQ(image->getPixel(30, 30), kWhiteCColor);
    EXPECT_EQ(image->getPixel(95, 95), kBlueCColor);
    image->forget();
}

TEST(Text, WhatIsNotUtf8BecomesReplacementCharacters) {
    // U+FFFD in UTF-8.
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        std::string in, out;
    };
    // A sequence that starts well and then breaks off counts as one error; a byte that can neither
    // start nor continue a sequence counts by itself. So E2 82 gives one replacement, but E0 80 AF
    // gives three, since 80 may not follow E0. The literal with 80 is split in two because a hex
    // escape would swallow the b after it.
    const Case cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB9", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB9"}, // valid: kept
        {"caf\xE9", "caf" + r}, // Latin-1
        {"\xE9t\xE9", r + "t" + r},
        {"a\x80"
         "b",
         "a" + r + "b"}, // a stray continuation byte
        {"\xC3", r}, // cut short at the end
        {"\xE2\x82", r}, // one replacement for the whole broken start
        {"\xE2\x82x", r + "x"},
        {"\xC0\xAF", r + r}, // overlong
        {"\xE0\x80\xAF", r + r + r},
        {"\xED\xA0\x80", r + r + r}, // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r}, // past U+10FFFF
        {"\xFF\xFE", r + r},
        {"\xF0\x9F\x8E", r},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detail::validUtf8(c.in), c.out) << c.in;
}

// Red text pixels of the image in the rectangle.
int redPixels(CBitmap* image, const CRect& r) {
    // Right and bottom are excluded, as in drawing.
    int n = 0;
    for (int y = int(r.top); y < int(r.bottom); ++y)
        for (int x = int(r.left); x < int(r.right); ++x) {
            const CColor p = image->getPixel(x, y);
            // The condition adds 0 or 1; pale edge pixels of the letters are left out.
            n += p.red > 200 && p.green < 100;
        }
    return n;
}

// An error in a cairo context is sticky: once a bad string has caused one, later calls on that
// context draw nothing. The blue square painted after the text shows that this state was never
// reached.
TEST(Draw, TextThatIsNotUtf8IsDrawnAndSoIsEverythingAfterIt) {
    for (const char* text : {"caf\xE9", "\xFF\xFE\xFD", "ab\xC3", "\xED\xA0\x80x"}) {
        // Prints the bytes in escaped form, since the raw text could garble the test output.
        SCOPED_TRACE(::testing::PrintToString(std::string(text)));
        const auto scene = [](const std::string& name) {
            return paint([name](CDrawContext* context) {
                context->setFont(kNormalFontBig);
                context->setFontColor(kRedCColor);
                // Both ways to place a string, by rectangle and by point, have to cope with the
                // bytes, and so does the width below.
                context->drawString(name.c_str(), CRect(0, 0, 100, 30), kLeftText, true);
                context->drawString(name.c_str(), CPoint(0, 60), true);
                EXPECT_GT(context->getStringWidth(name.c_str()), 0);
                context->setFillColor(kBlueCColor);
                context->drawRect(CRect(80, 80, 100, 100), kDrawFilled);
            });
        };
        CBitmap* hostile = scene(text);
        CBitmap* replaced = scene(detail::validUtf8(text));
        EXPECT_GT(redPixels(hostile, CRect(0, 0, 100, 30)), 10);
        EXPECT_EQ(hostile->getPixel(90, 90), kBlueCColor);
        // Drawing the raw bytes must match drawing the string after validUtf8, pixel for pixel;
        // this also covers the text placed at 0,60, which has no check of its own.
        EXPECT_EQ(kt::countDifferences(hostile, replaced), 0);
        hostile->forget();
        replaced->forget();
    }
}

TEST(Draw, AViewWhoseDrawingFailsCostsTheOthersNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto* frame = new CFrame(CRect(0, 0, 100, 100), nullptr);
    frame->setBackgroundColor(kWhiteCColor);
    // Colour and rectangle are captured by value because the inner function runs during rendering,
    // long after this call has returned and its parameters are gone.
    auto fill = [](CColor colour, CRect r) {
        return [colour, r](CDrawContext* context) {
            context->setFillColor(colour);
            context->drawRect(r, kDrawFilled);
        };
    };
    frame->addView(new Painter(fill(kRedCColor, CRect(0, 0, 10, 10))));
    // A position that is no number puts cairo's context in an error state.
    frame->addView(new Painter([&](CDrawContext* context) {
        context->setFillColor(kGreenCColor);
        // Without recovery the sticky error would swallow the green rectangle that follows in this
        // view and the blue one in the next.
        context->drawEllipse(CRect(nan, nan, 50, 50), kDrawFilled);
        context->drawRect(CRect(20, 20, 30, 30), kDrawFilled); // the same view draws on
    }));
    frame->addView(new Painter(fill(kBlueCColor, CRect(40, 40, 50, 50))));
    kt::renderAll(frame);
    // No reference is taken here, so the pixels have to be read before the frame is forgotten.
    CBitmap* image = frame->getBackBuffer();
    EXPECT_EQ(image->getPixel(5, 5), kRedCColor);
    EXPECT_EQ(image->getPixel(25, 25), kGreenCColor);
    EXPECT_EQ(image->getPixel(45, 45), kBlueCColor);
    EXPECT_EQ(image->getPixel(70, 70), kWhiteCColor);
    frame->forget();
}

} // namespace
