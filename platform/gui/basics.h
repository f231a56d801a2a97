// Plain value types of the GUI kit: coordinates, points, rectangles, colours,
// mouse button states and the results of events.
#pragma once

#include <algorithm>
#include <cstdint>

namespace VSTGUI {

using CCoord = double;
using UTF8StringPtr = const char*;
using IdStringPtr = const char*;

// The offset methods and the compound operators change the point in place and return it, so calls
// can be chained, while + and - leave both operands alone. Comparison is exact on doubles, so
// points that differ by a rounding error are not equal.
struct CPoint {
    CCoord x = 0;
    CCoord y = 0;

    constexpr CPoint() = default;
    constexpr CPoint(CCoord px, CCoord py) : x(px), y(py) {}

    CPoint& offset(CCoord dx, CCoord dy) {
        x += dx;
        y += dy;
        return *this;
    }
    CPoint& offset(const CPoint& p) { return offset(p.x, p.y); }
    CPoint& offsetInverse(const CPoint& p) { return offset(-p.x, -p.y); }
    constexpr bool operator==(const CPoint& o) const { return x == o.x && y == o.y; }
    constexpr bool operator!=(const CPoint& o) const { return !(*this == o); }
    constexpr CPoint operator+(const CPoint& o) const { return {x + o.x, y + o.y}; }
    constexpr CPoint operator-(const CPoint& o) const { return {x - o.x, y - o.y}; }
    CPoint& operator+=(const CPoint& o) { return offset(o); }
    CPoint& operator-=(const CPoint& o) { return offsetInverse(o); }
};

// left/top inclusive, right/bottom exclusive, as pixels are counted.
struct CRect {
    // Nothing keeps left below right or top below bottom: the constructors and setters store what
    // they are given. Code that needs ordered edges has to call normalize() itself.
    CCoord left = 0;
    CCoord top = 0;
    CCoord right = 0;
    CCoord bottom = 0;

    constexpr CRect() = default;
    constexpr CRect(CCoord l, CCoord t, CCoord r, CCoord b) : left(l), top(t), right(r), bottom(b) {}
    // Origin and size.
    constexpr CRect(const CPoint& origin, const CPoint& size)
        : left(origin.x), top(origin.y), right(origin.x + size.x), bottom(origin.y + size.y) {}

    constexpr CCoord getWidth() const { return right - left; }
    constexpr CCoord getHeight() const { return bottom - top; }
    // Keeps left and moves right. A negative width puts right before left, and isEmpty() then
    // reports the rectangle as empty.
    CRect& setWidth(CCoord w) {
        right = left + w;
        return *this;
    }
    CRect& setHeight(CCoord h) {
        bottom = top + h;
        return *this;
    }
    constexpr CPoint getTopLeft() const { return {left, top}; }
    constexpr CPoint getTopRight() const { return {right, top}; }
    constexpr CPoint getBottomLeft() const { return {left, bottom}; }
    constexpr CPoint getBottomRight() const { return {right, bottom}; }
    constexpr CPoint getSize() const { return {getWidth(), getHeight()}; }
    constexpr CPoint getCenter() const { return {(left + right) / 2, (top + bottom) / 2}; }
    // Moves one corner only, so the size changes: (0, 0, 10, 10) with a new top left of (4, 4)
    // becomes 6 by 6. moveTo() is the call that keeps the size.
    CRect& setTopLeft(const CPoint& p) {
        left = p.x;
        top = p.y;
        return *this;
    }
    CRect& setBottomRight(const CPoint& p) {
        right = p.x;
        bottom = p.y;
        return *this;
    }
    CRect& offset(CCoord dx, CCoord dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
        return *this;
    }
    CRect& offset(const CPoint& p) { return offset(p.x, p.y); }
    CRect& offsetInverse(const CPoint& p) { return offset(-p.x, -p.y); }
    // Keeps the size.
    CRect& moveTo(CCoord x, CCoord y) { return offset(x - left, y - top); }
    CRect& moveTo(const CPoint& p) { return moveTo(p.x, p.y); }
    // Each side moves, so the width shrinks by twice dx. Too large an inset crosses the edges:
    // 0..10 inset by 6 gives left 6 and right 4, which counts as empty. Negative values grow the
    // rectangle, which is how extend() works.
    CRect& inset(CCoord dx, CCoord dy) {
        left += dx;
        right -= dx;
        top += dy;
        bottom -= dy;
        return *this;
    }
    CRect& extend(CCoord dx, CCoord dy) { return inset(-dx, -dy); }
    // Swaps crossed edges. Without this, a rectangle given from bottom right to top left would
    // count as empty and contain no point.
    CRect& normalize() {
        if (left > right)
            std::swap(left, right);
        if (top > bottom)
            std::swap(top, bottom);
        return *this;
    }
    // Whole pixels covering the rectangle.
    CRect& makeIntegral();
    constexpr bool isEmpty() const { return right <= left || bottom <= top; }
    // Half-open tests let neighbours share an edge without both claiming it: x = 10 is outside
    // 0..10 but inside 10..20.
    constexpr bool pointInside(const CPoint& p) const {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    // Strict comparisons, so rectangles that merely touch along an edge do not overlap.
    constexpr bool rectOverlap(const CRect& r) const {
        return r.left < right && r.right > left && r.top < bottom && r.bottom > top;
    }
    // Intersection; empty (all zero) when they do not overlap.
    CRect& bound(const CRect& r) {
        // The inner edge wins on each side: 0..10 bound to 6..20 leaves 6..10. With no overlap the
        // edges cross, and the reset below also drops the position.
        left = std::max(left, r.left);
        top = std::max(top, r.top);
        right = std::min(right, r.right);
        bottom = std::min(bottom, r.bottom);
        if (isEmpty())
            *this = CRect();
        return *this;
    }
    // Union.
    CRect& unite(const CRect& r) {
        // Empty operands are skipped, since a default rectangle at the origin would otherwise
        // stretch the result to (0, 0).
        if (r.isEmpty())
            return *this;
        if (isEmpty())
            return *this = r;
        // The result is the bounding box, so it also covers any gap between the two: 0..10 united
        // with 20..30 gives 0..30.
        left = std::min(left, r.left);
        top = std::min(top, r.top);
        right = std::max(right, r.right);
        bottom = std::max(bottom, r.bottom);
        return *this;
    }
    // Compares edges, not areas, so two empty rectangles at different places are unequal.
    constexpr bool operator==(const CRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    constexpr bool operator!=(const CRect& o) const { return !(*this == o); }
};

// Components are straight, not multiplied by alpha; CBitmap converts them when it reads or writes
// pixels. A default colour is opaque white.
struct CColor {
    uint8_t red = 255;
    uint8_t green = 255;
    uint8_t blue = 255;
    uint8_t alpha = 255;

    constexpr CColor() = default;
    constexpr CColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) : red(r), green(g), blue(b), alpha(a) {}
    constexpr bool operator==(const CColor& o) const {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }
    constexpr bool operator!=(const CColor& o) const { return !(*this == o); }
};

// With no arguments this gives opaque black, unlike CColor(), which is white.
constexpr CColor MakeCColor(uint8_t r = 0, uint8_t g = 0, uint8_t b = 0, uint8_t a = 255) {
    return CColor(r, g, b, a);
}

// The kit's colour constants.
inline constexpr CColor kTransparentCColor(255, 255, 255, 0);
inline constexpr CColor kBlackCColor(0, 0, 0, 255);
inline constexpr CColor kWhiteCColor(255, 255, 255, 255);
inline constexpr CColor kGreyCColor(127, 127, 127, 255);
inline constexpr CColor kRedCColor(255, 0, 0, 255);
inline constexpr CColor kGreenCColor(0, 255, 0, 255);
inline constexpr CColor kBlueCColor(0, 0, 255, 255);
inline constexpr CColor kYellowCColor(255, 255, 0, 255);
inline constexpr CColor kCyanCColor(0, 255, 255, 255);
inline constexpr CColor kMagentaCColor(255, 0, 255, 255);

// Mouse buttons and modifier keys. kControl is the kit's control modifier:
// the Ctrl key on Linux.
enum CButton : int32_t {
    // Each value is a separate bit, so one integer can hold buttons, modifiers and the
    // double-click flag together: left with Shift is 2 + 16 = 18.
    kLButton = 1 << 1,
    kMButton = 1 << 2,
    kRButton = 1 << 3,
    kShift = 1 << 4,
    kControl = 1 << 5,
    kAlt = 1 << 6,
    kApple = 1 << 7,
    kButton4 = 1 << 8,
    kButton5 = 1 << 9,
    kDoubleClick = 1 << 10,
};

class CButtonState {
public:
    // kDoubleClick is in neither mask, so getButtonState() returns the same value for a single and
    // a double click; isDoubleClick() tells them apart.
    static constexpr int32_t kButtonMask = kLButton | kMButton | kRButton | kButton4 | kButton5;
    static constexpr int32_t kModifierMask = kShift | kControl | kAlt | kApple;

    // Converts implicitly, so a plain flag or an or-ed combination can be passed where a state is
    // expected.
    constexpr CButtonState(int32_t state = 0) : m_state(state) {}

    // Returns bits, not one button: a state of 18 gives 2 here and 16 from getModifierState(),
    // while two held buttons give both bits.
    constexpr int32_t getButtonState() const { return m_state & kButtonMask; }
    constexpr int32_t getModifierState() const { return m_state & kModifierMask; }
    // Tests a single bit, so this stays true when other buttons or modifiers are held as well.
    constexpr bool isLeftButton() const { return (m_state & kLButton) != 0; }
    constexpr bool isRightButton() const { return (m_state & kRButton) != 0; }
    constexpr bool isDoubleClick() const { return (m_state & kDoubleClick) != 0; }
    constexpr int32_t operator()() const { return m_state; }
    // Compares the whole state, modifiers and double click included. A left press with Shift is
    // therefore not equal to kLButton; compare getButtonState() to ignore the modifiers.
    constexpr bool operator==(const CButtonState& o) const { return m_state == o.m_state; }
    constexpr bool operator!=(const CButtonState& o) const { return m_state != o.m_state; }
    constexpr int32_t operator&(int32_t mask) const { return m_state & mask; }
    // Adds flags and clears none.
    CButtonState& operator|=(int32_t flags) {
        m_state |= flags;
        return *this;
    }

private:
    int32_t m_state;
};

enum CMouseEventResult {
    // The only zero result. A plain truth test would also accept kMouseEventNotImplemented, so
    // compare with the named values.
    kMouseEventNotHandled = 0,
    kMouseEventHandled,
    kMouseEventNotImplemented,
    // A press that wants no moves and no release (e.g. one that opened a pop-up).
    kMouseDownEventHandledButDontNeedMovedOrUpEvents,
    kMouseMoveEventHandledButDontNeedMoreEvents,
};

enum CMouseWheelAxis { kMouseWheelAxisX = 0, kMouseWheelAxisY };

enum CMessageResult { kMessageUnknown = 0, kMessageNotified = 1 };

enum CHoriTxtAlign { kLeftText = 0, kCenterText, kRightText };

// The draw context fills unless the style is kDrawStroked and strokes unless it is kDrawFilled, so
// the combined style passes both tests.
enum CDrawStyle { kDrawStroked = 0, kDrawFilled, kDrawFilledAndStroked };

enum CDrawModeFlags : uint32_t {
    // Zero, so it cannot be tested as a bit; aliased drawing means that kAntiAliasing is missing.
    kAliasing = 0,
    kAntiAliasing = 1,
};
using CDrawMode = uint32_t;

// Font styles.
enum CTxtFace : int32_t {
    // Styles are bits that combine, e.g. bold italic is 2 + 4 = 6, and a normal face is the
    // absence of them.
    kNormalFace = 0,
    kBoldFace = 1 << 1,
    kItalicFace = 1 << 2,
    kUnderlineFace = 1 << 3,
    kStrikethroughFace = 1 << 4,
};

// Knob modes of the editor interface.
enum CKnobMode : int32_t { kCircularMode = 0, kRelativCircularMode = 1, kLinearMode = 2 };

} // namespace VSTGUI
