// Fonts: a registered font file draws text asked for in its own family or
// in the alias it was registered under; unknown families fall back.
#include "platform/gui/testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace VSTGUI;
namespace kt = VSTGUI::testing;

// The font tested against. It may be absent on a machine, so the test that needs it checks for the
// file and skips itself.
const char* kRoboto = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf";

// Uses the width of a text at size 20 as a fingerprint of the face that was really chosen, since a
// fallback happens silently. Nothing is painted, so a bitmap of one pixel is enough to get a
// context.
CCoord widthIn(const char* family, const char* text) {
    CBitmap scratch(1, 1);
    CDrawContext context(&scratch);
    CFontDesc font(family, 20);
    context.setFont(&font);
    return context.getStringWidth(text);
}

TEST(Fonts, ARegisteredFileAnswersToItsAliasAndItsOwnFamily) {
    if (!std::filesystem::exists(kRoboto))
        GTEST_SKIP() << "fonts-roboto-unhinted is not installed";
    // Wide and narrow letters together with digits make it unlikely that two different faces give
    // the same total width.
    const char* text = "Tw Cen MT 0123456789 illegal";
    // Must be measured before the file is registered, while the alias is still an unknown family.
    CCoord before = widthIn("Kit Test Alias Family", text);
    ASSERT_TRUE(registerFontFile(kRoboto, "Kit Test Alias Family"));
    CCoord aliased = widthIn("Kit Test Alias Family", text);
    CCoord own = widthIn("Roboto", text);
    EXPECT_GT(aliased, 0);
    EXPECT_DOUBLE_EQ(aliased, own);
    // Before registering, the name fell back to another face.
    EXPECT_NE(before, aliased);
    // Family names are matched without regard to case.
    EXPECT_DOUBLE_EQ(widthIn("kit test alias family", text), aliased);
}

// Covers both ways to fail: a file that exists but holds no font data, and a path with no file.
// Both give false.
TEST(Fonts, AFileThatIsNoFontIsRefused) {
    auto file = std::filesystem::temp_directory_path() / ("kit-notafont-" + std::to_string(getpid()) + ".ttf");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // file is offered for registering.
    std::ofstream(file) << "not a font";
    EXPECT_FALSE(registerFontFile(file.string(), "Whatever"));
    EXPECT_FALSE(registerFontFile("/nonexistent/font.ttf"));
    std::filesystem::remove(file);
}

TEST(Fonts, UnknownFamiliesAndTheKitFontsStillDrawText) {
    EXPECT_GT(widthIn("No Such Family At All", "abc"), 0);
    CBitmap scratch(1, 1);
    CDrawContext context(&scratch);
    for (CFontRef font : {kSystemFont, kNormalFontVeryBig, kNormalFontBig, kNormalFont, kNormalFontSmall,
                          kNormalFontSmaller, kNormalFontVerySmall}) {
        // Without a size argument the context takes over the size of the font itself.
        context.setFont(font);
        EXPECT_EQ(context.getFontSize(), font->getSize());
        EXPECT_GT(context.getStringWidth("abc"), 0);
    }
    EXPECT_EQ(kNormalFontBig->getSize(), 14);
}

TEST(Fonts, TheKitFontsAreNeverReleased) {
    // Five releases without a matching remember would destroy an ordinary counted object; the
    // shared fonts must stay usable for everyone else.
    for (int i = 0; i < 5; ++i)
        kNormalFont->forget();
    EXPECT_EQ(kNormalFont->getName(), "Arial");
    // A copy is an ordinary font with its own reference, so the caller releases it.
    CFontDesc* copy = kNormalFont->newCopy();
    EXPECT_EQ(copy->getSize(), 12);
    copy->forget();
}

TEST(Fonts, SetFontKeepsTheFontsOwnSizeAndStyleUnlessGiven) {
    CBitmap scratch(1, 1);
    CDrawContext context(&scratch);
    CFontDesc bold("Sans", 16, kBoldFace);
    context.setFont(&bold);
    EXPECT_EQ(context.getFontSize(), 16);
    EXPECT_EQ(context.getFontStyle(), kBoldFace);
    // A style of 0 is a real request for a plain face and overrides the bold of the font; it does
    // not mean "keep what the font has".
    context.setFont(&bold, 9, 0);
    EXPECT_EQ(context.getFontSize(), 9);
    EXPECT_EQ(context.getFontStyle(), 0);
}

} // namespace
