// Text as the kit draws it.
#pragma once

#include <string>
#include <string_view>

namespace VSTGUI::detail {

// The text with each stretch that is not UTF-8 (the longest start of a
// sequence that could still have become one, or a single stray byte)
// replaced by U+FFFD; valid text comes back as it was.
std::string validUtf8(std::string_view text);

} // namespace VSTGUI::detail
