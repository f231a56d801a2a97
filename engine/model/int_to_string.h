#pragma once

#include <string>

// Decimal text of an integer, independent of the process locale.
std::string intToString(int value);
