// The file selector: a dialog choosing files to open or a file to save,
// modal or beside the host. On Linux it runs the desktop's chooser (zenity,
// else kdialog), started without a shell, and reads the answer back; with
// neither installed it reports "cancelled". Test hooks can answer it instead.
#pragma once

#include "platform/gui/cbaseobject.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace VSTGUI {

class CFrame;
namespace detail {
class ChooserProcess;
void pollFileSelectors();
} // namespace detail

class CFileExtension {
public:
    CFileExtension(UTF8StringPtr description, UTF8StringPtr extension, UTF8StringPtr mimeType = nullptr);
    const std::string& getDescription() const { return m_description; }
    const std::string& getExtension() const { return m_extension; }
    const std::string& getMimeType() const { return m_mimeType; }

private:
    std::string m_description;
    std::string m_extension;
    std::string m_mimeType;
};

class CNewFileSelector : public CBaseObject {
public:
    enum Style { kSelectFile, kSelectSaveFile, kSelectDirectory };

    // Null only when no selector can be made.
    static CNewFileSelector* create(CFrame* parent = nullptr, Style style = kSelectFile);
    ~CNewFileSelector() override;

    void setTitle(UTF8StringPtr title) { m_title = title ? title : ""; }
    void setInitialDirectory(UTF8StringPtr folder) { m_initialDirectory = folder ? folder : ""; }
    void setDefaultSaveName(UTF8StringPtr name) { m_defaultSaveName = name ? name : ""; }
    void setDefaultExtension(const CFileExtension& extension);
    void addFileExtension(const CFileExtension& extension) { m_extensions.push_back(extension); }
    void setAllowMultiFileSelection(bool state) { m_multiple = state; }

    // Blocks until the user has chosen or cancelled; true when files were
    // chosen.
    bool runModal();

    using CallbackFunc = std::function<void(CNewFileSelector*)>;
    // Starts the dialog and returns at once. The callback runs once, on the
    // UI thread from a later idle of a frame, when the user has chosen or
    // cancelled (no files then); the selector keeps itself alive until then.
    // False, with no callback, when it runs already or cannot start. A
    // test hook answers at once, inside run.
    bool run(CallbackFunc callback);
    bool isRunning() const { return m_running; }
    // Ends a running dialog: its chooser is killed and reaped and the
    // callback never runs. The parent frame's end does the same.
    void cancel();
    uint32_t getNumSelectedFiles() const { return uint32_t(m_selected.size()); }
    // Null past the last one.
    UTF8StringPtr getSelectedFile(uint32_t index) const;

    Style getStyle() const { return m_style; }
    const std::string& getTitle() const { return m_title; }
    const std::string& getInitialDirectory() const { return m_initialDirectory; }
    const std::string& getDefaultSaveName() const { return m_defaultSaveName; }
    const std::vector<CFileExtension>& getExtensions() const { return m_extensions; }
    const CFileExtension* getDefaultExtension() const;
    bool getAllowMultiFileSelection() const { return m_multiple; }
    CFrame* getParentFrame() const { return m_frame; }

    CLASS_METHODS_NOCOPY(CNewFileSelector, CBaseObject)

private:
    CNewFileSelector(CFrame* parent, Style style);
    friend void detail::pollFileSelectors();
    // Takes the answer: one file unless several may be chosen, else none.
    void takeAnswer(std::vector<std::string> chosen);
    // The chooser ended: its answer, the callback, the selector's own
    // reference dropped.
    void finish();

    CFrame* m_frame;
    Style m_style;
    std::string m_title;
    std::string m_initialDirectory;
    std::string m_defaultSaveName;
    std::vector<CFileExtension> m_extensions;
    int m_defaultExtension = -1;
    bool m_multiple = false;
    std::vector<std::string> m_selected;
    std::unique_ptr<detail::ChooserProcess> m_process;
    CallbackFunc m_callback;
    bool m_running = false;
};

} // namespace VSTGUI
