// What a control tells its listener of the user's changes; a light header,
// so that a listener's own header needs none of the views.
#pragma once

#include "platform/gui/basics.h"

#include <cstdint>

namespace VSTGUI {

class CControl;

class IControlListener {
public:
    virtual ~IControlListener() = default;
    virtual void valueChanged(CControl* control) = 0;
    virtual int32_t controlModifierClicked(CControl* /*control*/, CButtonState /*buttons*/) { return 0; }
    virtual void controlBeginEdit(CControl* /*control*/) {}
    virtual void controlEndEdit(CControl* /*control*/) {}
};

} // namespace VSTGUI
