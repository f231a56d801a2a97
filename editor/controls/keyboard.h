// The five-octave on-screen keyboard (notes 36..95): a press plays the key
// under the pointer, louder the lower it is pressed, a drag moves the note
// from key to key and the release stops it. It also lights the keys of the
// notes the engine receives.
#pragma once

#include "platform/gui/ccontrol.h"

#include <functional>

// The keys apart from drawing: geometry, hit test and lit flags. White key w
// is note 36 + (w / 7) * 12 + its semitone; black key w lies on the boundary
// of white keys w and w + 1.
struct KeyboardKeys {
    struct Key {
        int index = -1; // -1: no key
        bool black = false;
        bool operator==(const Key& o) const { return index == o.index && black == o.black; }
    };

    int whiteKeys = 35;
    int blackKeyLimit = 60; // black keys are drawn while their running count stays at most this
    int whiteWidth = 0;
    int blackWidth = 0;
    int whiteHeight = 0;
    int blackHeight = 0;
    int lowestNote = 36;
    bool whiteLit[128] = {};
    bool blackLit[64] = {};

    // A key image of no size leaves the keyboard without keys.
    bool usable() const { return whiteWidth > 0 && whiteHeight > 0 && blackWidth > 0 && blackHeight > 0; }
    static bool hasBlackRight(int w) { return w % 7 != 2 && w % 7 != 6; }
    // Black keys past the limit are not drawn, so they do not play either.
    bool blackDrawn(int w) const;
    // The key at (x, y) pixels from the top-left corner; points past the
    // last key fall on it.
    Key hit(int x, int y) const;
    int noteOf(Key key) const;
    // Lights (0x90) or unlights (0x80) the key of a note; false when the
    // note has no key.
    bool setMidiNote(int status, int note);
    void clearLit();
    void light(Key key);
};

class Keyboard : public VSTGUI::CControl {
public:
    // Both images hold two frames one above the other: unlit, then lit.
    Keyboard(const VSTGUI::CRect& size, VSTGUI::CBitmap* whiteKey, VSTGUI::CBitmap* blackKey);
    Keyboard(const Keyboard& other);
    ~Keyboard() override;

    // From the engine's incoming notes: lights (0x90) or unlights (0x80).
    void setMidiNote(int status, int note);
    void setBlackKeyLimit(int limit) { m_keys.blackKeyLimit = limit; }
    const KeyboardKeys& keys() const { return m_keys; }

    // What a key plays (note, velocity 0..127) and stops (note); the window
    // binds them to the engine.
    std::function<void(int, int)> m_playCallback;
    std::function<void(int)> m_stopCallback;

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;

    CLASS_METHODS(Keyboard, CBaseObject)

private:
    void play(KeyboardKeys::Key key, int y);
    void stopSounding();

    KeyboardKeys m_keys;
    VSTGUI::CBitmap* m_whitePix = nullptr;
    VSTGUI::CBitmap* m_blackPix = nullptr;
    KeyboardKeys::Key m_lastKey;
    bool m_sounding[128] = {};
    bool m_mouseDown = false;
};
