// An engine made as a host makes it, with its editor opened off screen on
// the bundle's own images, and ways to find the window's views.
#pragma once

#include "editor/gravelin3_editor.h"
#include "engine/korvane.h"
#include "platform/gui/testing.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace window_test {

namespace kt = VSTGUI::testing;

class Window {
public:
    // `before` runs on the engine before the window opens.
    explicit Window(const std::function<void(Korvane&)>& before = {}, bool open = true) {
        VSTGUI::setResourcesFolder(KORVANE_RESOURCES_DIR);
        effect.reset(createEffectInstance(host.callback()));
        engine = static_cast<Korvane*>(effect.get());
        editor = engine->m_editor;
        if (before)
            before(*engine);
        if (open)
            editor->open(nullptr);
    }
    ~Window() { VSTGUI::setResourcesFolder({}); }

    VSTGUI::CFrame* frame() const { return editor->getFrame(); }
    std::vector<kt::ViewInfo> tree() const { return kt::walk(frame()); }
    void idle(int times = 1) {
        for (int i = 0; i < times; ++i)
            editor->idle();
    }
    // The view of that class whose frame rectangle starts at (left, top).
    template <class V = VSTGUI::CView>
    V* at(const char* className, int left, int top) const {
        for (const kt::ViewInfo& v : tree())
            if (v.className == className && int(v.rect.left) == left && int(v.rect.top) == top)
                return dynamic_cast<V*>(v.view);
        return nullptr;
    }
    // The host's log since the last clear, as text.
    std::string hostLog() const { return kt::toString(host.log()); }

    kt::RecordingHost host;
    std::unique_ptr<vst2::AudioEffect> effect;
    Korvane* engine = nullptr;
    Gravelin3Editor* editor = nullptr;
};

} // namespace window_test
