// The plug-in's window controller. The host asks for the size, opens the
// window in a parent of its own, calls idle while it is open and closes it.
// Values travel both ways: the engine's changes reach the controls, the
// controls' changes reach the engine and the host's automation.
//
// Threads: open, close, idle and every view belong to the host's UI thread.
// The engine calls setParameter, updateDisplay, processStep, sendMidiMessage
// and updateDistoParamText from the audio or a host thread; off the UI thread
// they only post to the mailbox, which idle applies.
//
// The class is spread over chapter files; what the window keeps of its views
// lives in Impl (editor/gravelin3_editor_impl.h), which only they include:
//
//   chapter                     holds                                        runs on
//   gravelin3_editor.cpp        construction, open, close, idle, mailbox     UI; posts from any
//   editor_layout.cpp           the window's views, built from one table     UI (open)
//   editor_panels.cpp           the pattern selector and the keyboard panel  UI (open)
//   editor_display.cpp          what the window shows of the pattern         UI
//   editor_editing.cpp          step editing, bar paging, the pattern tools  UI
//   editor_menus.cpp            pop-up menus, import, export, the folder     UI
#pragma once

#include "editor/editor_mailbox.h"
#include "editor/window_size.h"
#include "engine/editor_link.h"
#include "engine/params.h"
#include "platform/gui/aeffguieditor.h"
#include "platform/gui/control_listener.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class Korvane;
class Menu;
struct EditorLayout;

namespace pattern_browser {
class PresetList;
}

namespace import_export {
class Dialog;
}

namespace popup_menus {
enum class MenuKind;
}

namespace VSTGUI {
class CControl;
} // namespace VSTGUI

class Gravelin3Editor : public VSTGUI::AEffGUIEditor, public VSTGUI::IControlListener, public EditorLink {
public:
    static constexpr int kColumns = 16;
    static constexpr int kBars = 4;

    explicit Gravelin3Editor(Korvane* effect);
    // Closes a window still open; the engine is being destroyed around it,
    // so nothing here reaches it.
    ~Gravelin3Editor() override;

    bool getRect(vst2::ERect** rect) override;
    bool open(void* parentWindow) override;
    void close() override;
    void idle() override;
    void setParameter(int32_t index, float value) override;
    void valueChanged(VSTGUI::CControl* control) override;
    void beginEdit(int32_t index) override;
    void endEdit(int32_t index) override;

    // Engine to editor, any thread.
    void updateDisplay(bool onlySteps) override;
    void processStep(int step) override;
    void sendMidiMessage(int status, int data1, int data2) override;
    void updateDistoParamText(int type) override;

    // UI thread.
    void processChangeSyncMode();
    void internalPlay();
    void internalStop();

    // Step editing, bar paging and the pattern tools (editor_editing.cpp).
    void setAccent(int column, float value);
    void setSlide(int column, float value);
    void setNote(int column, int note);
    void setOctave(int column, int octave);
    void setStep(int column, float value);
    void switchBar(int bar, float value);
    void setStepEditable(int, float value);
    void patternClear();
    void patternRandom();
    void patternCopy();
    void patternPaste();
    void transposeDown();
    void transposeUp();
    void shiftStepLeft();
    void shiftStepRight();

    // Pop-up menus, import and export, the pattern folder (editor_menus.cpp).
    void showDistoSelector(int, const VSTGUI::CPoint& where);
    void showMenuRandom(int, const VSTGUI::CPoint& where);
    void showMenuImport(int, const VSTGUI::CPoint& where);
    void showMenuExport(int, const VSTGUI::CPoint& where);
    void showMenuPatternSelector(int pattern, const VSTGUI::CPoint& where);
    void processContextMenu(Menu* menu, int row);
    void exportPattern();
    void importPattern();
    void importPattern2(int row, int slot);
    void importPattern3(int slot);
    void importPattern4(const std::string& path);
    // An import or export dialog is up (beside the host); while it is, the
    // import and export commands start no other.
    bool dialogOpen() const;
    void nextPattern();
    void previousPattern();
    void setPatternFromMenu();
    const pattern_browser::PresetList& presets() const;

    bool isWindowOpen() const { return m_isOpen.load(std::memory_order_acquire); }
    VSTGUI::CControl* controlOf(int index) const;
    int currentBar() const { return m_currentBar; }

    // m_syncModeChanged (EditorLink) is also raised by open; idle consumes it.

    // The views, menus and bitmaps the window keeps (gravelin3_editor_impl.h).
    struct Impl;

private:
    friend struct EditorLayout;

    // Parts of the build (open only: they take the build's bitmaps).
    void createPatternSelector();
    void createKeyboard();

    bool applyNow() const;
    void idleOnce();
    // Without the bundle's images the window says why, and where it looked.
    void showMissingResources();
    // The engine's value of a parameter as a control may show it: 0..1,
    // NaN as 0.
    float startValue(int index) const;
    // Applies what the mailbox holds (UI thread, window open).
    void applyMailbox();
    void applyParameter(int index, float value);
    void applyStep(int step);
    void applyTransport(const EditorMailbox::Transport& t);
    void applyDistoType(int type);
    void refresh(bool onlySteps);
    void lockBarButtons(bool locked);
    void showTempo();
    void blinkRecord();
    bool columnReady(int column) const;
    void confirmPatternSwitch(int slot);
    void showMenu(popup_menus::MenuKind kind, Menu*& slot, const VSTGUI::CPoint& where, int pattern = 1);
    void removeMenu(Menu*& slot);
    void initCurrentPresetList();
    void createPresetMenu();
    void startDialog(const std::function<import_export::Dialog()>& open);

    vst2::ERect m_rect{0, 0, kWindowHeight, kWindowWidth};
    Korvane* m_effect;
    std::unique_ptr<Impl> m_impl;
    std::atomic<bool> m_isOpen{false};
    std::array<VSTGUI::CControl*, kNumParams> m_controls{};

    int m_currentBar = 0;
    bool m_stepEdit = false;
    int m_blinkCounter = 0;

    EditorMailbox m_mailbox;
    std::atomic<std::thread::id> m_uiThread{};
    int m_shownTempo = -1;
    bool m_draining = false;
    bool m_destroying = false;
    bool m_inIdle = false; // idle runs (a host may call it from a handler)
};
