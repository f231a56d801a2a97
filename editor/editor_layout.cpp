/*
 * Builds the editor window from one static table. A row can hold a kind, a rectangle, image names,
 * a tag, pointers to editor methods and a function that files the new view in the editor's Impl.
 * build walks the table in order, makes as many views as the row's count, wires their callbacks,
 * gives parameter controls their start value and adds each view to the frame or to the panel made
 * earlier. Row order matters twice: it decides what lies over what, and the panel and the bar
 * group must exist before the rows that use them.
 */
#include "editor/editor_layout.h"

#include "editor/bitmap_cache.h"
#include "editor/controls/button.h"
#include "editor/controls/drop_down.h"
#include "editor/controls/knob.h"
#include "editor/controls/notebox.h"
#include "editor/controls/octave_box.h"
#include "editor/controls/push_button.h"
#include "editor/controls/simple_display.h"
#include "editor/controls/spin_box.h"
#include "editor/controls/switch.h"
#include "editor/controls/touch_display.h"
#include "editor/editor_fonts.h"
#include "editor/gravelin3_editor_impl.h"
#include "platform/gui/cframe.h"
#include "platform/gui/coptionmenu.h"
#include "platform/gui/ctextlabel.h"
#include "platform/gui/cviewcontainer.h"

#include <type_traits>

using namespace VSTGUI;

namespace {

using E = Gravelin3Editor;
using L = EditorLayout;

// Files a view in a single pointer member of Impl. The cast is not checked at run time, so the
// member a row names must have the type that the row's kind creates: a Knob row with a SpinBox
// member would compile and then misread the object. The int is ignored; it gives store and storeAt
// the same signature, so that both fit the table's one store field.
template <auto Member>
void store(E::Impl& views, CView* view, int) {
    using Pointer = std::remove_reference_t<decltype(views.*Member)>;
    views.*Member = static_cast<Pointer>(view);
}

// Like store, for members that are arrays. The last argument picks the place, and operator[] does
// not check it, so a row's count, or a sync label's tag, must stay within the array it names.
template <auto Member>
void storeAt(E::Impl& views, CView* view, int column) {
    // A reference, because a plain auto would copy the array and the pointer would be lost with
    // the copy.
    auto& array = views.*Member;
    using Pointer = typename std::remove_reference_t<decltype(array)>::value_type;
    array[std::size_t(column)] = static_cast<Pointer>(view);
}

constexpr CColor kGrey220(220, 220, 220, 255);
constexpr CColor kGrey210(210, 210, 210, 255);
// In the step editor a caption takes the colour of the cells it names: orange for Note, blue for
// Octave.
constexpr CColor kOrange(255, 170, 0, 255);
constexpr CColor kBlue(0, 170, 255, 255);
// Close to kOrange but 4 lower in green; the two spin boxes use it.
constexpr CColor kTempoOrange(255, 166, 0, 255);

// A knob takes its side from the width of its strip, so replacing one of these two images with a
// wider or narrower one also resizes the knobs that use it, while the captions around them stay
// where the table puts them.
constexpr const char* kSmallKnob = "TB1 brighter small.png";
constexpr const char* kBigKnob = "TB1 brighter.png";
// The order of the names is normal, pressed, active, which is how setFaces reads them. The
// parameter buttons and the slide buttons show these three images.
constexpr L::Images kBlueSet{"push blue serum like.png", "push blue serum like1.png", "push blue serum like2.png"};
// The tool buttons of the bottom row are not toggles, and their set has no active image. Their
// pressed image is the one that kBlueSet uses for active.
constexpr L::Images kToolSet{"push blue serum like.png", "push blue serum like2.png", nullptr};

// The three names keep the order of Images, so a swap of two arguments compiles and only shows up
// as the wrong face on the button.
constexpr L::Images transport(const char* normal, const char* pressed, const char* active) {
    return {normal, pressed, active};
}

} // namespace

// The table lives in a member function, where the editor's members can be
// named.
std::span<const EditorLayout::Row> EditorLayout::rows() {
    // clang-format off
    static const Row kRows[] = {
    // Top row.
    {.kind = L::Kind::Knob, .left = 16, .top = 16, .tag = kVolume, .images = {kSmallKnob}, .defaultValue = 100, .store = store<&E::Impl::m_volumeKnob>},
    {.kind = L::Kind::Panel, .left = 86, .top = 12, .right = 197, .bottom = 46, .images = {"patterndisplay.png"}},
    {.kind = L::Kind::TouchDisplay, .left = 0, .top = 0, .right = 111, .bottom = 34, .font = L::Font::Display, .colour = kOrange, .flags = L::kInPanel, .store = store<&E::Impl::m_patternNameDisplay>},
    {.kind = L::Kind::LogoMenu, .left = 210, .top = 10, .right = 241, .bottom = 41, .tag = 0, .images = {"LOGO KV 41x41 orange.png", "LOGO KV 41x41 orange.png"}, .store = store<&E::Impl::m_logoMenu>},
    {.kind = L::Kind::PushButton, .left = 380, .top = 10, .right = 415, .bottom = 45, .tag = 0, .images = transport("forward orange border.png", "forward orange border1.png", "forward orange border2.png"), .store = store<&E::Impl::m_nextButton>, .press = &E::nextPattern},
    {.kind = L::Kind::PushButton, .left = 350, .top = 10, .right = 385, .bottom = 45, .tag = 0, .images = transport("stop orange border.png", "stop orange border1.png", "stop orange border2.png"), .store = store<&E::Impl::m_stopButton>, .press = &E::internalStop},
    {.kind = L::Kind::PushButton, .left = 320, .top = 10, .right = 355, .bottom = 45, .tag = 0, .images = transport("play orange border.png", "play orange border1.png", "play orange border2.png"), .flags = L::kToggle | L::kLatched, .store = store<&E::Impl::m_playButton>, .press = &E::internalPlay},
    {.kind = L::Kind::PushButton, .left = 260, .top = 10, .right = 295, .bottom = 45, .tag = 0, .images = transport("backward orange border.png", "backward orange border1.png", "backward orange border2.png"), .store = store<&E::Impl::m_previousButton>, .press = &E::previousPattern},
    {.kind = L::Kind::PushButton, .left = 290, .top = 10, .right = 325, .bottom = 45, .tag = 0, .images = transport("new rec.png", "new rec1.png", "new rec2.png"), .flags = L::kToggle | L::kLocked | L::kNoEditor, .store = store<&E::Impl::m_recIndicator>},
    {.kind = L::Kind::Switch, .left = 440, .top = 8, .right = 452, .bottom = 44, .tag = kSyncType, .images = {"switch1.png"}, .maximum = 3, .store = store<&E::Impl::m_syncTypeSwitch>},
    // 46 px wide, not 40: "host sync" in the bundle's face needs 42.
    {.kind = L::Kind::SyncLabel, .left = 455, .top = 2, .right = 501, .bottom = 18, .tag = kSyncHost, .text = "host sync", .font = L::Font::Label, .colour = kGrey210, .store = storeAt<&E::Impl::m_syncLabels>},
    {.kind = L::Kind::SyncLabel, .left = 455, .top = 16, .right = 501, .bottom = 32, .tag = kSyncInternal, .text = "internal", .font = L::Font::Label, .colour = kGrey210, .store = storeAt<&E::Impl::m_syncLabels>},
    {.kind = L::Kind::SyncLabel, .left = 455, .top = 30, .right = 501, .bottom = 46, .tag = kSyncMidi, .text = "midi in", .font = L::Font::Label, .colour = kGrey210, .store = storeAt<&E::Impl::m_syncLabels>},
    {.kind = L::Kind::SpinBox, .left = 548, .top = 24, .right = 608, .bottom = 48, .tag = kIntBpm, .images = {"arrowup.png", "arrowdown.png"}, .font = L::Font::Display, .colour = kTempoOrange, .defaultValue = 120, .minimum = 40, .maximum = 300, .store = store<&E::Impl::m_tempoBox>},
    {.kind = L::Kind::Label, .left = 19, .top = 2, .right = 65, .bottom = 22, .text = "VOLUME", .font = L::Font::Label},
    {.kind = L::Kind::Label, .left = 554, .top = 2, .right = 604, .bottom = 21, .text = "TEMPO", .font = L::Font::Label},
    // Patterns.
    {.kind = L::Kind::PatternSelector},
    {.kind = L::Kind::Label, .left = 20, .top = 76, .right = 111, .bottom = 96, .text = "PATTERNS", .font = L::Font::Label},
    {.kind = L::Kind::Label, .left = 130, .top = 76, .right = 161, .bottom = 96, .text = "STEPS", .font = L::Font::Label},
    {.kind = L::Kind::SpinBox, .left = 120, .top = 95, .right = 171, .bottom = 116, .tag = kNbStep, .images = {"smallarrowup.png", "smallarrowdown.png"}, .font = L::Font::Label, .colour = kTempoOrange, .defaultValue = 16, .minimum = 1, .maximum = 16, .store = store<&E::Impl::m_stepsBox>},
    {.kind = L::Kind::IconLabel, .left = 120, .top = 118, .right = 171, .bottom = 136, .images = {"piano2.png"}, .text = ""},
    {.kind = L::Kind::Button, .left = 170, .top = 119, .right = 186, .bottom = 135, .tag = kRecPatt, .images = kBlueSet, .store = store<&E::Impl::m_recordButton>},
    // Distortion.
    {.kind = L::Kind::Knob, .left = 274, .top = 93, .tag = kDistParam2, .images = {kSmallKnob}, .defaultValue = 50, .flags = L::kShortByOne, .store = store<&E::Impl::m_distParam2Knob>},
    {.kind = L::Kind::Knob, .left = 206, .top = 93, .tag = kDistParam1, .images = {kSmallKnob}, .defaultValue = 50, .store = store<&E::Impl::m_distParam1Knob>},
    {.kind = L::Kind::Button, .left = 222, .top = 77, .right = 238, .bottom = 93, .tag = kDisto, .images = kBlueSet, .store = store<&E::Impl::m_distoButton>, .rightClick = &E::showDistoSelector},
    {.kind = L::Kind::Label, .left = 238, .top = 76, .right = 299, .bottom = 96, .text = "DISTORSION", .font = L::Font::Label},
    {.kind = L::Kind::Label, .left = 216, .top = 147, .right = 247, .bottom = 167, .text = "DRIVE", .font = L::Font::Label},
    {.kind = L::Kind::TouchDisplay, .left = 277, .top = 147, .right = 319, .bottom = 167, .text = "Dry/Wet|SCREAM| |THRSLD", .font = L::Font::Label, .store = store<&E::Impl::m_distParam2Caption>},
    // Delay.
    {.kind = L::Kind::Knob, .left = 410, .top = 93, .tag = kDelayTime, .images = {kSmallKnob}, .defaultValue = 50, .store = store<&E::Impl::m_delayTimeKnob>},
    {.kind = L::Kind::Knob, .left = 343, .top = 93, .tag = kDelayVolume, .images = {kSmallKnob}, .defaultValue = 40, .store = store<&E::Impl::m_delayVolumeKnob>},
    {.kind = L::Kind::Knob, .left = 473, .top = 93, .tag = kDelayFeedback, .images = {kSmallKnob}, .defaultValue = 30, .store = store<&E::Impl::m_delayFeedbackKnob>},
    {.kind = L::Kind::Knob, .left = 534, .top = 93, .tag = kDelayFilter, .images = {kSmallKnob}, .defaultValue = 50, .store = store<&E::Impl::m_delayFilterKnob>},
    {.kind = L::Kind::Button, .left = 537, .top = 77, .right = 553, .bottom = 93, .tag = kDelaySync, .images = kBlueSet, .store = store<&E::Impl::m_delaySyncButton>},
    {.kind = L::Kind::Button, .left = 344, .top = 77, .right = 360, .bottom = 93, .tag = kDelayOn, .images = kBlueSet, .store = store<&E::Impl::m_delayButton>},
    {.kind = L::Kind::Button, .left = 424, .top = 77, .right = 440, .bottom = 93, .tag = kDelayPing, .images = kBlueSet, .store = store<&E::Impl::m_delayPingButton>},
    {.kind = L::Kind::Label, .left = 360, .top = 76, .right = 391, .bottom = 96, .text = "DELAY", .font = L::Font::Label},
    {.kind = L::Kind::Label, .left = 441, .top = 76, .right = 502, .bottom = 96, .text = "PING PONG", .font = L::Font::Label},
    {.kind = L::Kind::Label, .left = 554, .top = 76, .right = 585, .bottom = 96, .text = "SYNC", .font = L::Font::Label},
    {.kind = L::Kind::Label, .left = 420, .top = 147, .right = 451, .bottom = 167, .text = "TIME", .font = L::Font::Label},
    {.kind = L::Kind::Label, .left = 359, .top = 147, .right = 380, .bottom = 167, .text = "VOL", .font = L::Font::Label},
    {.kind = L::Kind::Label, .left = 472, .top = 147, .right = 523, .bottom = 167, .text = "FEEDBACK", .font = L::Font::Label},
    {.kind = L::Kind::Label, .left = 544, .top = 147, .right = 575, .bottom = 167, .text = "FILTER", .font = L::Font::Label},
    // Voice.
    {.kind = L::Kind::Knob, .left = 9, .top = 166, .tag = kTuning, .images = {kBigKnob}, .defaultValue = 50, .store = store<&E::Impl::m_tuneKnob>},
    {.kind = L::Kind::Knob, .left = 74, .top = 166, .tag = kCutOff, .images = {kBigKnob}, .defaultValue = 25, .store = store<&E::Impl::m_cutoffKnob>},
    {.kind = L::Kind::Knob, .left = 138, .top = 166, .tag = kResonance, .images = {kBigKnob}, .defaultValue = 100, .store = store<&E::Impl::m_resonanceKnob>},
    {.kind = L::Kind::Knob, .left = 201, .top = 166, .tag = kEnvMod, .images = {kBigKnob}, .defaultValue = 50, .store = store<&E::Impl::m_envModKnob>},
    {.kind = L::Kind::Knob, .left = 269, .top = 166, .tag = kDecay, .images = {kBigKnob}, .defaultValue = 50, .store = store<&E::Impl::m_decayKnob>},
    {.kind = L::Kind::Knob, .left = 338, .top = 166, .tag = kAccent, .images = {kBigKnob}, .defaultValue = 100, .store = store<&E::Impl::m_accentKnob>},
    {.kind = L::Kind::Knob, .left = 405, .top = 166, .tag = kGate, .images = {kBigKnob}, .defaultValue = 50, .store = store<&E::Impl::m_gateKnob>},
    {.kind = L::Kind::Knob, .left = 467, .top = 166, .tag = kGroove, .images = {kBigKnob}, .defaultValue = 0, .store = store<&E::Impl::m_grooveKnob>},
    {.kind = L::Kind::Button, .left = 558, .top = 180, .right = 593, .bottom = 215, .tag = kWaveform, .images = {"Sawtooth border.png", "orange border1.png", "square orange border.fw.png"}, .store = store<&E::Impl::m_waveformButton>},
    {.kind = L::Kind::Label, .left = 28, .top = 219, .right = 60, .bottom = 239, .text = "TUNE", .font = L::Font::Label},
    {.kind = L::Kind::Label, .left = 86, .top = 219, .right = 127, .bottom = 239, .text = "CUT OFF", .font = L::Font::Label},
    {.kind = L::Kind::Label, .left = 161, .top = 219, .right = 182, .bottom = 239, .text = "RES", .font = L::Font::Label},
    {.kind = L::Kind::Label, .left = 216, .top = 219, .right = 252, .bottom = 239, .text = "M ENV", .font = L::Font::Label},
    {.kind = L::Kind::Label, .left = 286, .top = 219, .right = 317, .bottom = 239, .text = "DECAY", .font = L::Font::Label},
    {.kind = L::Kind::Label, .left = 350, .top = 219, .right = 391, .bottom = 239, .text = "ACCENT", .font = L::Font::Label},
    {.kind = L::Kind::Label, .left = 422, .top = 219, .right = 453, .bottom = 239, .text = "GATE", .font = L::Font::Label},
    {.kind = L::Kind::Label, .left = 479, .top = 219, .right = 520, .bottom = 239, .text = "GROOVE", .font = L::Font::Label},
    {.kind = L::Kind::Label, .left = 550, .top = 219, .right = 611, .bottom = 239, .text = "WAVEFORM", .font = L::Font::Label},
    // Step editor: 16 columns 35 pixels apart.
    {.kind = L::Kind::PushButton, .left = 17, .top = 272, .right = 33, .bottom = 288, .tag = 0, .images = {"push blue serum like.png", "push blue serum like1.png", "push blue serum like2.png"}, .flags = L::kToggle, .count = 16, .pitch = 35, .store = storeAt<&E::Impl::m_slideButtons>, .value = &E::setSlide},
    {.kind = L::Kind::PushButton, .left = 17, .top = 252, .right = 33, .bottom = 268, .tag = 0, .images = {"push blue serum like.png", "push orange serum like1.png", "push orange serum like2.png"}, .flags = L::kToggle, .count = 16, .pitch = 35, .store = storeAt<&E::Impl::m_accentButtons>, .value = &E::setAccent},
    {.kind = L::Kind::Notebox, .left = 15, .top = 300, .right = 37, .bottom = 318, .tag = 0, .font = L::Font::Cell, .colour = kOrange, .flags = L::kOpaque, .count = 16, .pitch = 35, .store = storeAt<&E::Impl::m_noteBoxes>, .cell = &E::setNote},
    {.kind = L::Kind::OctaveBox, .left = 15, .top = 327, .right = 37, .bottom = 345, .tag = 0, .font = L::Font::Cell, .colour = kBlue, .flags = L::kOpaque, .count = 16, .pitch = 35, .store = storeAt<&E::Impl::m_octaveBoxes>, .cell = &E::setOctave},
    {.kind = L::Kind::PushButton, .left = 8, .top = 347, .right = 44, .bottom = 383, .tag = 0, .images = {"bluetoggle 3.png", "bluetoggle 4.png", "bluetoggle 5.png"}, .offBeat = {"bluetoggle 3.png", "orangetoggle 2.png", "orangetoggle 3.png"}, .flags = L::kToggle, .count = 16, .pitch = 35, .store = storeAt<&E::Impl::m_gateButtons>, .value = &E::setStep},
    {.kind = L::Kind::Label, .left = 579, .top = 250, .right = 620, .bottom = 270, .text = "Accent", .font = L::Font::Label, .colour = kOrange},
    {.kind = L::Kind::Label, .left = 582, .top = 270, .right = 613, .bottom = 290, .text = "Slide", .font = L::Font::Label, .colour = kBlue},
    {.kind = L::Kind::Label, .left = 583, .top = 298, .right = 614, .bottom = 318, .text = "Note", .font = L::Font::Label, .colour = kOrange},
    {.kind = L::Kind::Label, .left = 579, .top = 325, .right = 620, .bottom = 345, .text = "Octave", .font = L::Font::Label, .colour = kBlue},
    {.kind = L::Kind::Label, .left = 578, .top = 353, .right = 619, .bottom = 373, .text = "On/Off", .font = L::Font::Label},
    // Bottom row.
    {.kind = L::Kind::PushButton, .left = 142, .top = 394, .right = 158, .bottom = 410, .tag = 0, .images = kToolSet, .store = store<&E::Impl::m_clearButton>, .press = &E::patternClear},
    {.kind = L::Kind::PushButton, .left = 180, .top = 394, .right = 196, .bottom = 410, .tag = 0, .images = kToolSet, .store = store<&E::Impl::m_randomButton>, .press = &E::patternRandom, .rightClick = &E::showMenuRandom},
    {.kind = L::Kind::PushButton, .left = 220, .top = 394, .right = 236, .bottom = 410, .tag = 0, .images = kToolSet, .store = store<&E::Impl::m_copyButton>, .press = &E::patternCopy},
    {.kind = L::Kind::PushButton, .left = 260, .top = 394, .right = 276, .bottom = 410, .tag = 0, .images = kToolSet, .store = store<&E::Impl::m_pasteButton>, .press = &E::patternPaste},
    {.kind = L::Kind::PushButton, .left = 303, .top = 394, .right = 319, .bottom = 410, .tag = 0, .images = kToolSet, .store = store<&E::Impl::m_importButton>, .press = &E::importPattern, .rightClick = &E::showMenuImport},
    {.kind = L::Kind::PushButton, .left = 345, .top = 394, .right = 361, .bottom = 410, .tag = 0, .images = kToolSet, .store = store<&E::Impl::m_exportButton>, .press = &E::exportPattern, .rightClick = &E::showMenuExport},
    {.kind = L::Kind::Label, .left = 135, .top = 412, .right = 166, .bottom = 432, .text = "clear", .font = L::Font::Label},
    {.kind = L::Kind::Label, .left = 169, .top = 412, .right = 211, .bottom = 432, .text = "random", .font = L::Font::Label},
    {.kind = L::Kind::Label, .left = 216, .top = 412, .right = 242, .bottom = 432, .text = "copy", .font = L::Font::Label},
    {.kind = L::Kind::Label, .left = 254, .top = 412, .right = 285, .bottom = 432, .text = "paste", .font = L::Font::Label},
    {.kind = L::Kind::Label, .left = 294, .top = 412, .right = 331, .bottom = 432, .text = "import", .font = L::Font::Label},
    {.kind = L::Kind::Label, .left = 336, .top = 412, .right = 373, .bottom = 432, .text = "export", .font = L::Font::Label},
    {.kind = L::Kind::BarGroup},
    {.kind = L::Kind::PushButton, .left = 12, .top = 394, .right = 28, .bottom = 410, .tag = 0, .images = {"steps-normal.png", "steps-pressed.png", "steps-active.png"}, .flags = L::kToggle | L::kInGroup, .count = 4, .pitch = 16, .store = storeAt<&E::Impl::m_barButtons>, .value = &E::switchBar},
    {.kind = L::Kind::TouchDisplay, .left = 5, .top = 414, .right = 80, .bottom = 433, .text = "steps 1 - 16|steps 17 - 32|steps 33 - 48|steps 49 - 64", .font = L::Font::Label, .store = store<&E::Impl::m_barRangeDisplay>},
    {.kind = L::Kind::PushButton, .left = 94, .top = 394, .right = 110, .bottom = 410, .tag = 0, .images = {"push blue serum like.png", "push orange serum like1.png", "push orange serum like2.png"}, .flags = L::kToggle, .store = store<&E::Impl::m_editButton>, .value = &E::setStepEditable},
    {.kind = L::Kind::Label, .left = 88, .top = 413, .right = 114, .bottom = 432, .text = "edit", .font = L::Font::Label},
    {.kind = L::Kind::PushButton, .left = 566, .top = 394, .right = 580, .bottom = 408, .tag = 0, .images = {"moins1.png", "moins2.png", "moins.png"}, .store = store<&E::Impl::m_transposeDownButton>, .press = &E::transposeDown},
    {.kind = L::Kind::PushButton, .left = 582, .top = 394, .right = 596, .bottom = 408, .tag = 0, .images = {"plus1.png", "plus2.png", "plus.png"}, .store = store<&E::Impl::m_transposeUpButton>, .press = &E::transposeUp},
    {.kind = L::Kind::Label, .left = 555, .top = 412, .right = 616, .bottom = 432, .text = "transpose", .font = L::Font::Label},
    {.kind = L::Kind::PushButton, .left = 504, .top = 394, .right = 518, .bottom = 408, .tag = 0, .images = {"arrowleftnormal.png", "arrowleftpressed.png"}, .store = store<&E::Impl::m_shiftLeftButton>, .press = &E::shiftStepLeft},
    {.kind = L::Kind::PushButton, .left = 520, .top = 394, .right = 534, .bottom = 408, .tag = 0, .images = {"arrowrightnormal.png", "arrowrightpressed.png"}, .store = store<&E::Impl::m_shiftRightButton>, .press = &E::shiftStepRight},
    {.kind = L::Kind::Label, .left = 492, .top = 413, .right = 549, .bottom = 433, .text = "step shift", .font = L::Font::Label},
    {.kind = L::Kind::KeyboardPanel},
    // Made last, so its open list draws over everything.
    {.kind = L::Kind::DropDown, .left = 120, .top = 138, .right = 186, .bottom = 159, .tag = kPattSync, .images = {"arrowup.png"}, .text = "Free|1 step|1 beat|1 BAR|AUTO", .font = L::Font::Label, .store = store<&E::Impl::m_pattSyncDropDown>},
};
    // clang-format on
    return kRows;
}

// Gives a view's rectangle in the coordinates of its parent. A knob row has only left and top, and
// its square comes from knobSide; the other kinds use the row's four edges, moved right by one
// pitch per column. The slide buttons run from 17 to 33 with a pitch of 35, so column 3 gets dx =
// 105 and runs from 122 to 138.
CRect EditorLayout::rectOf(const Row& row, int column, CCoord knobSide) {
    const CCoord dx = CCoord(column * row.pitch);
    if (row.kind == Kind::Knob) {
        const CCoord side = knobSide;
        // kShortByOne takes one pixel off the height and leaves the width: with a strip 50 wide,
        // the knob at 274, 93 ends at 324 across and at 142 down. dx is not applied here, so a
        // knob row with a count above one would stack its knobs on the same spot.
        return CRect(row.left, row.top, row.left + side, row.top + side - ((row.flags & kShortByOne) ? 1 : 0));
    }
    return CRect(row.left + dx, row.top, row.right + dx, row.bottom);
}

// Splits a row's text at each '|' and keeps the order, so an entry's position is the index by
// which a display or list can be asked for it. Blanks are kept: "Dry/Wet|SCREAM| |THRSLD" gives
// four entries, and the third is a single space.
std::vector<std::string> EditorLayout::texts(const Row& row) {
    std::vector<std::string> out;
    // A row without text gives an empty list, while an empty text gives one empty entry. The test
    // also has to come before the next step, since a std::string must not be built from a null
    // pointer.
    if (!row.text)
        return out;
    std::string all = row.text;
    // The loop has no condition of its own: it ends at the break, once find meets no further bar
    // and the last piece is already stored.
    for (std::size_t at = 0;;) {
        const std::size_t bar = all.find('|', at);
        // In "Free|1 step" the first pass has at = 0 and bar = 4 and takes four characters; the
        // second starts at 5, finds no bar and takes the rest.
        out.push_back(all.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
        if (bar == std::string::npos)
            break;
        // After a bar at the very end, at equals the length. That is still a valid start for find
        // and substr, so the next pass adds an empty last entry and stops.
        at = bar + 1;
    }
    return out;
}

// Hands out the shared fonts of editor_fonts, which keeps its own reference to each. The pointer
// is borrowed: a caller that drops a reference it did not take would pull the font from under the
// other views.
CFontDesc* EditorLayout::font(Font f) {
    switch (f) {
    case Font::Label:
        return editor_fonts::labelFont();
    case Font::Display:
        return editor_fonts::displayFont();
    case Font::Cell:
        return editor_fonts::cellFont();
    case Font::None:
        break;
    }
    // Reached for Font::None. build asks for a font only for the kinds that draw text, and each
    // such row of the table names one; a new text row has to do so too, or its view is given a
    // null font.
    return nullptr;
}

namespace {

// Every callback captures the editor, which outlives the views.
void wirePushButton(E& editor, PushButton* button, const L::Row& row) {
    // Leaves the button without callbacks, whatever else its row names. The record indicator is
    // built this way: it is locked as well, and serves to show a state.
    if (row.flags & L::kNoEditor)
        return;
    // f is a copy of the member pointer, so the callback holds nothing of the row, only the
    // reference to the editor. A press carries no index, which suits buttons that stand alone,
    // such as patternClear.
    if (row.press)
        button->m_pressCallback = [&editor, f = row.press] { (editor.*f)(); };
    // The index lets one editor method serve a whole row of buttons: setStep takes it as the
    // column of a gate, switchBar as the number of a bar.
    if (row.value)
        button->m_valueCallback = [&editor, f = row.value](int index, float value) { (editor.*f)(index, value); };
    // Independent of the two callbacks above: the random button runs patternRandom on a press and
    // showMenuRandom on a right click.
    if (row.rightClick)
        button->m_rightClickCallback = [&editor, f = row.rightClick](int index, const CPoint& where) {
            (editor.*f)(index, where);
        };
}

// Shared by Button and PushButton, which both carry a ButtonFace. A name can be null, as in
// kToolSet or for the two step shift arrows, which list only two images; it goes to the cache as
// it is.
void setFaces(ButtonFace& face, BitmapCache& bitmaps, const L::Images& images) {
    face.setNormal(bitmaps.get(images.normal));
    face.setPressed(bitmaps.get(images.pressed));
    face.setActive(bitmaps.get(images.active));
}

} // namespace

// Needs the frame and m_impl with its bitmap cache in place, since all of them are used without a
// test. The views are made with new and handed to the frame or the panel. The pointers filed in
// m_impl and m_controls are for finding the views again and must not be used once those views are
// gone.
void EditorLayout::build(Gravelin3Editor& editor) {
    BitmapCache& bitmaps = *editor.m_impl->m_bitmaps;
    CFrame* frame = editor.getFrame();
    // Null until the Panel row has been built, then kept for the rest of the table so that later
    // rows can be placed inside it.
    CViewContainer* panel = nullptr;
    // Views are added in table order, and a later one draws over an earlier one where they
    // overlap. That happens in the transport group: its buttons are 35 wide but stand 30 apart, so
    // neighbours share 5 pixels, and sorting those rows would change which edge is on top.
    for (const Row& row : rows()) {
        // A count above one repeats the row along its pitch: 16 for the step columns, 4 for the
        // bar buttons, which are 16 wide at a pitch of 16 and so touch without a gap.
        for (int i = 0; i < row.count; ++i) {
            CView* view = nullptr;
            CControl* control = nullptr;
            // Serves every kind but Knob, whose size is not known until its image has been
            // fetched.
            const CRect r = rectOf(row, i);
            switch (row.kind) {
            case Kind::Knob: {
                CBitmap* strip = bitmaps.get(row.images.normal);
                // The cast drops any fraction, so the knob covers whole pixels. Without a strip
                // the side is 0: the knob has no width to click, but it still exists and is
                // registered as its parameter's control like the others.
                const CCoord side = strip ? CCoord(int(strip->getWidth())) : 0;
                auto* knob = new Knob(rectOf(row, i, side), &editor, row.tag, strip);
                knob->setDefaultValue(row.defaultValue);
                view = control = knob;
                break;
            }
            case Kind::Button: {
                // Unlike a PushButton, this one reports to the editor as its listener under the
                // parameter's tag, so its row needs no press or value method.
                auto* button = new Button(r, &editor, row.tag);
                setFaces(button->m_face, bitmaps, row.images);
                // Set for each Button without asking the row; kToggle is read for PushButton rows
                // only.
                button->m_toggle = true;
                // In the table only the distortion button has this; it opens its selector from the
                // right click, while the tag still serves the normal click.
                if (row.rightClick)
                    button->m_rightClickCallback = [&editor, f = row.rightClick](int index, const CPoint& where) {
                        (editor.*f)(index, where);
                    };
                view = control = button;
                break;
            }
            case Kind::PushButton: {
                // With tag 0 the button's number is simply its column or bar. These tags are not
                // parameter numbers, and control stays null here, so the parameter step after the
                // switch passes the button by.
                auto* button = new PushButton(r, row.tag + i);
                // Only the gate row names a second image set. Columns 0, 4, 8 and 12 keep the
                // first set and the twelve others take the second, which makes the groups of four
                // visible.
                const bool offBeat = row.offBeat.normal && i % 4 != 0;
                setFaces(button->m_face, bitmaps, offBeat ? row.offBeat : row.images);
                button->m_toggle = (row.flags & kToggle) != 0;
                button->m_latched = (row.flags & kLatched) != 0;
                // This is only the state at the start. For gate, slide and accent buttons, refresh
                // sets the lock again according to whether the shown bar has that step.
                button->m_locked = (row.flags & kLocked) != 0;
                // The group comes from the BarGroup row, which therefore stands before the bar
                // buttons. Were it moved below them, a first build would find no group here and
                // leave the four buttons independent of each other.
                if ((row.flags & kInGroup) && editor.m_impl->m_barGroup)
                    editor.m_impl->m_barGroup->addButton(button);
                wirePushButton(editor, button, row);
                view = button;
                break;
            }
            case Kind::Switch:
                // Here row.maximum is the number of positions, not the highest value: 3 gives
                // positions 0, 1 and 2, reported as 0, 0.5 and 1.
                view = control = new Switch(r, &editor, row.tag, bitmaps.get(row.images.normal), row.maximum);
                break;
            case Kind::SyncLabel: {
                // The three sync labels are separate rows, so i is 0 for each of them. Filed by i
                // they would overwrite one another in place 0; that is why their tag picks the
                // place instead. The tag is no parameter here, and control stays null.
                auto* label = new SimpleDisplay(r);
                label->setText(row.text ? row.text : "");
                label->m_font = font(row.font);
                label->m_textColour = row.colour;
                view = label;
                break;
            }
            case Kind::SpinBox: {
                auto* box = new SpinBox(r, &editor, row.tag);
                // The limits are in the units shown, such as 40 to 300 for the tempo, whereas
                // refresh sets the step count as a fraction from 0 to 1.
                box->setMinimum(row.minimum);
                box->setMaximum(row.maximum);
                box->setDefaultValue(row.defaultValue);
                // A spin box has no button faces, so the row's first two image names are reused:
                // normal is the up arrow and pressed the down arrow.
                box->setUpPix(bitmaps.get(row.images.normal));
                box->setDownPix(bitmaps.get(row.images.pressed));
                box->m_textColour = row.colour;
                box->m_font = font(row.font);
                view = control = box;
                break;
            }
            case Kind::DropDown: {
                auto* list = new DropDown(r, &editor, row.tag);
                // Items go in from left to right, so "Free" is item 0 and "AUTO" item 4. A new
                // choice put in the middle shifts the ones after it.
                for (const std::string& item : texts(row))
                    list->addItem(item);
                list->m_font = font(row.font);
                list->setArrowPix(bitmaps.get(row.images.normal));
                view = control = list;
                break;
            }
            case Kind::Label: {
                // The text goes in whole, without passing through texts, so a '|' in a label would
                // not split it.
                auto* label = new CTextLabel(r, row.text);
                label->setTransparency(true);
                label->setFont(font(row.font));
                label->setFontColor(row.colour);
                view = label;
                break;
            }
            case Kind::IconLabel: {
                auto* label = new CTextLabel(r, "", bitmaps.get(row.images.normal));
                label->setTransparency(true);
                view = label;
                break;
            }
            case Kind::TouchDisplay: {
                auto* display = new TouchDisplay(r);
                const std::vector<std::string> list = texts(row);
                // The choices are filled only when there are at least two. The pattern name's row
                // has no text, gets an empty list here and is filled by refresh through setText.
                // Nothing is selected yet for the others either: the bar text, for one, gets its
                // entry when refresh calls setValue with the current bar.
                if (list.size() > 1)
                    display->m_texts = list;
                display->m_font = font(row.font);
                display->m_textColour = row.colour;
                view = display;
                break;
            }
            case Kind::Panel: {
                // Remembered in panel for the rows flagged kInPanel. Their edges count from the
                // panel's corner: the name display's 0, 0, 111, 34 fills this panel exactly, which
                // runs from 86 to 197 and from 12 to 46.
                panel = new CViewContainer(r);
                panel->setBackground(bitmaps.get(row.images.normal));
                frame->addView(panel);
                // Skips the steps after the switch, since the panel has already been added to the
                // frame and view is still null.
                continue;
            }
            case Kind::LogoMenu: {
                // The menu goes into view but not into control. Its tag 0 would otherwise pass the
                // range test below, and the menu would be registered as the control of parameter
                // 0.
                auto* menu = new COptionMenu(r, &editor, row.tag, bitmaps.get(row.images.normal),
                                             bitmaps.get(row.images.pressed), kPopupStyle | kNoTextStyle | kNoFrame);
                menu->setTransparency(true);
                view = menu;
                break;
            }
            case Kind::Notebox:
            case Kind::OctaveBox: {
                // The casts give both branches one type, because the conditional operator finds no
                // common type for pointers to two sibling classes. The cell is given i as its
                // column, so the row's tag plays no part.
                StepCell* cell = row.kind == Kind::Notebox ? static_cast<StepCell*>(new Notebox(r, i))
                                                           : static_cast<StepCell*>(new OctaveBox(r, i));
                cell->m_font = font(row.font);
                cell->m_backgroundColour = kBlackCColor;
                cell->m_textColour = row.colour;
                // The same wiring serves both kinds, and the row decides where it leads: setNote
                // for the note cells, setOctave for the octave cells. Each of these may in turn
                // set the other cell of its column.
                if (row.cell)
                    cell->m_callback = [&editor, f = row.cell](int column, int value) { (editor.*f)(column, value); };
                view = cell;
                break;
            }
            case Kind::BarGroup:
                // A group left by an earlier build is deleted before it is replaced, so building
                // again does not leak it; on a first build the pointer is null and delete does
                // nothing. The bar buttons that follow in the table join the new group.
                delete editor.m_impl->m_barGroup;
                editor.m_impl->m_barGroup = new ButtonGroup2;
                continue;
            case Kind::PatternSelector:
                // The selector and the keyboard are made by methods of the editor that hand no
                // view back, so continue skips the filing and adding below. Their rows only fix
                // the moment at which they are made.
                editor.createPatternSelector();
                continue;
            case Kind::KeyboardPanel:
                editor.createKeyboard();
                continue;
            }
            // Takes in only the kinds that set control, and only tags that are valid places in
            // m_controls. It comes after the switch so that a spin box already has its limits and
            // a drop-down its items when the value arrives.
            if (control && row.tag >= 0 && row.tag < kNumParams) {
                control->setValue(editor.startValue(row.tag));
                // One place per parameter: if two rows shared a tag, the later one would replace
                // the earlier here, and only the later could be found by its number.
                editor.m_controls[std::size_t(row.tag)] = control;
            }
            // A sync label's tag is its place in m_impl->m_syncLabels.
            if (row.store)
                row.store(*editor.m_impl, view, row.kind == Kind::SyncLabel ? row.tag : i);
            // A kInPanel row placed above its Panel row would find panel null and go to the frame,
            // where its panel-relative edges would put it in the window's top left corner.
            if ((row.flags & kInPanel) && panel)
                panel->addView(view);
            else
                frame->addView(view);
        }
    }
}
