// The window's right-click menus, the import and export dialogs and the
// pattern folder (logo menu, forward and backward). UI thread only, but for
// the list's first filling, which runs where the plug-in is made.
#include "editor/controls/menu.h"
#include "editor/controls/pattern_selector2.h"
#include "editor/editor_fonts.h"
#include "editor/gravelin3_editor.h"
#include "editor/gravelin3_editor_impl.h"
#include "editor/import_export.h"
#include "editor/pattern_browser.h"
#include "editor/popup_menus.h"
#include "engine/korvane.h"
#include "platform/gui/cframe.h"
#include "platform/gui/coptionmenu.h"

#include <string>

using namespace VSTGUI;
using popup_menus::MenuKind;
namespace ie = import_export;

namespace {

constexpr CColor kMenuText(220, 220, 220, 255);

// The pop-up menus' font, made once for the process.
CFontDesc* menuFont() {
    static CFontDesc* font = new CFontDesc(editor_fonts::kFamily, 12, 0);
    return font;
}

// An entry of the logo menu: a pattern file, titled by its base name.
class MyMenuItem : public CMenuItem {
public:
    MyMenuItem(const std::string& title, std::string path) : CMenuItem(title.c_str()), m_path(std::move(path)) {}
    // The full path, read back by setPatternFromMenu once the entry is chosen.
    std::string m_path;
};

// Recurses once per folder level, filling a submenu before it is attached to its parent. An empty
// folder still gets its entry, with nothing under it.
void populatePatternMenu(const std::vector<pattern_browser::Entry>& entries, COptionMenu* menu) {
    for (const pattern_browser::Entry& e : entries) {
        if (e.folder) {
            auto* sub = new COptionMenu();
            populatePatternMenu(e.children, sub);
            menu->addEntry(sub, e.name.c_str());
            // The menu entry holds its own reference to the submenu, so the one from new is given
            // up here. The file items below need no such call, as addEntry takes them over.
            sub->forget();
        } else {
            menu->addEntry(new MyMenuItem(getBaseName(e.name), e.path));
        }
    }
}

} // namespace

// ------------------------------------------------------------ pop-up menus

void Gravelin3Editor::removeMenu(Menu*& slot) {
    if (slot && frame)
        frame->removeView(slot, true);
    // Cleared even when there is no frame, so the editor's member never keeps pointing at a
    // removed menu. This works because the slot is passed by reference.
    slot = nullptr;
}

void Gravelin3Editor::showMenu(MenuKind kind, Menu*& slot, const CPoint& where, int pattern) {
    if (!isWindowOpen() || !frame)
        return;
    // Each slot holds at most one menu: a second right-click replaces the first instead of
    // stacking another on it.
    removeMenu(slot);
    const popup_menus::MenuLayout layout =
        popup_menus::layoutMenu(kind, where, m_effect->getParameter(kDistSel), pattern);
    // The menu reports the clicked row to processContextMenu, which finds the menu's kind again
    // from the slot that holds it. The slot must therefore be set below.
    auto* menu = new Menu(layout.rect, [this](Menu* m, int row) { processContextMenu(m, row); });
    // A checkedRow that matches no index, such as -1, leaves every row unticked.
    for (std::size_t i = 0; i < layout.rows.size(); ++i)
        menu->addItem(MenuItem(layout.rows[i], int(i) == layout.checkedRow));
    menu->m_font = menuFont();
    menu->m_textColour = kMenuText;
    // Patterns count from 1 here and slots from 0: pattern 5 is kept as 4 and comes back as
    // patternSlot when a row is clicked.
    if (kind == MenuKind::Pattern)
        menu->m_index = pattern - 1;
    // The frame takes over the menu; the slot only borrows the pointer, which is why removal has
    // to go through removeMenu.
    frame->addView(menu);
    slot = menu;
}

void Gravelin3Editor::showDistoSelector(int, const CPoint& where) {
    showMenu(MenuKind::Disto, m_impl->m_distoMenu, where);
}

void Gravelin3Editor::showMenuRandom(int, const CPoint& where) {
    showMenu(MenuKind::Random, m_impl->m_randomMenu, where);
}

void Gravelin3Editor::showMenuImport(int, const CPoint& where) {
    showMenu(MenuKind::Import, m_impl->m_importMenu, where);
}

void Gravelin3Editor::showMenuExport(int, const CPoint& where) {
    showMenu(MenuKind::Export, m_impl->m_exportMenu, where);
}

void Gravelin3Editor::showMenuPatternSelector(int pattern, const CPoint& where) {
    // Keeps the slot number in 0..31; for other numbers no menu opens.
    if (pattern >= 1 && pattern <= 32)
        showMenu(MenuKind::Pattern, m_impl->m_patternMenu, where, pattern);
}

// Looks the menu up by its pointer, takes it off the window, then runs the row through a host
// whose callbacks lead back into the editor.
void Gravelin3Editor::processContextMenu(Menu* menu, int row) {
    if (!menu)
        return;
    struct Slot {
        // A reference to the editor's member, so removeMenu clears the member itself and not a
        // copy.
        Menu*& menu;
        MenuKind kind;
    };
    const Slot slots[] = {{m_impl->m_distoMenu, MenuKind::Disto},
                          {m_impl->m_randomMenu, MenuKind::Random},
                          {m_impl->m_importMenu, MenuKind::Import},
                          {m_impl->m_exportMenu, MenuKind::Export},
                          {m_impl->m_patternMenu, MenuKind::Pattern}};
    // Read now because removeMenu below can destroy the menu; nothing may use the pointer after
    // that.
    const int patternSlot = menu->m_index;
    // Removed before the command runs: a dialog it opens must not sit under
    // a menu that waits to be removed.
    for (const Slot& s : slots) {
        if (s.menu != menu)
            continue;
        removeMenu(s.menu);
        popup_menus::MenuHost host;
        host.automate = [this](int index, float value) { m_effect->setParameterAutomated(index, value); };
        host.requestPattern = [this](float value) {
            if (m_impl->m_patternSelector)
                m_impl->m_patternSelector->setValue(value);
        };
        host.confirmPattern = [this, patternSlot] { confirmPatternSwitch(patternSlot); };
        // The row picks what to import and -1 names no slot, whereas the pattern menu's import
        // below passes the slot it was opened on.
        host.importFromMenu = [this](int r) { importPattern2(r, -1); };
        host.importIntoSlot = [this](int slot) { importPattern3(slot); };
        host.exportAs = [this](ie::ExportFormat format) {
            startDialog([this, format] { return ie::exportWithDialog(frame, *m_effect, format); });
        };
        host.refresh = [this] { updateDisplay(false); };
        popup_menus::runRow(*m_effect, host, s.kind, row, patternSlot);
        return;
    }
    // Reached only by a menu that no slot holds: it is taken down and its row runs no command.
    if (frame)
        frame->removeView(menu, true);
}

// ------------------------------------------------------------ import and export

void Gravelin3Editor::startDialog(const std::function<ie::Dialog()>& open) {
    // One dialog at a time: a second press while one is up adds nothing.
    if (!isWindowOpen() || m_impl->m_dialog.running())
        return;
    // The opener is called only past the checks, so a refused press creates no dialog. Keeping the
    // result in m_dialog is what makes running() block the next one.
    m_impl->m_dialog = open();
}

void Gravelin3Editor::importPattern() {
    startDialog([this] { return ie::importWithDialog(frame, *m_effect, ie::Source::Button, 0, -1); });
}

void Gravelin3Editor::importPattern2(int row, int slot) {
    startDialog(
        [this, row, slot] { return ie::importWithDialog(frame, *m_effect, ie::Source::ImportMenu, row, slot); });
}

void Gravelin3Editor::importPattern3(int slot) {
    startDialog([this, slot] { return ie::importWithDialog(frame, *m_effect, ie::Source::PatternMenu, 0, slot); });
}

void Gravelin3Editor::importPattern4(const std::string& path) {
    // The path is already known, so no dialog opens and startDialog's checks do not apply. The
    // folder stepping and the logo menu both load through here.
    ie::importFile(*m_effect, ie::Source::Path, 0, -1, path);
}

void Gravelin3Editor::exportPattern() {
    startDialog([this] { return ie::exportWithDialog(frame, *m_effect, ie::ExportFormat::Own); });
}

// ------------------------------------------------------------ pattern folder

bool Gravelin3Editor::dialogOpen() const {
    return m_impl->m_dialog.running();
}

const pattern_browser::PresetList& Gravelin3Editor::presets() const {
    return m_impl->m_presets;
}

void Gravelin3Editor::initCurrentPresetList() {
    m_impl->m_presets.initCurrentPresetList(pattern_browser::patternFolder());
}

void Gravelin3Editor::createPresetMenu() {
    // Read from the disk at every opening: files added meanwhile appear.
    if (m_impl->m_logoMenu)
        populatePatternMenu(pattern_browser::walkTree(pattern_browser::patternFolder()), m_impl->m_logoMenu);
}

void Gravelin3Editor::nextPattern() {
    // Without a path from the list nothing is imported and the current pattern stays.
    if (auto path = m_impl->m_presets.nextPattern())
        importPattern4(*path);
}

void Gravelin3Editor::previousPattern() {
    if (auto path = m_impl->m_presets.previousPattern())
        importPattern4(*path);
}

void Gravelin3Editor::setPatternFromMenu() {
    if (!m_impl->m_logoMenu)
        return;
    // The choice may lie in a nested folder, so the item is asked of the submenu it was made in,
    // not of the logo menu itself.
    COptionMenu* last = m_impl->m_logoMenu->getLastItemMenu();
    // The cast yields null for an entry that is not a pattern file, and the choice is then
    // ignored.
    auto* item = last ? dynamic_cast<MyMenuItem*>(last->getCurrent()) : nullptr;
    if (!item)
        return;
    // A copy, so the path stays valid through both calls below even if the menu's items change
    // meanwhile.
    const std::string path = item->m_path;
    importPattern4(path);
    // The same list feeds nextPattern and previousPattern, so it has to be told of a pattern
    // chosen from the menu.
    m_impl->m_presets.populateCurrentPresetList(path);
}
