/*
 * Runs file dialogs, either blocking the caller or beside the host with a callback. A hook, when
 * set, answers in place of the desktop's chooser. A selector that runs beside the host holds a
 * reference to itself and sits in a shared list that is polled for ended choosers; finishing
 * applies the answer and calls back, cancelling does neither, and both drop that reference.
 */
#include "platform/gui/cfileselector.h"

#include "platform/gui/detail/chooser.h"
#include "platform/gui/detail/hooks.h"

#include <algorithm>
#include <mutex>

namespace VSTGUI {

namespace {

std::mutex g_hookMutex;
detail::FileSelectorHook g_hook;

// Returns a copy, so the hook runs with the mutex released and may itself set another hook.
detail::FileSelectorHook currentHook() {
    std::lock_guard lock(g_hookMutex);
    return g_hook;
}

// The dialogs running beside the host (UI thread only).
std::vector<CNewFileSelector*>& running() {
    static std::vector<CNewFileSelector*> list;
    return list;
}

void unlist(CNewFileSelector* selector) {
    auto& list = running();
    list.erase(std::remove(list.begin(), list.end(), selector), list.end());
}

} // namespace

namespace detail {

void setFileSelectorHook(FileSelectorHook hook) {
    std::lock_guard lock(g_hookMutex);
    g_hook = std::move(hook);
}

// Works in two passes because finish() and the callbacks change the running list. The first pass
// only collects the ended selectors, with a reference on each so that an earlier callback's cancel
// cannot destroy one still waiting its turn.
void pollFileSelectors() {
    // A callback that idles the frame again must not finish a dialog twice.
    static bool polling = false;
    if (polling || running().empty())
        return;
    polling = true;
    std::vector<CNewFileSelector*> ended;
    for (CNewFileSelector* s : running())
        if (s->m_process && s->m_process->poll()) {
            s->remember();
            ended.push_back(s);
        }
    for (CNewFileSelector* s : ended) {
        // An earlier callback may have cancelled it.
        if (s->isRunning())
            s->finish();
        s->forget();
    }
    polling = false;
}

void cancelFileSelectors(const CFrame* frame) {
    // A copy, because cancel() takes the selector out of the list being walked.
    const std::vector<CNewFileSelector*> list = running();
    for (CNewFileSelector* s : list)
        if (s->getParentFrame() == frame)
            s->cancel();
}

} // namespace detail

CFileExtension::CFileExtension(UTF8StringPtr description, UTF8StringPtr extension, UTF8StringPtr mimeType)
    : m_description(description ? description : ""), m_extension(extension ? extension : ""),
      m_mimeType(mimeType ? mimeType : "") {}

CNewFileSelector* CNewFileSelector::create(CFrame* parent, Style style) {
    return new CNewFileSelector(parent, style);
}

CNewFileSelector::CNewFileSelector(CFrame* parent, Style style) : m_frame(parent), m_style(style) {}

CNewFileSelector::~CNewFileSelector() = default;

void CNewFileSelector::setDefaultExtension(const CFileExtension& extension) {
    m_extensions.push_back(extension);
    m_defaultExtension = int(m_extensions.size()) - 1;
}

const CFileExtension* CNewFileSelector::getDefaultExtension() const {
    if (m_defaultExtension < 0 || m_defaultExtension >= int(m_extensions.size()))
        return nullptr;
    // Points into the vector, so it holds only until another extension is added.
    return &m_extensions[size_t(m_defaultExtension)];
}

bool CNewFileSelector::runModal() {
    if (m_running)
        return false;
    m_selected.clear();
    detail::FileSelectorHook hook = currentHook();
    takeAnswer(hook ? hook(*this) : detail::runDesktopChooser(*this));
    return !m_selected.empty();
}

bool CNewFileSelector::run(CallbackFunc callback) {
    if (m_running)
        return false;
    m_selected.clear();
    // With a hook the callback has already run when this returns, and the selector never counts as
    // running. The extra reference covers a callback that releases it.
    if (detail::FileSelectorHook hook = currentHook()) {
        takeAnswer(hook(*this));
        remember();
        if (callback)
            callback(this);
        forget();
        return true;
    }
    // When no chooser starts, the callback is neither kept nor called.
    m_process = detail::ChooserProcess::start(*this);
    if (!m_process)
        return false;
    m_running = true;
    m_callback = std::move(callback);
    // Alive until the answer is applied or the dialog cancelled.
    remember();
    running().push_back(this);
    return true;
}

void CNewFileSelector::cancel() {
    if (!m_running)
        return;
    m_running = false;
    unlist(this);
    // Destroying the process object kills the chooser and closes its dialog.
    m_process.reset();
    m_callback = {};
    m_selected.clear();
    // May destroy this object, so it has to come last.
    forget();
}

void CNewFileSelector::finish() {
    m_running = false;
    unlist(this);
    // The answer must be read before the process object goes. By the time of the callback all
    // running state is cleared, so the callback may call run() again.
    std::vector<std::string> chosen = m_process ? m_process->answer(m_multiple) : std::vector<std::string>{};
    m_process.reset();
    takeAnswer(std::move(chosen));
    // Moved to a local first: a new run() from inside the callback stores its own callback in the
    // member.
    CallbackFunc callback = std::move(m_callback);
    m_callback = {};
    if (callback)
        callback(this);
    forget();
}

void CNewFileSelector::takeAnswer(std::vector<std::string> chosen) {
    m_selected.clear();
    for (auto& path : chosen)
        if (!path.empty())
            m_selected.push_back(std::move(path));
    // One file was asked for: more than one answer is no answer.
    if (!m_multiple && m_selected.size() > 1)
        m_selected.clear();
}

UTF8StringPtr CNewFileSelector::getSelectedFile(uint32_t index) const {
    if (index >= m_selected.size())
        return nullptr;
    // The pointer is good until the selection changes, as the next run or a cancel does.
    return m_selected[index].c_str();
}

} // namespace VSTGUI
