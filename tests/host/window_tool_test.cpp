// korvane-host's commands that need the plug-in's window: shot writes what
// the window shows, and render --sync internal presses its play button.
// Without a display both say so and write nothing.
#include "tests/support/tool_run.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>
// Xlib after gtest: its macros (None, Bool, ...) would clash.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using testing_support::runTool;
using testing_support::windowEnv;

// The single quotes keep the path one word when it is spliced into a runTool command string; the
// tests quote their output paths the same way.
const std::string kPlugin = std::string("'") + KORVANE_PLUGIN_PATH + "'";

// A DISPLAY that is set but empty counts as no display.
bool haveDisplay() {
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

std::string temp(const std::string& name) {
    return testing::TempDir() + name;
}

// Pixels are stored row by row with no padding, so (x, y) sits at y * width + x. at() does no
// range check: callers assert the image's size before they read from it.
struct Image {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    // The sum of red, green and blue, from 0 to 765; the top byte is ignored. A grey of 0xC8C8C8
    // gives 200 + 200 + 200 = 600.
    int brightness(int x, int y) const {
        const std::uint32_t p = at(x, y);
        return int((p >> 16) & 255) + int((p >> 8) & 255) + int(p & 255);
    }
};

// A file that can't be read gives an image of 0 by 0 with no pixels, which the callers' size
// assertions then catch.
Image readPng(const std::string& path) {
    Image image;
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        image.width = cairo_image_surface_get_width(s);
        image.height = cairo_image_surface_get_height(s);
        // The stride is a row's length in bytes and may be more than width * 4, so each row is
        // found by byte offset and only then read as 32-bit pixels.
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                image.pixels.push_back(reinterpret_cast<const std::uint32_t*>(data + y * stride)[x]);
    }
    // Cairo returns a surface object even on failure, so this runs on both paths; the pixels have
    // been copied out by now.
    cairo_surface_destroy(s);
    return image;
}

TEST(ShotCommand, WritesTheWindowOfEachSyncMode) {
    if (!haveDisplay())
        GTEST_SKIP() << "no X display (test.sh runs the tests under xvfb-run)";
    for (const char* sync : {"host", "internal", "midi"}) {
        SCOPED_TRACE(sync);
        const std::string png = temp(std::string("shot-") + sync + ".png");
        // A picture left by an earlier run must not pass for this one's.
        std::filesystem::remove(png);
        const auto run =
            runTool("shot " + kPlugin + " '" + png + "' --sync " + sync + " --set Volume=0.25", windowEnv());
        ASSERT_EQ(run.status, 0) << run.output;
        const Image image = readPng(png);
        // Asserted, not just expected: the fixed coordinates below are only inside the picture if
        // it has this size.
        ASSERT_EQ(image.width, 621);
        ASSERT_EQ(image.height, 437);
        // The keyboard's white keys cover the step editor in midi in only.
        const bool keys = image.brightness(20, 360) > 600 && image.brightness(54, 360) > 600;
        EXPECT_EQ(keys, std::string(sync) == "midi");
        // The lit sync label is orange: much more red than blue.
        const int row = std::string(sync) == "host" ? 10 : std::string(sync) == "internal" ? 24 : 38;
        // The box is 45 by 10 pixels around the label's row. Rows 10, 24 and 38 give y ranges
        // 5-14, 19-28 and 33-42, which don't overlap, so another mode's label can't be counted by
        // mistake.
        int orange = 0;
        for (int x = 455; x < 500; ++x)
            for (int y = row - 5; y < row + 5; ++y) {
                const std::uint32_t p = image.at(x, y);
                // White has red 255 but also blue 255, so it fails the second half; 0xFFA000
                // passes both.
                orange += ((p >> 16) & 255) > 200 && (p & 255) < 80;
            }
        EXPECT_GT(orange, 5);
    }
}

// A green window over the screen's top left corner, raised again and again
// while it lives, so that it covers any window that opens there.
class CoveringWindow {
public:
    // If the display can't be opened, no window or thread is made and opened() returns false.
    CoveringWindow() {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return;
        XSetWindowAttributes a{};
        // Keeps a window manager from moving, framing or restacking the window.
        a.override_redirect = True;
        a.background_pixel = 0x00FF00;
        m_window = XCreateWindow(m_display, DefaultRootWindow(m_display), 0, 0, 800, 600, 0, CopyFromParent,
                                 InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
        XMapRaised(m_display, m_window);
        // Waits until the server has handled the requests, so the window is mapped before the
        // constructor returns.
        XSync(m_display, False);
        m_raiser = std::thread([this] {
            while (!m_stop.load()) {
                XRaiseWindow(m_display, m_window);
                XSync(m_display, False);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    // The order matters: the raiser uses both the window and the connection, so it is stopped and
    // joined before either goes. Without a display it was never started, and joining it would
    // throw.
    ~CoveringWindow() {
        if (!m_display)
            return;
        m_stop = true;
        m_raiser.join();
        XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }
    // The thread holds this object's address and the destructor frees the window and connection,
    // so there must be no second owner.
    CoveringWindow(const CoveringWindow&) = delete;
    CoveringWindow& operator=(const CoveringWindow&) = delete;
    bool opened() const { return m_display != nullptr; }
    // Whether it is what the screen shows at that point.
    bool shownAt(int x, int y) const {
        // Reading from the root window gives what is visible at that point, whichever window it
        // belongs to.
        XImage* image = XGetImage(m_display, DefaultRootWindow(m_display), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return false;
        // The mask drops anything above the 24 colour bits.
        const bool green = (XGetPixel(image, 0, 0) & 0xFFFFFF) == 0x00FF00;
        XDestroyImage(image);
        return green;
    }

private:
    Display* m_display = nullptr;
    Window m_window = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_raiser;
};

// Desktops put windows over each other, and the tests run several windows at
// once on one display: a covered window is still shot as it draws itself.
TEST(ShotCommand, ACoveredWindowIsShotAsItDrawsItself) {
    if (!haveDisplay())
        GTEST_SKIP() << "no X display (test.sh runs the tests under xvfb-run)";
    const std::string open = temp("shot-open.png"), covered = temp("shot-covered.png");
    const std::string args = " --sync internal --set Volume=0.25";
    // The reference picture is taken before the cover exists.
    ASSERT_EQ(runTool("shot " + kPlugin + " '" + open + "'" + args, windowEnv()).status, 0);
    {
        // The block keeps the cover alive through the second shot and the check that it is still
        // on top.
        CoveringWindow cover;
        ASSERT_TRUE(cover.opened());
        const auto run = runTool("shot " + kPlugin + " '" + covered + "'" + args, windowEnv());
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(cover.shownAt(300, 200)) << "the cover did not stay on top: the test shows nothing";
    }
    const Image a = readPng(open), b = readPng(covered);
    // Two unreadable files would both be 0 by 0 and compare equal; the fixed width rules that out.
    // Equal sizes also keep the index into b in range.
    ASSERT_EQ(a.width, 621);
    ASSERT_EQ(b.width, a.width);
    ASSERT_EQ(b.height, a.height);
    int differ = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        differ += a.pixels[i] != b.pixels[i];
    EXPECT_EQ(differ, 0);
}

// DISPLAY is removed for the tool alone, so this runs with or without a display.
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
    // Bad arguments give status 2, not the 1 of a missing display, and no display is required
    // here.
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
    // Samples are interleaved, so the buffer holds frames * channels values and the peak is taken
    // over all channels; the length returned is in frames.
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
    // The leading space matters: "10 MIDI events" must not match.
    EXPECT_EQ(run.output.find(" 0 MIDI events"), std::string::npos) << run.output;
    const auto [peak, frames] = soundOf(wav);
    EXPECT_GT(peak, 0.01f);
    // Four beats at 140 BPM last 240 / 140 = 1.714 s, about 75600 frames at 44100 Hz.
    EXPECT_EQ(frames, (long long)std::ceil(4.0 * 60.0 / 140.0 * 44100.0));
}

TEST(RenderInternalSync, WithoutADisplaySaysTheWindowIsNeededAndWritesNothing) {
    const std::string wav = temp("internal-nodisplay.wav");
    // Removed first, so that the existence check below speaks of this run.
    std::filesystem::remove(wav);
    const auto run = runTool("render " + kPlugin + " '" + wav + "' --sync internal", "env -u DISPLAY ");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("internal sync needs the plug-in's window"), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(wav));
    EXPECT_FALSE(std::filesystem::exists(wav + ".part"));
}

} // namespace
