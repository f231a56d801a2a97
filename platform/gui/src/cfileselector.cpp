/*
 * Runs a file selection, through a replaceable hook or else the desktop's own chooser, and keeps
 * the chosen paths. The hook is shared by all selectors and guarded by a mutex.
 */
#include "platform/gui/cfileselector.h"

#include "platform/gui/detail/chooser.h"
#include "platform/gui/detail/hooks.h"

#include <mutex>

namespace VSTGUI {

namespace {

std::mutex g_hookMutex;
detail::FileSelectorHook g_hook;

} // namespace

namespace detail {

void setFileSelectorHook(FileSelectorHook hook) {
    std::lock_guard lock(g_hookMutex);
    g_hook = std::move(hook);
}

} // namespace detail

CFileExtension::CFileExtension(UTF8StringPtr description, UTF8StringPtr extension, UTF8StringPtr mimeType)
    : m_description(description ? description : ""), m_extension(extension ? extension : ""),
      m_mimeType(mimeType ? mimeType : "") {}

CNewFileSelector* CNewFileSelector::create(CFrame* parent, Style style) {
    return new CNewFileSelector(parent, style);
}

// The extension joins the list of choices as well; the default is remembered as its index there,
// which stays valid when the vector reallocates.
void CNewFileSelector::setDefaultExtension(const CFileExtension& extension) {
    m_extensions.push_back(extension);
    m_defaultExtension = int(m_extensions.size()) - 1;
}

const CFileExtension* CNewFileSelector::getDefaultExtension() const {
    if (m_defaultExtension < 0 || m_defaultExtension >= int(m_extensions.size()))
        return nullptr;
    return &m_extensions[size_t(m_defaultExtension)];
}

bool CNewFileSelector::runModal() {
    m_selected.clear();
    detail::FileSelectorHook hook;
    {
        // The hook is copied under the lock and called after it is released. A hook that itself
        // called setFileSelectorHook() would otherwise deadlock, and a long dialog would block
        // other threads.
        std::lock_guard lock(g_hookMutex);
        hook = g_hook;
    }
    std::vector<std::string> chosen = hook ? hook(*this) : detail::runDesktopChooser(*this);
    for (auto& path : chosen)
        if (!path.empty())
            m_selected.push_back(std::move(path));
    // A chooser may return several paths even when one was asked for; the first is kept.
    if (!m_multiple && m_selected.size() > 1)
        m_selected.resize(1);
    return !m_selected.empty();
}

UTF8StringPtr CNewFileSelector::getSelectedFile(uint32_t index) const {
    if (index >= m_selected.size())
        return nullptr;
    // The pointer belongs to the stored string and is invalid once runModal() clears the list.
    return m_selected[index].c_str();
}

} // namespace VSTGUI
