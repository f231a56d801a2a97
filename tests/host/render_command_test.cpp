// korvane-host's render and compare commands on the built plug-in: the WAV
// and MIDI log a render writes, the notes it plays in "midi in", and what
// both commands refuse.
#include "tests/support/default_bar.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

using testing_support::kBar;
using testing_support::kDefaultBar;
using testing_support::kStep;
using testing_support::MidiOut;

// At 44100 Hz the odd tempo makes a beat exactly 32768 frames (60 * 44100 / 80.74951171875), so
// positions in the log can be compared as whole numbers without rounding.
TEST(RenderCommand, WritesTheDefaultPatternAndItsMidiLog) {
    const std::string dir = testing::TempDir();
    const std::string wav = dir + "korvane_render_test.wav";
    const std::string log = dir + "korvane_render_test.txt";
    const std::string command = std::string(KORVANE_HOST_TOOL) + " render " + KORVANE_PLUGIN_PATH + " " + wav +
                                " --bars 1 --tempo 80.74951171875 --block 300 --set Gate=0.5 --midi-log " + log +
                                " > /dev/null";
    // std::system returns 0 only when the shell ran and the tool exited with 0. The assertion
    // stops the test here, because the files read below would otherwise be absent or left from an
    // earlier run.
    ASSERT_EQ(std::system(command.c_str()), 0);

    SF_INFO info{};
    SNDFILE* f = sf_open(wav.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(info.samplerate, 44100);
    EXPECT_EQ(info.channels, 2);
    ASSERT_EQ(info.frames, kBar);
    // A frame holds one sample per channel, so two floats are needed for each. The channel and
    // frame checks above must come first, since they justify this size.
    std::vector<float> frames(std::size_t(info.frames) * 2);
    EXPECT_EQ(sf_readf_float(f, frames.data(), info.frames), info.frames);
    sf_close(f);
    float peak = 0.0f;
    for (float v : frames)
        peak = std::max(peak, std::fabs(v));
    // The right length alone would also fit a silent file, so the peak shows that the pattern was
    // actually heard.
    EXPECT_GT(peak, 0.2f);

    // The log holds the stream the plug-in sent, at its sample positions.
    std::FILE* text = std::fopen(log.c_str(), "r");
    ASSERT_NE(text, nullptr);
    char header[64] = {};
    // The header has to be consumed before the loop, because fscanf would stop at its '#' and log
    // nothing. The line must fit the buffer, or its tail would meet the number format instead.
    ASSERT_NE(std::fgets(header, sizeof header, text), nullptr);
    EXPECT_EQ(header[0], '#');
    std::vector<MidiOut> logged;
    long long at = 0;
    unsigned status = 0;
    int d1 = 0, d2 = 0;
    // Reading ends at the end of the file or at the first line that does not give four values. A
    // malformed line therefore shows up below as missing events.
    while (std::fscanf(text, "%lld 0x%x %d %d", &at, &status, &d1, &d2) == 4)
        logged.push_back({at, int(status), d1, d2});
    std::fclose(text);
    std::vector<MidiOut> expected;
    for (const MidiOut& e : kDefaultBar)
        if (e.frame % kStep != 768) // the deferred note-offs move with the block size
            expected.push_back(e);
    // With blocks of 300 the deferred note-offs land at frame 150 of a block, for instance at 450
    // or 750. They are taken out here as their counterparts were taken out of the expected list.
    std::vector<MidiOut> notDeferred;
    for (const MidiOut& e : logged)
        if (!(e.status == 0x80 && (e.frame % 300) == 150))
            notDeferred.push_back(e);
    EXPECT_EQ(notDeferred, expected);
    // The filtered lists being equal says nothing about the removed events. Equal totals then
    // prove that as many note-offs were deferred as the default bar has.
    EXPECT_EQ(logged.size(), kDefaultBar.size());
}

TEST(RenderCommand, RefusesBadArguments) {
    const std::string tool = std::string(KORVANE_HOST_TOOL) + " render " + KORVANE_PLUGIN_PATH + " " +
                             testing::TempDir() + "korvane_bad.wav ";
    for (const char* bad : {"--tempo 0", "--bars -1", "--pattern 33", "--set Nothing=0.5", "--set Volume=2",
                            "--sync sideways", "--block 0"}) {
        // The wait status is split so that a tool killed by a signal does not pass for one that
        // refused its arguments with exit code 2.
        const int status = std::system((tool + bad + " 2> /dev/null").c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << bad;
    }
}

// Writes a float WAV of the given channels at 44100 Hz; false when it cannot.
bool writeWav(const std::string& path, const std::vector<float>& interleaved, int channels) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = channels;
    // Float samples keep differences as small as 5e-7 and also NaN, which the compare cases depend
    // on; 16-bit steps of about 3e-5 would swallow them.
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
        return false;
    // The size should be a multiple of the channel count, since the division drops an incomplete
    // last frame.
    const sf_count_t frames = sf_count_t(interleaved.size()) / channels;
    const bool ok = sf_writef_float(f, interleaved.data(), frames) == frames;
    sf_close(f);
    return ok;
}

TEST(CompareCommand, AgreesWithinTheToleranceSampleBySample) {
    const std::string dir = testing::TempDir();
    const std::string a = dir + "korvane_compare_a.wav", b = dir + "korvane_compare_b.wav";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // As stereo these are 1000 frames, and a case's index counts interleaved samples: 777 is the
    // right channel of frame 388, and 1999 is the very last sample.
    std::vector<float> base(2000);
    for (std::size_t i = 0; i < base.size(); ++i)
        base[i] = float(0.9 * std::sin(0.01 * double(i)));
    struct Case {
        const char* what;
        std::size_t at; // the sample of b that differs
        float value; // its value in b
        float baseValue; // its value in a
        const char* options;
        int status;
    };
    // Status 0 means agreement, 1 a difference and 2 a refused call. The first cases pin the
    // default tolerance between 5e-7 and 2e-6, and the 1e-4 gap between 0.1 and 0.1001 falls
    // either side of the two given tolerances.
    const Case cases[] = {
        {"equal", 0, 0.25f, 0.25f, "", 0},
        {"below the default tolerance", 777, 0.5f + 5e-7f, 0.5f, "", 0},
        {"beyond the default tolerance", 1999, -0.5f - 2e-6f, -0.5f, "", 1},
        {"within a given tolerance", 3, 0.1f, 0.1001f, "--tolerance 2e-4", 0},
        {"beyond a given tolerance", 3, 0.1f, 0.1001f, "--tolerance 1e-5", 1},
        {"tolerance 0 asks for equality", 10, 0.3f, std::nextafter(0.3f, 1.0f), "--tolerance 0", 1},
        {"NaN against NaN", 5, nan, nan, "", 0},
        {"NaN against a number", 5, nan, 0.0f, "", 1},
        {"a bad tolerance", 0, 0.0f, 0.0f, "--tolerance -1", 2},
        {"a tolerance that is no number", 0, 0.0f, 0.0f, "--tolerance 1e-6x", 2},
    };
    for (const Case& c : cases) {
        std::vector<float> x = base, y = base;
        x[c.at] = c.baseValue;
        y[c.at] = c.value;
        // Both files are rewritten for each case, and a failed write ends the test so that a
        // previous case's files are not compared.
        ASSERT_TRUE(writeWav(a, x, 2) && writeWav(b, y, 2));
        const auto run = testing_support::runTool("compare " + a + " " + b + " " + c.options);
        EXPECT_EQ(run.status, c.status) << c.what << ": " << run.output;
    }

    // Files that cannot be compared sample by sample.
    ASSERT_TRUE(writeWav(a, base, 2));
    // Dropping two floats removes one stereo frame, leaving 999 against 1000.
    ASSERT_TRUE(writeWav(b, std::vector<float>(base.begin(), base.end() - 2), 2));
    EXPECT_EQ(testing_support::runTool("compare " + a + " " + b).status, 1) << "one frame shorter";
    ASSERT_TRUE(writeWav(b, base, 1));
    EXPECT_EQ(testing_support::runTool("compare " + a + " " + b).status, 1) << "one channel";
    // A file that cannot be opened or a missing argument gives 2, which keeps a failed call apart
    // from a real difference.
    EXPECT_EQ(testing_support::runTool("compare " + a + " " + dir + "korvane_no_such.wav").status, 2);
    EXPECT_EQ(testing_support::runTool("compare " + a).status, 2);
}

std::string writeText(const std::string& name, const char* text) {
    const std::string path = testing::TempDir() + name;
    std::FILE* f = std::fopen(path.c_str(), "w");
    // ASSERT_NE returns without a value and would not compile in a function returning a string,
    // hence EXPECT_NE with a separate null check.
    EXPECT_NE(f, nullptr);
    if (f) {
        std::fputs(text, f);
        std::fclose(f);
    }
    return path;
}

// Gives an empty vector when the file cannot be opened, so callers should check the size before
// they look at samples.
std::vector<float> readLeft(const std::string& wav) {
    SF_INFO info{};
    SNDFILE* f = sf_open(wav.c_str(), SFM_READ, &info);
    EXPECT_NE(f, nullptr);
    if (!f)
        return {};
    std::vector<float> frames(std::size_t(info.frames) * std::size_t(info.channels));
    sf_readf_float(f, frames.data(), info.frames);
    sf_close(f);
    std::vector<float> left;
    for (std::size_t i = 0; i < frames.size(); i += std::size_t(info.channels))
        left.push_back(frames[i]);
    return left;
}

// Covers from up to but not including to, cut off at the end of x. An empty range yields 0 and
// would look like silence.
float peakOf(const std::vector<float>& x, std::size_t from, std::size_t to) {
    float m = 0.0f;
    for (std::size_t i = from; i < to && i < x.size(); ++i)
        m = std::max(m, std::fabs(x[i]));
    return m;
}

TEST(RenderCommandMidiIn, PlaysTheVoiceFromATextList) {
    // Unsorted, with a comment and a note the voice does not play.
    const std::string notes = writeText("korvane_notes.txt", "# frame  on/off  note  velocity\n"
                                                             "30000 off 57\n"
                                                             "10000 on 57 100\n"
                                                             "\n"
                                                             "20000 on 20 100   # below the voice's range\n");
    const std::string wav = testing::TempDir() + "korvane_midi_in.wav";
    const std::string command = std::string(KORVANE_HOST_TOOL) + " render " + KORVANE_PLUGIN_PATH + " " + wav +
                                " --sync midi --bars 0.5 --block 256 --midi-in " + notes + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::vector<float> left = readLeft(wav);
    // Half a bar of two beats at 120 per minute lasts one second. This also guarantees that the
    // ranges below hold real samples.
    ASSERT_EQ(left.size(), 44100u);
    // The voice takes a block's notes at its first sample: the block of 256
    // that holds frame 10000 starts at 9984, the one holding 30000 at 29952.
    EXPECT_EQ(peakOf(left, 0, 9984), 0.0f) << "silent until the note's block";
    EXPECT_GT(peakOf(left, 9984, 9984 + 256), 0.05f);
    // These are the last 52 frames before the release block, so the held note must have outlasted
    // the unplayable note at 20000.
    EXPECT_GT(peakOf(left, 29900, 29952), 0.05f);
    // The fade gets 441 frames, 10 ms, after which the output must be exactly zero.
    EXPECT_EQ(peakOf(left, 29952 + 441, left.size()), 0.0f) << "released and faded out";
}

TEST(RenderCommandMidiIn, RefusesABadList) {
    const std::string tool = std::string(KORVANE_HOST_TOOL) + " render " + KORVANE_PLUGIN_PATH + " " +
                             testing::TempDir() + "korvane_bad_notes.wav --sync midi --midi-in ";
    // In order: no velocity, note above 127, velocity above 127, negative frame, fractional frame,
    // unknown word, and a surplus field.
    const char* bad[] = {"0 on 60\n",    "0 on 128 100\n",  "0 on 60 200\n",   "-5 on 60 100\n",
                         "1.5 off 60\n", "0 hold 60 100\n", "0 off 60 100 7\n"};
    for (const char* text : bad) {
        const std::string list = writeText("korvane_bad_notes.txt", text);
        // The raw wait status holds the exit code in its second byte, so 2 << 8 is a normal exit
        // with code 2.
        EXPECT_EQ(std::system((tool + list + " 2> /dev/null").c_str()), 2 << 8) << text;
    }
    EXPECT_EQ(std::system((tool + testing::TempDir() + "no_such_file.txt 2> /dev/null").c_str()), 2 << 8);
}

} // namespace
