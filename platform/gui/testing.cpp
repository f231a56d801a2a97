/*
 * Lets tests drive the GUI without a real window and look at the outcome. Mouse helpers feed the
 * frame's platform entry points, walk and drawnBy report the view tree and what each view draws,
 * and the bitmap helpers read or compare pixels. Listener, editor and host calls end up as
 * LogEntry records in order of arrival. The clock, the file selector and the host are replaced
 * through global state for as long as a guard object lives.
 */
#include "platform/gui/testing.h"

#include "platform/gui/detail/cairo_bitmap.h"
#include "platform/gui/detail/hooks.h"
#include "platform/gui/detail/option_menu_popup.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <sys/stat.h>

namespace VSTGUI::testing {

namespace {

// Adds a view before its children, so out lists the tree in depth-first order from back to front.
// A visible view inside a hidden container gets visible true but shown false.
void walkInto(CView* view, int depth, bool shownAbove, std::vector<ViewInfo>& out) {
    ViewInfo info;
    info.view = view;
    info.className = view->getClassName();
    info.depth = depth;
    info.rect = view->getFrameRect();
    info.visible = view->isVisible();
    info.shown = shownAbove && info.visible;
    info.dirty = view->isDirty();
    if (auto* control = dynamic_cast<CControl*>(view)) {
        info.isControl = true;
        info.tag = control->getTag();
        info.value = control->getValue();
    }
    info.drawn = drawnBy(view);
    out.push_back(std::move(info));
    if (auto* container = dynamic_cast<CViewContainer*>(view)) {
        // Copied out first, because the recursion appends to out and may move its elements. By now
        // info has been moved from.
        bool shown = out.back().shown;
        for (int32_t i = 0; i < container->getNbViews(); ++i)
            walkInto(container->getView(i), depth + 1, shown, out);
    }
}

} // namespace

// Joins the strings in drawing order, so a view that draws "Gain" and then "0.5" gives "Gain|0.5".
std::string ViewInfo::text() const {
    std::string all;
    for (const auto& op : drawn)
        if (op.kind == DrawOp::kString) {
            if (!all.empty())
                all += "|";
            all += op.text;
        }
    return all;
}

std::vector<std::string> ViewInfo::bitmaps() const {
    std::vector<std::string> names;
    for (const auto& op : drawn)
        if (op.kind == DrawOp::kBitmap)
            names.push_back(op.bitmap);
    return names;
}

CColor ViewInfo::textColour() const {
    for (const auto& op : drawn)
        if (op.kind == DrawOp::kString)
            return op.colour;
    return CColor();
}

std::string ViewInfo::fontName() const {
    for (const auto& op : drawn)
        if (op.kind == DrawOp::kString)
            return op.font;
    return {};
}

CCoord ViewInfo::fontSize() const {
    for (const auto& op : drawn)
        if (op.kind == DrawOp::kString)
            return op.fontSize;
    return 0;
}

// The frame itself is not listed: its direct children have depth 0, and its own visibility does
// not count towards shown.
std::vector<ViewInfo> walk(CFrame* frame) {
    std::vector<ViewInfo> out;
    if (!frame)
        return out;
    for (int32_t i = 0; i < frame->getNbViews(); ++i)
        walkInto(frame->getView(i), 0, true, out);
    return out;
}

// Draws the view at its place in the frame, on a scratch bitmap just large enough to reach its
// lower right corner and at least 1 by 1. A view at (5, 5) in a container at (30, 40) has its
// frame corner at (35, 45), so the offset is (30, 40). For a container, the children's drawing is
// not recorded.
std::vector<DrawOp> drawnBy(CView* view) {
    if (!view)
        return {};
    CRect r = view->getFrameRect();
    CBitmap scratch(std::max(1.0, r.right + 1), std::max(1.0, r.bottom + 1));
    CDrawContext context(&scratch);
    DrawRecorder recorder;
    context.setRecorder(&recorder);
    CPoint origin = r.getTopLeft() - view->getViewSize().getTopLeft();
    context.setOffset(origin);
    context.clipTo(view->getViewSize());
    // Drawing may clear the view's dirty flag; the flag stays as it was.
    bool dirty = view->isDirty();
    view->drawRect(&context, view->getViewSize());
    view->setDirty(dirty);
    return recorder.ops;
}

// nth counts from 0 and goes down only on a class match, so 1 finds the second such view. The
// result points into tree and is valid only while that vector lives unchanged.
const ViewInfo* find(const std::vector<ViewInfo>& tree, const std::string& className, int nth) {
    for (const auto& info : tree)
        if (info.className == className && nth-- == 0)
            return &info;
    return nullptr;
}

std::string toString(const LogEntry& e) {
    std::ostringstream s;
    switch (e.kind) {
    case LogEntry::kValueChanged:
        s << "changed(" << e.index << ", " << e.value << ")";
        break;
    case LogEntry::kBeginEdit:
        s << "begin(" << e.index << ")";
        break;
    case LogEntry::kEndEdit:
        s << "end(" << e.index << ")";
        break;
    case LogEntry::kAutomate:
        s << "automate(" << e.index << ", " << e.value << ")";
        break;
    }
    return s.str();
}

std::string toString(const std::vector<LogEntry>& log) {
    std::string all;
    for (const auto& e : log) {
        if (!all.empty())
            all += " ";
        all += toString(e);
    }
    return all;
}

void RecordingListener::valueChanged(CControl* control) {
    log.push_back({LogEntry::kValueChanged, control->getTag(), control->getValue()});
    controls.push_back(control);
}

OffscreenWindow::OffscreenWindow(CCoord width, CCoord height) {
    // Both write to one log, so value changes and edit calls keep their order relative to each
    // other.
    m_listener.log = &m_log;
    m_editor.log = &m_log;
    m_frame = new CFrame(CRect(0, 0, width, height), &m_editor);
    m_editor.setFrame(m_frame);
}

OffscreenWindow::~OffscreenWindow() {
    close();
}

void OffscreenWindow::close() {
    if (!m_frame)
        return;
    CFrame* f = m_frame;
    // Cleared first, so a second close, or the destructor after it, does nothing. The editor lets
    // go of the frame before the reference is released.
    m_frame = nullptr;
    m_editor.setFrame(nullptr);
    f->forget();
}

void OffscreenWindow::Listener::valueChanged(CControl* control) {
    log->push_back({LogEntry::kValueChanged, control->getTag(), control->getValue()});
}

void OffscreenWindow::Editor::beginEdit(int32_t index) {
    log->push_back({LogEntry::kBeginEdit, index, 0.f});
}

void OffscreenWindow::Editor::endEdit(int32_t index) {
    log->push_back({LogEntry::kEndEdit, index, 0.f});
}

CMouseEventResult mouseDown(CFrame* frame, CPoint where, CButtonState buttons) {
    return frame->platformMouseDown(where, buttons);
}

CMouseEventResult mouseMoved(CFrame* frame, CPoint where, CButtonState buttons) {
    return frame->platformMouseMoved(where, buttons);
}

CMouseEventResult mouseUp(CFrame* frame, CPoint where, CButtonState buttons) {
    return frame->platformMouseUp(where, buttons);
}

void click(CFrame* frame, CPoint where, CButtonState buttons) {
    // Only the modifier keys are kept here, so the frame sees the pointer arrive with no button
    // down.
    frame->platformMouseMoved(where, CButtonState(buttons.getModifierState()));
    frame->platformMouseDown(where, buttons);
    frame->platformMouseUp(where, buttons);
}

// Moves are evenly spaced and end on the target: from x 0 to 10 in 4 steps they come at 2.5, 5,
// 7.5 and 10. A steps value below 1 counts as 1.
void drag(CFrame* frame, CPoint from, CPoint to, int steps, CButtonState buttons) {
    frame->platformMouseMoved(from, CButtonState(buttons.getModifierState()));
    frame->platformMouseDown(from, buttons);
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i) {
        CPoint p(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps);
        frame->platformMouseMoved(p, buttons);
    }
    frame->platformMouseUp(to, buttons);
}

bool wheel(CFrame* frame, CPoint where, float distance, CMouseWheelAxis axis, CButtonState buttons) {
    return frame->platformWheel(where, axis, distance, buttons);
}

void mouseExitedWindow(CFrame* frame) {
    frame->platformMouseExited(CButtonState(0));
}

void idle(CFrame* frame, int times) {
    for (int i = 0; i < times; ++i)
        frame->idle();
}

TestClock::TestClock() {
    detail::setTestClock(true);
}

TestClock::~TestClock() {
    detail::setTestClock(false);
}

void TestClock::advance(uint32_t milliseconds) {
    // The call takes the resulting time, not the step: 20 ms on from 500 passes 520.
    detail::advanceTestClock(detail::testClockTime() + milliseconds);
}

uint64_t TestClock::now() const {
    return detail::testClockTime();
}

// path holds one item index per menu level: {2, 0} hovers over row 2, then clicks row 0 of the
// submenu. Without a frame there is no list to click, so the menu is told the choice directly. A
// row that cannot be revealed closes the list and gives false.
bool chooseMenuEntry(COptionMenu* menu, const std::vector<int32_t>& path) {
    if (!menu || path.empty())
        return false;
    CFrame* frame = menu->getFrame();
    if (!frame)
        return menu->choose(path);
    if (!menu->isPopupOpen() && !menu->popup())
        return false;
    auto* popup = dynamic_cast<OptionMenuPopup*>(frame->getModalView());
    if (!popup)
        return false;
    // The list is a view over the whole frame at (0, 0): its coordinates
    // are the frame's.
    for (size_t level = 0; level < path.size(); ++level) {
        CRect row = popup->revealItem(level, path[level]);
        if (row.isEmpty()) {
            popup->close();
            return false;
        }
        CPoint centre = row.getCenter();
        frame->platformMouseMoved(centre, CButtonState(0));
        if (level + 1 == path.size()) {
            frame->platformMouseDown(centre, kLButton);
            frame->platformMouseUp(centre, kLButton);
            // The click may already have closed the list, so popup is only compared here and used
            // only if it is still the modal view.
            if (frame->getModalView() == popup)
                popup->close();
            int32_t after = -1;
            COptionMenu* last = menu->getLastItemMenu(after);
            return last && after == path.back();
        }
    }
    return false;
}

namespace {

struct FileSelectorState {
    int asked = 0;
    CNewFileSelector::Style style = CNewFileSelector::kSelectFile;
    std::string title, initialDirectory, defaultSaveName;
};
FileSelectorState g_fileSelector;

} // namespace

// Starts the count again and answers requests until destruction. The hook owns a copy of answer,
// and the request is recorded before answer runs, so answer can already read asked and the last
// values.
FileSelectorAnswer::FileSelectorAnswer(Function answer) {
    g_fileSelector = FileSelectorState{};
    detail::setFileSelectorHook([answer](const CNewFileSelector& s) {
        g_fileSelector.asked++;
        g_fileSelector.style = s.getStyle();
        g_fileSelector.title = s.getTitle();
        g_fileSelector.initialDirectory = s.getInitialDirectory();
        g_fileSelector.defaultSaveName = s.getDefaultSaveName();
        return answer(s);
    });
}

FileSelectorAnswer::FileSelectorAnswer(std::vector<std::string> paths)
    : FileSelectorAnswer([paths](const CNewFileSelector&) { return paths; }) {}

FileSelectorAnswer::~FileSelectorAnswer() {
    detail::setFileSelectorHook({});
}

int FileSelectorAnswer::asked() const {
    return g_fileSelector.asked;
}

CNewFileSelector::Style FileSelectorAnswer::lastStyle() const {
    return g_fileSelector.style;
}

std::string FileSelectorAnswer::lastTitle() const {
    return g_fileSelector.title;
}

std::string FileSelectorAnswer::lastInitialDirectory() const {
    return g_fileSelector.initialDirectory;
}

std::string FileSelectorAnswer::lastDefaultSaveName() const {
    return g_fileSelector.defaultSaveName;
}

namespace {
RecordingHost* g_host = nullptr;
}

// The callback is a plain function with no object attached, so it finds the current host through
// g_host. With no host it gives the same return values and logs nothing.
struct RecordingHostAccess {
    static vst2::intptr callback(vst2::AEffect* effect, vst2::int32 opcode, vst2::int32 index, vst2::intptr, void*,
                                 float opt) {
        RecordingHost* host = g_host;
        switch (opcode) {
        case vst2::audioMasterVersion:
            return 2400;
        case vst2::audioMasterAutomate:
            if (host)
                host->m_log.push_back({LogEntry::kAutomate, index, opt});
            return 0;
        case vst2::audioMasterBeginEdit:
            if (host) {
                host->m_log.push_back({LogEntry::kBeginEdit, index, 0.f});
                // Runs after the entry is logged, so whatever the handler sets off appears later
                // in the log.
                if (host->onBeginEdit)
                    host->onBeginEdit(effect, index);
            }
            return 1;
        case vst2::audioMasterEndEdit:
            if (host)
                host->m_log.push_back({LogEntry::kEndEdit, index, 0.f});
            return 1;
        default:
            return 0;
        }
    }
};

// Hosts nest: while B, created after A, is alive, B gets the calls, and A gets them again once B
// is gone.
RecordingHost::RecordingHost() : m_previous(g_host) {
    g_host = this;
}

RecordingHost::~RecordingHost() {
    if (g_host == this)
        g_host = m_previous;
}

vst2::HostCallback RecordingHost::callback() const {
    return &RecordingHostAccess::callback;
}

void renderAll(CFrame* frame) {
    frame->invalidAll();
    frame->updateNow();
}

// Reads what has been drawn so far, so call renderAll first after changing a view.
CColor pixel(CFrame* frame, int x, int y) {
    return frame->getBackBuffer()->getPixel(x, y);
}

bool writePNG(CBitmap* bitmap, const std::string& path) {
    if (!bitmap || !bitmap->impl()->surface)
        return false;
    return cairo_surface_write_to_png(bitmap->impl()->surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

bool writePNG(CFrame* frame, const std::string& path) {
    return writePNG(frame->getBackBuffer(), path);
}

// The caller owns the returned bitmap and must call forget on it.
CBitmap* makeBitmap(int width, int height, const std::function<CColor(int x, int y)>& paint, const std::string& name) {
    auto* bitmap = new CBitmap(width, height, name);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap->setPixel(x, y, paint(x, y));
    return bitmap;
}

bool writeTestPNG(const std::string& folder, const std::string& fileName, int width, int height,
                  const std::function<CColor(int x, int y)>& paint) {
    // The result is ignored because the folder may already exist. Any other failure shows when the
    // file cannot be written.
    mkdir(folder.c_str(), 0755);
    CBitmap* bitmap = makeBitmap(width, height, paint);
    bool ok = writePNG(bitmap, folder + "/" + fileName);
    bitmap->forget();
    return ok;
}

// Gives -1 for a null bitmap or unequal sizes. A pixel counts once however many channels differ,
// and tolerance is inclusive: with 2, red 100 against 102 is equal, against 103 it is not.
int64_t countDifferences(CBitmap* a, CBitmap* b, int tolerance) {
    if (!a || !b || a->getWidth() != b->getWidth() || a->getHeight() != b->getHeight())
        return -1;
    int64_t n = 0;
    for (int y = 0; y < int(a->getHeight()); ++y)
        for (int x = 0; x < int(a->getWidth()); ++x) {
            CColor p = a->getPixel(x, y), q = b->getPixel(x, y);
            if (std::abs(p.red - q.red) > tolerance || std::abs(p.green - q.green) > tolerance ||
                std::abs(p.blue - q.blue) > tolerance || std::abs(p.alpha - q.alpha) > tolerance)
                ++n;
        }
    return n;
}

} // namespace VSTGUI::testing
