// A plain X11 window to hand a plug-in's editor as its parent, as a Linux
// host does. Xlib is loaded at run time, so the validator needs no X
// libraries to build or to run its other checks.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvane::host::check {

class ParentWindow {
public:
    // Null with the reason when there is no display to open a window on.
    static std::unique_ptr<ParentWindow> open(int width, int height, std::string& why);
    ~ParentWindow();
    ParentWindow(const ParentWindow&) = delete;
    ParentWindow& operator=(const ParentWindow&) = delete;

    // The window id as the editor expects it.
    void* handle() const;
    // Handles the window's pending events.
    void pump();
    // Waits until the X server has handled every request sent so far.
    void sync();
    // What the window shows from its top left corner, as rows of 0xAARRGGBB
    // pixels (alpha 255), even where other windows cover it (where the
    // server has Composite); empty when the server gives no image.
    std::vector<std::uint32_t> capture(int width, int height);
    // A click at (x, y) of the window with button 1 (left) or 3 (right),
    // delivered to the child window under that point as a user's press and
    // release would be. False when no child window lies there.
    bool click(int x, int y, int button = 1);
    // The pointer moved to (x, y), delivered the same way.
    bool move(int x, int y);

private:
    ParentWindow() = default;
    // The child window under a point of the window, and the point in its coordinates.
    struct Target {
        unsigned long root = 0, window = 0;
        int x = 0, y = 0;
    };
    std::optional<Target> childAt(int x, int y);
    struct Xlib;
    std::unique_ptr<Xlib> m_x;
    void* m_display = nullptr;
    unsigned long m_window = 0;
};

} // namespace korvane::host::check
