// A vector path: lines, rectangles, rounded rectangles, ellipses and arcs,
// filled or stroked by a draw context.
#pragma once

#include "platform/gui/cbaseobject.h"

#include <vector>

namespace VSTGUI {

class CGraphicsPath : public CBaseObject {
public:
    CGraphicsPath() = default;
    CGraphicsPath(const CGraphicsPath&) = default;

    void beginSubpath(const CPoint& start);
    void addLine(const CPoint& to);
    void addBezierCurve(const CPoint& control1, const CPoint& control2, const CPoint& end);
    // Degrees, clockwise from the positive x axis.
    void addArc(const CRect& rect, double startAngle, double endAngle, bool clockwise);
    void addRect(const CRect& rect);
    void addRoundRect(const CRect& rect, CCoord radius);
    void addEllipse(const CRect& rect);
    void closeSubpath();
    void clear() { m_elements.clear(); }
    bool isEmpty() const { return m_elements.empty(); }
    // Bounds of the points given (control points included).
    CRect getBoundingBox() const;

    CLASS_METHODS(CGraphicsPath, CBaseObject)

    struct Element {
        enum Kind { kBegin, kLine, kBezier, kArc, kRect, kRoundRect, kEllipse, kClose } kind;
        explicit Element(Kind k, const CRect& r = CRect()) : kind(k), rect(r) {}
        CRect rect;
        CPoint p1, p2, p3;
        double a1 = 0, a2 = 0;
        CCoord radius = 0;
        bool clockwise = true;
    };
    const std::vector<Element>& elements() const { return m_elements; }

private:
    std::vector<Element> m_elements;
};

} // namespace VSTGUI
