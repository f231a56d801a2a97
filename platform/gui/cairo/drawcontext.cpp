// The draw context on cairo: every call draws into the target bitmap's image
// surface. Coordinates are moved by the offset the kit sets; the clip is kept
// in target pixels.
#include "platform/gui/cdrawcontext.h"

#include "platform/gui/detail/cairo_bitmap.h"
#include "platform/gui/detail/cairo_font.h"
#include "platform/gui/detail/draw_recorder.h"
#include "platform/gui/detail/text.h"

#include <cmath>
#include <vector>

namespace VSTGUI {

namespace detail {

// Copies valid sequences and puts U+FFFD in place of each broken piece. Text goes through here
// before cairo, which puts a context in error on invalid UTF-8. For example E2 82 41 starts a
// three-byte sequence that breaks off after two: the result is one U+FFFD and then "A".
std::string validUtf8(std::string_view text) {
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    // Reads 0 past the end. That is no continuation byte, so a sequence cut off by the end of the
    // text fails the range tests without separate length checks.
    const auto byte = [&text](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    for (std::size_t i = 0; i < text.size();) {
        const unsigned lead = byte(i);
        if (lead < 0x80) {
            out += char(lead);
            ++i;
            continue;
        }
        // The length a sequence with this lead byte has, and the range its
        // second byte must lie in (overlong forms, surrogates and values
        // past U+10FFFF are refused there).
        std::size_t length = 0;
        // The second byte's range is narrowed for four lead bytes: E0 80 would be an overlong
        // form, ED A0 a surrogate, F0 80 overlong again and F4 90 past U+10FFFF. A lead that can't
        // start a sequence leaves length at 0.
        unsigned low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        }
        std::size_t good = 1; // bytes that still fit a sequence
        if (length > 0) {
            const unsigned second = byte(i + 1);
            if (second >= low && second <= high) {
                good = 2;
                while (good < length && (byte(i + good) & 0xC0) == 0x80)
                    ++good;
            }
        }
        if (length > 0 && good == length)
            out.append(text.substr(i, length));
        else
            out += kReplacement;
        // Moves past the bytes that fitted and no further, so the byte that broke the sequence is
        // read again as a possible lead. good is at least 1, so the loop always advances.
        i += good;
    }
    return out;
}

} // namespace detail

namespace {

// Everything saveGlobalState() and restoreGlobalState() copy. Colours, font, line width and mode
// live here and are handed to cairo only when something is drawn; the pen and the offset are in
// the caller's coordinates, unlike the two clips.
struct State {
    CColor fill = kWhiteCColor;
    CColor frame = kBlackCColor;
    CColor fontColor = kBlackCColor;
    const CFontDesc* font = nullptr;
    CCoord fontSize = 12;
    int32_t fontStyle = 0;
    CCoord lineWidth = 1;
    CDrawMode mode = kAliasing;
    float alpha = 1.f;
    CPoint offset;
    CRect kitClip; // target pixels
    CRect clip; // target pixels, inside kitClip
    CPoint pen;
};

} // namespace

// Holds the cairo context and the state it is driven from. Between calls the only part of State
// that cairo holds for drawing to rely on is the clip, so a change of clip must be followed by
// applyClip(), while other setters just store their value.
struct CDrawContext::Impl {
    cairo_t* cr = nullptr;
    cairo_surface_t* surface = nullptr; // a context in error no longer tells its target
    CRect bounds;
    State state;
    std::vector<State> saved;
    DrawRecorder* recorder = nullptr;

    // Hinting is off for shapes and metrics, so glyph advances are not rounded to whole pixels. A
    // fresh context has cairo's defaults, so recover() must call this as well as the constructor.
    static void defaultFontOptions(cairo_t* cr) {
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_set_font_options(cr, options);
        cairo_font_options_destroy(options);
    }
    // A cairo context that failed once draws nothing ever after: it is
    // replaced by a fresh one on the same surface before the next call, so
    // one view's failure costs no other view its drawing.
    void recover() {
        if (cairo_status(cr) == CAIRO_STATUS_SUCCESS)
            return;
        cairo_destroy(cr);
        // The surface outlives the old context because Impl holds its own reference to it. The
        // font options and the clip are then put back; colours, widths and fonts need no care, as
        // each drawing call sets those it uses.
        cr = cairo_create(surface);
        defaultFontOptions(cr);
        setClip();
    }
    void applyClip() {
        recover();
        setClip();
    }
    void setClip() {
        cairo_reset_clip(cr);
        // Assumes no transform is active, since the clip is in target pixels: callers must be
        // outside any cairo_save that translates or scales. An empty or inverted clip becomes a
        // rectangle of size 0, which lets nothing through.
        const CRect& c = state.clip;
        cairo_rectangle(cr, c.left, c.top, std::max(0.0, c.getWidth()), std::max(0.0, c.getHeight()));
        cairo_clip(cr);
    }
    // The colour's alpha and the global alpha multiply: alpha 128 with a global 0.5 gives about
    // 0.25.
    void source(const CColor& c) {
        cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0 * state.alpha);
    }
    void antialias() {
        cairo_set_antialias(cr, (state.mode & kAntiAliasing) ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    }
    // A rectangle in current coordinates to target pixels.
    CRect toTarget(CRect r) const { return r.offset(state.offset); }
    CRect toFrame(CRect r) const { return toTarget(r); }
    // Does nothing without a recorder. Callers pass target pixels, so recorded rectangles have the
    // offset already added.
    void record(testing::DrawOp op) {
        if (recorder)
            recorder->ops.push_back(std::move(op));
    }
    // Leaves early before building the op, so that text drawn without a recorder costs no string
    // copies. A null string is recorded as empty.
    void recordString(UTF8StringPtr string, const CRect& r, CHoriTxtAlign align, bool antialias) {
        if (!recorder)
            return;
        testing::DrawOp op(testing::DrawOp::kString, r);
        op.text = string ? string : "";
        op.colour = state.fontColor;
        op.font = state.font ? state.font->getName() : std::string();
        op.fontSize = state.fontSize;
        op.fontStyle = state.fontStyle;
        op.align = align;
        op.antialias = antialias;
        record(op);
    }
    // The text's baseline starts at the point (target pixels); clipped to
    // the rectangle when one is given.
    void showText(UTF8StringPtr string, const CPoint& baseline, bool smooth, const CRect* clip) {
        // The save is there for the clip and the font options: restoring drops both, so neither
        // one string's rectangle nor its smoothing carries over to the next call.
        cairo_save(cr);
        if (clip) {
            cairo_new_path(cr);
            cairo_rectangle(cr, clip->left, clip->top, clip->getWidth(), clip->getHeight());
            cairo_clip(cr);
        }
        cairo_font_options_t* options = cairo_font_options_create();
        // Starts from the context's current options and changes only the smoothing, which keeps
        // hinting off.
        cairo_get_font_options(cr, options);
        cairo_font_options_set_antialias(options, smooth ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
        cairo_set_font_options(cr, options);
        cairo_font_options_destroy(options);
        source(state.fontColor);
        cairo_move_to(cr, baseline.x, baseline.y);
        cairo_show_text(cr, string);
        cairo_restore(cr);
    }
    // Must run before text is measured or shown, after recover(), since a replaced context has
    // lost its font. A null font falls back to the system font and a size of 0 or less to 12.
    void selectFont() {
        std::string family = state.font ? state.font->getName() : kSystemFont->getName();
        cairo_set_font_face(cr, detail::fontFace(family, state.fontStyle));
        cairo_set_font_size(cr, state.fontSize > 0 ? state.fontSize : 12);
    }
};

// The state is filled in before applyClip(), which hands the clip to cairo. Both clips start as
// the whole target.
CDrawContext::CDrawContext(CBitmap* target) : m_impl(std::make_unique<Impl>()) {
    cairo_surface_t* surface = target && target->impl() ? target->impl()->surface : nullptr;
    if (!surface) {
        // Draws into a 1-pixel scratch image: nothing to see, nothing to crash.
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        m_impl->bounds = CRect(0, 0, 1, 1);
    } else {
        // Takes a reference of its own to match the destroy in the destructor; a scratch image is
        // already owned from its creation. So the surface stays valid even if the bitmap goes
        // first.
        cairo_surface_reference(surface);
        m_impl->bounds = CRect(0, 0, target->getWidth(), target->getHeight());
    }
    m_impl->surface = surface;
    m_impl->cr = cairo_create(surface);
    m_impl->state.kitClip = m_impl->bounds;
    m_impl->state.clip = m_impl->bounds;
    m_impl->state.font = kSystemFont;
    m_impl->state.fontSize = kSystemFont->getSize();
    Impl::defaultFontOptions(m_impl->cr);
    m_impl->applyClip();
}

CDrawContext::~CDrawContext() {
    // Finishes pending drawing, so the image's pixels are complete for whoever reads them next.
    cairo_surface_flush(m_impl->surface);
    cairo_destroy(m_impl->cr);
    cairo_surface_destroy(m_impl->surface);
}

void CDrawContext::moveTo(const CPoint& point) {
    m_impl->state.pen = point;
}

// The pen is kept without the offset, which drawLine() adds. A setOffset() between two calls
// therefore moves the start of the next line as well.
void CDrawContext::lineTo(const CPoint& point) {
    drawLine(m_impl->state.pen, point);
    m_impl->state.pen = point;
}

void CDrawContext::drawLine(const CPoint& start, const CPoint& end) {
    Impl& d = *m_impl;
    d.recover();
    CPoint a = start + d.state.offset;
    CPoint b = end + d.state.offset;
    d.antialias();
    // Pixel centres, so a 1-pixel line lights one row or column.
    double half = std::fmod(d.state.lineWidth, 2.0) == 1.0 ? 0.5 : 0.0;
    cairo_new_path(d.cr);
    cairo_move_to(d.cr, a.x + half, a.y + half);
    cairo_line_to(d.cr, b.x + half, b.y + half);
    cairo_set_line_width(d.cr, d.state.lineWidth);
    d.source(d.state.frame);
    cairo_stroke(d.cr);
    // Records the end points as asked for, without the half pixel and not normalized, so the
    // line's direction can still be read from the rectangle.
    testing::DrawOp op(testing::DrawOp::kLine, CRect(a.x, a.y, b.x, b.y));
    op.colour = d.state.frame;
    d.record(op);
}

void CDrawContext::drawRect(const CRect& rect, const CDrawStyle drawStyle) {
    Impl& d = *m_impl;
    d.recover();
    CRect r = d.toTarget(rect);
    r.normalize();
    d.antialias();
    if (drawStyle != kDrawStroked) {
        cairo_new_path(d.cr);
        cairo_rectangle(d.cr, r.left, r.top, r.getWidth(), r.getHeight());
        d.source(d.state.fill);
        cairo_fill(d.cr);
    }
    if (drawStyle != kDrawFilled) {
        double w = d.state.lineWidth;
        cairo_new_path(d.cr);
        // The path is moved in by half the line width, so the outline stays inside the rectangle:
        // for 0 to 10 and width 1 it runs from 0.5 to 9.5 and covers 0 to 10. A rectangle thinner
        // than the line gets size 0 rather than a negative one.
        cairo_rectangle(d.cr, r.left + w / 2, r.top + w / 2, std::max(0.0, r.getWidth() - w),
                        std::max(0.0, r.getHeight() - w));
        cairo_set_line_width(d.cr, w);
        d.source(d.state.frame);
        cairo_stroke(d.cr);
    }
    testing::DrawOp op(testing::DrawOp::kRect, r);
    // The op has one colour: with both fill and outline it is the fill's.
    op.colour = drawStyle == kDrawStroked ? d.state.frame : d.state.fill;
    op.style = drawStyle;
    op.antialias = (d.state.mode & kAntiAliasing) != 0;
    d.record(op);
}

void CDrawContext::drawEllipse(const CRect& rect, const CDrawStyle drawStyle) {
    Impl& d = *m_impl;
    d.recover();
    CRect r = d.toTarget(rect);
    r.normalize();
    // Leaves before recording, so an empty ellipse gives no op, while drawRect() records even an
    // empty rectangle.
    if (r.isEmpty())
        return;
    d.antialias();
    // Builds a unit circle scaled to the rectangle. The restore comes before the stroke, so the
    // scale shapes the path but not the line, which keeps an even width. Radii stay at 0.5 or
    // more, because a scale of 0 can't be inverted and would put the context in error.
    auto path = [&](double inset) {
        cairo_new_path(d.cr);
        cairo_save(d.cr);
        cairo_translate(d.cr, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        cairo_scale(d.cr, std::max(0.5, r.getWidth() / 2 - inset), std::max(0.5, r.getHeight() / 2 - inset));
        cairo_arc(d.cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(d.cr);
    };
    if (drawStyle != kDrawStroked) {
        path(0);
        d.source(d.state.fill);
        cairo_fill(d.cr);
    }
    if (drawStyle != kDrawFilled) {
        path(d.state.lineWidth / 2);
        cairo_set_line_width(d.cr, d.state.lineWidth);
        d.source(d.state.frame);
        cairo_stroke(d.cr);
    }
    testing::DrawOp op(testing::DrawOp::kEllipse, r);
    op.colour = drawStyle == kDrawStroked ? d.state.frame : d.state.fill;
    op.style = drawStyle;
    d.record(op);
}

void CDrawContext::clearRect(const CRect& rect) {
    Impl& d = *m_impl;
    d.recover();
    CRect r = d.toTarget(rect);
    r.normalize();
    cairo_save(d.cr);
    // Clearing makes the pixels fully transparent whatever the fill colour or global alpha. The
    // operator is undone by the restore; left set, it would turn later drawing into erasing.
    cairo_set_operator(d.cr, CAIRO_OPERATOR_CLEAR);
    cairo_new_path(d.cr);
    cairo_rectangle(d.cr, r.left, r.top, r.getWidth(), r.getHeight());
    cairo_fill(d.cr);
    cairo_restore(d.cr);
    d.record(testing::DrawOp(testing::DrawOp::kClear, r));
}

void CDrawContext::drawBitmap(CBitmap* bitmap, const CRect& dest, const CPoint& offset, float alpha) {
    Impl& d = *m_impl;
    d.recover();
    CRect r = d.toTarget(dest);
    // Recorded before the checks below, so an attempt to draw a missing bitmap shows up too, with
    // an empty name. The recorded alpha is the caller's, without the global one.
    testing::DrawOp op(testing::DrawOp::kBitmap, r);
    op.offset = offset;
    op.alpha = alpha;
    op.bitmap = bitmap ? bitmap->getResourceName() : std::string();
    d.record(op);
    if (!bitmap || !bitmap->impl() || !bitmap->impl()->surface || r.isEmpty())
        return;
    cairo_save(d.cr);
    cairo_new_path(d.cr);
    // Gives the clip hard edges, so neighbouring pieces of a bitmap meet without blended seams.
    // This and the clip end with the restore.
    cairo_set_antialias(d.cr, CAIRO_ANTIALIAS_NONE);
    cairo_rectangle(d.cr, r.left, r.top, r.getWidth(), r.getHeight());
    cairo_clip(d.cr);
    // Places the bitmap so that its point at offset falls on the destination's top left corner:
    // with r.left = 100 and offset.x = 30 the image starts at 70, and column 30 shows first. That
    // is how one frame of a strip is picked. Beyond the bitmap's edge nothing is drawn; it does
    // not repeat.
    cairo_set_source_surface(d.cr, bitmap->impl()->surface, r.left - offset.x, r.top - offset.y);
    cairo_pattern_set_filter(cairo_get_source(d.cr), CAIRO_FILTER_NEAREST);
    cairo_paint_with_alpha(d.cr, std::clamp(alpha * d.state.alpha, 0.f, 1.f));
    cairo_restore(d.cr);
}

void CDrawContext::setFont(const CFontDesc* font, const CCoord& size, const int32_t& style) {
    State& s = m_impl->state;
    s.font = font ? font : kSystemFont;
    // A size of 0 or less and a negative style mean the font's own. Style 0 is a real value and is
    // kept, hence the different tests.
    s.fontSize = size > 0 ? size : s.font->getSize();
    s.fontStyle = style >= 0 ? style : s.font->getStyle();
}

const CFontDesc* CDrawContext::getFont() const {
    return m_impl->state.font;
}

CCoord CDrawContext::getFontSize() const {
    return m_impl->state.fontSize;
}

int32_t CDrawContext::getFontStyle() const {
    return m_impl->state.fontStyle;
}

void CDrawContext::setFontColor(const CColor& color) {
    m_impl->state.fontColor = color;
}

CColor CDrawContext::getFontColor() const {
    return m_impl->state.fontColor;
}

// Returns the advance, not the inked width, so trailing spaces count and drawString() aligns by
// the same measure. Works without any drawing: only the cairo context's font changes, not the
// state.
CCoord CDrawContext::getStringWidth(UTF8StringPtr string) {
    if (!string || !*string)
        return 0;
    m_impl->recover();
    m_impl->selectFont();
    const std::string text = detail::validUtf8(string);
    cairo_text_extents_t extents;
    cairo_text_extents(m_impl->cr, text.c_str(), &extents);
    return extents.x_advance;
}

void CDrawContext::drawString(UTF8StringPtr string, const CRect& rect, const CHoriTxtAlign hAlign, bool antialias) {
    Impl& d = *m_impl;
    CRect r = d.toTarget(rect);
    // Comes before the early return, so empty strings and empty rectangles are recorded as well.
    d.recordString(string, r, hAlign, antialias);
    if (!string || !*string || r.isEmpty())
        return;
    d.recover();
    d.selectFont();
    const std::string text = detail::validUtf8(string);
    cairo_font_extents_t fe;
    cairo_font_extents(d.cr, &fe);
    cairo_text_extents_t te;
    cairo_text_extents(d.cr, text.c_str(), &te);
    double x = r.left;
    // Text wider than the rectangle makes x fall left of it: centred text then overhangs both
    // sides equally and right-aligned text the left one. showText() clips what sticks out.
    if (hAlign == kCenterText)
        x = r.left + (r.getWidth() - te.x_advance) / 2;
    else if (hAlign == kRightText)
        x = r.right - te.x_advance;
    // Centres the font's line, not this string's ink, so strings in one font share a baseline.
    // With height 20, ascent 10 and descent 4 the baseline is 13 below the top, and the line fills
    // 3 to 17.
    double y = r.top + (r.getHeight() + fe.ascent - fe.descent) / 2;
    d.showText(text.c_str(), CPoint(std::round(x), std::round(y)), antialias, &r);
}

// The point is the left end of the baseline. Unlike the version with a rectangle it is not rounded
// to whole pixels, and only the context's clip limits the text.
void CDrawContext::drawString(UTF8StringPtr string, const CPoint& point, bool antialias) {
    Impl& d = *m_impl;
    CPoint p = point + d.state.offset;
    d.recordString(string, CRect(p.x, p.y, p.x, p.y), kLeftText, antialias);
    if (!string || !*string)
        return;
    d.recover();
    d.selectFont();
    d.showText(detail::validUtf8(string).c_str(), p, antialias, nullptr);
}

void CDrawContext::setFillColor(const CColor& color) {
    m_impl->state.fill = color;
}

CColor CDrawContext::getFillColor() const {
    return m_impl->state.fill;
}

void CDrawContext::setFrameColor(const CColor& color) {
    m_impl->state.frame = color;
}

CColor CDrawContext::getFrameColor() const {
    return m_impl->state.frame;
}

void CDrawContext::setLineWidth(CCoord width) {
    // A width of 0 or less becomes 1, so an outline can't vanish by its width.
    m_impl->state.lineWidth = width > 0 ? width : 1;
}

CCoord CDrawContext::getLineWidth() const {
    return m_impl->state.lineWidth;
}

void CDrawContext::setDrawMode(CDrawMode mode) {
    m_impl->state.mode = mode;
}

CDrawMode CDrawContext::getDrawMode() const {
    return m_impl->state.mode;
}

void CDrawContext::setGlobalAlpha(float alpha) {
    m_impl->state.alpha = std::clamp(alpha, 0.f, 1.f);
}

float CDrawContext::getGlobalAlpha() const {
    return m_impl->state.alpha;
}

// Replaces the previous clip rather than narrowing it, but never reaches outside kitClip. With
// offset (10,10) and a kitClip of 0,0 to 40,40, asking for 0,0 to 50,50 gives 10,10 to 40,40 in
// target pixels.
void CDrawContext::setClipRect(const CRect& clip) {
    State& s = m_impl->state;
    CRect c = m_impl->toTarget(clip);
    c.normalize();
    c.bound(s.kitClip);
    s.clip = c;
    m_impl->applyClip();
}

// Takes the offset off again, so the result can be passed back to setClipRect() as it is. It shows
// the clip after limiting, which may be smaller than the one asked for.
CRect& CDrawContext::getClipRect(CRect& clip) const {
    clip = m_impl->state.clip;
    clip.offsetInverse(m_impl->state.offset);
    return clip;
}

// Goes back to the limit set by clipTo(), not to the whole target.
void CDrawContext::resetClipRect() {
    m_impl->state.clip = m_impl->state.kitClip;
    m_impl->applyClip();
}

// Copies State instead of using cairo_save, so the saved levels survive when recover() replaces
// the cairo context.
void CDrawContext::saveGlobalState() {
    m_impl->saved.push_back(m_impl->state);
}

// A restore without a matching save is ignored. The offset and kitClip come back too, which is the
// way to undo clipTo(). The recorder is not part of the state and stays as it is.
void CDrawContext::restoreGlobalState() {
    if (m_impl->saved.empty())
        return;
    m_impl->state = m_impl->saved.back();
    m_impl->saved.pop_back();
    m_impl->applyClip();
}

CGraphicsPath* CDrawContext::createGraphicsPath() {
    return new CGraphicsPath;
}

// The caller owns the new path, as with createGraphicsPath(); the context keeps no pointer to it.
CGraphicsPath* CDrawContext::createRoundRectGraphicsPath(const CRect& rect, CCoord radius) {
    auto* path = new CGraphicsPath;
    path->addRoundRect(rect, radius);
    return path;
}

void CDrawContext::drawGraphicsPath(CGraphicsPath* path, PathDrawMode mode) {
    if (!path)
        return;
    Impl& d = *m_impl;
    d.recover();
    cairo_t* cr = d.cr;
    d.antialias();
    cairo_new_path(cr);
    // Cairo transforms points as they are added, so the offset is needed only while the path is
    // built. After the restore the path stays in place, and the fill or stroke runs without a
    // transform.
    cairo_save(cr);
    cairo_translate(cr, d.state.offset.x, d.state.offset.y);
    for (const auto& e : path->elements()) {
        switch (e.kind) {
        case CGraphicsPath::Element::kBegin:
            cairo_new_sub_path(cr);
            cairo_move_to(cr, e.p1.x, e.p1.y);
            break;
        case CGraphicsPath::Element::kLine:
            cairo_line_to(cr, e.p1.x, e.p1.y);
            break;
        case CGraphicsPath::Element::kBezier:
            cairo_curve_to(cr, e.p1.x, e.p1.y, e.p2.x, e.p2.y, e.p3.x, e.p3.y);
            break;
        case CGraphicsPath::Element::kArc: {
            CRect r = e.rect;
            if (r.isEmpty())
                break;
            // The unit circle is stretched to the rectangle, so in one that is not square the
            // angles are those of the circle before stretching. The empty case is skipped above
            // because a scale of 0 would put the context in error.
            cairo_save(cr);
            cairo_translate(cr, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
            cairo_scale(cr, r.getWidth() / 2, r.getHeight() / 2);
            // Degrees to radians: 90 becomes pi / 2, which points down, as y grows downwards.
            // Increasing angles therefore run clockwise on screen, which is why clockwise uses
            // cairo_arc. No new sub-path is begun, so cairo joins the arc to the current point
            // with a line.
            double a1 = e.a1 * M_PI / 180, a2 = e.a2 * M_PI / 180;
            if (e.clockwise)
                cairo_arc(cr, 0, 0, 1, a1, a2);
            else
                cairo_arc_negative(cr, 0, 0, 1, a1, a2);
            cairo_restore(cr);
            break;
        }
        case CGraphicsPath::Element::kRect:
            cairo_rectangle(cr, e.rect.left, e.rect.top, e.rect.getWidth(), e.rect.getHeight());
            break;
        case CGraphicsPath::Element::kRoundRect: {
            CRect r = e.rect;
            // The radius is held to half the shorter side, so corners can't overlap: 30 by 10 with
            // radius 8 uses 5, which makes the short ends half circles. With no radius left it is
            // a plain rectangle.
            double rad = std::min({e.radius, r.getWidth() / 2, r.getHeight() / 2});
            if (rad <= 0) {
                cairo_rectangle(cr, r.left, r.top, r.getWidth(), r.getHeight());
                break;
            }
            // Keeps cairo from drawing a line from the previous element to the first corner. The
            // four arcs then run clockwise from the top right, and cairo adds the straight sides
            // between them.
            cairo_new_sub_path(cr);
            cairo_arc(cr, r.right - rad, r.top + rad, rad, -M_PI / 2, 0);
            cairo_arc(cr, r.right - rad, r.bottom - rad, rad, 0, M_PI / 2);
            cairo_arc(cr, r.left + rad, r.bottom - rad, rad, M_PI / 2, M_PI);
            cairo_arc(cr, r.left + rad, r.top + rad, rad, M_PI, 3 * M_PI / 2);
            cairo_close_path(cr);
            break;
        }
        case CGraphicsPath::Element::kEllipse: {
            CRect r = e.rect;
            if (r.isEmpty())
                break;
            cairo_new_sub_path(cr);
            cairo_save(cr);
            cairo_translate(cr, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
            cairo_scale(cr, r.getWidth() / 2, r.getHeight() / 2);
            cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
            cairo_restore(cr);
            cairo_close_path(cr);
            break;
        }
        case CGraphicsPath::Element::kClose:
            cairo_close_path(cr);
            break;
        }
    }
    cairo_restore(cr);
    // Records the path's bounding box, which leaves out the line width of a stroke.
    testing::DrawOp op(testing::DrawOp::kPath, d.toTarget(path->getBoundingBox()));
    op.pathMode = mode;
    op.antialias = (d.state.mode & kAntiAliasing) != 0;
    if (mode == kPathStroked) {
        // Strokes follow the path's own coordinates: there is no half-pixel shift as in drawLine()
        // and no inset as in drawRect().
        cairo_set_line_width(cr, d.state.lineWidth);
        d.source(d.state.frame);
        cairo_stroke(cr);
        op.colour = d.state.frame;
    } else {
        cairo_set_fill_rule(cr, mode == kPathFilledEvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        d.source(d.state.fill);
        cairo_fill(cr);
        op.colour = d.state.fill;
    }
    d.record(op);
}

CPoint CDrawContext::getOffset() const {
    return m_impl->state.offset;
}

// Affects later coordinates only. The clips are in target pixels already, so they stay where they
// are and need no applyClip().
void CDrawContext::setOffset(const CPoint& offset) {
    m_impl->state.offset = offset;
}

// Narrows the limit that setClipRect() and resetClipRect() work within. Repeated calls can only
// shrink it, and the current clip is cut down with it to stay inside. To widen it again, save the
// state before and restore it after.
void CDrawContext::clipTo(const CRect& rect) {
    State& s = m_impl->state;
    CRect c = m_impl->toTarget(rect);
    c.normalize();
    s.kitClip.bound(c);
    s.clip.bound(s.kitClip);
    m_impl->applyClip();
}

// The pointer is borrowed: the recorder must live as long as the context draws, or be replaced by
// null, which turns recording off.
void CDrawContext::setRecorder(DrawRecorder* recorder) {
    m_impl->recorder = recorder;
}

DrawRecorder* CDrawContext::getRecorder() const {
    return m_impl->recorder;
}

} // namespace VSTGUI
