/*
 * Draws a piano keyboard from two bitmaps and turns mouse gestures into note callbacks.
 * KeyboardKeys holds the geometry and the lit flags: hit turns a position into a key, noteOf turns
 * a key into a note, and setMidiNote goes from a note back to a key. Keyboard adds the gesture:
 * play marks the note in m_sounding, and a drag to another key stops the old note before playing
 * the new one. Incoming notes only light keys and fire no callback.
 */
#include "editor/controls/keyboard.h"

#include "editor/controls/bitmap_ref.h"

#include <algorithm>
#include <cmath>

using namespace VSTGUI;

namespace {

// clang-format off
constexpr int kWhiteSemitone[7] = {0, 2, 4, 5, 7, 9, 11};
// -1 marks the white keys with no black key on their right, E and B; noteOf must not be given a
// black key at these places.
constexpr int kBlackSemitone[7] = {1, 3, -1, 6, 8, 10, -1};
// A black key has the index of the white key on its left: semitones 0 and 1 both give 0.
constexpr int kWhiteOfSemitone[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
constexpr bool kSemitoneIsBlack[12] = {false, true, false, true, false, false, true, false, true, false, true, false};
// The count of black keys left of white key w mod 7 within its octave.
constexpr int kBlackBefore[7] = {0, 1, 2, 2, 3, 4, 5};
// clang-format on

} // namespace

bool KeyboardKeys::blackDrawn(int w) const {
    if (w < 0 || w > whiteKeys - 2 || !hasBlackRight(w))
        return false;
    // Black keys count towards blackKeyLimit after all the white ones. With 14 white keys, w = 8
    // has ordinal 5 + 1 = 6 and is drawn if the limit is at least 20.
    int ordinal = (w / 7) * 5 + kBlackBefore[w % 7];
    return whiteKeys + ordinal <= blackKeyLimit;
}

KeyboardKeys::Key KeyboardKeys::hit(int x, int y) const {
    if (!usable() || whiteKeys <= 0)
        return {};
    // A point left or right of the keys lands on the first or last one.
    x = std::clamp(x, 0, whiteKeys * whiteWidth - 1);
    int key = x / whiteWidth;
    int xin = x % whiteWidth;
    int half = blackWidth / 2;
    if (y > blackHeight)
        return {key, false};
    // A black key straddles the border of two white ones, so both sides are tested. With widths 20
    // and 12, x = 35 is the right part of key 1 and hits its black key, while x = 23 hits the
    // black key of key 0.
    if (xin >= whiteWidth - half && blackDrawn(key))
        return {key, true};
    // For key 0 this asks about key -1, which blackDrawn turns down.
    if (xin < half && blackDrawn(key - 1))
        return {key - 1, true};
    return {key, false};
}

int KeyboardKeys::noteOf(Key key) const {
    int semitone = key.black ? kBlackSemitone[key.index % 7] : kWhiteSemitone[key.index % 7];
    // With lowestNote 36, black key 8 is 36 + 12 + 3 = 51, and setMidiNote takes 51 back to black
    // key 8. The two agree only while lowestNote is a multiple of 12.
    return lowestNote + (key.index / 7) * 12 + semitone;
}

bool KeyboardKeys::setMidiNote(int status, int note) {
    int octave = note / 12 - lowestNote / 12;
    // Above 127 the index would run past the black keys' flags.
    if (note < 0 || note > 127 || octave < 0)
        return false;
    int index = octave * 7 + kWhiteOfSemitone[note % 12];
    bool* flag = kSemitoneIsBlack[note % 12] ? &blackLit[index] : &whiteLit[index];
    if (status == 0x90)
        *flag = true;
    else if (status == 0x80)
        *flag = false;
    return true;
}

void KeyboardKeys::clearLit() {
    std::fill(std::begin(whiteLit), std::end(whiteLit), false);
    std::fill(std::begin(blackLit), std::end(blackLit), false);
}

void KeyboardKeys::light(Key key) {
    if (key.black)
        blackLit[key.index] = true;
    else
        whiteLit[key.index] = true;
}

Keyboard::Keyboard(const CRect& size, CBitmap* whiteKey, CBitmap* blackKey)
    : CControl(size, nullptr, 0), m_whitePix(retain(whiteKey)), m_blackPix(retain(blackKey)) {
    if (whiteKey) {
        m_keys.whiteWidth = int(whiteKey->getWidth());
        // The bitmap stacks the unlit image above the lit one, so a key is half its height; draw
        // selects the lit half by its offset.
        m_keys.whiteHeight = int(whiteKey->getHeight()) / 2;
    }
    if (blackKey) {
        m_keys.blackWidth = int(blackKey->getWidth());
        m_keys.blackHeight = int(blackKey->getHeight()) / 2;
    }
}

// m_sounding and m_mouseDown are not copied: a gesture in progress stays with the other keyboard.
Keyboard::Keyboard(const Keyboard& other)
    : CControl(other), m_playCallback(other.m_playCallback), m_stopCallback(other.m_stopCallback), m_keys(other.m_keys),
      m_whitePix(retain(other.m_whitePix)), m_blackPix(retain(other.m_blackPix)), m_lastKey(other.m_lastKey) {}

Keyboard::~Keyboard() {
    release(m_whitePix);
    release(m_blackPix);
}

void Keyboard::setMidiNote(int status, int note) {
    if (m_keys.setMidiNote(status, note))
        setDirty(true);
}

void Keyboard::play(KeyboardKeys::Key key, int y) {
    int height = key.black ? m_keys.blackHeight : m_keys.whiteHeight;
    // Velocity grows towards the lower edge: y = 50 on a key 100 high gives int(63.5) = 63.
    int velocity = int(double(y) / double(height) * 127.0);
    int note = m_keys.noteOf(key);
    m_sounding[note] = true;
    if (m_playCallback)
        m_playCallback(note, velocity);
    m_lastKey = key;
}

// Stops one note, the lowest one marked. The mark is cleared before the callback, so a callback
// that leads back here does not stop the same note twice.
void Keyboard::stopSounding() {
    for (int note = 0; note < 128; ++note)
        if (m_sounding[note]) {
            m_sounding[note] = false;
            if (m_stopCallback)
                m_stopCallback(note);
            return;
        }
}

CMouseEventResult Keyboard::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (buttons.getButtonState() != kLButton || !m_keys.usable())
        return kMouseEventHandled;
    m_mouseDown = true;
    int x = int(where.x) - int(m_size.left);
    int y = int(where.y) - int(m_size.top);
    KeyboardKeys::Key key = m_keys.hit(x, y);
    // Like a drag, a press takes over from keys lit by incoming notes.
    m_keys.clearLit();
    m_keys.light(key);
    play(key, y);
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult Keyboard::onMouseMoved(CPoint& where, const CButtonState&) {
    if (!m_mouseDown)
        return kMouseEventNotHandled;
    int x = std::clamp(int(where.x - m_size.left), 0, int(getWidth()));
    // y is kept at 1 or more: on a key 100 high that gives velocity 1 and not 0, which MIDI reads
    // as a note off.
    int y = std::clamp(int(where.y - m_size.top), 1, int(getHeight()));
    KeyboardKeys::Key key = m_keys.hit(x, y);
    // Within one key nothing changes; any other key, black to black too,
    // takes the note over.
    if (key == m_lastKey)
        return kMouseEventHandled;
    m_keys.clearLit();
    m_keys.light(key);
    stopSounding();
    setDirty(true);
    play(key, y);
    return kMouseEventHandled;
}

CMouseEventResult Keyboard::onMouseUp(CPoint&, const CButtonState&) {
    // Any release ends the gesture: one with another button must not leave
    // the note sounding and hover moves playing.
    if (!m_mouseDown)
        return kMouseEventHandled;
    m_mouseDown = false;
    m_keys.clearLit();
    invalid();
    stopSounding();
    return kMouseEventHandled;
}

void Keyboard::draw(CDrawContext* context) {
    if (m_keys.whiteKeys <= 0 || !m_keys.usable())
        return;
    CCoord l = std::trunc(m_size.left);
    CCoord t = std::trunc(m_size.top);
    const int ww = m_keys.whiteWidth;
    const int wh = m_keys.whiteHeight;
    for (int w = 0; w < m_keys.whiteKeys; ++w)
        context->drawBitmap(m_whitePix, CRect(l + w * ww, t, l + (w + 1) * ww, t + wh),
                            CPoint(0, m_keys.whiteLit[w] ? wh : 0));
    const int bw = m_keys.blackWidth;
    const int bh = m_keys.blackHeight;
    const int half = bw / 2;
    // A second pass, so that the black keys cover the white ones they overlap.
    for (int w = 0; w + 1 < m_keys.whiteKeys; ++w) {
        if (!KeyboardKeys::hasBlackRight(w))
            continue;
        // The ordinal rises with w, so after the first black key over the limit no later one is
        // drawn.
        if (!m_keys.blackDrawn(w))
            break;
        // Centred on the border as in hit: with widths 20 and 12, the first black key spans 14 to
        // 26.
        CCoord x = l + (w + 1) * ww - half;
        context->drawBitmap(m_blackPix, CRect(x, t, x + bw, t + bh), CPoint(0, m_keys.blackLit[w] ? bh : 0));
    }
    setDirty(false);
}
