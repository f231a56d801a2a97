// The plug-in's window controller. The host asks for the size, opens the
// window in a parent of its own, calls idle while it is open and closes it.
// Values travel both ways: the engine's changes reach the controls, the
// controls' changes reach the engine and the host's automation.
//
// Threads: open, close, idle and every view belong to the host's UI thread.
// The engine calls setParameter, updateDisplay, processStep, sendMidiMessage
// and updateDistoParamText from the audio or a host thread; off the UI thread
// they only post to the mailbox, which idle applies.
#pragma once

#include "editor/editor_mailbox.h"
#include "editor/import_export.h"
#include "editor/pattern_browser.h"
#include "editor/window_size.h"
#include "engine/editor_link.h"
#include "engine/params.h"
#include "platform/gui/aeffguieditor.h"
#include "platform/gui/control_listener.h"

#include <array>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class Korvane;
class Knob;
class Button;
class PushButton;
class ButtonGroup2;
class Switch;
class SimpleDisplay;
class SpinBox;
class DropDown;
class TouchDisplay;
class PatternSelector2;
class Keyboard;
class Notebox;
class OctaveBox;
class Menu;
struct EditorLayout;
class BitmapCache;

namespace popup_menus {
enum class MenuKind;
}

namespace VSTGUI {
class CControl;
class COptionMenu;
class CViewContainer;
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
    bool dialogOpen() const { return m_dialog.running(); }
    void nextPattern();
    void previousPattern();
    void setPatternFromMenu();
    const pattern_browser::PresetList& presets() const { return m_presets; }

    bool isWindowOpen() const { return m_isOpen.load(std::memory_order_acquire); }
    VSTGUI::CControl* controlOf(int index) const;
    int currentBar() const { return m_currentBar; }

    // m_syncModeChanged (EditorLink) is also raised by open; idle consumes it.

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
    std::atomic<bool> m_isOpen{false};
    std::array<VSTGUI::CControl*, kNumParams> m_controls{};

    // View pointers: the frame owns the views; valid from open to close.
    Knob* m_volumeKnob = nullptr;
    Knob* m_cutoffKnob = nullptr;
    Knob* m_tuneKnob = nullptr;
    Knob* m_resonanceKnob = nullptr;
    Knob* m_envModKnob = nullptr;
    Knob* m_decayKnob = nullptr;
    Knob* m_accentKnob = nullptr;
    Knob* m_gateKnob = nullptr;
    Knob* m_grooveKnob = nullptr;
    Button* m_waveformButton = nullptr;
    PushButton* m_playButton = nullptr;
    PushButton* m_stopButton = nullptr;
    PushButton* m_recIndicator = nullptr;
    PushButton* m_previousButton = nullptr;
    PushButton* m_nextButton = nullptr;
    Knob* m_distParam2Knob = nullptr;
    Knob* m_distParam1Knob = nullptr;
    Button* m_distoButton = nullptr;
    TouchDisplay* m_distParam2Caption = nullptr;
    Knob* m_delayTimeKnob = nullptr;
    Knob* m_delayVolumeKnob = nullptr;
    Knob* m_delayFeedbackKnob = nullptr;
    Knob* m_delayFilterKnob = nullptr;
    Button* m_delayButton = nullptr;
    Button* m_delaySyncButton = nullptr;
    Button* m_delayPingButton = nullptr;
    PushButton* m_clearButton = nullptr;
    PushButton* m_randomButton = nullptr;
    PushButton* m_copyButton = nullptr;
    PushButton* m_pasteButton = nullptr;
    PushButton* m_importButton = nullptr;
    PushButton* m_exportButton = nullptr;
    std::array<PushButton*, kBars> m_barButtons{};
    PushButton* m_editButton = nullptr;
    TouchDisplay* m_barRangeDisplay = nullptr;
    PushButton* m_shiftLeftButton = nullptr;
    PushButton* m_shiftRightButton = nullptr;
    PushButton* m_transposeDownButton = nullptr;
    PushButton* m_transposeUpButton = nullptr;
    TouchDisplay* m_patternNameDisplay = nullptr;
    Switch* m_syncTypeSwitch = nullptr;
    std::array<SimpleDisplay*, 3> m_syncLabels{};
    SpinBox* m_tempoBox = nullptr;
    SpinBox* m_stepsBox = nullptr;
    Button* m_recordButton = nullptr;
    DropDown* m_pattSyncDropDown = nullptr;
    PatternSelector2* m_patternSelector = nullptr;
    std::array<Notebox*, kColumns> m_noteBoxes{};
    std::array<OctaveBox*, kColumns> m_octaveBoxes{};
    std::array<PushButton*, kColumns> m_gateButtons{};
    std::array<PushButton*, kColumns> m_slideButtons{};
    std::array<PushButton*, kColumns> m_accentButtons{};
    VSTGUI::CViewContainer* m_keyboardPanel = nullptr;
    Keyboard* m_keyboard = nullptr;
    Menu* m_distoMenu = nullptr;
    Menu* m_exportMenu = nullptr;
    Menu* m_importMenu = nullptr;
    Menu* m_randomMenu = nullptr;
    Menu* m_patternMenu = nullptr;
    VSTGUI::COptionMenu* m_logoMenu = nullptr;

    // The pattern files forward and backward walk (m_presetList, m_presetIndex).
    pattern_browser::PresetList m_presets;
    int m_currentBar = 0;
    bool m_stepEdit = false;
    int m_blinkCounter = 0;

    // The radio group of the bar buttons: made by open, lives past its
    // buttons until the next open or the editor's end.
    ButtonGroup2* m_barGroup = nullptr;
    // The bitmaps of the window being built; emptied at the end of open.
    BitmapCache* m_bitmaps = nullptr;
    EditorMailbox m_mailbox;
    // The open or save dialog while it runs; ended with the window.
    import_export::Dialog m_dialog;
    std::atomic<std::thread::id> m_uiThread{};
    int m_shownTempo = -1;
    bool m_draining = false;
    bool m_destroying = false;
    bool m_inIdle = false; // idle runs (a host may call it from a handler)
};
