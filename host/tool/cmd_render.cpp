// render PLUGIN OUT.wav [options]: plays the plug-in on the simulated
// transport for some bars and writes what it sounds to a WAV file, and on
// request every MIDI event it sent, with its sample position, to a text file.
// A text list of timed notes can play the plug-in's MIDI input.
#include "host/lib/output_file.h"
#include "host/lib/plugin_host.h"
#include "host/tool/commands.h"
#include "host/tool/plugin_options.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane::tool {

namespace {

using host::PluginHost;

// The defaults render two bars at 120 BPM in host sync from pattern slot 1. An empty midiLog or
// midiIn means that option was not given, and runRender tests for exactly that.
struct RenderOptions {
    std::string plugin;
    std::string wav;
    std::string midiLog;
    std::string midiIn;
    double rate = 44100.0;
    int block = 512;
    double tempo = 120.0;
    Sync sync = Sync::kHost;
    double bars = 2.0;
    int pattern = 1;
    Settings settings;
};

// The internal clock's tempo range.
constexpr double kInternalTempoLow = 40.0;
constexpr double kInternalTempoHigh = 300.0;

// Parses the words after "render"; an empty result means success.
Problem parse(const Arguments& args, RenderOptions& o) {
    std::vector<std::string> positional;
    // The callback gets each option with its value and returns an error text, or an empty string
    // to accept it. The value is parsed as a number up front for all options; those that take text
    // ignore n.
    Problem problem = parseWords(
        args, {"--rate", "--block", "--tempo", "--sync", "--bars", "--pattern", "--set", "--midi-log", "--midi-in"},
        positional, [&o](const std::string& a, const std::string& v) -> std::string {
            const auto n = number(v);
            if (a == "--rate") {
                // Testing n first keeps a word that isn't a number from being dereferenced.
                // Comparing with the floor refuses fractions such as 44100.5, so the later
                // conversion of the rate to int loses nothing.
                if (!n || *n < 8000.0 || *n > 384000.0 || *n != std::floor(*n))
                    return "--rate takes a whole number of Hz from 8000 to 384000";
                o.rate = *n;
            } else if (a == "--block") {
                if (!n || *n < 1 || *n > 65536 || *n != std::floor(*n))
                    return "--block takes a whole number of frames from 1 to 65536";
                o.block = int(*n);
            } else if (a == "--tempo") {
                if (!n || *n < 20.0 || *n > 999.0)
                    return "--tempo takes a tempo from 20 to 999 BPM";
                o.tempo = *n;
            } else if (a == "--bars") {
                if (!n || *n <= 0.0 || *n > 1000.0)
                    return "--bars takes a number of bars above 0, at most 1000";
                o.bars = *n;
            } else if (a == "--pattern") {
                if (!n || *n < 1 || *n > kTriggerSlots || *n != std::floor(*n))
                    return "--pattern takes a pattern slot from 1 to 32 (the plug-in's pattern parameter reaches "
                           "no further)";
                o.pattern = int(*n);
            } else if (a == "--sync") {
                return parseSync(v, o.sync);
            } else if (a == "--set") {
                return parseSetting(v, o.settings);
            } else if (a == "--midi-log") {
                o.midiLog = v;
            } else if (a == "--midi-in") {
                o.midiIn = v;
            }
            return {};
        });
    if (!problem.empty())
        return problem;
    if (positional.size() != 2)
        return {"render takes a plug-in file and a WAV file"};
    // This waits until all words are read because --tempo and --sync may come in either order. The
    // range matters later: runRender maps the tempo linearly onto a 0 to 1 parameter, and a tempo
    // outside it would fall outside 0 to 1.
    if (o.sync == Sync::kInternal && (o.tempo < kInternalTempoLow || o.tempo > kInternalTempoHigh))
        return {"--sync internal plays from 40 to 300 BPM, the range of the plug-in's own clock", kExitInput};
    o.plugin = positional[0];
    o.wav = positional[1];
    return {};
}

// One line per note: "FRAME on NOTE VELOCITY" or "FRAME off NOTE [VELOCITY]",
// the frame counted from the start of the render; "#" starts a comment.
struct TimedNote {
    // Counted from the start of the render, not of a block. The message's own deltaFrames stays 0
    // until runRender works it out for the block the note falls in.
    long long frame = 0;
    host::MidiMessage message;
};

constexpr std::size_t kMaxNotes = 1000000;

// Accepts only whole numbers that fit a MIDI data byte; "128", "60.5" and words that aren't
// numbers all give nullopt.
std::optional<int> midiValue(const std::string& word) {
    const auto n = number(word);
    if (!n || *n < 0 || *n > 127 || *n != std::floor(*n))
        return std::nullopt;
    return int(*n);
}

// An empty result means success; the notes come sorted by frame.
std::string readNotes(const std::string& path, std::vector<TimedNote>& notes) {
    if (std::string why = host::unreadableReason(path, true); !why.empty())
        return why;
    std::ifstream in(path);
    if (!in)
        return "cannot read " + path;
    std::string line;
    // The number goes up for blank and comment lines too, so an error names the line as an editor
    // shows it.
    for (int lineNo = 1; std::getline(in, line); ++lineNo) {
        // Without a "#", find gives npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::vector<std::string> words;
        // Splits at spaces, tabs and the "\r" of files with CRLF line ends. For the last word end
        // may be npos: substr then stops at the end of the line, and the next search from npos
        // finds nothing, which ends the loop.
        for (std::size_t at = 0; (at = line.find_first_not_of(" \t\r", at)) != std::string::npos;) {
            const std::size_t end = line.find_first_of(" \t\r", at);
            words.push_back(line.substr(at, end - at));
            at = end;
        }
        if (words.empty())
            continue;
        const std::string where = path + " line " + std::to_string(lineNo) + ": ";
        const auto frame = number(words[0]);
        // The upper bound keeps the frame within the whole numbers a double holds exactly, and
        // well inside long long for the cast below.
        if (!frame || *frame < 0 || *frame > 1e15 || *frame != std::floor(*frame))
            return where + "the frame must be a whole number from 0";
        const bool on = words.size() > 1 && words[1] == "on";
        const bool off = words.size() > 1 && words[1] == "off";
        if (!(on && words.size() == 4) && !(off && (words.size() == 3 || words.size() == 4)))
            return where + "expected FRAME on NOTE VELOCITY or FRAME off NOTE [VELOCITY]";
        const auto note = midiValue(words[2]);
        // Only "off" can get here with three words, so the default velocity of 0 never applies to
        // a note-on.
        const auto velocity = words.size() == 4 ? midiValue(words[3]) : std::optional<int>(0);
        if (!note || !velocity)
            return where + "notes and velocities run from 0 to 127";
        // Tested before the note is added, so a list of exactly kMaxNotes passes and the next note
        // is refused.
        if (notes.size() == kMaxNotes)
            return path + ": more than " + std::to_string(kMaxNotes) + " notes";
        const std::uint8_t status = on ? 0x90 : 0x80;
        notes.push_back({(long long)*frame, {0, {status, std::uint8_t(*note), std::uint8_t(*velocity)}}});
    }
    // getline stops the same way at the end of the file and on a read error; bad() tells the two
    // apart, so a partly read list isn't taken for a whole one.
    if (in.bad())
        return "cannot read " + path;
    // The render loop walks the notes once, front to back, and needs them in frame order. A stable
    // sort keeps the file's order within one frame, so an "off" written before an "on" of the same
    // note still goes first.
    std::stable_sort(notes.begin(), notes.end(),
                     [](const TimedNote& a, const TimedNote& b) { return a.frame < b.frame; });
    return {};
}

// Where Korvane's window has its play button, and how often a render lets
// the editor idle.
constexpr int kPlayButtonX = 337;
constexpr int kPlayButtonY = 27;
// With 512-frame blocks this is once every 4096 frames, about 93 ms of sound at 44100 Hz.
constexpr long long kBlocksPerIdle = 8;

// Closes the sound file on every early return; the successful path releases the handle and calls
// sf_close itself to see its result.
struct SndfileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};

} // namespace

int runRender(const Arguments& arguments) {
    RenderOptions o;
    if (const Problem problem = parse(arguments, o); !problem.empty())
        return fail(problem);
    // The internal clock's tempo is set from --tempo; in host sync the host's is.
    const std::string owned = o.sync == Sync::kInternal
                                  ? refuseOwnedSettings(o.settings, {"Synctype", "trigger pt", "int BPM"})
                                  : refuseOwnedSettings(o.settings, {"Synctype", "trigger pt"});
    if (!owned.empty())
        return fail(kExitInput, owned);

    // The outputs first: a path that can't be written is refused before any work.
    host::OutputFile wavFile(o.wav);
    if (!wavFile.ok())
        return fail(kExitFailure, wavFile.error());
    // Stays empty without --midi-log; every later use of the log tests it first.
    std::optional<host::OutputFile> logFile;
    if (!o.midiLog.empty()) {
        logFile.emplace(o.midiLog);
        if (!logFile->ok())
            return fail(kExitFailure, logFile->error());
    }

    host::HostConfig config;
    config.sampleRate = o.rate;
    config.blockSize = o.block;
    std::string error;
    auto plugin = PluginHost::load(o.plugin, error, config);
    if (!plugin)
        return fail(kExitFailure, error);
    if (plugin->numOutputs() < 1)
        return fail(kExitFailure, "the plug-in has no outputs");

    // Parameters by name, the sync mode and the pattern slot, before playing.
    if (const std::string problem = applySettings(*plugin, o.settings, o.sync); !problem.empty())
        return fail(kExitInput, problem);
    const int bpmIndex = findParameter(*plugin, "int BPM");
    // Maps 40 to 300 BPM onto 0 to 1: 120 BPM gives 80 / 260, about 0.308. A plug-in without the
    // parameter is left alone.
    if (o.sync == Sync::kInternal && bpmIndex >= 0)
        plugin->setParameter(bpmIndex, float((o.tempo - kInternalTempoLow) / (kInternalTempoHigh - kInternalTempoLow)));
    const int triggerIndex = findParameter(*plugin, "trigger pt");
    // Slot 1 gives 0 and slot 17 of 32 gives 0.5; the last slot gives 31/32, so the value never
    // reaches 1.
    if (triggerIndex >= 0)
        plugin->setParameter(triggerIndex, float(o.pattern - 1) / float(kTriggerSlots));

    std::vector<TimedNote> notes;
    if (!o.midiIn.empty())
        if (const std::string problem = readNotes(o.midiIn, notes); !problem.empty())
            return fail(kExitInput, problem);

    // The internal clock starts from the plug-in's window, as a user starts
    // it: open the editor and press its play button.
    std::unique_ptr<OpenEditor> editor;
    if (o.sync == Sync::kInternal) {
        editor = OpenEditor::open(*plugin, error);
        if (!editor)
            return fail(kExitFailure, "internal sync needs the plug-in's window to press its play button, and " +
                                          error + "; nothing was written");
        editor->idle(3, 10);
        if (!editor->window().click(kPlayButtonX, kPlayButtonY))
            return fail(kExitFailure, "the editor shows no window to press play in; nothing was written");
        editor->idle(3, 10);
    }

    const int channels = plugin->numOutputs();
    // Bars of four beats: 2 bars at 120 BPM last 4 seconds, 176400 frames at 44100 Hz. Rounding up
    // keeps a fractional last frame, so even a tiny --bars renders at least one.
    const long long total = (long long)std::ceil(o.bars * 4.0 * 60.0 / o.tempo * o.rate);
    SF_INFO info{};
    info.samplerate = int(o.rate);
    info.channels = channels;
    // A plain WAV file's sizes are 32-bit; a longer sound goes into RF64.
    const bool rf64 = host::needsRf64(std::uint64_t(total), channels, sizeof(float));
    info.format = (rf64 ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | SF_FORMAT_FLOAT;
    // SF_FALSE leaves the descriptor open when the sound file is closed, so wavFile still owns it
    // for the commit. Being declared later, wav is also destroyed before wavFile on an early
    // return.
    std::unique_ptr<SNDFILE, SndfileCloser> wav(sf_open_fd(wavFile.fd(), SFM_WRITE, &info, SF_FALSE));
    if (!wav)
        return fail(kExitFailure, "cannot write " + o.wav + ": " + sf_strerror(nullptr));
    // The log is gathered in memory and written in one go after the render.
    std::string log;
    if (logFile)
        log = "# sample\tstatus\tdata1\tdata2\n";

    // The transport is set and playing before resume and the first block, so the first block
    // already starts at position 0 with the right rate and tempo.
    host::Transport& transport = plugin->transport();
    transport.setSampleRate(o.rate);
    transport.setTempo(o.tempo);
    transport.locate(0.0);
    transport.setPlaying(true);
    plugin->resume();

    // Sized for a full block; a shorter last block fills and writes only its first n frames.
    std::vector<float> interleaved(std::size_t(o.block) * std::size_t(channels));
    long long done = 0;
    std::size_t midiEvents = 0;
    std::size_t nextNote = 0;
    bool sounded = false;
    long long blocks = 0;
    while (done < total) {
        // The last block is cut to what remains: 176400 frames in blocks of 512 make 344 full
        // blocks and one of 272.
        const int n = int(std::min<long long>(o.block, total - done));
        // Queues the notes that fall before the end of this block, ahead of process. With
        // 512-frame blocks, frame 1000 goes into the second block with a deltaFrames of 488. Notes
        // at or past the end of the render are never queued, so nextNote ends as the number
        // played.
        for (; nextNote < notes.size() && notes[nextNote].frame < done + n; ++nextNote) {
            host::MidiMessage m = notes[nextNote].message;
            m.deltaFrames = vst2::int32(notes[nextNote].frame - done);
            plugin->queueMidi(m);
        }
        if (!plugin->process(n))
            return fail(kExitFailure, "the plug-in did not process a block");
        for (int c = 0; c < channels; ++c) {
            const float* out = plugin->output(c);
            for (int i = 0; i < n; ++i) {
                // The plug-in gives one buffer per channel, while the sound file takes frames: in
                // stereo, frame 3 of channel 1 lands at index 7.
                interleaved[std::size_t(i) * std::size_t(channels) + std::size_t(c)] = out[i];
                sounded = sounded || out[i] != 0.0f;
            }
        }
        // A host idles its editors while it plays.
        if (editor && ++blocks % kBlocksPerIdle == 0)
            editor->idle();
        // sf_writef_float counts frames, not single samples, so the result is compared with n
        // whatever the number of channels.
        if (sf_writef_float(wav.get(), interleaved.data(), n) != n)
            return fail(kExitFailure, "cannot write " + o.wav + ": " + sf_strerror(wav.get()));
        // Taken after every block, while done still holds the block's start, which the positions
        // below are counted from.
        for (const host::ReceivedEvent& e : plugin->takeReceivedEvents()) {
            if (e.type != vst2::kVstMidiType)
                continue;
            ++midiEvents;
            if (logFile) {
                // Events sent outside a block belong to the next one.
                const long long at = e.duringProcess ? done + e.deltaFrames : done + n;
                char line[64];
                std::snprintf(line, sizeof line, "%lld\t0x%02x\t%d\t%d\n", at, unsigned(e.midi[0]), int(e.midi[1]),
                              int(e.midi[2]));
                log += line;
            }
        }
        done += n;
    }
    // Only a run on the internal clock is refused for silence; in host sync a silent render is
    // still written. The test comes before either commit.
    if (editor && !sounded)
        return fail(kExitFailure,
                    "the internal clock did not start from the window's play button; nothing was written");
    // Closing writes the header's final sizes.
    if (sf_close(wav.release()) != 0)
        wavFile.fail("the sound file could not be finished");
    // The log's text is written before the WAV is committed, so a failure here ends the run with
    // neither output committed. Only the log's own commit can fail after the WAV is in place, and
    // its message says so.
    if (logFile && !logFile->write(log.data(), log.size()))
        return fail(kExitFailure, logFile->error());
    if (!wavFile.commit())
        return fail(kExitFailure, wavFile.error());
    if (logFile && !logFile->commit())
        return fail(kExitFailure, logFile->error() + " (" + o.wav + " was written)");

    std::printf("wrote %s: %lld frames, %d channels at %d Hz (%g bars at %g BPM), %zu MIDI events%s\n", o.wav.c_str(),
                done, channels, info.samplerate, o.bars, o.tempo, midiEvents,
                rf64 ? ", as RF64 (past the 4 GiB a WAV file holds)" : "");
    if (logFile)
        std::printf("wrote %s\n", o.midiLog.c_str());
    if (!o.midiIn.empty())
        std::printf("played %zu of %zu notes from %s\n", nextNote, notes.size(), o.midiIn.c_str());
    return kExitOk;
}

} // namespace korvane::tool
