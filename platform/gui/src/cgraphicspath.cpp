/*
 * Records a path as a list of elements in the order they were added; nothing is drawn here. Each
 * element fills only the fields its kind needs, so code that reads one must check the kind first.
 * Angles, radii and rectangles are stored as given, without checks.
 */
#include "platform/gui/cgraphicspath.h"

namespace VSTGUI {

void CGraphicsPath::beginSubpath(const CPoint& start) {
    Element e(Element::kBegin);
    e.p1 = start;
    m_elements.push_back(e);
}

void CGraphicsPath::addLine(const CPoint& to) {
    Element e(Element::kLine);
    e.p1 = to;
    m_elements.push_back(e);
}

void CGraphicsPath::addBezierCurve(const CPoint& control1, const CPoint& control2, const CPoint& end) {
    Element e(Element::kBezier);
    e.p1 = control1;
    e.p2 = control2;
    e.p3 = end;
    m_elements.push_back(e);
}

void CGraphicsPath::addArc(const CRect& rect, double startAngle, double endAngle, bool clockwise) {
    Element e(Element::kArc, rect);
    e.a1 = startAngle;
    e.a2 = endAngle;
    e.clockwise = clockwise;
    m_elements.push_back(e);
}

void CGraphicsPath::addRect(const CRect& rect) {
    m_elements.push_back(Element(Element::kRect, rect));
}

void CGraphicsPath::addRoundRect(const CRect& rect, CCoord radius) {
    Element e(Element::kRoundRect, rect);
    e.radius = radius;
    m_elements.push_back(e);
}

void CGraphicsPath::addEllipse(const CRect& rect) {
    m_elements.push_back(Element(Element::kEllipse, rect));
}

void CGraphicsPath::closeSubpath() {
    m_elements.push_back(Element(Element::kClose));
}

CRect CGraphicsPath::getBoundingBox() const {
    CRect box;
    // The first point sets the box by itself; otherwise the default rectangle would be merged into
    // the result. A path without points returns that default rectangle.
    bool first = true;
    auto addPoint = [&](const CPoint& p) {
        if (first) {
            box = CRect(p.x, p.y, p.x, p.y);
            first = false;
            return;
        }
        box.left = std::min(box.left, p.x);
        box.top = std::min(box.top, p.y);
        box.right = std::max(box.right, p.x);
        box.bottom = std::max(box.bottom, p.y);
    };
    for (const auto& e : m_elements) {
        switch (e.kind) {
        case Element::kBegin:
        case Element::kLine:
            addPoint(e.p1);
            break;
        case Element::kBezier:
            // Control points count too, so the box holds the curve but may be larger. A curve from
            // (0, 0) to (10, 0) with controls (0, 10) and (10, 10) reaches only 7.5, yet the box
            // is 10 high.
            addPoint(e.p1);
            addPoint(e.p2);
            addPoint(e.p3);
            break;
        // An arc counts with its whole rectangle, even if it covers only part of the ellipse.
        case Element::kArc:
        case Element::kRect:
        case Element::kRoundRect:
        case Element::kEllipse:
            addPoint(e.rect.getTopLeft());
            addPoint(e.rect.getBottomRight());
            break;
        case Element::kClose:
            break;
        }
    }
    return box;
}

} // namespace VSTGUI
