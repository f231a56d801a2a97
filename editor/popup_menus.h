// The window's five right-click menus: their rows, where they stand, and
// the command behind each row. Drawing and the mouse are the Menu view's.
#pragma once

#include "editor/import_export.h"
#include "platform/gui/basics.h"

#include <functional>
#include <string>
#include <vector>

class Korvane;

namespace popup_menus {

enum class MenuKind { Disto, Random, Import, Export, Pattern };

struct MenuLayout {
    std::vector<std::string> rows;
    int checkedRow = -1; // -1: none
    VSTGUI::CRect rect; // window coordinates
};

// The menu for a right click reported at `where` (window coordinates).
// distoValue: parameter 23 (the distortion menu's checkmark); pattern: the
// clicked pattern 1..32 (the pattern menu's first row).
MenuLayout layoutMenu(MenuKind kind, const VSTGUI::CPoint& where, float distoValue = 0.0f, int pattern = 1);

// What the rows call besides the engine's pattern operations.
struct MenuHost {
    std::function<void(int index, float value)> automate; // through the host's automation
    std::function<void(float value)> requestPattern; // the selector marks the pattern as asked for
    std::function<void()> confirmPattern; // the selector takes the engine's current slot
    std::function<void(int row)> importFromMenu; // dialog, then the import menu's dispatch
    std::function<void(int slot)> importIntoSlot; // dialog, then the pattern menu's dispatch
    std::function<void(import_export::ExportFormat)> exportAs; // save dialog, then the export
    std::function<void()> refresh; // the step editor, steps box, selector and name
};

// Carries out the row. slot: the pattern menu's song slot 0..31. Rows
// outside a menu do nothing.
void runRow(Korvane& engine, const MenuHost& host, MenuKind kind, int row, int slot);

} // namespace popup_menus
