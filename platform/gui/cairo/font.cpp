// Font faces for cairo: registered font files (FreeType faces, also added to
// fontconfig as application fonts) first, then fontconfig's best match.
#include "platform/gui/detail/cairo_font.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <vector>

namespace VSTGUI {

namespace {

// Static font object: marked immortal while it is constructed, so a forget() on one of the kit's
// shared fonts can't delete an object that was never allocated with new.
class KitFont final : public CFontDesc {
public:
    KitFont(UTF8StringPtr name, CCoord size) : CFontDesc(name, size, 0) { makeImmortal(this); }
};

// clang-format off
KitFont g_systemFont("System", 12);
KitFont g_normalFontVeryBig("Arial", 18);
KitFont g_normalFontBig("Arial", 14);
KitFont g_normalFont("Arial", 12);
KitFont g_normalFontSmall("Arial", 11);
KitFont g_normalFontSmaller("Arial", 10);
KitFont g_normalFontVerySmall("Arial", 9);
KitFont g_symbolFont("Symbol", 12);
// clang-format on

struct Registered {
    std::string family; // lower case
    bool bold;
    bool italic;
    // Each entry owns one reference, so a file listed under two names holds two.
    cairo_font_face_t* face;
};

struct Registry {
    std::mutex mutex;
    FT_Library library = nullptr;
    std::vector<Registered> fonts;
    // Keyed by lower-case family plus style, such as "arial|bi" for bold italic. Each value owns
    // one reference, dropped when the cache is emptied.
    std::map<std::string, cairo_font_face_t*> cache;
};

Registry& registry() {
    static Registry* r = new Registry; // lives to the end: faces may be in use at exit
    return *r;
}

// Works byte by byte. The lambda takes unsigned char because std::tolower is undefined for
// negative values, which bytes above 127 can be where char is signed.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

const cairo_user_data_key_t g_ftFaceKey{};

// Destroy callback for the cairo face's user data: the FreeType face must outlive the cairo face
// drawing with it, so it is closed only when that one goes.
void doneFace(void* face) {
    FT_Done_Face(static_cast<FT_Face>(face));
}

cairo_font_face_t* matchSystem(const std::string& family, bool bold, bool italic) {
    std::string name = family;
    std::string l = lower(name);
    // Reached only when no registered font has this family, so a file registered under the alias
    // "Arial" still takes precedence over this substitution.
    if (l.empty() || l == "system" || l == "arial")
        name = "sans-serif";
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    // Without a match a toy face stands in, and the caller still gets a face with one reference to
    // own.
    if (!match)
        return cairo_toy_font_face_create(name.c_str(), italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                                          bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(match);
    FcPatternDestroy(match);
    return face;
}

} // namespace

const CFontRef kSystemFont = &g_systemFont;
const CFontRef kNormalFontVeryBig = &g_normalFontVeryBig;
const CFontRef kNormalFontBig = &g_normalFontBig;
const CFontRef kNormalFont = &g_normalFont;
const CFontRef kNormalFontSmall = &g_normalFontSmall;
const CFontRef kNormalFontSmaller = &g_normalFontSmaller;
const CFontRef kNormalFontVerySmall = &g_normalFontVerySmall;
const CFontRef kSymbolFont = &g_symbolFont;

CFontDesc::CFontDesc(UTF8StringPtr name, const CCoord& size, const int32_t style)
    : m_name(name ? name : ""), m_size(size), m_style(style) {}

// m_immortal is left at its default false, so a copy of a kit font is counted and deleted like any
// other.
CFontDesc::CFontDesc(const CFontDesc& other)
    : CBaseObject(other), m_name(other.m_name), m_size(other.m_size), m_style(other.m_style) {}

void CFontDesc::forget() {
    if (!m_immortal)
        CBaseObject::forget();
}

void CFontDesc::remember() {
    if (!m_immortal)
        CBaseObject::remember();
}

CFontDesc* CFontDesc::makeImmortal(CFontDesc* font) {
    font->m_immortal = true;
    return font;
}

bool registerFontFile(const std::string& path, const std::string& familyAlias) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // FreeType starts on the first registration and is then kept. After a failure the pointer
    // stays null, so the next call tries again.
    if (!r.library && FT_Init_FreeType(&r.library) != 0) {
        r.library = nullptr;
        return false;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(r.library, path.c_str(), 0, &face) != 0 || !face)
        return false;
    FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(path.c_str()));
    cairo_font_face_t* cf = cairo_ft_font_face_create_for_ft_face(face, 0);
    // From here on the cairo face owns the FreeType face. If attaching fails the callback won't
    // run, so both are released by hand.
    if (cairo_font_face_set_user_data(cf, &g_ftFaceKey, face, doneFace) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(cf);
        FT_Done_Face(face);
        return false;
    }
    bool bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    bool italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    std::vector<std::string> names;
    if (face->family_name)
        names.push_back(lower(face->family_name));
    if (!familyAlias.empty())
        names.push_back(lower(familyAlias));
    // With a family name and an alias the count goes from 1 to 3, and back to 2 once the creation
    // reference is dropped below.
    for (const auto& n : names) {
        cairo_font_face_reference(cf);
        r.fonts.push_back({n, bold, italic, cf});
    }
    cairo_font_face_destroy(cf);
    // A face found earlier may now have a better match.
    for (auto& [key, cached] : r.cache)
        cairo_font_face_destroy(cached);
    r.cache.clear();
    return true;
}

namespace detail {

// The returned face is borrowed: the cache keeps the reference, and the next successful
// registerFontFile drops it.
cairo_font_face_t* fontFace(const std::string& family, int32_t style) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    bool bold = (style & kBoldFace) != 0;
    bool italic = (style & kItalicFace) != 0;
    std::string key = lower(family) + (bold ? "|b" : "|") + (italic ? "i" : "");
    if (auto it = r.cache.find(key); it != r.cache.end())
        return it->second;
    cairo_font_face_t* face = nullptr;
    const Registered* best = nullptr;
    int bestScore = -1;
    std::string want = lower(family);
    for (const auto& f : r.fonts) {
        if (f.family != want)
            continue;
        // Weight counts more than slant: for bold upright, a bold italic file scores 2 and a
        // regular upright one 1. On a tie the file registered first stays.
        int score = (f.bold == bold ? 2 : 0) + (f.italic == italic ? 1 : 0);
        // Starting from -1 lets even a score of 0 win, so a registered family is used before the
        // system's fonts whatever its style.
        if (score > bestScore) {
            best = &f;
            bestScore = score;
        }
    }
    if (best) {
        face = best->face;
        // The cache needs its own reference beside the registry's, since emptying it destroys
        // every cached face. matchSystem already returns one to own.
        cairo_font_face_reference(face);
    } else {
        face = matchSystem(family, bold, italic);
    }
    r.cache[key] = face;
    return face;
}

} // namespace detail

} // namespace VSTGUI
