/*
 * Picks a reader or writer for a pattern or bank file and runs the file dialogs that supply the
 * path. An import goes from the path's extension through chooseReader to callReader, inside a
 * host_sync scope. An export goes from the chosen format through withExtension to exportTo. Both
 * dialogs end in start, which returns a Dialog that shares the running selector and can cancel it.
 */
#include "editor/import_export.h"

#include "editor/host_sync.h"
#include "engine/korvane.h"
#include "engine/pattern_retire.h"
#include "platform/gui/cfileselector.h"

#include <algorithm>

using namespace VSTGUI;

namespace import_export {

namespace {

// Starts the dialog the selector is set up for; the callback hands on the
// one chosen path. The creator's reference goes here: a running dialog
// holds its own, which the returned Dialog shares.
Dialog start(CNewFileSelector* selector, Chosen chosen) {
    // A dialog closed without a choice has no selected file, so chosen is not called.
    const bool started = selector->run([chosen = std::move(chosen)](CNewFileSelector* s) {
        if (s->getNumSelectedFiles() != 1)
            return;
        const char* path = s->getSelectedFile(0);
        if (path && path[0])
            chosen(path);
    });
    Dialog dialog;
    // If the dialog did not start, or was already finished when run returned, the caller gets an
    // empty Dialog.
    if (started && selector->isRunning()) {
        // This reference belongs to the Dialog, whose destructor gives it back. It is taken before
        // the forget below, so the selector is still held when the creator lets go.
        selector->remember();
        dialog = Dialog(selector);
    }
    selector->forget();
    return dialog;
}

bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

} // namespace

FileKind fileKindOf(std::string_view path) {
    // Only a dot in the last part of the path counts: "/a.303/song" has no extension.
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return FileKind::None;
    // The text after the last dot is compared with case, so "x.y.pat" is Text but "x.PAT" is None.
    const std::string_view ext = name.substr(dot + 1);
    if (ext == "303")
        return FileKind::Own;
    if (ext == "pat")
        return FileKind::Text;
    if (ext == "phptr")
        return FileKind::Xml;
    if (ext == "b303")
        return FileKind::Bank;
    return FileKind::None;
}

ReaderCall chooseReader(Source source, int row, int slot, FileKind kind) {
    enum Params { kNone, kAll, kRowOne };
    struct Cell {
        Reader reader;
        bool givenSlot; // else -1, the current pattern
        Params params;
    };
    using R = Reader;
    // clang-format off
    static constexpr Cell kTable[4][4] = {
        //               "303"                   "pat"                    "phptr"                 "b303"
        /* Button */    {{R::Own, false, kAll},   {R::Text, false, kNone},  {R::Xml, false, kNone}, {R::None, false, kNone}},
        /* ImportMenu */{{R::Own, true, kRowOne}, {R::Text, true, kRowOne}, {R::Xml, false, kNone}, {R::Bank, false, kNone}},
        /* PatternMenu*/{{R::Own, true, kNone},   {R::Text, true, kNone},   {R::Xml, true, kNone},  {R::None, false, kNone}},
        /* Path */      {{R::Own, false, kAll},   {R::Text, false, kAll},   {R::Xml, false, kNone}, {R::None, false, kNone}},
    };
    // clang-format on
    if (kind == FileKind::None)
        return {};
    // Rows follow the order of Source and columns that of FileKind after None, hence the minus 1.
    // A change to either enum needs the same change in the table.
    const Cell& cell = kTable[int(source)][int(kind) - 1];
    if (cell.reader == Reader::None)
        return {};
    // From the import menu with row 1 and slot 7, a "pat" file gives Text, slot 7, with
    // parameters; any other row gives the same without them. From the button a "303" file gives
    // Own, slot -1, with parameters.
    return {cell.reader, cell.givenSlot ? slot : -1, cell.params == kAll || (cell.params == kRowOne && row == 1)};
}

void callReader(Korvane& engine, const ReaderCall& call, const char* path) {
    switch (call.reader) {
    case Reader::Own:
        engine.importPattern(path, call.slot, call.withParams);
        break;
    case Reader::Text:
        engine.importABLPattern(path, call.slot, call.withParams);
        break;
    case Reader::Xml:
        engine.importPhoscyonPattern(path, call.slot);
        break;
    case Reader::Bank:
        engine.importBank(path, call.slot);
        break;
    case Reader::None:
        break;
    }
}

void importFile(Korvane& engine, Source source, int row, int slot, const std::string& path) {
    const ReaderCall call = chooseReader(source, row, slot, fileKindOf(path));
    // Leaves before the scope is made, so an unknown file type causes no parameter comparison.
    if (call.reader == Reader::None)
        return;
    // Must be alive during the read: its destructor then reports what the reader changed.
    host_sync::Scope tellHost(engine, call.reader == Reader::Bank);
    callReader(engine, call, path.c_str());
}

// Drops the reference only. A dialog still running holds its own and goes on; cancel is what ends
// it.
Dialog::~Dialog() {
    if (m_selector)
        m_selector->forget();
}

Dialog& Dialog::operator=(Dialog&& other) noexcept {
    if (this != &other) {
        // The old selector's reference is given back before the new one is taken over. The other
        // Dialog is left empty, so each reference is released once.
        if (m_selector)
            m_selector->forget();
        m_selector = other.m_selector;
        other.m_selector = nullptr;
    }
    return *this;
}

bool Dialog::running() const {
    return m_selector && m_selector->isRunning();
}

void Dialog::cancel() {
    if (m_selector)
        m_selector->cancel();
}

Dialog askFileToOpen(CFrame* frame, Chosen chosen) {
    CNewFileSelector* selector = CNewFileSelector::create(frame, CNewFileSelector::kSelectFile);
    if (!selector)
        return {};
    selector->setAllowMultiFileSelection(false);
    selector->setTitle("Import acid pattern");
    return start(selector, std::move(chosen));
}

Dialog importWithDialog(CFrame* frame, Korvane& engine, Source source, int row, int slot) {
    // The engine is captured by reference and must outlive the running dialog; the other values
    // are copies.
    return askFileToOpen(
        frame, [&engine, source, row, slot](const std::string& path) { importFile(engine, source, row, slot, path); });
}

// The entries follow the order of ExportFormat, which is the index. Two formats share "pat", so
// the format cannot be told from the extension.
const ExportInfo& exportInfo(ExportFormat format) {
    // clang-format off
    static const ExportInfo kInfo[] = {
        {"Export pattern",          "Korvane pattern",  "303"},
        {"Export ABL2 pattern",     "ABL2 pattern",     "pat"},
        {"Export ABL3 pattern",     "ABL3 pattern",     "pat"},
        {"Export Phoscyon pattern", "Phoscyon pattern", "phptr"},
        {"Export bank",             "Korvane bank",     "b303"},
    };
    // clang-format on
    return kInfo[std::size_t(format)];
}

std::string withExtension(const std::string& path, ExportFormat format) {
    const std::string ext = std::string(".") + exportInfo(format).extension;
    const std::size_t slash = path.rfind('/');
    // The view is cut from a view of path; path.substr would make a temporary string that is gone
    // after this statement.
    const std::string_view name =
        slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
    // For Own, "riff" becomes "riff.303" and "riff.pat" becomes "riff.pat.303". A bare ".303" is
    // taken as a name without extension and becomes ".303.303". A path ending in a slash is
    // returned as it is.
    if (name.empty() || (endsWith(name, ext) && name.size() > ext.size()))
        return path;
    return path + ext;
}

std::string defaultSaveName(Korvane& engine, ExportFormat format) {
    std::string name = "Korvane bank";
    if (format != ExportFormat::Bank) {
        // Held until the name has been copied, since the pattern belongs to the engine.
        PatternReaderScope reading = engine.readPatterns();
        const Pattern* p = engine.getCurrentPattern();
        name = p && !p->name.empty() ? p->name : "pattern";
    }
    // A slash in a pattern name would read as a folder: "a/b" is offered as "a-b.303" for Own.
    std::replace(name.begin(), name.end(), '/', '-');
    return name + "." + exportInfo(format).extension;
}

void exportTo(Korvane& engine, ExportFormat format, const std::string& path) {
    switch (format) {
    case ExportFormat::Own:
        engine.exportPattern(path.c_str());
        break;
    case ExportFormat::Abl2:
        engine.exportABL2Pattern(path.c_str());
        break;
    case ExportFormat::Abl3:
        engine.exportABL3Pattern(path.c_str());
        break;
    case ExportFormat::Phoscyon:
        engine.exportPhoscyonPattern(path.c_str());
        break;
    case ExportFormat::Bank:
        engine.exportBank(path.c_str());
        break;
    }
}

Dialog exportWithDialog(CFrame* frame, Korvane& engine, ExportFormat format) {
    CNewFileSelector* selector = CNewFileSelector::create(frame, CNewFileSelector::kSelectSaveFile);
    if (!selector)
        return {};
    const ExportInfo& info = exportInfo(format);
    selector->setTitle(info.title);
    selector->setAllowMultiFileSelection(false);
    selector->setDefaultExtension(CFileExtension(info.description, info.extension));
    selector->setDefaultSaveName(defaultSaveName(engine, format).c_str());
    // The extension is applied to the path that comes back, because the user may have typed a name
    // without it.
    return start(selector,
                 [&engine, format](const std::string& path) { exportTo(engine, format, withExtension(path, format)); });
}

} // namespace import_export
