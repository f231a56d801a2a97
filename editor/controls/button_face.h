// What a bitmap button shows: its five images, the one drawn now and an
// optional caption. Shared by Button and PushButton.
#pragma once

#include "platform/gui/cdrawcontext.h"
#include "platform/gui/cfont.h"
#include "platform/gui/cview.h"

#include <string>

struct ButtonFace {
    ButtonFace() = default;
    // A copy takes its own references on the images.
    ButtonFace(const ButtonFace& other);
    ButtonFace& operator=(const ButtonFace&) = delete;
    ~ButtonFace();

    // Each takes a reference; null is ignored. The normal image is also
    // shown at once.
    void setNormal(VSTGUI::CBitmap* bitmap);
    void setPressed(VSTGUI::CBitmap* bitmap);
    void setActive(VSTGUI::CBitmap* bitmap);
    void setHover(VSTGUI::CBitmap* bitmap);
    void setDisabled(VSTGUI::CBitmap* bitmap);

    // The image of an on or off state: on shows the active image, or the
    // pressed one when there is none.
    void showState(bool on) { shown = on ? (active ? active : pressed) : normal; }
    void showPressed() { shown = pressed; }
    void showNormal() { shown = normal; }
    // A momentary button shown from outside: pressed from 0.5.
    void showMomentary(float v) { shown = v >= 0.5f ? pressed : normal; }
    // The pointer entering or leaving the button's view: the hover image
    // while off. Refused while the button is disabled.
    VSTGUI::CMouseEventResult hovered(VSTGUI::CView* view, bool entering, bool disabled, bool on);
    // Nothing at all without an image; the caption over the image otherwise.
    void draw(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect, bool on) const;

    VSTGUI::CBitmap* shown = nullptr; // one of the images below, no reference of its own
    VSTGUI::CBitmap* normal = nullptr;
    VSTGUI::CBitmap* disabled = nullptr;
    VSTGUI::CBitmap* hover = nullptr;
    VSTGUI::CBitmap* pressed = nullptr;
    VSTGUI::CBitmap* active = nullptr;
    std::string text;
    std::string textOn;
    VSTGUI::CColor textColour{0, 80, 0, 255};
    VSTGUI::CColor textColourOn{180, 180, 180, 255};
    VSTGUI::CFontRef font = VSTGUI::kSystemFont;
};
