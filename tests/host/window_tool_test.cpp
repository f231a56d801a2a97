// korvane-host's commands that need the plug-in's window: shot writes what
// the window shows, and render --sync internal presses its play button.
// Without a display both say so and write nothing.
#include "tests/support/tool_run.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using testing_support::runTool;
using testing_support::windowEnv;

const std::string kPlugin = std::string("'") + KORVANE_PLUGIN_PATH + "'";

bool haveDisplay() {
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

std::string temp(const std::string& name) {
    return testing::TempDir() + name;
}

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    int brightness(int x, int y) const {
        const std::uint32_t p = at(x, y);
        return int((p >> 16) & 255) + int((p >> 8) & 255) + int(p & 255);
    }
};

Image readPng(const std::string& path) {
    Image image;
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        image.width = cairo_image_surface_get_width(s);
        image.height = cairo_image_surface_get_height(s);
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                image.pixels.push_back(reinterpret_cast<const std::uint32_t*>(data + y * stride)[x]);
    }
    cairo_surface_destroy(s);
    return image;
}

TEST(ShotCommand, WritesTheWindowOfEachSyncMode) {
    if (!haveDisplay())
        GTEST_SKIP() << "no X display (test.sh runs the tests under xvfb-run)";
    for (const char* sync : {"host", "internal", "midi"}) {
        SCOPED_TRACE(sync);
        const std::string png = temp(std::string("shot-") + sync + ".png");
        std::filesystem::remove(png);
        const auto run =
            runTool("shot " + kPlugin + " '" + png + "' --sync " + sync + " --set Volume=0.25", windowEnv());
        ASSERT_EQ(run.status, 0) << run.output;
        const Image image = readPng(png);
        ASSERT_EQ(image.width, 621);
        ASSERT_EQ(image.height, 437);
        // The keyboard's white keys cover the step editor in midi in only.
        const bool keys = image.brightness(20, 360) > 600 && image.brightness(54, 360) > 600;
        EXPECT_EQ(keys, std::string(sync) == "midi");
        // The lit sync label is orange: much more red than blue.
        const int row = std::string(sync) == "host" ? 10 : std::string(sync) == "internal" ? 24 : 38;
        int orange = 0;
        for (int x = 455; x < 500; ++x)
            for (int y = row - 5; y < row + 5; ++y) {
                const std::uint32_t p = image.at(x, y);
                orange += ((p >> 16) & 255) > 200 && (p & 255) < 80;
            }
        EXPECT_GT(orange, 5);
    }
}

TEST(ShotCommand, WithoutADisplaySaysSoAndWritesNothing) {
    const std::string png = temp("shot-nodisplay.png");
    std::filesystem::remove(png);
    const auto run = runTool("shot " + kPlugin + " '" + png + "'", "env -u DISPLAY ");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("display"), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(png));
    EXPECT_FALSE(std::filesystem::exists(png + ".part"));
}

TEST(ShotCommand, RefusesWhatItCannotUse) {
    const std::string png = temp("shot-bad.png");
    for (const std::string& args : {std::string("--sync sideways"), std::string("--set Volume=2"),
                                    std::string("--set Nonsense=0.5"), std::string("--frames 3")}) {
        const auto run = runTool("shot " + kPlugin + " '" + png + "' " + args);
        EXPECT_EQ(run.status, 2) << args << ": " << run.output;
    }
    EXPECT_FALSE(std::filesystem::exists(png));
}

// Peak and length of a WAV file; peak -1 when it cannot be read.
std::pair<float, long long> soundOf(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f)
        return {-1.f, 0};
    std::vector<float> data(std::size_t(info.frames * info.channels));
    sf_readf_float(f, data.data(), info.frames);
    sf_close(f);
    float peak = 0.f;
    for (float v : data)
        peak = std::max(peak, std::abs(v));
    return {peak, (long long)info.frames};
}

TEST(RenderInternalSync, PressesTheWindowsPlayButtonSoTheClockPlays) {
    if (!haveDisplay())
        GTEST_SKIP() << "no X display (test.sh runs the tests under xvfb-run)";
    const std::string wav = temp("internal.wav");
    const auto run = runTool("render " + kPlugin + " '" + wav + "' --sync internal --tempo 140 --bars 1", windowEnv());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find(" 0 MIDI events"), std::string::npos) << run.output;
    const auto [peak, frames] = soundOf(wav);
    EXPECT_GT(peak, 0.01f);
    EXPECT_EQ(frames, (long long)std::ceil(4.0 * 60.0 / 140.0 * 44100.0));
}

TEST(RenderInternalSync, WithoutADisplaySaysTheWindowIsNeededAndWritesNothing) {
    const std::string wav = temp("internal-nodisplay.wav");
    std::filesystem::remove(wav);
    const auto run = runTool("render " + kPlugin + " '" + wav + "' --sync internal", "env -u DISPLAY ");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("internal sync needs the plug-in's window"), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(wav));
    EXPECT_FALSE(std::filesystem::exists(wav + ".part"));
}

} // namespace
