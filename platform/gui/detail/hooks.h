// The kit's seams for the test hooks: the test clock and the file selector's
// answer. Not part of the kit's API.
#pragma once

#include "platform/gui/cfileselector.h"

#include <functional>
#include <string>
#include <vector>

namespace VSTGUI::detail {

// The timers' clock: the steady clock unless the test clock is on (which
// starts at 0; running timers keep the time they had left).
void setTestClock(bool on);
bool testClockOn();
// The test clock's time (milliseconds).
uint64_t testClockTime();
// Fires the due timers up to `target` on the test clock.
void advanceTestClock(uint64_t target);

using FileSelectorHook = std::function<std::vector<std::string>(const CNewFileSelector&)>;
void setFileSelectorHook(FileSelectorHook hook);

} // namespace VSTGUI::detail
