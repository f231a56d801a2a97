// Names that are not UTF-8 (Latin-1 file names, broken bytes from a host or
// a saved project) and names far too long: the window draws every view
// around them, and the logo menu every row.
#include "editor/controls/touch_display.h"
#include "platform/gui/coptionmenu.h"
#include "platform/gui/detail/option_menu_popup.h"
#include "tests/editor/temp_home.h"
#include "tests/editor/window/window_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace window_test;
using testing_support::TempHome;
using VSTGUI::CColor;
using VSTGUI::CPoint;
using VSTGUI::CRect;

namespace {

constexpr int kLogoX = 225, kLogoY = 25;

struct Shot {
    int width = 0, height = 0;
    std::vector<CColor> pixels;
};

Shot shoot(VSTGUI::CFrame* frame) {
    kt::renderAll(frame);
    Shot s;
    s.width = int(frame->getViewSize().getWidth());
    s.height = int(frame->getViewSize().getHeight());
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            s.pixels.push_back(kt::pixel(frame, x, y));
    return s;
}

// Pixels that differ outside the rectangles.
int differencesOutside(const Shot& a, const Shot& b, const std::vector<CRect>& skip) {
    if (a.width != b.width || a.height != b.height)
        return -1;
    int n = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            bool skipped = false;
            for (const CRect& r : skip)
                skipped = skipped || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
            const std::size_t i = std::size_t(y * a.width + x);
            n += !skipped && !(a.pixels[i] == b.pixels[i]);
        }
    return n;
}

TouchDisplay* nameDisplay(Window& w) {
    return w.shownAt<TouchDisplay>("TouchDisplay", 86, 12);
}

// The display's rectangle in the window.
CRect displayRect(Window& w) {
    for (const kt::ViewInfo& v : w.tree())
        if (v.view == nameDisplay(w))
            return v.rect;
    return CRect();
}

// A pattern whose steps differ from a fresh engine's, named `name`.
std::unique_ptr<Korvane> source(const std::string& name) {
    auto k = testing_support::makeEngine();
    Pattern* p = k->getCurrentPattern();
    p->setStepNote(7, 0);
    p->setStepNote(3, 1);
    p->name = name;
    return k;
}

struct Way {
    const char* what;
    // Gives the window's current pattern the name; returns the name it should show.
    std::function<std::string(Window&, TempHome&, const std::string&)> give;
};

const Way kWays[] = {
    {"own pattern file",
     [](Window& w, TempHome& home, const std::string& name) {
         const std::string path = home.folder("files") + "/pattern.303";
         source(name)->exportPattern(path.c_str());
         w.editor->importPattern4(path);
         return name;
     }},
    {"ABL file name",
     [](Window& w, TempHome& home, const std::string& name) {
         const std::string path = home.folder("files") + "/" + name + ".pat";
         source("")->exportABL2Pattern(path.c_str());
         w.editor->importPattern4(path);
         return name.substr(0, 24);
     }},
    {"effSetProgramName",
     [](Window& w, TempHome&, const std::string& name) {
         std::string text = name;
         w.effect->dispatcher(vst2::effSetProgramName, 0, 0, text.data(), 0.0f);
         return name.substr(0, vst2::kVstMaxProgNameLen);
     }},
    {"chunk",
     [](Window& w, TempHome&, const std::string& name) {
         Bytes chunk = chunkOf(*source(name));
         w.engine->setChunk(chunk.data(), vst2::int32(chunk.size()), false);
         return name;
     }},
};

} // namespace

TEST(HostileNames, EveryViewIsDrawnAroundANameThatIsNotUtf8) {
    const std::string names[] = {
        "caf\xE9", // Latin-1
        "\xC4rger \xFC"
        "ber", // Latin-1, two of them
        "\xFF\xFE\xFD", // never UTF-8
        "ab\xC3", // cut inside a character
        "\xED\xA0\x80s", // a surrogate
        "a\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", // cut at
                                                                                                             // 24 bytes
    };
    for (const Way& way : kWays) {
        // The same way with a valid name of its own gives the reference shot.
        TempHome home;
        RunningWindow reference;
        way.give(reference, home, "Valid");
        reference.idle(2);
        ASSERT_NE(nameDisplay(reference), nullptr);
        const Shot valid = shoot(reference.frame());
        const CRect display = displayRect(reference);
        ASSERT_FALSE(display.isEmpty());
        for (const std::string& name : names) {
            SCOPED_TRACE(::testing::Message() << way.what << ": " << ::testing::PrintToString(name));
            RunningWindow w;
            const std::string shown = way.give(w, home, name);
            w.idle(2);
            ASSERT_NE(nameDisplay(w), nullptr);
            // The name stays as it came; only its drawing is made valid.
            EXPECT_EQ(nameDisplay(w)->getText(), shown);
            const Shot hostile = shoot(w.frame());
            EXPECT_EQ(differencesOutside(hostile, valid, {display}), 0);
        }
    }
}

namespace {

// The logo menu's pop-up, open: its levels' rectangles and the strings it drew.
struct OpenLogoMenu {
    std::vector<CRect> levels;
    std::vector<VSTGUI::testing::DrawOp> strings;
};

OpenLogoMenu openLogoMenu(Window& w, const std::vector<CPoint>& hovers = {}) {
    kt::click(w.frame(), CPoint(kLogoX, kLogoY));
    for (const CPoint& p : hovers)
        kt::mouseMoved(w.frame(), p);
    OpenLogoMenu open;
    VSTGUI::CView* popup = w.frame()->getModalView();
    if (!popup)
        return open;
    for (const auto& op : kt::drawnBy(popup)) {
        if (op.kind == VSTGUI::testing::DrawOp::kRect && op.style == VSTGUI::kDrawFilled &&
            op.colour == CColor(48, 48, 54, 245))
            open.levels.push_back(op.rect);
        if (op.kind == VSTGUI::testing::DrawOp::kString)
            open.strings.push_back(op);
    }
    return open;
}

} // namespace

TEST(HostileNames, TheLogoMenuDrawsEveryRowAfterANameThatIsNotUtf8) {
    for (const std::string name : {"a\xE9", "a\xFF\xFE", "a\xC3"}) {
        SCOPED_TRACE(::testing::PrintToString(name));
        Shot shots[2];
        std::vector<CRect> firstRow;
        for (int hostile = 0; hostile < 2; ++hostile) {
            TempHome home;
            const std::string top = "Documents/Mirrowdale/Korvane/Patterns/";
            home.file(top + (hostile ? name : std::string("ax")) + ".303");
            home.file(top + "b.303");
            home.file(top + "c.303");
            RunningWindow w;
            const OpenLogoMenu open = openLogoMenu(w);
            ASSERT_EQ(open.strings.size(), 3u);
            EXPECT_EQ(open.strings[1].text, "b");
            EXPECT_EQ(open.strings[2].text, "c");
            firstRow.push_back(open.strings[0].rect);
            shots[hostile] = shoot(w.frame());
        }
        // Only the hostile row itself looks different.
        EXPECT_EQ(differencesOutside(shots[0], shots[1], firstRow), 0);
    }
}

TEST(LongNames, TheBrowsersSubMenuCutsLongRowsToFitTheWindow) {
    TempHome home;
    const std::string longName(240, 'n');
    home.file("Documents/Mirrowdale/Korvane/Patterns/Sub/" + longName + ".303");
    home.file("Documents/Mirrowdale/Korvane/Patterns/Sub/short.303");
    RunningWindow w;
    const CRect window = w.frame()->getViewSize();
    // Over the row of Sub, the first row of the list that opens below the logo.
    const OpenLogoMenu open = openLogoMenu(w, {CPoint(kLogoX + 10, 41 + 2 + 9)});
    ASSERT_EQ(open.levels.size(), 2u);
    const CRect parent = open.levels[0], sub = open.levels[1];
    EXPECT_GE(sub.left, window.left);
    EXPECT_LE(sub.right, window.right);
    // Beside its parent, not over it.
    EXPECT_GE(sub.left, parent.right - VSTGUI::OptionMenuPopup::kPadding);
    ASSERT_EQ(open.strings.size(), 3u);
    const std::string& cut = open.strings[1].text;
    const std::string ellipsis = "\xE2\x80\xA6";
    ASSERT_GT(cut.size(), ellipsis.size());
    EXPECT_EQ(cut.substr(cut.size() - ellipsis.size()), ellipsis);
    EXPECT_EQ(cut.substr(0, cut.size() - ellipsis.size()), std::string(cut.size() - ellipsis.size(), 'n'));
    EXPECT_LE(open.strings[1].rect.right, sub.right);
    EXPECT_EQ(open.strings[2].text, "short");
    // The full title stays the item's; choosing it loads the file.
    auto* logo = w.shownAt<VSTGUI::COptionMenu>("COptionMenu", 210, 10);
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->getEntry(0)->getSubmenu()->getEntry(0)->getTitle(), longName);
}
