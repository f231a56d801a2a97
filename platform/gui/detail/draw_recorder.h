// Records what a draw context draws (test hooks).
#pragma once

#include "platform/gui/basics.h"

#include <string>
#include <vector>

namespace VSTGUI {

namespace testing {

// One drawing call a view made.
struct DrawOp {
    enum Kind { kBitmap, kString, kRect, kEllipse, kLine, kPath, kClear } kind;
    explicit DrawOp(Kind k = kRect, const CRect& r = CRect()) : kind(k), rect(r) {}
    CRect rect; // destination (frame coordinates); for a line its two ends
    CPoint offset; // bitmap source offset
    float alpha = 1.f; // bitmap alpha
    std::string bitmap; // bitmap file name
    std::string text; // string drawn
    CColor colour; // font colour (strings), fill or frame colour (shapes)
    std::string font; // font family
    CCoord fontSize = 0; // font size used
    int32_t fontStyle = 0; // font style used
    CHoriTxtAlign align = kCenterText;
    CDrawStyle style = kDrawStroked; // rect, ellipse
    int pathMode = 0; // CDrawContext::PathDrawMode for paths
    bool antialias = true;
};

} // namespace testing

class DrawRecorder {
public:
    std::vector<testing::DrawOp> ops;
};

} // namespace VSTGUI
