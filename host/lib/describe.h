// Readable texts for what a plug-in reports: identifiers, flags, categories.
#pragma once

#include "platform/vst2/aeffect_abi.h"

#include <string>

namespace korvane::host {

// The four characters of a code, first character from the most significant
// byte; empty when any of them is not printable.
std::string fourCCText(vst2::int32 code);
// The category's name ("synth", "effect", ...), "unknown" for any other value.
std::string categoryName(vst2::intptr category);
// Space-separated names of the set effect flags, unknown bits as one hex value.
std::string effectFlagNames(vst2::int32 flags);
// The same for pin flags.
std::string pinFlagNames(vst2::int32 flags);
// The text in double quotes, with quotes, backslashes and unprintable bytes escaped.
std::string quoted(const std::string& text);

} // namespace korvane::host
