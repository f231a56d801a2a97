/*
 * Lays out the menus and carries out their rows. Row numbers tie the two together: the order of
 * the texts in layoutMenu is the order runRow expects, so a row added or moved in one must be
 * matched in the other. Pattern operations go straight to the engine, while dialogs, automation
 * and window updates go through MenuHost's callbacks, which may be left empty.
 */
#include "editor/popup_menus.h"

#include "editor/host_sync.h"
#include "editor/window_size.h"
#include "engine/korvane.h"
#include "engine/pattern_retire.h"
#include "platform/text/int_to_string.h"

#include <algorithm>
#include <cmath>

using namespace VSTGUI;

namespace popup_menus {

namespace {

struct MenuShape {
    int width;
    int height;
    bool above; // the bottom-left corner at the point, else the top-left, kept inside the window
};

// The table is indexed by MenuKind, so it must keep the enum's order and gain a line for a new
// kind.
const MenuShape& shapeOf(MenuKind kind) {
    // clang-format off
    static const MenuShape kShapes[] = {
        {100, 86,  false}, // distortion
        {100, 125, true},  // random
        {140, 65,  true},  // import
        {140, 105, true},  // export
        {100, 125, false}, // pattern
    };
    // clang-format on
    return kShapes[int(kind)];
}

// An empty std::function throws when called, so callbacks that were not set are skipped.
void call(const std::function<void()>& f) {
    if (f)
        f();
}

// Args come from the callback and Values from the caller, so the types need not match; each value
// is converted to the callback's own type.
template <class... Args, class... Values>
void call(const std::function<void(Args...)>& f, Values... v) {
    if (f)
        f(Args(v)...);
}

} // namespace

MenuLayout layoutMenu(MenuKind kind, const CPoint& where, float distoValue, int pattern) {
    MenuLayout m;
    switch (kind) {
    case MenuKind::Disto:
        m.rows = {"Overdrive", "ClipInferno", "Valve", "UltraCrunch"};
        // The type the engine takes from the value; NaN checks no row.
        m.checkedRow = std::isnan(distoValue) ? -1 : ::distoTypeOf(std::clamp(distoValue, 0.0f, 1.0f));
        break;
    case MenuKind::Random:
        m.rows = {"random", "random notes", "random slides", "random accents", "random params", "random ALL"};
        break;
    case MenuKind::Import:
        m.rows = {"import pattern", "import pattern+params", "import bank"};
        break;
    case MenuKind::Export:
        m.rows = {"export pattern", "export ABL2 pattern", "export ABL3 pattern", "export Phoscyon pattern",
                  "export Bank"};
        break;
    case MenuKind::Pattern:
        m.rows = {"pattern " + intToString(pattern), "clear", "copy", "paste", "random", "import"};
        break;
    }
    const MenuShape& shape = shapeOf(kind);
    CCoord x = where.x;
    CCoord y = where.y;
    if (shape.above) {
        m.rect = CRect(x, y - shape.height, x + shape.width, y);
        return m;
    }
    // Moved to stay inside the window, by the menu's own height.
    const int bottom = int(y + shape.height);
    const int right = int(x + shape.width);
    // An overshoot of 30 moves the menu up by 30, which puts its bottom on the window's edge.
    // Fractions are cut only afterwards, so they cannot push it out again.
    if (bottom > kWindowHeight)
        y -= bottom - kWindowHeight;
    if (right > kWindowWidth)
        x -= right - kWindowWidth;
    x = std::trunc(x);
    y = std::trunc(y);
    m.rect = CRect(x, y, x + shape.width, y + shape.height);
    return m;
}

void runRow(Korvane& engine, const MenuHost& host, MenuKind kind, int row, int slot) {
    switch (kind) {
    case MenuKind::Disto:
        if (row >= 0 && row < kNumDistoTypes)
            call(host.automate, kDistSel, distoValueOf(DistoType(row)));
        return;
    case MenuKind::Random:
        switch (row) {
        case 0:
            engine.PatternRandom1(-1); // carried out at the next block start, which refreshes
            return;
        case 1:
        case 2:
        case 3:
            engine.patternRandom3(row - 1, -1);
            return;
        case 4: {
            // The named object lives to the end of the block and so spans the parameter change; an
            // unnamed one would be gone before the next statement.
            host_sync::Scope tellHost(engine);
            engine.randomParameters();
            return;
        }
        case 5: {
            host_sync::Scope tellHost(engine);
            engine.randomParameters();
            engine.PatternRandom1(-1);
            return;
        }
        default:
            return;
        }
    case MenuKind::Import:
        if (row >= 0 && row <= 2)
            call(host.importFromMenu, row);
        return;
    case MenuKind::Export:
        // Relies on ExportFormat having the menu's order: row 1, the ABL2 pattern, is Abl2.
        if (row >= 0 && row <= 4)
            call(host.exportAs, import_export::ExportFormat(row));
        return;
    case MenuKind::Pattern:
        break;
    }
    // Only the pattern menu gets here; the other kinds have returned without using slot.
    if (slot < 0 || slot > 31)
        return;
    switch (row) {
    case 0: {
        // One thirty-second per slot, exact in a float: slot 5 gives 0.15625. The request goes out
        // before the automation, which may switch the pattern at once, so that a confirmation
        // always follows its request.
        const float value = float(slot) * 0.03125f;
        call(host.requestPattern, value);
        call(host.automate, kTriggerPt, value);
        // With the transport stopped the engine has switched already: the
        // selector must not wait for a switch that will not come.
        if (engine.currentSlot() == slot)
            call(host.confirmPattern);
        return;
    }
    case 1: {
        {
            // Keeps the pattern behind p from being freed while it is cleared. The inner block
            // ends this before the refresh callback runs.
            PatternReaderScope reading = engine.readPatterns();
            if (Pattern* p = engine.patternAt(slot))
                p->clear();
        }
        call(host.refresh); // the slot may be the one on show
        return;
    }
    case 2:
        engine.PatternCopy(slot);
        return;
    case 3:
        engine.PatternPaste(slot);
        call(host.refresh);
        return;
    case 4:
        engine.PatternRandom1(slot);
        return;
    case 5:
        call(host.importIntoSlot, slot);
        return;
    default:
        return;
    }
}

} // namespace popup_menus
