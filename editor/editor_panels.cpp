// The two parts of the window built by functions of their own: the pattern
// selector and the keyboard panel.
#include "editor/bitmap_cache.h"
#include "editor/controls/keyboard.h"
#include "editor/controls/pattern_selector2.h"
#include "editor/gravelin3_editor.h"
#include "editor/gravelin3_editor_impl.h"
#include "engine/korvane.h"
#include "platform/gui/cbitmap.h"
#include "platform/gui/cframe.h"
#include "platform/gui/cviewcontainer.h"

#include <string>

using namespace VSTGUI;

void Gravelin3Editor::createPatternSelector() {
    CBitmap* normal[32];
    CBitmap* active[32];
    CBitmap* tabs[4];
    CBitmap* tabsActive[4];
    for (int n = 1; n <= 32; ++n)
        normal[n - 1] = m_impl->m_bitmaps->get(("Pat" + std::to_string(n) + " State 1.png").c_str());
    for (int n = 1; n <= 32; ++n)
        active[n - 1] = m_impl->m_bitmaps->get(("Pat" + std::to_string(n) + " State 2.png").c_str());
    const char banks[] = "ABCD";
    for (int b = 0; b < 4; ++b)
        tabs[b] = m_impl->m_bitmaps->get((std::string("PAT ") + banks[b] + " STATE 1.png").c_str());
    for (int b = 0; b < 4; ++b)
        tabsActive[b] = m_impl->m_bitmaps->get((std::string("PAT ") + banks[b] + " STATE 2.png").c_str());

    m_impl->m_patternSelector = new PatternSelector2(CRect(20, 98, 100, 158), this, kTriggerPt);
    // The slot that plays is lit first; a request the engine still holds
    // then blinks until it is played. A request that is not pending any more
    // would blink for ever.
    const int slot = m_effect->currentSlot();
    if (slot >= 0 && slot < 32) {
        m_impl->m_patternSelector->setValue(float(slot) / 32.0f);
        m_impl->m_patternSelector->setIndex(slot);
    }
    if (m_effect->switchPending())
        m_impl->m_patternSelector->setValue(startValue(kTriggerPt));
    m_impl->m_patternSelector->setNormalPix(normal);
    m_impl->m_patternSelector->setActivePix(active);
    m_impl->m_patternSelector->setSelectorNormalPix(tabs);
    m_impl->m_patternSelector->setSelectorActivePix(tabsActive);
    m_impl->m_patternSelector->m_rightClickCallback = [this](int pattern, const CPoint& where) {
        showMenuPatternSelector(pattern, where);
    };
    m_controls[kTriggerPt] = m_impl->m_patternSelector;
    frame->addView(m_impl->m_patternSelector);
}

void Gravelin3Editor::createKeyboard() {
    m_impl->m_keyboardPanel = new CViewContainer(CRect(0, 244, 622, 385));
    m_impl->m_keyboardPanel->setBackground(m_impl->m_bitmaps->get("pianobackground.png"));
    m_impl->m_keyboard = new Keyboard(CRect(8, 8, 616, 136), m_impl->m_bitmaps->get("whitekey.png"),
                                      m_impl->m_bitmaps->get("blackkey.png"));
    // The keys play the engine directly.
    Korvane* engine = m_effect;
    m_impl->m_keyboard->m_playCallback = [engine](int note, int velocity) { engine->play(note, velocity, 0); };
    m_impl->m_keyboard->m_stopCallback = [engine](int note) { engine->stop(note, 0, 0); };
    m_impl->m_keyboard->setBlackKeyLimit(56);
    m_impl->m_keyboardPanel->addView(m_impl->m_keyboard);
    frame->addView(m_impl->m_keyboardPanel);
    m_impl->m_keyboardPanel->setVisible(m_effect->syncType() == kSyncMidi);
}
