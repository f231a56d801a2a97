/*
 * Builds the window, keeps it running and takes it down, and moves values between the engine and
 * the controls. Calls from the engine go into the mailbox first; applyMailbox then empties it, at
 * once if applyNow permits and otherwise at the next idle. In the other direction a control
 * reports to valueChanged, which hands the value on to the engine. m_isOpen guards the views: open
 * raises it after the whole build and close lowers it before anything is torn down. m_stepEdit
 * decides whether the shown bar follows playback and whether starting playback locks the bar
 * buttons.
 */
#include "editor/gravelin3_editor.h"
#include "editor/gravelin3_editor_impl.h"

#include "editor/bitmap_cache.h"
#include "editor/controls/button.h"
#include "editor/controls/keyboard.h"
#include "editor/controls/pattern_selector2.h"
#include "editor/controls/push_button.h"
#include "editor/controls/simple_display.h"
#include "editor/controls/spin_box.h"
#include "editor/controls/touch_display.h"
#include "editor/editor_fonts.h"
#include "editor/editor_layout.h"
#include "engine/korvane.h"
#include "platform/gui/cframe.h"
#include "platform/gui/coptionmenu.h"
#include "platform/gui/ctextlabel.h"
#include "platform/gui/cviewcontainer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>

using namespace VSTGUI;

namespace {

constexpr CColor kGrey220(220, 220, 220, 255);
constexpr CColor kOrange(255, 170, 0, 255);
constexpr int kBlinkPeriod = 12; // idle calls per toggle of the record lamp
constexpr double kMinShownTempo = 1.0;
constexpr double kMaxShownTempo = 1000.0;

} // namespace

Gravelin3Editor::Gravelin3Editor(Korvane* effect)
    : AEffGUIEditor(effect), m_effect(effect), m_impl(std::make_unique<Impl>()) {
    rect = m_rect;
    effect->setEditor(this);
    initCurrentPresetList();
    editor_fonts::registerBundleFonts();
}

Gravelin3Editor::~Gravelin3Editor() {
    // Raised before close, so that an edit begun or ended while the views go away stops in
    // beginEdit or endEdit below.
    m_destroying = true;
    close();
    // Deleted after close, because the group has to outlive its buttons. Without an open there is
    // no group, and deleting null does nothing.
    delete m_impl->m_barGroup;
}

bool Gravelin3Editor::getRect(vst2::ERect** r) {
    if (!r)
        return false;
    *r = &m_rect;
    // The host receives a pointer to a member, which stays valid as long as the editor. The size
    // is set from construction on, so it can be asked for before open.
    return true;
}

// With a null parent the views are still built and the window counts as open, but the frame is not
// attached to anything. False is returned only when the frame cannot open in the given parent.
bool Gravelin3Editor::open(void* parentWindow) {
    AEffGUIEditor::open(parentWindow); // closes a window still open
    setKnobMode(kLinearMode);
    m_uiThread.store(std::this_thread::get_id(), std::memory_order_release);
    // What arrives from now on is applied at the first idle; what came before
    // is in the engine's values the build reads.
    m_mailbox.clear();
    m_syncModeChanged = false;
    m_stepEdit = false;
    m_blinkCounter = 0;
    m_impl->m_distoMenu = m_impl->m_exportMenu = m_impl->m_importMenu = m_impl->m_randomMenu = m_impl->m_patternMenu =
        nullptr;
    // A parameter that gets no control in the build keeps null here, which controlOf passes on to
    // its callers.
    m_controls.fill(nullptr);
    // The bar of the engine's step: m_currentStep is the next step, 0..64.
    m_currentBar = std::clamp(m_effect->nextStep(), 0, Pattern::kMaxSteps - 1) / kColumns;

    frame = new CFrame(CRect(0, 0, kWindowWidth, kWindowHeight), this);
    // The cache lives on the stack of this call. m_bitmaps points to it only during the build and
    // is set back to null before the release below, so no later code can reach a dead cache.
    BitmapCache bitmaps;
    m_impl->m_bitmaps = &bitmaps;
    frame->setBackground(bitmaps.get("background.png"));
    // Needs both frame and m_bitmaps in place: the panel builders fetch their images from the one
    // and add their views to the other.
    EditorLayout::build(*this);
    if (!frame->getBackground()->isLoaded())
        showMissingResources();
    createPresetMenu();
    if (m_impl->m_patternNameDisplay) {
        const auto name = m_effect->currentPatternName();
        m_impl->m_patternNameDisplay->setText(name ? *name : "Zudoroza");
    }
    if (m_impl->m_distParam2Caption) {
        const float v = startValue(kDistSel);
        m_impl->m_distParam2Caption->setValue(distoTypeOf(v));
    }
    if (m_impl->m_barButtons[std::size_t(m_currentBar)])
        m_impl->m_barButtons[std::size_t(m_currentBar)]->setValue(1.f);
    m_impl->m_bitmaps = nullptr;
    bitmaps.release();

    // m_isOpen is still false here, so close only undoes the build.
    if (parentWindow && !frame->open(parentWindow)) {
        close();
        return false;
    }
    // Until this store applyMailbox returns at once, so changes posted during the build wait in
    // the mailbox.
    m_isOpen.store(true, std::memory_order_release);
    // Makes the first idle run processChangeSyncMode, which sets the sync labels, the play button
    // and the tempo box.
    m_syncModeChanged = true;
    refresh(false);
    // m_stepEdit was reset above, so a new window starts with its bar buttons locked.
    lockBarButtons(!m_stepEdit);
    return true;
}

void Gravelin3Editor::showMissingResources() {
    const std::string folder = VSTGUI::getResourcesFolder();
    // With an error code the check does not throw; a folder that cannot be examined counts as
    // missing.
    std::error_code error;
    const bool missing = !std::filesystem::is_directory(folder, error);
    const std::string what = missing ? "Korvane cannot find its Resources folder:"
                                     : "Korvane cannot find its images in its Resources folder:";
    {
        // Once per folder, however often the window opens.
        static std::mutex mutex;
        // Shared by all editors in the process, hence the mutex.
        static std::set<std::string> told;
        std::lock_guard lock(mutex);
        // insert reports true only for a folder not yet in the set.
        if (told.insert(folder).second)
            std::fprintf(stderr, "Korvane: %s %s; the window shows no images (reinstall the plug-in)\n",
                         missing ? "no Resources folder at" : "no images in the Resources folder", folder.c_str());
    }
    const CColor panel(40, 40, 48, 255);
    // The three labels touch (178 to 208, 208 to 238, 238 to 260) and share a back colour, so they
    // read as one panel.
    auto line = [&](const std::string& text, CCoord top, CCoord bottom) {
        auto* label = new CTextLabel(CRect(40, top, kWindowWidth - 40, bottom), text.c_str());
        label->setBackColor(panel);
        label->setFontColor(kWhiteCColor);
        label->setStyle(kNoFrame);
        label->setMouseEnabled(false);
        frame->addView(label);
    };
    line(what, 178, 208);
    line(folder, 208, 238);
    line("Reinstall the plug-in with its Resources folder beside Korvane.so.", 238, 260);
}

// Also runs from the destructor and from an open that failed, so it must cope with a window that
// never became visible.
void Gravelin3Editor::close() {
    // Cleared first: nothing reaches a view from here on.
    m_isOpen.store(false, std::memory_order_release);
    // A dialog still up answers nobody: its chooser ends, nothing is applied.
    m_impl->m_dialog.cancel();
    // Gives up the dialog's reference to its selector; cancel alone would keep it.
    m_impl->m_dialog = {};
    AEffGUIEditor::close();
    // The views are gone with the frame, so the pointers to them are dropped.
    m_controls.fill(nullptr);
    m_impl->m_patternSelector = nullptr;
    m_impl->m_keyboardPanel = nullptr;
    m_impl->m_keyboard = nullptr;
    m_impl->m_logoMenu = nullptr;
}

void Gravelin3Editor::idle() {
    // A host that idles the window from inside a callback of ours (its
    // beginEdit) gets nothing done there: the outer idle carries on.
    if (!isWindowOpen() || m_inIdle)
        return;
    m_inIdle = true;
    idleOnce();
    m_inIdle = false;
}

// The mailbox goes first, so the sync mode, tempo and lamp below are handled after the engine's
// latest posts.
void Gravelin3Editor::idleOnce() {
    applyMailbox();
    if (m_syncModeChanged.load())
        processChangeSyncMode();
    bool blinking = false;
    if (m_effect->syncType() == kSyncHost) {
        showTempo();
        blinking = m_effect->hostPlaying() && m_effect->getParameter(kRecPatt) != 0.0f;
    }
    // The lamp blinks only under host sync, with the host playing and kRecPatt on. In every other
    // case a lit lamp is put out once, and m_on keeps that from being repeated at each idle.
    if (blinking)
        blinkRecord();
    else if (m_impl->m_recIndicator && m_impl->m_recIndicator->m_on)
        m_impl->m_recIndicator->setValue(0.f);
    // Drawn last, so this idle's changes show at once.
    AEffGUIEditor::idle();
}

void Gravelin3Editor::showTempo() {
    const double tempo = m_effect->hostTempo();
    // The range check must come before the conversion below, since turning NaN or a huge double
    // into an int is undefined.
    if (!m_impl->m_tempoBox || !std::isfinite(tempo) || tempo < kMinShownTempo || tempo > kMaxShownTempo)
        return;
    // Cut, not rounded: 127.9 shows as 127. The box is touched only when this whole number
    // changes.
    const int n = int(tempo);
    if (n != m_impl->m_tempoBox->getShownNumber())
        m_impl->m_tempoBox->setDisplayValue(n);
}

void Gravelin3Editor::blinkRecord() {
    if (!m_impl->m_recIndicator)
        return;
    // Starting from 0, twelve calls raise the counter to 12 and the thirteenth toggles the lamp.
    // That call leaves the counter at 1, so the next toggle follows twelve calls later.
    if (m_blinkCounter >= kBlinkPeriod) {
        m_blinkCounter = 0;
        m_impl->m_recIndicator->setValue(m_impl->m_recIndicator->m_on ? 0.f : 1.f);
    }
    ++m_blinkCounter;
}

void Gravelin3Editor::processChangeSyncMode() {
    // Cleared before the mode is read: a change arriving in between raises the flag again and is
    // handled at the next idle.
    m_syncModeChanged = false;
    if (!isWindowOpen())
        return;
    // All labels go back to grey first, so at most one is orange afterwards. Index 0 is host, 1
    // internal and 2 MIDI.
    for (SimpleDisplay* label : m_impl->m_syncLabels)
        if (label)
            label->m_textColour = kGrey220;
    const int sync = m_effect->syncType();
    if (m_impl->m_keyboardPanel)
        m_impl->m_keyboardPanel->setVisible(sync == kSyncMidi);
    SimpleDisplay* lit = nullptr;
    switch (sync) {
    case kSyncMidi:
        // No transport of the window's own: play is off and cannot be pressed.
        if (m_impl->m_playButton) {
            m_impl->m_playButton->m_locked = true;
            m_impl->m_playButton->setValue(0.f);
        }
        if (m_impl->m_tempoBox)
            m_impl->m_tempoBox->m_enabled = false;
        lit = m_impl->m_syncLabels[2];
        break;
    // The only mode in which the window's own play button and tempo box can be used.
    case kSyncInternal:
        if (m_impl->m_playButton) {
            m_impl->m_playButton->m_locked = false;
            m_impl->m_playButton->setValue(m_effect->internalPlaying() ? 1.f : 0.f);
        }
        if (m_impl->m_tempoBox) {
            m_impl->m_tempoBox->m_enabled = true;
            m_impl->m_tempoBox->setValue(startValue(kIntBpm));
            m_impl->m_tempoBox->setDirty(true);
        }
        lit = m_impl->m_syncLabels[1];
        break;
    case kSyncHost: {
        const bool playing = m_effect->hostPlaying();
        if (m_impl->m_playButton) {
            m_impl->m_playButton->m_locked = true;
            m_impl->m_playButton->setValue(playing ? 1.f : 0.f);
        }
        // While steps are being edited the bar buttons stay free, even if the host plays.
        if (playing && !m_stepEdit)
            lockBarButtons(true);
        // The box is read-only here; showTempo fills it from the host's tempo during idle.
        if (m_impl->m_tempoBox) {
            m_impl->m_tempoBox->m_enabled = false;
            m_impl->m_tempoBox->setDirty(true);
        }
        lit = m_impl->m_syncLabels[0];
        break;
    }
    default:
        break;
    }
    if (lit)
        lit->m_textColour = kOrange;
    // The colour is written straight into the field, so each label has to be marked for redrawing.
    for (SimpleDisplay* label : m_impl->m_syncLabels)
        if (label)
            label->setDirty(true);
}

// ------------------------------------------------------------ engine to editor

bool Gravelin3Editor::applyNow() const {
    // On the UI thread, and not inside a block: a host that processes on its
    // UI thread gets the changes at the next idle, so processing never draws.
    return std::this_thread::get_id() == m_uiThread.load(std::memory_order_acquire) && !m_effect->audioBlockRunning();
}

void Gravelin3Editor::setParameter(int32_t index, float value) {
    m_mailbox.postParameter(index, value);
    // Before the first open m_uiThread holds the empty id, which no running thread has, so the
    // value just stays posted.
    if (applyNow())
        applyMailbox();
}

void Gravelin3Editor::updateDisplay(bool onlySteps) {
    m_mailbox.postRefresh(onlySteps);
    if (applyNow())
        applyMailbox();
}

void Gravelin3Editor::processStep(int step) {
    m_mailbox.postStep(step);
    if (applyNow())
        applyMailbox();
}

// Notes count only under MIDI sync, and the MIDI start (0xFA) and stop (0xFC) bytes only under
// host sync. Anything else posts nothing and returns early.
void Gravelin3Editor::sendMidiMessage(int status, int data1, int) {
    const int sync = m_effect->syncType();
    if ((status == 0x90 || status == 0x80) && sync == kSyncMidi)
        m_mailbox.postNote(data1, status == 0x90);
    else if ((status == 0xFA || status == 0xFC) && sync == kSyncHost)
        m_mailbox.postTransport(status == 0xFA);
    else
        return;
    if (applyNow())
        applyMailbox();
}

void Gravelin3Editor::updateDistoParamText(int type) {
    m_mailbox.postDistoType(type);
    if (applyNow())
        applyMailbox();
}

// The changed parameters come as one bit each in a 32-bit mask, so the loop can serve at most 32
// of them.
void Gravelin3Editor::applyMailbox() {
    // A view's setter may call back into the engine and so here: the outer
    // call takes what arrives meanwhile at the next idle.
    if (!isWindowOpen() || m_draining)
        return;
    m_draining = true;
    // Parameters first: a refresh after them settles a pattern request they
    // made.
    if (std::uint32_t dirty = m_mailbox.takeParameters())
        for (int i = 0; i < kNumParams; ++i)
            if (dirty & (std::uint32_t(1) << i))
                applyParameter(i, m_mailbox.parameterValue(i));
    if (auto type = m_mailbox.takeDistoType())
        applyDistoType(*type);
    if (auto transport = m_mailbox.takeTransport())
        applyTransport(*transport);
    if (auto step = m_mailbox.takeStep())
        applyStep(*step);
    // Notes are taken out even when the keyboard is hidden; they are dropped then and do not light
    // keys later.
    m_mailbox.takeNotes([this](int note, bool lit) {
        if (m_impl->m_keyboard && m_impl->m_keyboardPanel && m_impl->m_keyboardPanel->isVisible() &&
            m_effect->syncType() == kSyncMidi)
            m_impl->m_keyboard->setMidiNote(lit ? 0x90 : 0x80, note);
    });
    switch (m_mailbox.takeRefresh()) {
    case EditorMailbox::Refresh::kAll:
        refresh(false);
        break;
    case EditorMailbox::Refresh::kSteps:
        refresh(true);
        break;
    case EditorMailbox::Refresh::kNone:
        break;
    }
    m_draining = false;
}

void Gravelin3Editor::applyParameter(int index, float value) {
    if (CControl* control = controlOf(index))
        control->setValue(value);
}

void Gravelin3Editor::applyDistoType(int type) {
    if (m_impl->m_distParam2Caption)
        m_impl->m_distParam2Caption->setValue(type);
}

void Gravelin3Editor::applyTransport(const EditorMailbox::Transport& t) {
    // Checked again because the mode may have changed between the post and this call.
    if (m_effect->syncType() != kSyncHost)
        return;
    if (m_impl->m_playButton)
        m_impl->m_playButton->setValue(t.playing ? 1.f : 0.f);
    if (t.started && !m_stepEdit)
        lockBarButtons(true);
}

void Gravelin3Editor::applyStep(int step) {
    // Whole division: step 17 gives 17 / 16 = 1, the second bar. Clamping keeps a step past the
    // end in the last bar, inside m_barButtons.
    const int bar = std::clamp(step, 0, Pattern::kMaxSteps - 1) / kColumns;
    if (bar == m_currentBar || m_stepEdit)
        return;
    m_currentBar = bar;
    // The bar buttons form a radio group, so only the new one is set here.
    if (m_impl->m_barButtons[std::size_t(bar)])
        m_impl->m_barButtons[std::size_t(bar)]->setValue(1.f);
    refresh(true);
}

void Gravelin3Editor::lockBarButtons(bool locked) {
    for (PushButton* b : m_impl->m_barButtons)
        if (b)
            b->m_locked = locked;
}

VSTGUI::CControl* Gravelin3Editor::controlOf(int index) const {
    // A negative index would turn into a huge one in the cast below.
    if (index < 0 || index >= kNumParams)
        return nullptr;
    return m_controls[std::size_t(index)];
}

float Gravelin3Editor::startValue(int index) const {
    const float v = m_effect->getParameter(index);
    // NaN is tested first, since clamp compares and would let it through. A value of 1.2 becomes
    // 1.
    return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}

// ------------------------------------------------------------ editor to engine

void Gravelin3Editor::valueChanged(CControl* control) {
    if (!control)
        return;
    // The logo menu chooses pattern files, not a parameter.
    if (control == m_impl->m_logoMenu) {
        // Returns before the tag is used, because this menu's tag must not be taken for a
        // parameter index.
        setPatternFromMenu();
        return;
    }
    m_effect->setParameterAutomated(control->getTag(), control->getValue());
    // The selector's value is slot / 32, which a float holds exactly: slot 5 is 0.15625, and times
    // 32 it is 5 again, so the cut to int loses nothing.
    if (control == m_impl->m_patternSelector)
        confirmPatternSwitch(int(control->getValue() * 32.0f));
}

void Gravelin3Editor::beginEdit(int32_t index) {
    if (!m_destroying)
        AEffGUIEditor::beginEdit(index);
}

void Gravelin3Editor::endEdit(int32_t index) {
    if (!m_destroying)
        AEffGUIEditor::endEdit(index);
}

void Gravelin3Editor::internalPlay() {
    // In the other modes the transport belongs to the host or to MIDI, so the call does nothing.
    if (m_effect->syncType() != kSyncInternal)
        return;
    m_effect->internalPlay();
    if (!m_stepEdit)
        lockBarButtons(true);
}

void Gravelin3Editor::internalStop() {
    if (m_effect->syncType() != kSyncInternal)
        return;
    m_effect->internalStop();
    if (m_impl->m_playButton) {
        m_impl->m_playButton->setValue(0.f);
        m_impl->m_playButton->setDirty(true);
    }
}
