// korvane-artwork: draws every image of the plug-in bundle into a folder.
//
//   korvane-artwork --out DIR --font BOLD.ttf [--preview DIR]
//
// --preview also writes contact-sheet.png there.
#include "resources/artwork/images.h"
#include "resources/artwork/preview.h"

#include <cairo.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Reads the options, loads the font, then paints each image on its own surface, saves it as PNG
// and keeps the surface by name for the optional contact sheet. Bad arguments exit with 2, an
// unusable font or a failed output with 1. A failed image does not stop the ones after it.
int usage() {
    std::fprintf(stderr, "usage: korvane-artwork --out DIR --font BOLD.ttf [--preview DIR]\n");
    return 2;
}

// Written beside the target and renamed, so an interrupted run never leaves a half image.
bool writePng(cairo_surface_t* s, const std::filesystem::path& path) {
    std::filesystem::path tmp = path;
    // Appends to the full name, so "a.png" goes through "a.png.part" in the same folder and the
    // rename stays within one directory.
    tmp += ".part";
    if (cairo_surface_write_to_png(s, tmp.c_str()) != CAIRO_STATUS_SUCCESS) {
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    return !ec;
}

} // namespace

int main(int argc, char** argv) {
    std::string out, fontPath, preview;
    for (int i = 1; i < argc; ++i) {
        // An option in last place has no value, so it matches no branch and ends in usage().
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--out") == 0 && hasValue) {
            out = argv[++i];
        } else if (std::strcmp(argv[i], "--font") == 0 && hasValue) {
            fontPath = argv[++i];
        } else if (std::strcmp(argv[i], "--preview") == 0 && hasValue) {
            preview = argv[++i];
        } else {
            return usage();
        }
    }
    if (out.empty() || fontPath.empty()) {
        return usage();
    }
    int status = 0;
    {
        const artwork::Font font(fontPath);
        if (!font.ok()) {
            return 1;
        }
        std::error_code ec;
        // The error code is not examined here; a folder that could not be created shows up as
        // failed writes below.
        std::filesystem::create_directories(out, ec);
        artwork::Surfaces surfaces;
        for (const artwork::Image& image : artwork::allImages()) {
            cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
            cairo_t* cr = cairo_create(s);
            image.paint(cr, font);
            // A cairo context keeps its first error, so one check after painting covers all the
            // drawing calls; it has to be read before the context is destroyed.
            const cairo_status_t drawn = cairo_status(cr);
            cairo_destroy(cr);
            if (drawn != CAIRO_STATUS_SUCCESS || !writePng(s, std::filesystem::path(out) / image.name)) {
                std::fprintf(stderr, "korvane-artwork: cannot write %s in %s\n", image.name.c_str(), out.c_str());
                status = 1;
            }
            // Kept even after a failed write; the map holds plain pointers, released in the last
            // loop once the contact sheet is done.
            surfaces[image.name] = s;
        }
        if (!preview.empty()) {
            std::filesystem::create_directories(preview, ec);
            const std::filesystem::path p(preview);
            if (!artwork::writeContactSheet(surfaces, font, (p / "contact-sheet.png").string())) {
                std::fprintf(stderr, "korvane-artwork: cannot write the preview in %s\n", preview.c_str());
                status = 1;
            }
        }
        for (auto& [name, s] : surfaces) {
            cairo_surface_destroy(s);
        }
    }
    return status;
}
