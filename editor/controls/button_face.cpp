/*
 * Keeps references on a button's images and paints the one that shown points at, with an optional
 * caption on top. The setters swap references, and the destructor gives back all five. State
 * changes merely repoint shown, so they become visible at the next draw.
 */
#include "editor/controls/button_face.h"

#include "editor/controls/bitmap_ref.h"

using namespace VSTGUI;

// shown is copied without a reference because the copy retains the images it points into.
ButtonFace::ButtonFace(const ButtonFace& other)
    : shown(other.shown), normal(retain(other.normal)), disabled(retain(other.disabled)), hover(retain(other.hover)),
      pressed(retain(other.pressed)), active(retain(other.active)), text(other.text), textOn(other.textOn),
      textColour(other.textColour), textColourOn(other.textColourOn), font(other.font) {}

ButtonFace::~ButtonFace() {
    release(normal);
    release(disabled);
    release(hover);
    release(pressed);
    release(active);
}

void ButtonFace::setNormal(CBitmap* bitmap) {
    replace(normal, bitmap);
    shown = normal;
}

void ButtonFace::setPressed(CBitmap* bitmap) {
    replace(pressed, bitmap);
}

void ButtonFace::setActive(CBitmap* bitmap) {
    replace(active, bitmap);
}

void ButtonFace::setHover(CBitmap* bitmap) {
    replace(hover, bitmap);
}

void ButtonFace::setDisabled(CBitmap* bitmap) {
    replace(disabled, bitmap);
}

void ButtonFace::draw(CDrawContext* context, const CRect& rect, bool on) const {
    if (!shown)
        return;
    context->drawBitmap(shown, rect);
    // textOn is a variant of text, so an empty text means no caption in either state.
    if (text.empty())
        return;
    context->setFont(font);
    context->setFontColor(on ? textColourOn : textColour);
    const std::string& caption = on && !textOn.empty() ? textOn : text;
    context->drawString(caption.c_str(), rect, kCenterText, true);
}

CMouseEventResult ButtonFace::hovered(CView* view, bool entering, bool isDisabled, bool on) {
    if (isDisabled)
        return kMouseEventNotHandled;
    // Without a hover image nothing changes and no repaint is requested.
    if (hover) {
        if (!entering)
            showState(on);
        else if (!on)
            shown = hover;
        view->setDirty(true);
    }
    return kMouseEventHandled;
}
