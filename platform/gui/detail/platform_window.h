// What the frame needs of a platform window.
#pragma once

#include "platform/gui/cframe.h"

#include <memory>
#include <string>
#include <vector>

namespace VSTGUI::detail {

class PlatformWindow {
public:
    virtual ~PlatformWindow() = default;
    virtual void* handle() const = 0;
    // Reads and dispatches pending events without waiting.
    virtual void processEvents(CFrame& frame) = 0;
    // Shows these parts of the back buffer (frame coordinates).
    virtual void present(const std::vector<CRect>& areas, CBitmap* backBuffer) = 0;
    virtual std::string lastError() const = 0;
};

// Null with the reason when the window cannot be made.
std::unique_ptr<PlatformWindow> createPlatformWindow(CFrame& frame, void* parent, std::string& error);

} // namespace VSTGUI::detail
