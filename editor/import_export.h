// Pattern and bank files from the window: which of the engine's readers a
// chosen file goes to (by its extension and by who asked), the open and
// save dialogs, and the export formats.
#pragma once

#include <functional>
#include <string>
#include <string_view>

class Korvane;

namespace VSTGUI {
class CFrame;
class CNewFileSelector;
} // namespace VSTGUI

namespace import_export {

enum class FileKind { None, Own, Text, Xml, Bank };

// The extension of the file name (the last path component): the text after
// its last "."; compared exactly with "303", "pat", "phptr" and "b303". A
// name without "." has none.
FileKind fileKindOf(std::string_view path);

// Who asks for the import.
enum class Source {
    Button, // left click on "import"
    ImportMenu, // a row of the import menu: row 1 takes the parameters too
    PatternMenu, // the pattern menu's "import": into the menu's slot
    Path, // the pattern folder (logo menu, forward, backward)
};

enum class Reader { None, Own, Text, Xml, Bank };

struct ReaderCall {
    Reader reader = Reader::None;
    int slot = -1;
    bool withParams = false;
    bool operator==(const ReaderCall&) const = default;
};

// The reader and its arguments for a file of that kind. `row` is the import
// menu's row, `slot` the pattern menu's slot (0..31) or -1.
ReaderCall chooseReader(Source source, int row, int slot, FileKind kind);

// Hands the path to the reader; the readers check everything and refresh
// the window themselves. Nothing for Reader::None.
void callReader(Korvane& engine, const ReaderCall& call, const char* path);

// Dispatch by extension, then the reader; the host is told of every
// parameter the file changed.
void importFile(Korvane& engine, Source source, int row, int slot, const std::string& path);

// A dialog running beside the host, held by whoever started it; empty when
// none runs (none could start, or it was answered at once).
class Dialog {
public:
    Dialog() = default;
    explicit Dialog(VSTGUI::CNewFileSelector* running) : m_selector(running) {}
    ~Dialog();
    Dialog(Dialog&& other) noexcept : m_selector(other.m_selector) { other.m_selector = nullptr; }
    Dialog& operator=(Dialog&& other) noexcept;
    bool running() const;
    // Ends it: its chooser is killed and nothing is applied.
    void cancel();

private:
    VSTGUI::CNewFileSelector* m_selector = nullptr;
};

using Chosen = std::function<void(const std::string& path)>;

// The kit's open dialog ("Import acid pattern", one file), run beside the
// host: `chosen` gets the path at a later idle when exactly one file was
// chosen; nothing when cancelled or when no dialog can be made.
Dialog askFileToOpen(VSTGUI::CFrame* frame, Chosen chosen);

// The dialog, then the import.
Dialog importWithDialog(VSTGUI::CFrame* frame, Korvane& engine, Source source, int row, int slot);

enum class ExportFormat { Own, Abl2, Abl3, Phoscyon, Bank };

struct ExportInfo {
    const char* title; // the save dialog's
    const char* description; // of the file type
    const char* extension; // without the "."
};
const ExportInfo& exportInfo(ExportFormat format);

// The chosen path with the format's extension added when its file name does
// not end with it, so that the file imports through the same reader.
std::string withExtension(const std::string& path, ExportFormat format);
// The dialog's suggested file name: the current pattern's name (a bank:
// "Korvane bank") with the extension, "/" replaced.
std::string defaultSaveName(Korvane& engine, ExportFormat format);

// Writes the format to path (the engine's writers replace a file only once
// the new one is complete).
void exportTo(Korvane& engine, ExportFormat format, const std::string& path);

// The kit's save dialog with the format's extension, then the export; beside
// the host like the open dialog.
Dialog exportWithDialog(VSTGUI::CFrame* frame, Korvane& engine, ExportFormat format);

} // namespace import_export
