// Test hooks of the GUI kit: an off-screen window, the view tree as data,
// mouse and wheel input in window coordinates, idle, the test clock, menus,
// the file selector's answers, the edit log and PNG output. Linked only into
// tests (the korvane_gui_testing library).
#pragma once

#include "platform/gui/detail/draw_recorder.h"
#include "platform/gui/vstgui.h"

#include <functional>
#include <string>
#include <vector>

namespace VSTGUI::testing {

// One view of the tree, depth first in drawing order.
struct ViewInfo {
    CView* view = nullptr;
    std::string className;
    int depth = 0; // 0 for the frame's children
    CRect rect; // frame coordinates
    bool visible = true; // the view's own flag
    bool shown = true; // visible and every ancestor visible
    bool dirty = false;
    bool isControl = false;
    int32_t tag = 0; // controls only
    float value = 0.f; // controls only
    std::vector<DrawOp> drawn; // what the view draws now (its own calls, children excluded)

    // Every string drawn, joined with "|".
    std::string text() const;
    std::vector<std::string> bitmaps() const;
    // The first string's colour and font (default values when none).
    CColor textColour() const;
    std::string fontName() const;
    CCoord fontSize() const;
};

std::vector<ViewInfo> walk(CFrame* frame);
// What one view draws (children excluded), in frame coordinates.
std::vector<DrawOp> drawnBy(CView* view);
// The first view of that class in the walk, or null.
const ViewInfo* find(const std::vector<ViewInfo>& tree, const std::string& className, int nth = 0);

// The edit log: listener reports and edit gestures, in order.
struct LogEntry {
    enum Kind { kValueChanged, kBeginEdit, kEndEdit, kAutomate } kind;
    int32_t index = 0; // tag or parameter index
    float value = 0.f; // kValueChanged: the control's value; kAutomate: the value sent
    bool operator==(const LogEntry& o) const { return kind == o.kind && index == o.index && value == o.value; }
};
std::string toString(const LogEntry& entry);
std::string toString(const std::vector<LogEntry>& log);

// A listener that logs every valueChanged with the control's tag and value.
class RecordingListener : public IControlListener {
public:
    void valueChanged(CControl* control) override;
    std::vector<LogEntry> log;
    std::vector<CControl*> controls;
};

// An editor interface that logs beginEdit / endEdit.
class RecordingEditor : public VSTGUIEditorInterface {
public:
    void beginEdit(int32_t index) override { log.push_back({LogEntry::kBeginEdit, index, 0.f}); }
    void endEdit(int32_t index) override { log.push_back({LogEntry::kEndEdit, index, 0.f}); }
    int32_t getKnobMode() const override { return knobMode; }
    void setFrame(CFrame* f) { frame = f; }
    std::vector<LogEntry> log;
    int32_t knobMode = kLinearMode;
};

// An off-screen frame of the given size with a recording editor and a
// recording listener that share one log. Releases the frame when it goes.
class OffscreenWindow {
public:
    explicit OffscreenWindow(CCoord width = 621, CCoord height = 437);
    ~OffscreenWindow();
    OffscreenWindow(const OffscreenWindow&) = delete;
    OffscreenWindow& operator=(const OffscreenWindow&) = delete;

    CFrame* frame() const { return m_frame; }
    IControlListener* listener() { return &m_listener; }
    VSTGUIEditorInterface* editor() { return &m_editor; }
    // Listener reports and edit gestures merged in the order they happened.
    const std::vector<LogEntry>& log() const { return m_log; }
    void clearLog() { m_log.clear(); }
    // Adds to the frame (taking over the reference) and returns the view.
    template <class V>
    V* add(V* view) {
        m_frame->addView(view);
        return view;
    }
    // Releases the frame now (views and all); frame() is null afterwards.
    void close();

private:
    struct Listener : IControlListener {
        std::vector<LogEntry>* log = nullptr;
        void valueChanged(CControl* control) override;
    };
    struct Editor : VSTGUIEditorInterface {
        std::vector<LogEntry>* log = nullptr;
        void beginEdit(int32_t index) override;
        void endEdit(int32_t index) override;
        int32_t getKnobMode() const override { return kLinearMode; }
        void setFrame(CFrame* f) { frame = f; }
    };
    std::vector<LogEntry> m_log;
    Listener m_listener;
    Editor m_editor;
    CFrame* m_frame = nullptr;
};

// Mouse input in window (frame) coordinates, as the platform delivers it.
CMouseEventResult mouseDown(CFrame* frame, CPoint where, CButtonState buttons = kLButton);
CMouseEventResult mouseMoved(CFrame* frame, CPoint where, CButtonState buttons = 0);
CMouseEventResult mouseUp(CFrame* frame, CPoint where, CButtonState buttons = kLButton);
// Press and release at one point.
void click(CFrame* frame, CPoint where, CButtonState buttons = kLButton);
// Press at `from`, moves in `steps` equal steps (each a move event with the
// buttons held) to `to`, release at `to`.
void drag(CFrame* frame, CPoint from, CPoint to, int steps = 1, CButtonState buttons = kLButton);
bool wheel(CFrame* frame, CPoint where, float distance, CMouseWheelAxis axis = kMouseWheelAxisY,
           CButtonState buttons = 0);
void mouseExitedWindow(CFrame* frame);

// The frame's idle (redraws what is dirty); `times` calls.
void idle(CFrame* frame, int times = 1);

// While a TestClock lives, the kit's timers run on a clock that moves only
// when advanced (it starts at 0 each time).
class TestClock {
public:
    TestClock();
    ~TestClock();
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;
    // Moves the clock on, firing every timer that falls due on the way at its
    // own due time, in time order.
    void advance(uint32_t milliseconds);
    uint64_t now() const;
};

// Chooses a menu entry by its path of indexes (top level first) as a user
// would: opens the menu's pop-up when the menu is in a frame, then picks.
bool chooseMenuEntry(COptionMenu* menu, const std::vector<int32_t>& path);

// The file selector's answer while a FileSelectorAnswer lives: each runModal
// calls the function with the selector and gets the chosen paths (empty:
// cancelled). The selectors asked are counted.
class FileSelectorAnswer {
public:
    using Function = std::function<std::vector<std::string>(const CNewFileSelector&)>;
    explicit FileSelectorAnswer(Function answer);
    // Always answers these paths.
    explicit FileSelectorAnswer(std::vector<std::string> paths);
    ~FileSelectorAnswer();
    FileSelectorAnswer(const FileSelectorAnswer&) = delete;
    FileSelectorAnswer& operator=(const FileSelectorAnswer&) = delete;
    int asked() const;
    // The style, title, initial folder and default name of the last one asked.
    CNewFileSelector::Style lastStyle() const;
    std::string lastTitle() const;
    std::string lastInitialDirectory() const;
    std::string lastDefaultSaveName() const;
};

// A VST 2 host callback that logs automation and edit gestures; answers the
// version request with 2400 and everything else with 0.
class RecordingHost {
public:
    RecordingHost();
    ~RecordingHost();
    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;
    // The callback to construct an effect with; the host it reports to is the
    // most recently made RecordingHost that still lives.
    vst2::HostCallback callback() const;
    const std::vector<LogEntry>& log() const { return m_log; }
    void clear() { m_log.clear(); }
    // Runs inside audioMasterBeginEdit, after the entry is logged (a host
    // that idles the editor from there, say).
    std::function<void(vst2::AEffect* effect, int32_t index)> onBeginEdit;

private:
    friend struct RecordingHostAccess;
    std::vector<LogEntry> m_log;
    RecordingHost* m_previous = nullptr;
};

// Rendering: redraws the whole frame into its back buffer.
void renderAll(CFrame* frame);
// A pixel of the back buffer (straight colour).
CColor pixel(CFrame* frame, int x, int y);
bool writePNG(CFrame* frame, const std::string& path);
bool writePNG(CBitmap* bitmap, const std::string& path);
// A bitmap painted by the function (straight colours), named as if loaded
// from that file.
CBitmap* makeBitmap(int width, int height, const std::function<CColor(int x, int y)>& paint,
                    const std::string& name = {});
// Writes a PNG painted by the function into the folder (made when missing).
bool writeTestPNG(const std::string& folder, const std::string& fileName, int width, int height,
                  const std::function<CColor(int x, int y)>& paint);
// Pixels that differ by more than `tolerance` in any channel; -1 when the
// sizes differ.
int64_t countDifferences(CBitmap* a, CBitmap* b, int tolerance = 0);

} // namespace VSTGUI::testing
