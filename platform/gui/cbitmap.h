// Bitmaps: PNG images loaded by file name from the plug-in's Resources
// folder, or blank images made in memory.
#pragma once

#include "platform/gui/cbaseobject.h"

#include <memory>
#include <string>

namespace VSTGUI {

// A resource named by its exact file name inside the Resources folder.
class CResourceDescription {
public:
    CResourceDescription(UTF8StringPtr name) : m_name(name ? name : "") {}
    CResourceDescription(const std::string& name) : m_name(name) {}
    const std::string& name() const { return m_name; }

private:
    std::string m_name;
};

// The Resources folder: by default the folder "Resources" next to the
// plug-in's own file (the shared library the kit is linked into).
std::string getResourcesFolder();
// Replaces the folder (tests, and hosts of the kit that lay it elsewhere);
// an empty path returns to the default.
void setResourcesFolder(const std::string& folder);

class CBitmap : public CBaseObject {
public:
    // Loads the file now. A missing or unreadable image leaves an empty
    // bitmap: width and height 0, isLoaded() false, drawn as nothing.
    explicit CBitmap(const CResourceDescription& desc);
    // A transparent image of that size, not loaded from a file; `name`
    // stands for the file name where a test needs one.
    CBitmap(CCoord width, CCoord height, const std::string& name = {});
    ~CBitmap() override;
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    CCoord getWidth() const;
    CCoord getHeight() const;
    bool isLoaded() const;
    // The file name it was loaded by (empty for a made image).
    const std::string& getResourceName() const { return m_name; }
    // Pixel access, straight (not premultiplied) colours; outside the image
    // a read gives kTransparentCColor and a write does nothing.
    CColor getPixel(int x, int y) const;
    void setPixel(int x, int y, const CColor& colour);

    CLASS_METHODS_NOCOPY(CBitmap, CBaseObject)

    struct Impl;
    Impl* impl() const { return m_impl.get(); }

private:
    std::string m_name;
    std::unique_ptr<Impl> m_impl;
};

} // namespace VSTGUI
