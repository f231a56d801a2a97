// The window on a desktop: the editor in a host's top-level window on the X
// display, driven with the real pointer (XTest). CI runs these a second time
// under a window manager (scripts/with_window_manager.sh): there the first
// click into a window that is not focused goes to the manager's grab first,
// which focuses the window and replays the click into it.
#include "tests/editor/window/window_fixture.h"

#include <gtest/gtest.h>
// Xlib after gtest: its macros (None, Bool, ...) would clash.
#include "tests/support/x11_host.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace window_test;
using VSTGUI::CPoint;
using VSTGUI::CRect;

namespace {

class Desktop : public testing_support::X11Test {
protected:
    Desktop() : X11Test(621, 437, 0, 540) {}
    void SetUp() override {
        X11Test::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_NE(other.display, nullptr);
        ASSERT_TRUE(other.mapped) << "the other window was not shown within 10 s";
    }

    // The editor opened in the host's window; `before` runs on the engine
    // first.
    void open(const std::function<void(Korvane&)>& before = {}) {
        w = std::make_unique<window_test::Window>(before, false);
        ASSERT_TRUE(w->editor->open(host.handle())) << w->frame()->lastPlatformError();
        settle();
    }

    // Idles the editor until the condition holds (ten seconds at most:
    // sanitizer builds on a busy machine answer slowly).
    bool pumpUntil(const std::function<bool()>& done) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            w->idle();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // A few idles, for events on their way.
    void settle() {
        for (int i = 0; i < 10; ++i) {
            w->idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // The pointer to a point of the window, once the window has seen it.
    void moveTo(CPoint where) {
        host.movePointer(where);
        EXPECT_TRUE(pumpUntil([&] { return w->frame()->getCurrentMouseLocation() == where; }))
            << where.x << "," << where.y;
    }
    // Another application's window takes the focus: the user clicks into it.
    void focusElsewhere() {
        other.movePointer(CPoint(100, 75));
        other.click();
        settle();
    }
    std::vector<kt::ViewInfo> menus() const {
        std::vector<kt::ViewInfo> out;
        for (const kt::ViewInfo& v : w->tree())
            if (v.className == "Menu" && v.shown)
                out.push_back(v);
        return out;
    }
    CRect knobRect(int tag) const {
        for (const kt::ViewInfo& v : w->tree())
            if (v.className == "Knob" && v.tag == tag)
                return v.rect;
        ADD_FAILURE() << "no knob " << tag;
        return CRect();
    }

    testing_support::X11Host other{200, 150, 800, 600};
    std::unique_ptr<window_test::Window> w;
};

struct MenuCase {
    const char* name;
    CPoint rightClick;
    int row;
    const char* hostLog;
};

TEST_F(Desktop, AMenuRowChosenByTheFirstClickIntoTheWindowTakesEffect) {
    const MenuCase cases[] = {
        {"distortion: Valve", {230, 85}, 2, "automate(23, 0.5)"},
        {"pattern 3: select it", {70, 128}, 0, "automate(14, 0.0625)"},
    };
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        moveTo(c.rightClick);
        host.click(3);
        ASSERT_TRUE(pumpUntil([&] { return menus().size() == 1; }));
        const CRect menu = menus()[0].rect;
        const CPoint row(menu.left + 30, menu.top + 10 + 20 * c.row);
        focusElsewhere();
        moveTo(row);
        w->host.clear();
        host.click();
        EXPECT_TRUE(pumpUntil([&] { return menus().empty(); }));
        settle();
        EXPECT_EQ(w->hostLog(), c.hostLog);
        w.reset();
    }
}

TEST_F(Desktop, AKnobDraggedByTheFirstClickMovesFromItsOwnValue) {
    // Cutoff from 0.09375, as a user found it; resonance and delay time too.
    const std::pair<int, float> knobs[] = {{kCutOff, 0.09375f}, {kResonance, 0.5f}, {kDelayTime, 0.25f}};
    for (auto [tag, start] : knobs) {
        SCOPED_TRACE(tag);
        open([&, tag = tag, start = start](Korvane& k) { k.setParameter(tag, start); });
        const CRect r = knobRect(tag);
        const CPoint centre((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        focusElsewhere();
        moveTo(centre);
        w->host.clear();
        host.button(1, true);
        ASSERT_TRUE(pumpUntil([&] { return !w->host.log().empty(); }));
        // 40 pixels up in steps of 4: 31.25 of the knob's 100 units.
        for (int up = 4; up <= 40; up += 4)
            moveTo(CPoint(centre.x, centre.y - up));
        host.button(1, false);
        ASSERT_TRUE(pumpUntil([&] { return w->host.log().back().kind == kt::LogEntry::kEndEdit; })) << w->hostLog();
        settle();
        const std::vector<kt::LogEntry>& log = w->host.log();
        ASSERT_GE(log.size(), 3u) << w->hostLog();
        EXPECT_EQ(log.front().kind, kt::LogEntry::kBeginEdit) << w->hostLog();
        EXPECT_EQ(log.back().kind, kt::LogEntry::kEndEdit) << w->hostLog();
        float last = start;
        for (std::size_t i = 1; i + 1 < log.size(); ++i) {
            EXPECT_EQ(log[i].kind, kt::LogEntry::kAutomate) << w->hostLog();
            EXPECT_EQ(log[i].index, tag);
            EXPECT_GT(log[i].value, last) << w->hostLog();
            last = log[i].value;
        }
        EXPECT_NEAR(last, start + 0.3125f, 1e-6f) << w->hostLog();
        EXPECT_NEAR(w->engine->getParameter(tag), start + 0.3125f, 1e-6f);
        w.reset();
    }
}

TEST_F(Desktop, AHostThatIdlesInsideBeginEditGetsEveryEndEdit) {
    open();
    w->host.onBeginEdit = [](vst2::AEffect* effect, int32_t) {
        effect->dispatcher(effect, vst2::effEditIdle, 0, 0, nullptr, 0.f);
    };
    // The knobs a host of that kind was seen to lose the release on.
    for (int tag : {3, 4, 5, 6, 7, 8, 18, 19, 21, 24}) {
        SCOPED_TRACE(tag);
        const CRect r = knobRect(tag);
        moveTo(CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        w->host.clear();
        // Press and release queued together: a nested idle would read the
        // release while the press is still being handled.
        host.click();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(pumpUntil([&] { return !w->host.log().empty(); }));
        w->idle(2);
        EXPECT_EQ(w->hostLog(), "begin(" + std::to_string(tag) + ") end(" + std::to_string(tag) + ")");
    }
    w->host.onBeginEdit = nullptr;
}

TEST_F(Desktop, TheWindowShowsWhatTheEditorDraws) {
    open();
    focusElsewhere();
    ASSERT_TRUE(pumpUntil([&] {
        VSTGUI::CBitmap* shown = host.capture(621, 437);
        const bool same = kt::countDifferences(shown, w->frame()->getBackBuffer()) == 0;
        shown->forget();
        return same;
    }));
    // A picture of the screen around it, frame and all, to look at by eye.
    if (const char* shot = std::getenv("KORVANE_DESKTOP_SHOT")) {
        VSTGUI::CBitmap* screen = host.captureScreen(1280, 1024);
        EXPECT_TRUE(kt::writePNG(screen, shot));
        screen->forget();
    }
}

} // namespace
