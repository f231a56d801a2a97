/*
 * Loads PNG files or creates blank images as cairo surfaces, and reads and writes their single
 * pixels. A relative name is looked up in a process-wide resources folder, which is guarded by a
 * mutex and worked out on first use from the location of the loaded binary. Loaded images are
 * converted to ARGB32, so pixel access can rely on one layout. A failed load or creation leaves a
 * null surface, which the accessors treat as a bitmap of size zero.
 */
#include "platform/gui/detail/cairo_bitmap.h"

#include <dlfcn.h>
#include <mutex>

namespace VSTGUI {

namespace {

// Guards the folder below. The getter returns a copy, so callers hold no reference to the shared
// string after the lock is released.
std::mutex g_resourcesMutex;
std::string g_resourcesFolder;

// The folder "Resources" beside the file this code was loaded from.
std::string defaultResourcesFolder() {
    // Looking up this function's own address finds the shared library that contains it, rather
    // than the host program that loaded it.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&defaultResourcesFolder), &info) == 0 || !info.dli_fname)
        return "Resources";
    std::string file = info.dli_fname;
    // For example, "/a/b.so" gives "/a/Resources".
    auto slash = file.find_last_of('/');
    if (slash == std::string::npos)
        return "Resources";
    return file.substr(0, slash) + "/Resources";
}

// Cairo may hand back RGB24 or A8 images: every bitmap is ARGB32.
cairo_surface_t* toArgb(cairo_surface_t* loaded) {
    // Takes over the caller's reference: the result is either the same surface or a new one, with
    // the old one destroyed.
    if (cairo_image_surface_get_format(loaded) == CAIRO_FORMAT_ARGB32)
        return loaded;
    int w = cairo_image_surface_get_width(loaded);
    int h = cairo_image_surface_get_height(loaded);
    cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(argb);
    cairo_set_source_surface(cr, loaded, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(loaded);
    return argb;
}

} // namespace

std::string getResourcesFolder() {
    std::lock_guard lock(g_resourcesMutex);
    // An empty string means not set, so setting an empty folder brings the default back on the
    // next call.
    if (g_resourcesFolder.empty())
        g_resourcesFolder = defaultResourcesFolder();
    return g_resourcesFolder;
}

void setResourcesFolder(const std::string& folder) {
    std::lock_guard lock(g_resourcesMutex);
    g_resourcesFolder = folder;
}

CBitmap::CBitmap(const CResourceDescription& desc) : m_name(desc.name()), m_impl(std::make_unique<Impl>()) {
    if (m_name.empty())
        return;
    std::string path = m_name[0] == '/' ? m_name : getResourcesFolder() + "/" + m_name;
    cairo_surface_t* loaded = cairo_image_surface_create_from_png(path.c_str());
    // Cairo reports failure through an error surface, not a null pointer, and that surface still
    // has to be destroyed.
    if (cairo_surface_status(loaded) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(loaded);
        return;
    }
    m_impl->surface = toArgb(loaded);
}

CBitmap::CBitmap(CCoord width, CCoord height, const std::string& name)
    : m_name(name), m_impl(std::make_unique<Impl>()) {
    // Fractions are cut off: 10.9 becomes 10, and 0.5 becomes 0, which creates no surface.
    int w = width > 0 ? int(width) : 0;
    int h = height > 0 ? int(height) : 0;
    if (w > 0 && h > 0 && w <= 32768 && h <= 32768) {
        m_impl->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        if (cairo_surface_status(m_impl->surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(m_impl->surface);
            m_impl->surface = nullptr;
        }
    }
}

CBitmap::~CBitmap() = default;

CCoord CBitmap::getWidth() const {
    return m_impl->surface ? cairo_image_surface_get_width(m_impl->surface) : 0;
}

CCoord CBitmap::getHeight() const {
    return m_impl->surface ? cairo_image_surface_get_height(m_impl->surface) : 0;
}

bool CBitmap::isLoaded() const {
    return m_impl->surface != nullptr;
}

CColor CBitmap::getPixel(int x, int y) const {
    if (!m_impl->surface || x < 0 || y < 0 || x >= int(getWidth()) || y >= int(getHeight()))
        return kTransparentCColor;
    // Cairo may hold pending drawing, so it must be flushed before the memory is read directly.
    cairo_surface_flush(m_impl->surface);
    const unsigned char* data = cairo_image_surface_get_data(m_impl->surface);
    int stride = cairo_image_surface_get_stride(m_impl->surface);
    // Rows are stride bytes apart, which may be more than width * 4. A pixel is one native-endian
    // word with alpha in the top byte.
    uint32_t p = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
    unsigned a = p >> 24;
    if (a == 0)
        return CColor(0, 0, 0, 0);
    // Undoes the alpha multiplication with rounding: a stored 64 at alpha 128 gives (16320 + 64) /
    // 128 = 128. The cap covers a component larger than its alpha.
    auto un = [a](unsigned c) { return uint8_t(std::min(255u, (c * 255 + a / 2) / a)); };
    return CColor(un((p >> 16) & 0xff), un((p >> 8) & 0xff), un(p & 0xff), uint8_t(a));
}

void CBitmap::setPixel(int x, int y, const CColor& c) {
    if (!m_impl->surface || x < 0 || y < 0 || x >= int(getWidth()) || y >= int(getHeight()))
        return;
    cairo_surface_flush(m_impl->surface);
    unsigned char* data = cairo_image_surface_get_data(m_impl->surface);
    int stride = cairo_image_surface_get_stride(m_impl->surface);
    unsigned a = c.alpha;
    // ARGB32 stores components multiplied by alpha: 128 at alpha 128 is stored as 64, which
    // getPixel() turns back into 128.
    auto pre = [a](unsigned v) { return (v * a + 127) / 255; };
    *reinterpret_cast<uint32_t*>(data + y * stride + x * 4) =
        (a << 24) | (pre(c.red) << 16) | (pre(c.green) << 8) | pre(c.blue);
    // Tells cairo that the memory changed behind its back, so it drops anything it cached.
    cairo_surface_mark_dirty(m_impl->surface);
}

} // namespace VSTGUI
