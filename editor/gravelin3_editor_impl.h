// What Gravelin3Editor keeps of its window: the views it reaches by
// pointer, its menus, the bar buttons' group, the bitmaps of the window being
// built, the pattern files forward and backward walk and the file dialog
// while it runs. Only the editor's own files include it; UI thread only.
#pragma once

#include "editor/gravelin3_editor.h"
#include "editor/import_export.h"
#include "editor/pattern_browser.h"

#include <array>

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
class BitmapCache;

namespace VSTGUI {
class COptionMenu;
class CViewContainer;
} // namespace VSTGUI

struct Gravelin3Editor::Impl {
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
    std::array<PushButton*, Gravelin3Editor::kBars> m_barButtons{};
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
    std::array<Notebox*, Gravelin3Editor::kColumns> m_noteBoxes{};
    std::array<OctaveBox*, Gravelin3Editor::kColumns> m_octaveBoxes{};
    std::array<PushButton*, Gravelin3Editor::kColumns> m_gateButtons{};
    std::array<PushButton*, Gravelin3Editor::kColumns> m_slideButtons{};
    std::array<PushButton*, Gravelin3Editor::kColumns> m_accentButtons{};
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

    // The radio group of the bar buttons: made by open, lives past its
    // buttons until the next open or the editor's end.
    ButtonGroup2* m_barGroup = nullptr;
    // The bitmaps of the window being built; emptied at the end of open.
    BitmapCache* m_bitmaps = nullptr;
    // The open or save dialog while it runs; ended with the window.
    import_export::Dialog m_dialog;
};
