// The images and fonts the window loads by file name from the bundle's Resources: every one is
// there, at the size its view's rectangle needs, with distinct looks for each state.
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// The folder comes from a macro that the build must define as a path string, so the tests look at
// the files on disk.
const std::filesystem::path kResources = KORVANE_RESOURCES_DIR;

// For a strip, height is that of the whole file and not of one frame: the big knob's is 64 * 101 =
// 6464.
struct Expected {
    std::string name;
    int width;
    int height;
};

// Sizes follow the window's rectangles: a view draws its image 1:1 into its rectangle.
std::vector<Expected> expectedImages() {
    // clang-format off
    std::vector<Expected> e = {
        {"background.png", 621, 437},                 // the frame
        {"TB1 brighter.png", 64, 64 * 101},           // big knobs: 101 frames, one per unit 0..100
        {"TB1 brighter small.png", 50, 50 * 101},     // small knobs
        {"patterndisplay.png", 111, 34},              // (86,12)-(197,46)
        {"LOGO KV 41x41 orange.png", 31, 31},         // (210,10)-(241,41)
        {"switch1.png", 12, 12},                      // one of three positions of (440,8)-(452,44)
        {"arrowup.png", 12, 12}, {"arrowdown.png", 12, 12},           // tempo box, 24 high
        {"smallarrowup.png", 10, 10}, {"smallarrowdown.png", 10, 10}, // steps box, 21 high
        {"piano2.png", 51, 18},                       // (120,118)-(171,136)
        {"Sawtooth border.png", 35, 35}, {"orange border1.png", 35, 35}, {"square orange border.fw.png", 35, 35},
        {"steps-normal.png", 16, 16}, {"steps-pressed.png", 16, 16}, {"steps-active.png", 16, 16},
        {"moins.png", 14, 14}, {"moins1.png", 14, 14}, {"moins2.png", 14, 14},
        {"plus.png", 14, 14}, {"plus1.png", 14, 14}, {"plus2.png", 14, 14},
        {"arrowleftnormal.png", 14, 14}, {"arrowleftpressed.png", 14, 14},
        {"arrowrightnormal.png", 14, 14}, {"arrowrightpressed.png", 14, 14},
        {"bluetoggle 3.png", 36, 36}, {"bluetoggle 4.png", 36, 36}, {"bluetoggle 5.png", 36, 36},
        {"orangetoggle 2.png", 36, 36}, {"orangetoggle 3.png", 36, 36},
        {"push blue serum like.png", 16, 16}, {"push blue serum like1.png", 16, 16},
        {"push blue serum like2.png", 16, 16}, {"push orange serum like1.png", 16, 16},
        {"push orange serum like2.png", 16, 16},
        {"pianobackground.png", 622, 141},            // (0,244)-(622,385)
        {"whitekey.png", 17, 2 * 128},                // 35 keys of 17 fill 595 of the 608-wide keyboard
        {"blackkey.png", 10, 2 * 80},
        {"checkmark.png", 12, 12},                    // menu rows' 12 x 12 square
    };
    // clang-format on
    for (const char* stem :
         {"backward orange border", "new rec", "play orange border", "stop orange border", "forward orange border"}) {
        // Five stems by three suffixes give 15 files. The suffix is joined to the stem without a
        // space, as in "new rec1.png".
        for (const char* suffix : {".png", "1.png", "2.png"}) {
            e.push_back({std::string(stem) + suffix, 35, 35});
        }
    }
    // These 64 names and the eight below differ in letter case ("Pat1 State 1.png", "PAT A STATE
    // 1.png"), which matters on a case-sensitive file system.
    for (int n = 1; n <= 32; ++n) {
        e.push_back({"Pat" + std::to_string(n) + " State 1.png", 16, 16});
        e.push_back({"Pat" + std::to_string(n) + " State 2.png", 16, 16});
    }
    for (char bank = 'A'; bank <= 'D'; ++bank) {
        e.push_back({std::string("PAT ") + bank + " STATE 1.png", 16, 16});
        e.push_back({std::string("PAT ") + bank + " STATE 2.png", 16, 16});
    }
    // The table's 41 rows, 15 stem files, 64 pattern cells and 8 bank tabs make 128, the number
    // the size test expects. Adding an image means changing that number too.
    return e;
}

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// On failure cairo hands back a surface in an error state instead of a null pointer, so a caller
// must ask cairo_surface_status to notice a missing or broken file. The returned owner destroys
// the surface either way.
Surface load(const std::string& name) {
    return Surface(cairo_image_surface_create_from_png((kResources / name).c_str()), &cairo_surface_destroy);
}

// The pixels of one horizontal band of an image, as stored.
std::vector<std::uint32_t> band(cairo_surface_t* s, int y0, int rows) {
    // Cairo requires a flush before its pixel memory is read directly, so that pending drawing has
    // reached it.
    cairo_surface_flush(s);
    // The stride is in bytes and may exceed 4 * w, because cairo can pad its rows.
    const int w = cairo_image_surface_get_width(s), stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    std::vector<std::uint32_t> out;
    for (int y = y0; y < y0 + rows; ++y) {
        // The offset is computed on the byte pointer and cast afterwards; stepping a 32-bit
        // pointer by the stride would go four times too far. Each pixel is taken as one 32-bit
        // word.
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        out.insert(out.end(), row, row + w);
    }
    // Row padding is left out, so comparing two bands compares their pixels and nothing else.
    return out;
}

std::vector<std::uint32_t> pixels(cairo_surface_t* s) {
    return band(s, 0, cairo_image_surface_get_height(s));
}

// Reads the raw header bytes without cairo, so the check is about the file itself and not about
// what a decoder makes of it.
TEST(ArtworkFiles, EveryNamedImageIsAPngOfItsViewsSize) {
    const auto expected = expectedImages();
    EXPECT_EQ(expected.size(), 128u);
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        std::ifstream in(kResources / e.name, std::ios::binary);
        // A missing file ends the whole test here, while a wrong size below is only recorded and
        // the loop goes on.
        ASSERT_TRUE(in) << "missing from " << kResources;
        // 24 bytes reach just past the height: 8 of signature, 4 of chunk length, 4 of chunk type,
        // 4 of width and 4 of height.
        std::array<unsigned char, 24> head{};
        in.read(reinterpret_cast<char*>(head.data()), head.size());
        ASSERT_EQ(in.gcount(), 24);
        const std::array<unsigned char, 8> magic{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        EXPECT_TRUE(std::equal(magic.begin(), magic.end(), head.begin()));
        // PNG stores integers with the high byte first. A width of 621 is stored as 0, 0, 2, 109,
        // and 2 * 256 + 109 = 621.
        auto be32 = [&head](int at) {
            return int(head[at]) << 24 | int(head[at + 1]) << 16 | int(head[at + 2]) << 8 | int(head[at + 3]);
        };
        EXPECT_EQ(std::string(head.begin() + 12, head.begin() + 16), "IHDR");
        EXPECT_EQ(be32(16), e.width);
        EXPECT_EQ(be32(20), e.height);
    }
}

TEST(ArtworkFiles, EveryImageShowsSomethingAndTheWindowBackgroundIsOpaque) {
    for (const Expected& e : expectedImages()) {
        SCOPED_TRACE(e.name);
        Surface s = load(e.name);
        ASSERT_EQ(cairo_surface_status(s.get()), CAIRO_STATUS_SUCCESS);
        int visible = 0, opaque = 0;
        const auto px = pixels(s.get());
        for (std::uint32_t p : px) {
            // The top byte of a 32-bit cairo pixel is its alpha, and each true comparison adds 1.
            // Pixels with an alpha of 32 or less count as not visible.
            visible += (p >> 24) > 32;
            opaque += (p >> 24) == 255;
        }
        // More than a twentieth of the pixels must be visible. A 12 x 12 image has 144 pixels and
        // 144 / 20 is 7, so it needs at least 8.
        EXPECT_GT(visible, int(px.size()) / 20) << "next to nothing drawn";
        if (e.name == "background.png" || e.name == "pianobackground.png") {
            EXPECT_EQ(opaque, int(px.size())) << "a panel must cover everything behind it";
        }
    }
}

// The iterator does not descend into subfolders; a subfolder is itself an entry and fails the
// regular file check.
TEST(ArtworkFiles, NothingButTheResourcesInTheFolder) {
    // No source folders copied along, no half-written files left by an interrupted run.
    for (const auto& entry : std::filesystem::directory_iterator(kResources)) {
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_TRUE(entry.is_regular_file());
        EXPECT_NE(entry.path().extension(), ".part");
    }
}

TEST(ArtworkStrips, KnobFramesAreSquareAndEveryStepTurnsTheKnob) {
    for (const char* name : {"TB1 brighter.png", "TB1 brighter small.png"}) {
        SCOPED_TRACE(name);
        Surface s = load(name);
        const int side = cairo_image_surface_get_width(s.get());
        // Integer division drops a remainder, so the next check multiplies back to prove that the
        // height is a whole number of square frames: 6464 / 64 = 101 exactly.
        const int frames = cairo_image_surface_get_height(s.get()) / side;
        ASSERT_EQ(frames * side, cairo_image_surface_get_height(s.get()));
        ASSERT_EQ(frames, 101);
        auto previous = band(s.get(), 0, side);
        for (int f = 1; f < frames; ++f) {
            auto frame = band(s.get(), f * side, side);
            // Only neighbouring frames are compared. That is enough to show that one unit of the
            // control's value changes the picture, but two frames further apart could still be
            // equal.
            EXPECT_NE(frame, previous) << "frame " << f << " repeats frame " << f - 1;
            previous = std::move(frame);
        }
    }
}

TEST(ArtworkStrips, KeysHaveAnUnlitAndADifferentLitFrame) {
    for (const char* name : {"whitekey.png", "blackkey.png"}) {
        SCOPED_TRACE(name);
        Surface s = load(name);
        // The two frames are stacked, so the second starts at half the height: at row 128 for the
        // white key and at row 80 for the black one.
        const int half = cairo_image_surface_get_height(s.get()) / 2;
        EXPECT_NE(band(s.get(), 0, half), band(s.get(), half, half));
    }
}

TEST(ArtworkStates, EachLookOfAControlDiffersFromTheOthers) {
    // Sets that one view shows by state: the user must see every change.
    const std::vector<std::vector<std::string>> sets = {
        {"push blue serum like.png", "push blue serum like1.png", "push blue serum like2.png",
         "push orange serum like1.png", "push orange serum like2.png"},
        {"bluetoggle 3.png", "bluetoggle 4.png", "bluetoggle 5.png", "orangetoggle 2.png", "orangetoggle 3.png"},
        {"steps-normal.png", "steps-pressed.png", "steps-active.png"},
        {"moins1.png", "moins2.png", "moins.png"},
        {"plus1.png", "plus2.png", "plus.png"},
        {"arrowleftnormal.png", "arrowleftpressed.png"},
        {"arrowrightnormal.png", "arrowrightpressed.png"},
        {"Sawtooth border.png", "orange border1.png", "square orange border.fw.png"},
        {"backward orange border.png", "backward orange border1.png", "backward orange border2.png"},
        {"new rec.png", "new rec1.png", "new rec2.png"},
        {"play orange border.png", "play orange border1.png", "play orange border2.png"},
        {"stop orange border.png", "stop orange border1.png", "stop orange border2.png"},
        {"forward orange border.png", "forward orange border1.png", "forward orange border2.png"},
        {"arrowup.png", "arrowdown.png"},
        {"smallarrowup.png", "smallarrowdown.png"},
    };
    for (const auto& set : sets) {
        for (size_t i = 0; i < set.size(); ++i) {
            // Starting j after i takes each pair once and skips comparing an image with itself; a
            // set of five gives ten pairs. The temporary surfaces live until the end of the
            // statement, and pixels has copied their data by then.
            for (size_t j = i + 1; j < set.size(); ++j) {
                EXPECT_NE(pixels(load(set[i]).get()), pixels(load(set[j]).get())) << set[i] << " / " << set[j];
            }
        }
    }
    // Every pattern cell and bank tab is told apart from the others and from its lit self.
    std::vector<std::vector<std::uint32_t>> seen;
    // The order matters: names[k] must belong to seen[k], because the failure message below uses
    // the same index for both.
    std::vector<std::string> names;
    for (int n = 1; n <= 32; ++n) {
        for (int state = 1; state <= 2; ++state) {
            names.push_back("Pat" + std::to_string(n) + " State " + std::to_string(state) + ".png");
        }
    }
    for (char bank = 'A'; bank <= 'D'; ++bank) {
        for (int state = 1; state <= 2; ++state) {
            names.push_back(std::string("PAT ") + bank + " STATE " + std::to_string(state) + ".png");
        }
    }
    // 72 images are compared pairwise, 72 * 71 / 2 = 2556 comparisons. An unlit number and an
    // unlit letter are among the pairs, so the label alone has to tell those apart.
    for (const std::string& name : names) {
        auto px = pixels(load(name).get());
        for (size_t k = 0; k < seen.size(); ++k) {
            EXPECT_NE(px, seen[k]) << name << " looks like " << names[k];
        }
        // Stored after the comparisons, so that an image does not meet itself.
        seen.push_back(std::move(px));
    }
}

struct FontCase {
    const char* file;
    const char* style;
};

// The lookup file names and the family name inside the fonts differ, so the test checks the family
// and style that FreeType reads and not the file name.
TEST(ArtworkFonts, BothFontFilesAreTheCondensedFaceUnderTheirLookupNames) {
    FT_Library ft = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&ft), 0);
    for (const FontCase& c : {FontCase{"TCCEB.TTF", "Bold"}, FontCase{"TCCM.TTF", "Regular"}}) {
        SCOPED_TRACE(c.file);
        std::ifstream in(kResources / c.file, std::ios::binary);
        ASSERT_TRUE(in);
        std::array<unsigned char, 4> sfnt{};
        in.read(reinterpret_cast<char*>(sfnt.data()), 4);
        // These four bytes are the version tag 1.0 of a font with TrueType outlines. An OpenType
        // font with CFF outlines starts with "OTTO" and would fail here.
        EXPECT_EQ(sfnt, (std::array<unsigned char, 4>{0, 1, 0, 0})) << "not a TrueType file";
        FT_Face face = nullptr;
        ASSERT_EQ(FT_New_Face(ft, (kResources / c.file).c_str(), 0, &face), 0);
        EXPECT_STREQ(face->family_name, "Roboto Condensed");
        EXPECT_STREQ(face->style_name, c.style);
        // The labels need every character the window writes.
        for (char ch : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789#+-/ ")) {
            // FreeType returns glyph index 0 for a character the font does not map, so any other
            // index means that the font has a glyph for it. The space at the end of the list is
            // checked as well.
            EXPECT_NE(FT_Get_Char_Index(face, FT_ULong(ch)), 0u) << ch;
        }
        // The face goes before the library that created it; the library stays open for the next
        // font.
        FT_Done_Face(face);
    }
    FT_Done_FreeType(ft);
}

TEST(ArtworkFonts, TheLicenceTravelsWithTheFonts) {
    std::ifstream in(kResources / "FONTS-LICENSE.txt");
    ASSERT_TRUE(in);
    // The extra parentheses around the first argument keep the line from being parsed as a
    // function declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* must : {"TCCEB.TTF", "TCCM.TTF", "Roboto Condensed", "Google", "Apache License",
                             "TERMS AND CONDITIONS FOR USE, REPRODUCTION, AND DISTRIBUTION"}) {
        // Each missing phrase is reported on its own, so one run names all the gaps in the licence
        // file.
        EXPECT_NE(text.find(must), std::string::npos) << must;
    }
}

} // namespace
