// shot PLUGIN OUT.png [--sync host|internal|midi] [--set NAME=VALUE]...:
// opens the plug-in's editor as a Linux host does (an X11 parent window,
// effEditOpen, idle, effEditClose) on the current display and writes what
// the window shows to a PNG file.
#include "host/lib/output_file.h"
#include "host/tool/commands.h"
#include "host/tool/plugin_options.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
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

void toFile(png_structp png, png_bytep data, png_size_t length) {
    if (!static_cast<host::OutputFile*>(png_get_io_ptr(png))->write(data, length))
        png_error(png, "write"); // the file keeps the reason
}

void noFlush(png_structp) {}

// libpng would print; the command says what failed in its one line.
void onError(png_structp png, png_const_charp what) {
    if (std::string_view(what) != "write")
        static_cast<host::OutputFile*>(png_get_io_ptr(png))->fail(std::string("cannot encode the PNG: ") + what);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// 8-bit RGB with a white background chunk, as the window's own kit writes
// its images, so a shot's bytes stay those of the pictures in docs/.
std::string writePng(host::OutputFile& file, const std::vector<std::uint32_t>& pixels, int width, int height) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return "cannot make an image of " + std::to_string(width) + "x" + std::to_string(height);
    }
    png_set_write_fn(png, &file, toFile, noFlush);
    std::vector<png_byte> row(std::size_t(width) * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        file.commit(); // refuses: the writer or the encoder failed
        return file.error();
    }
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color_16 white{};
    white.gray = white.red = white.green = white.blue = 255;
    png_set_bKGD(png, info, &white);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* in = pixels.data() + std::size_t(y) * std::size_t(width);
        for (int x = 0; x < width; ++x) {
            row[std::size_t(x) * 3] = png_byte(in[x] >> 16);
            row[std::size_t(x) * 3 + 1] = png_byte(in[x] >> 8);
            row[std::size_t(x) * 3 + 2] = png_byte(in[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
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
