// The desktop's file chooser (zenity, else kdialog), run as a child process.
#pragma once

#include "platform/gui/cfileselector.h"

#include <string>
#include <vector>

namespace VSTGUI::detail {

// The chosen paths; empty when cancelled or when no chooser is installed.
std::vector<std::string> runDesktopChooser(const CNewFileSelector& selector);

// The arguments for each chooser (without the program itself).
std::vector<std::string> zenityArguments(const CNewFileSelector& selector);
std::vector<std::string> kdialogArguments(const CNewFileSelector& selector);

// The first executable of that name on PATH; empty when none.
std::string findProgram(const std::string& name);

} // namespace VSTGUI::detail
