// The draw context views draw into. Coordinates are those of the view's
// parent (its own rectangle's system); the kit moves the origin for each
// container. Drawing happens on the UI thread only.
#pragma once

#include "platform/gui/cbaseobject.h"
#include "platform/gui/cbitmap.h"
#include "platform/gui/cfont.h"
#include "platform/gui/cgraphicspath.h"

#include <memory>

namespace VSTGUI {

class DrawRecorder;

class CDrawContext : public CBaseObject {
public:
    enum PathDrawMode { kPathFilled, kPathFilledEvenOdd, kPathStroked };

    // Draws into the bitmap (which must stay alive while the context does).
    explicit CDrawContext(CBitmap* target);
    ~CDrawContext() override;
    CDrawContext(const CDrawContext&) = delete;
    CDrawContext& operator=(const CDrawContext&) = delete;

    // Lines and shapes, in the frame colour (strokes) and fill colour.
    void moveTo(const CPoint& point);
    void lineTo(const CPoint& point);
    void drawLine(const CPoint& start, const CPoint& end);
    // Strokes cover the pixels inside the rectangle: a 1-pixel frame of
    // (0, 0)-(10, 10) lights columns and rows 0 and 9.
    void drawRect(const CRect& rect, const CDrawStyle drawStyle = kDrawStroked);
    void drawEllipse(const CRect& rect, const CDrawStyle drawStyle = kDrawStroked);
    // Sets the pixels of the rectangle to transparent.
    void clearRect(const CRect& rect);

    // Copies the region of the bitmap that starts at `offset` and has the
    // size of `dest` into `dest`; never scales. What lies outside the bitmap
    // draws nothing. A null or empty bitmap draws nothing.
    void drawBitmap(CBitmap* bitmap, const CRect& dest, const CPoint& offset = CPoint(0, 0), float alpha = 1.f);

    // Text. setFont with size 0 and style -1 keeps the font's own size and
    // style.
    void setFont(const CFontDesc* font, const CCoord& size = 0, const int32_t& style = -1);
    const CFontDesc* getFont() const;
    CCoord getFontSize() const;
    int32_t getFontStyle() const;
    void setFontColor(const CColor& color);
    CColor getFontColor() const;
    CCoord getStringWidth(UTF8StringPtr string);
    // Vertically centred in the rectangle, aligned horizontally as asked,
    // clipped to the rectangle.
    void drawString(UTF8StringPtr string, const CRect& rect, const CHoriTxtAlign hAlign = kCenterText,
                    bool antialias = true);
    // Baseline starting at the point.
    void drawString(UTF8StringPtr string, const CPoint& point, bool antialias = true);

    // State.
    void setFillColor(const CColor& color);
    CColor getFillColor() const;
    void setFrameColor(const CColor& color);
    CColor getFrameColor() const;
    void setLineWidth(CCoord width);
    CCoord getLineWidth() const;
    void setDrawMode(CDrawMode mode);
    CDrawMode getDrawMode() const;
    void setGlobalAlpha(float alpha);
    float getGlobalAlpha() const;
    // The clip rectangle, in the current coordinates; it never grows past
    // the clip the kit set for the view being drawn.
    void setClipRect(const CRect& clip);
    CRect& getClipRect(CRect& clip) const;
    void resetClipRect();
    // Saves and restores colours, font, line width, mode, alpha, clip and origin.
    void saveGlobalState();
    void restoreGlobalState();

    // Paths. The created path holds one reference: the caller forgets it.
    CGraphicsPath* createGraphicsPath();
    CGraphicsPath* createRoundRectGraphicsPath(const CRect& rect, CCoord radius);
    void drawGraphicsPath(CGraphicsPath* path, PathDrawMode mode = kPathFilled);

    // The origin the kit moved to (the current coordinates' point (0, 0)
    // in the target's pixels).
    CPoint getOffset() const;
    void setOffset(const CPoint& offset);
    // Intersects the clip with the rectangle; the kit's way to clip a view.
    void clipTo(const CRect& rect);

    // Records every drawing call (test hooks); null switches recording off.
    void setRecorder(DrawRecorder* recorder);
    DrawRecorder* getRecorder() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace VSTGUI
