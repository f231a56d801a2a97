// shot PLUGIN OUT.png [--sync host|internal|midi] [--set NAME=VALUE]...:
// opens the plug-in's editor as a Linux host does (an X11 parent window,
// effEditOpen, idle, effEditClose) on the current display and writes what
// the window shows to a PNG file.
#include "host/lib/output_file.h"
#include "host/tool/commands.h"
#include "host/tool/plugin_options.h"

#include <cairo.h>

#include <cstdio>
#include <string>
#include <vector>

namespace korvane::tool {

namespace {

struct ShotOptions {
    std::string plugin;
    std::string png;
    Sync sync = Sync::kHost;
    Settings settings;
};

Problem parse(const Arguments& args, ShotOptions& o) {
    std::vector<std::string> positional;
    Problem problem =
        parseWords(args, {"--sync", "--set"}, positional, [&o](const std::string& a, const std::string& v) {
            return a == "--sync" ? parseSync(v, o.sync) : parseSetting(v, o.settings);
        });
    if (!problem.empty())
        return problem;
    if (positional.size() != 2)
        return {"shot takes a plug-in file and a PNG file"};
    o.plugin = positional[0];
    o.png = positional[1];
    return {};
}

cairo_status_t toFile(void* closure, const unsigned char* data, unsigned int length) {
    return static_cast<host::OutputFile*>(closure)->write(data, length) ? CAIRO_STATUS_SUCCESS
                                                                        : CAIRO_STATUS_WRITE_ERROR;
}

std::string writePng(host::OutputFile& file, const std::vector<std::uint32_t>& pixels, int width, int height) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return "cannot make an image of " + std::to_string(width) + "x" + std::to_string(height);
    }
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
        for (int x = 0; x < width; ++x)
            row[x] = pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    }
    cairo_surface_mark_dirty(surface);
    const cairo_status_t status = cairo_surface_write_to_png_stream(surface, toFile, &file);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS)
        file.fail(cairo_status_to_string(status));
    return file.commit() ? std::string() : file.error();
}

} // namespace

int runShot(const Arguments& arguments) {
    ShotOptions o;
    if (const Problem problem = parse(arguments, o); !problem.empty())
        return fail(problem);
    if (const std::string problem = refuseOwnedSettings(o.settings, {"Synctype"}); !problem.empty())
        return fail(kExitInput, problem);
    host::OutputFile png(o.png);
    if (!png.ok())
        return fail(kExitFailure, png.error());
    std::string error;
    auto plugin = host::PluginHost::load(o.plugin, error);
    if (!plugin)
        return fail(kExitFailure, error);
    if (const std::string problem = applySettings(*plugin, o.settings, o.sync); !problem.empty())
        return fail(kExitInput, problem);
    // A few blocks on a stopped transport, so the plug-in has taken the
    // settings in as it would in a host.
    plugin->resume();
    for (int i = 0; i < 4; ++i)
        plugin->process(plugin->blockSize());

    auto editor = OpenEditor::open(*plugin, error);
    if (!editor)
        return fail(kExitFailure, "cannot open the editor: " + error);
    editor->idle(10, 20);
    const auto pixels = editor->window().capture(editor->width(), editor->height());
    if (pixels.empty())
        return fail(kExitFailure, "the X server gave no image of the window");
    if (const std::string problem = writePng(png, pixels, editor->width(), editor->height()); !problem.empty())
        return fail(kExitFailure, problem);
    std::printf("wrote %s: the editor's window, %dx%d\n", o.png.c_str(), editor->width(), editor->height());
    return kExitOk;
}

} // namespace korvane::tool
