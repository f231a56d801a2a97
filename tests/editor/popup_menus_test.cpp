/*
 * Lays out the popup menus at chosen points and runs their rows against an engine, checking both
 * the calls made to the window's side and the state left behind. Host stands in for that side: it
 * logs each callback, and its automate also feeds the value back into the engine. The command
 * table starts each case from a new engine with a filled song, takes the chunk and the current
 * line as a baseline, calls runRow, then compares the log and runs the case's own check.
 */
#include "editor/popup_menus.h"
#include "engine/korvane.h"
#include "tests/support/engine_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace pm = popup_menus;
using pm::MenuKind;
using testing_support::makeEngine;

namespace {

using testing_support::Bytes;
using testing_support::chunkOf;

// A step's values copied out of the pattern, so a line read before an edit can still be compared
// after the pattern has been changed in place.
struct Line {
    int note;
    bool slide;
    bool accent;
    bool operator==(const Line&) const = default;
};

// A null pattern gives an empty line. Only the steps within the pattern's current length are read.
std::vector<Line> lineOf(const Pattern* p) {
    std::vector<Line> v;
    for (int i = 0; p && i < p->getNBStep(); ++i) {
        const Step* s = p->getStep(i);
        v.push_back({s->getNote(), s->getSlide(), s->getAccent()});
    }
    return v;
}

// A song whose slots all differ, so that every copy, paste and clear shows.
void fillSong(Korvane& k) {
    for (int slot = 0; slot < 32; ++slot) {
        Pattern* p = k.m_song->getPattern(slot);
        for (int i = 0; i < p->getNBStep(); ++i) {
            // Notes stay within 1 to 60, so no step is a rest: slot 3, step 2 gives 1 + 27 % 60 =
            // 28. As 7 and 60 share no factor, the first step alone already differs between the 32
            // slots.
            p->setStepNote(1 + (slot * 7 + i * 3) % 60, i);
            p->setStepSlide((slot + i) % 3 == 0, i);
            p->setStepAccent((slot + i) % 4 == 0, i);
        }
    }
}

// The host's side of the menus: each call logged; automation runs the
// engine's setParameter as the VST 2 base does.
struct Host {
    Korvane& k;
    std::vector<std::string> log;
    pm::MenuHost host;
    // The callbacks capture this, so a Host must stay where it was built: a copy would still log
    // into the first one.
    explicit Host(Korvane& engine) : k(engine) {
        // A stream prints 0.3125 and 0 without padding, where std::to_string would give 0.312500
        // and 0.000000; the expected strings rely on the short form.
        auto num = [](float v) {
            std::ostringstream s;
            s << v;
            return s.str();
        };
        host.automate = [this, num](int index, float value) {
            log.push_back("automate(" + std::to_string(index) + ", " + num(value) + ")");
            // Logged first, applied second: the engine has already taken the new value when
            // automate returns to the menu code.
            k.setParameter(index, value);
        };
        host.requestPattern = [this, num](float v) { log.push_back("request(" + num(v) + ")"); };
        host.confirmPattern = [this] { log.push_back("confirm"); };
        host.importFromMenu = [this](int row) { log.push_back("import(" + std::to_string(row) + ")"); };
        host.importIntoSlot = [this](int slot) { log.push_back("importInto(" + std::to_string(slot) + ")"); };
        host.exportAs = [this](import_export::ExportFormat f) {
            log.push_back("export(" + std::to_string(int(f)) + ")");
        };
        host.refresh = [this] { log.push_back("refresh"); };
    }
    // Joins the log with single spaces, so one string comparison fixes the order and the number of
    // calls. No calls give an empty string.
    std::string calls() const {
        std::string s;
        for (const std::string& c : log)
            s += (s.empty() ? "" : " ") + c;
        return s;
    }
};

} // namespace

TEST(PopupMenus, RowsCheckmarkAndPlacement) {
    struct Case {
        MenuKind kind;
        VSTGUI::CPoint where;
        VSTGUI::CRect rect;
    };
    // The clamped menus end at 621 on the right and 437 at the bottom: Disto at {600, 420} gets
    // left 621 - 100 = 521 and top 437 - 86 = 351. Fractions are dropped, so 230.7 becomes 230.
    // For the others the point's y is the bottom edge: Export has 5 rows, 105 high, and starts at
    // 400 - 105 = 295.
    const Case cases[] = {
        // Kept inside the window by their real heights (86 and 125).
        {MenuKind::Disto, {600, 420}, {521, 351, 621, 437}},
        {MenuKind::Disto, {10, 20}, {10, 20, 110, 106}},
        {MenuKind::Disto, {230.7, 351.5}, {230, 351, 330, 437}},
        {MenuKind::Pattern, {10, 400}, {10, 312, 110, 437}},
        {MenuKind::Pattern, {600, 300}, {521, 300, 621, 425}},
        {MenuKind::Pattern, {30, 110}, {30, 110, 130, 235}},
        // Above the point, never moved.
        {MenuKind::Random, {190, 400}, {190, 275, 290, 400}},
        {MenuKind::Import, {303, 400}, {303, 335, 443, 400}},
        {MenuKind::Export, {345, 400}, {345, 295, 485, 400}},
    };
    for (const Case& c : cases) {
        const pm::MenuLayout m = pm::layoutMenu(c.kind, c.where);
        EXPECT_EQ(m.rect, c.rect) << int(c.kind) << " at " << c.where.x << ", " << c.where.y;
        // Ties the height to the row count, so a row added without making the menu taller fails
        // here.
        EXPECT_EQ(int(m.rect.getHeight()), int(m.rows.size()) * 20 + (c.kind == MenuKind::Disto ? 6 : 5));
    }

    // The last argument is the slot, and the title row shows it as given, counting from 0.
    EXPECT_EQ(pm::layoutMenu(MenuKind::Pattern, {0, 0}, 0.0f, 11).rows,
              (std::vector<std::string>{"pattern 11", "clear", "copy", "paste", "random", "import"}));
    EXPECT_EQ(pm::layoutMenu(MenuKind::Export, {0, 0}).rows.back(), "export Bank");
    EXPECT_EQ(pm::layoutMenu(MenuKind::Import, {0, 0}).rows[1], "import pattern+params");

    // The checkmark is on the type the engine runs, 1.0 included.
    struct Check {
        float value;
        int row;
    };
    // Each type covers a quarter of the range: 0.74 * 4 = 2.96 gives row 2. Values outside 0 to 1
    // go to the nearest end row, and 1.0 belongs to row 3 instead of a fifth one. NaN checks no
    // row.
    const Check checks[] = {{0.0f, 0},  {0.2f, 0}, {0.25f, 1}, {0.5f, 2}, {0.74f, 2},
                            {0.75f, 3}, {1.0f, 3}, {-0.1f, 0}, {1.5f, 3}, {std::nanf(""), -1}};
    for (const Check& c : checks) {
        EXPECT_EQ(pm::layoutMenu(MenuKind::Disto, {0, 0}, c.value).checkedRow, c.row) << c.value;
        EXPECT_EQ(pm::layoutMenu(MenuKind::Random, {0, 0}, c.value).checkedRow, -1);
    }
    EXPECT_EQ(pm::layoutMenu(MenuKind::Disto, {0, 0}).rows[3], "UltraCrunch");
}

// Every row of every menu: what it asks of the window and what it does to
// the engine.
TEST(PopupMenus, EveryRowsCommand) {
    using Check = std::function<void(Korvane & k, const Bytes& before, const std::vector<Line>& current)>;
    auto unchanged = [](Korvane& k, const Bytes& before, const std::vector<Line>&) { EXPECT_EQ(chunkOf(k), before); };
    // Builds a check for one attribute: 0 is the note, 1 the slide, 2 the accent. That attribute
    // has to change somewhere in the line while the other two stay equal at each step.
    auto notesOnly = [](int type) {
        return [type](Korvane& k, const Bytes&, const std::vector<Line>& old) {
            const std::vector<Line> now = lineOf(k.getCurrentPattern());
            ASSERT_EQ(now.size(), old.size());
            int changed = 0;
            for (std::size_t i = 0; i < now.size(); ++i) {
                const Line& a = old[i];
                const Line& b = now[i];
                changed += type == 0 ? a.note != b.note : type == 1 ? a.slide != b.slide : a.accent != b.accent;
                // The chosen attribute is exempt from the comparison: for type 0 both sides become
                // 0, and below the type test makes the condition true by itself.
                EXPECT_EQ(type == 0 ? 0 : a.note, type == 0 ? 0 : b.note);
                EXPECT_EQ(type == 1 || a.slide == b.slide, true);
                EXPECT_EQ(type == 2 || a.accent == b.accent, true);
            }
            // One changed step is enough, since a random draw may give a step the value it already
            // had.
            EXPECT_GT(changed, 0);
        };
    };
    // The parameters change at once, seen in the chunk's first 120 bytes, but the line is still
    // the old one. Even with a randomize request pending it stays so, because no block is rendered
    // here.
    auto params = [](bool randomiseRequested) {
        return [randomiseRequested](Korvane& k, const Bytes& before, const std::vector<Line>& old) {
            const Bytes now = chunkOf(k);
            EXPECT_NE(Bytes(now.begin(), now.begin() + 120), Bytes(before.begin(), before.begin() + 120));
            EXPECT_EQ(lineOf(k.getCurrentPattern()), old);
            EXPECT_EQ(k.m_randomizeRequested.load(), randomiseRequested);
        };
    };
    struct Case {
        MenuKind kind;
        int row;
        int slot;
        const char* calls;
        Check check;
    };
    // Disto sends row / 4 and a pattern switch sends slot / 32, so slot 10 gives 0.3125. A row
    // just past a menu's end, or slot 32 or -1, must call nothing and leave the chunk as it was.
    // An empty check means that only the calls are compared.
    const Case cases[] = {
        {MenuKind::Disto, 0, 0, "automate(23, 0)", {}},
        {MenuKind::Disto, 1, 0, "automate(23, 0.25)",
         [](Korvane& k, const Bytes&, const std::vector<Line>&) { EXPECT_EQ(k.m_distoType.load(), 1); }},
        {MenuKind::Disto, 3, 0, "automate(23, 0.75)", {}},
        {MenuKind::Disto, 4, 0, "", unchanged},
        {MenuKind::Random, 0, 0, "",
         [](Korvane& k, const Bytes& before, const std::vector<Line>&) {
             EXPECT_TRUE(k.m_randomizeRequested.load()); // at the next block start
             EXPECT_EQ(chunkOf(k), before);
         }},
        {MenuKind::Random, 1, 0, "", notesOnly(0)},
        {MenuKind::Random, 2, 0, "", notesOnly(1)},
        {MenuKind::Random, 3, 0, "", notesOnly(2)},
        {MenuKind::Random, 4, 0, "", params(false)},
        {MenuKind::Random, 5, 0, "", params(true)},
        {MenuKind::Random, 6, 0, "", unchanged},
        {MenuKind::Import, 0, 0, "import(0)", unchanged},
        {MenuKind::Import, 2, 0, "import(2)", unchanged},
        {MenuKind::Import, 3, 0, "", unchanged},
        {MenuKind::Export, 0, 0, "export(0)", unchanged},
        {MenuKind::Export, 4, 0, "export(4)", unchanged},
        {MenuKind::Export, 5, 0, "", unchanged},
        // Stopped: the engine switches at once, and the selector is told.
        {MenuKind::Pattern, 0, 10, "request(0.3125) automate(14, 0.3125) confirm",
         [](Korvane& k, const Bytes&, const std::vector<Line>&) {
             EXPECT_EQ(k.m_currentPatternIndex.load(), 10);
             EXPECT_EQ(k.getCurrentPattern(), k.m_song->getPattern(10));
         }},
        {MenuKind::Pattern, 1, 3, "refresh",
         [](Korvane& k, const Bytes&, const std::vector<Line>&) {
             EXPECT_EQ(lineOf(k.m_song->getPattern(3)), std::vector<Line>(16, Line{25, false, false}));
             // The neighbouring slot shows that the clear kept to its own slot.
             EXPECT_NE(lineOf(k.m_song->getPattern(4)), std::vector<Line>(16, Line{25, false, false}));
         }},
        {MenuKind::Pattern, 1, 0, "refresh", // the current slot: refreshed, so no stale cell is shown
         [](Korvane& k, const Bytes&, const std::vector<Line>&) {
             EXPECT_EQ(lineOf(k.getCurrentPattern()), std::vector<Line>(16, Line{25, false, false}));
         }},
        {MenuKind::Pattern, 2, 3, "",
         [](Korvane& k, const Bytes&, const std::vector<Line>&) {
             EXPECT_EQ(lineOf(k.m_clipboard), lineOf(k.m_song->getPattern(3)));
         }},
        {MenuKind::Pattern, 4, 5, "",
         [](Korvane& k, const Bytes& before, const std::vector<Line>&) {
             EXPECT_NE(chunkOf(k), before); // slot 5 at once, not at the next block
             EXPECT_FALSE(k.m_randomizeRequested.load());
         }},
        {MenuKind::Pattern, 5, 7, "importInto(7)", unchanged},
        {MenuKind::Pattern, 6, 7, "", unchanged},
        {MenuKind::Pattern, 1, 32, "", unchanged},
        {MenuKind::Pattern, 1, -1, "", unchanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "menu " << int(c.kind) << " row " << c.row << " slot " << c.slot);
        // A new engine for each case, so no clipboard, pending request or slot choice carries
        // over.
        auto k = makeEngine();
        fillSong(*k);
        Host host(*k);
        // Taken after the song is filled and before the row runs; in any other order the checks
        // would compare against the wrong state.
        const Bytes before = chunkOf(*k);
        const std::vector<Line> current = lineOf(k->getCurrentPattern());
        pm::runRow(*k, host.host, c.kind, c.row, c.slot);
        EXPECT_EQ(host.calls(), c.calls);
        // Calling an empty std::function would throw.
        if (c.check)
            c.check(*k, before, current);
    }
}

TEST(PopupMenus, CopyThenPasteIntoTheCurrentSlot) {
    auto k = makeEngine();
    fillSong(*k);
    Host host(*k);
    pm::runRow(*k, host.host, MenuKind::Pattern, 2, 3);
    pm::runRow(*k, host.host, MenuKind::Pattern, 3, 0);
    // The single refresh comes from the paste; the copy changes nothing on screen.
    EXPECT_EQ(host.calls(), "refresh");
    EXPECT_EQ(lineOf(k->getCurrentPattern()), lineOf(k->m_song->getPattern(3)));
    // Paste writes into slot 0's own Pattern, so the current pattern is still the same object.
    EXPECT_EQ(k->getCurrentPattern(), k->m_song->getPattern(0));
}

TEST(PopupMenus, ASwitchWhilePlayingWaitsForTheEngine) {
    auto k = makeEngine();
    Host host(*k);
    // Internal sync with the flag set by hand gives a playing engine without rendering a block.
    k->setParameter(kSyncType, 0.5f); // internal
    k->m_internalPlaying = true;
    pm::runRow(*k, host.host, MenuKind::Pattern, 0, 6);
    // 6 / 32 = 0.1875. No confirm follows, because the switch is only pending and the current
    // index is still 0.
    EXPECT_EQ(host.calls(), "request(0.1875) automate(14, 0.1875)");
    EXPECT_EQ(k->m_currentPatternIndex.load(), 0);
    EXPECT_TRUE(k->m_switchPending.load());
}
