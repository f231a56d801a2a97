// Each control alone in an off-screen kit frame at its layout rectangle,
// driven by mouse events in window coordinates, with test images whose
// frame k is painted in grey level k, so one pixel tells the frame drawn.
#pragma once

#include "platform/gui/testing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace controls_test {

using namespace VSTGUI;
namespace kt = VSTGUI::testing;

inline CColor grey(int level) {
    auto g = uint8_t(level);
    return CColor(g, g, g, 255);
}

// A vertical strip of `frames` frames of w x h, frame k in grey level
// base + k. The caller holds the one reference.
inline CBitmap* greyStrip(int w, int h, int frames, const std::string& name, int base = 0) {
    return kt::makeBitmap(
        w, h * frames, [=](int, int y) { return grey(base + y / h); }, name);
}

// Holds the test's own reference on an image.
class Pix {
public:
    explicit Pix(CBitmap* bitmap) : m_bitmap(bitmap) {}
    ~Pix() { m_bitmap->forget(); }
    Pix(const Pix&) = delete;
    Pix& operator=(const Pix&) = delete;
    operator CBitmap*() const { return m_bitmap; }
    CBitmap* get() const { return m_bitmap; }

private:
    CBitmap* m_bitmap;
};

// The window: a red backdrop, so grey 0 shows as drawn.
struct Window : kt::OffscreenWindow {
    Window() { frame()->setBackgroundColor(kRedCColor); }
    CFrame* f() const { return frame(); }
    // The log as the kit writes it, with values to nine digits.
    std::string logText() const {
        std::string all;
        char text[64];
        for (const kt::LogEntry& e : log()) {
            if (e.kind == kt::LogEntry::kValueChanged)
                std::snprintf(text, sizeof text, "changed(%d, %.9g)", e.index, double(e.value));
            else
                std::snprintf(text, sizeof text, "%s(%d)", e.kind == kt::LogEntry::kBeginEdit ? "begin" : "end",
                              e.index);
            if (!all.empty())
                all += ' ';
            all += text;
        }
        return all;
    }
    // The grey level drawn at (x, y), or -1 where it is not grey.
    int greyAt(int x, int y) {
        kt::renderAll(frame());
        CColor c = kt::pixel(frame(), x, y);
        return c.red == c.green && c.green == c.blue ? c.red : -1;
    }
};

// The ops of one kind a view draws now.
inline std::vector<kt::DrawOp> opsOf(CView* view, kt::DrawOp::Kind kind) {
    std::vector<kt::DrawOp> ops;
    for (const kt::DrawOp& op : kt::drawnBy(view))
        if (op.kind == kind)
            ops.push_back(op);
    return ops;
}

inline std::string rectText(const CRect& r) {
    char text[96];
    std::snprintf(text, sizeof text, "(%g,%g)-(%g,%g)", r.left, r.top, r.right, r.bottom);
    return text;
}

} // namespace controls_test
