// The bitmaps of one window build: each file is loaded once and shared by
// every view that shows it. The cache owns one reference per file; the views
// take their own, and release() drops the cache's at the end of the build.
#pragma once

#include <map>
#include <string>

namespace VSTGUI {
class CBitmap;
}

class BitmapCache {
public:
    BitmapCache() = default;
    ~BitmapCache() { release(); }
    BitmapCache(const BitmapCache&) = delete;
    BitmapCache& operator=(const BitmapCache&) = delete;

    // The image of that file name (null for a null name). A missing file
    // gives an empty bitmap of size 0, which draws nothing.
    VSTGUI::CBitmap* get(const char* name);
    void release();
    std::size_t size() const { return m_bitmaps.size(); }

private:
    std::map<std::string, VSTGUI::CBitmap*> m_bitmaps;
};
