/*
 * Creates a bitmap on the first request for its name and returns the same pointer until release.
 */
#include "editor/bitmap_cache.h"

#include "platform/gui/cbitmap.h"

VSTGUI::CBitmap* BitmapCache::get(const char* name) {
    if (!name || !*name)
        return nullptr;
    auto [it, added] = m_bitmaps.try_emplace(name, nullptr);
    if (added)
        it->second = new VSTGUI::CBitmap(VSTGUI::CResourceDescription(name));
    return it->second;
}

void BitmapCache::release() {
    for (auto& [name, bitmap] : m_bitmaps)
        bitmap->forget();
    // Leaves no stale pointers, so release may run again.
    m_bitmaps.clear();
}
