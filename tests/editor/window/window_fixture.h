// An engine made as a host makes it, with its editor opened off screen on
// the bundle's own images, ways to find the window's views and to drive it.
#pragma once

#include "editor/gravelin3_editor.h"
#include "engine/korvane.h"
#include "platform/gui/testing.h"
#include "plugin/instance.h"
#include "tests/support/engine_fixture.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace window_test {

namespace kt = VSTGUI::testing;
using testing_support::Bytes;
using testing_support::chunkOf;

// Note, slide and accent bytes of a step of slot 0's record: slot 0 comes
// first, after the 120-byte header, its slot and count bytes.
inline Bytes slot0Step(const Bytes& chunk, int step) {
    const std::size_t at = 120 + 2 + 3 * std::size_t(step);
    return Bytes(chunk.begin() + std::ptrdiff_t(at), chunk.begin() + std::ptrdiff_t(at + 3));
}

class Window {
public:
    // `before` runs on the engine before the window opens.
    explicit Window(const std::function<void(Korvane&)>& before = {}, bool open = true) {
        VSTGUI::setResourcesFolder(KORVANE_RESOURCES_DIR);
        effect.reset(createEffectInstance(host.callback()));
        engine = static_cast<Korvane*>(effect.get());
        editor = static_cast<Gravelin3Editor*>(engine->m_editor);
        if (before)
            before(*engine);
        if (open)
            editor->open(nullptr);
    }
    ~Window() { VSTGUI::setResourcesFolder({}); }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    VSTGUI::CFrame* frame() const { return editor->getFrame(); }
    std::vector<kt::ViewInfo> tree() const { return kt::walk(frame()); }
    void idle(int times = 1) {
        for (int i = 0; i < times; ++i)
            editor->idle();
    }
    // The view of that class whose frame rectangle starts at (left, top),
    // hidden or not.
    template <class V = VSTGUI::CView>
    V* at(const char* className, int left, int top) const {
        return find<V>(className, left, top, false);
    }
    // The same among the shown views only.
    template <class V = VSTGUI::CView>
    V* shownAt(const char* className, int left, int top) const {
        return find<V>(className, left, top, true);
    }
    std::vector<kt::ViewInfo> all(const char* className) const {
        std::vector<kt::ViewInfo> out;
        for (const kt::ViewInfo& v : tree())
            if (v.shown && v.className == className)
                out.push_back(v);
        return out;
    }
    // The host's log since the last clear, as text.
    std::string hostLog() const { return kt::toString(host.log()); }
    void click(VSTGUI::CPoint where, VSTGUI::CButtonState buttons = VSTGUI::kLButton) {
        kt::click(frame(), where, buttons);
        idle();
    }
    void rightClick(VSTGUI::CPoint where) { click(where, VSTGUI::kRButton); }
    // Moves over a menu's row (20 px each from its top), then presses it.
    void chooseRow(const VSTGUI::CRect& menu, int row) {
        const VSTGUI::CPoint p(menu.left + 30, menu.top + 10 + 20 * row);
        kt::mouseMoved(frame(), p);
        click(p);
    }
    // Renders n samples in blocks of 512, as the host's audio thread does.
    void render(int n) {
        std::vector<float> left(512), right(512);
        float* out[2] = {left.data(), right.data()};
        for (int done = 0; done < n; done += 512)
            engine->processReplacing(nullptr, out, 512);
    }

    kt::RecordingHost host;
    std::unique_ptr<vst2::AudioEffect> effect;
    Korvane* engine = nullptr;
    Gravelin3Editor* editor = nullptr;

private:
    template <class V>
    V* find(const char* className, int left, int top, bool shownOnly) const {
        for (const kt::ViewInfo& v : tree())
            if ((v.shown || !shownOnly) && v.className == className && int(v.rect.left) == left &&
                int(v.rect.top) == top)
                return dynamic_cast<V*>(v.view);
        return nullptr;
    }
};

// A window on an engine already running at 44.1 kHz in blocks of 512, as the
// editing tests drive and render it; `before` runs once it runs.
class RunningWindow : public Window {
public:
    explicit RunningWindow(const std::function<void(Korvane&)>& before = {})
        : Window([&before](Korvane& k) {
              k.setSampleRate(44100.0f);
              k.setBlockSize(512);
              k.resume();
              if (before)
                  before(k);
          }) {}
};

} // namespace window_test
