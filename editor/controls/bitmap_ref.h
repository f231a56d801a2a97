// The controls' references on their bitmaps.
#pragma once

#include "platform/gui/cbitmap.h"

// Adds a reference (null stays null) and returns the bitmap.
inline VSTGUI::CBitmap* retain(VSTGUI::CBitmap* bitmap) {
    if (bitmap)
        bitmap->remember();
    return bitmap;
}

// Drops the reference held in `slot` and empties it.
inline void release(VSTGUI::CBitmap*& slot) {
    if (slot)
        slot->forget();
    slot = nullptr;
}

// Holds a reference on `bitmap` in `slot` instead of the old one; null is
// ignored.
inline void replace(VSTGUI::CBitmap*& slot, VSTGUI::CBitmap* bitmap) {
    if (!bitmap)
        return;
    bitmap->remember();
    release(slot);
    slot = bitmap;
}
