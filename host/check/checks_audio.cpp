// Playing at every rate and block size, with frame counts that change every
// block, through suspend and resume cycles, and with the editor opening and
// closing while the audio runs.
#include "host/check/session.h"
#include "host/check/suite.h"
#include "host/check/x11_window.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <thread>

namespace korvane::host::check {

namespace {

// checkRatesAndBlocks and checkMidiOrder print "11 rates 8000..192000 Hz" as fixed text, so a
// change to this table needs the same change in both figures.
const double kRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};
// The "9 block sizes 1..8192" in the rates-blocks figure is fixed text too. 17 and 1000 are there
// so that lengths that are not powers of two get played.
const int kBlocks[] = {1, 2, 17, 64, 128, 512, 1000, 4096, 8192};
// Five tempos against nine block sizes: run number 9r + j picks entry (4r + j) mod 5, so a given
// block size moves to another tempo at the next rate and meets all five over the eleven rates.
const double kTempos[] = {120.0, 97.0, 140.0, 174.5, 73.0};
// +12 dBFS: nothing a plug-in means to play comes near it.
constexpr double kSanePeak = 4.0;
// Long enough for the tempo fit at the slowest tempo: 73 BPM is about 4.9 sixteenths a second, so
// some nine fall within two seconds.
constexpr double kPlaySeconds = 2.0;
// Played after the transport stops, so that note-offs sent late still arrive before hanging notes
// are counted.
constexpr double kTailSeconds = 0.5;
// A note may start up to this many frames off the host's grid.
constexpr double kGridTolerance = 2.0;
// A fraction of the tempo asked for, not BPM: at 120 BPM it allows 0.06 BPM. The figures print it
// times 100, as 0.05 %.
constexpr double kTempoTolerance = 0.0005;

std::string setupName(double rate, int block) {
    return format("%g Hz, block %d", rate, block);
}

// canDo answers above zero for yes; "don't know" (0) and "no" (negative) both count as no claim.
// Either of the two strings is enough.
bool claimsMidiOut(PluginHost& plugin) {
    return plugin.canDo("sendVstMidiEvent") > 0 || plugin.canDo("sendVstEvents") > 0;
}

// A host that announces one block size and then sends blocks up to another.
std::unique_ptr<PluginHost> loadForLongBlocks(Context& context, int announced, int longest) {
    context.at("loading");
    HostConfig config;
    config.blockSize = announced;
    config.maxFrames = longest;
    return context.load(config);
}

// What a set of runs gave, for the three result lines.
struct Tally {
    // The runs' watches merged into one; the labels beside it remember which run gave the highest
    // peak and which was first to give a non-finite sample.
    OutputWatch watch;
    std::string peakAt, nonFiniteAt;
    // Added by the checks themselves from the host's counter, since addAudio gets only an
    // OutputWatch.
    int overruns = 0;
    int runs = 0;
    // MIDI
    int noteOns = 0;
    // Runs whose notes gave no measurable tempo. They are left out of worstTempoError, so tempo()
    // has to fail on this count separately.
    int quietRuns = 0;
    std::string quietAt;
    double worstOffset = 0.0;
    std::string offsetAt;
    double worstTempoError = 0.0;
    std::string tempoAt;
    std::uint64_t misplaced = 0;
    int hanging = 0;
    std::string hangingAt;

    // The comparison has to come before watch.add, while watch still holds the earlier runs alone;
    // after the merge no run could exceed the peak and peakAt would stay empty.
    void addAudio(const OutputWatch& w, const std::string& at) {
        if (w.peak > watch.peak)
            peakAt = at;
        if (w.nonFinite > 0 && nonFiniteAt.empty())
            nonFiniteAt = at;
        watch.add(w);
        ++runs;
    }

    // Call it after the session has been stopped and its tail played: the grid is fitted between
    // the start and stop frames, and a note-off still to come would count as a hanging note.
    void addMidi(const std::vector<OutNote>& notes, const Session& session, double rate, double tempo,
                 const std::string& at) {
        GridFit fit = fitGrid(notes, session.startFrame(), session.stopFrame(), rate, tempo);
        noteOns += fit.notes;
        // One note gives no interval and so no tempo.
        if (fit.notes < 2 || fit.tempo <= 0.0) {
            if (quietAt.empty())
                quietAt = at;
            ++quietRuns;
        } else {
            double error = std::fabs(fit.tempo - tempo) / tempo;
            // With >= a perfect run still leaves its label: an error of 0 replaces the initial 0.
            // On a tie the later run is named.
            if (error >= worstTempoError) {
                worstTempoError = error;
                tempoAt = at;
            }
        }
        // Compared for quiet runs as well, since a single note can already lie off the grid.
        if (fit.maxOffset >= worstOffset) {
            worstOffset = fit.maxOffset;
            offsetAt = at;
        }
        misplaced += session.misplacedEvents();
        // Counted within this run's notes alone, so a note-off in a later run can't hide a note
        // left on in this one.
        int h = hangingNotes(notes);
        if (h > 0 && hangingAt.empty())
            hangingAt = at;
        hanging += h;
    }

    // The output line's verdict and figure.
    std::pair<bool, std::string> audio(const std::string& what) const {
        // The peak must stay strictly below the limit. Non-finite samples, overruns and refused
        // blocks have no tolerance: one of them fails the line.
        bool ok = watch.nonFinite == 0 && watch.peak < kSanePeak && overruns == 0 && watch.refusedBlocks == 0;
        std::string figure = format("%s: peak %s", what.c_str(), dbfs(watch.peak).c_str());
        if (!peakAt.empty())
            figure += " (" + peakAt + ")";
        figure +=
            format(", limit %s, %llu non-finite samples", dbfs(kSanePeak).c_str(), (unsigned long long)watch.nonFinite);
        if (!nonFiniteAt.empty())
            figure += " (first at " + nonFiniteAt + ")";
        figure += format(", %d blocks written past their end", overruns);
        if (watch.refusedBlocks > 0)
            figure += format(", %llu blocks refused by the host", (unsigned long long)watch.refusedBlocks);
        return {ok, figure};
    }

    // setups only goes into the text; the verdict rests on what addMidi gathered.
    std::pair<bool, std::string> tempo(int setups) const {
        // Both limits are inclusive: an offset of exactly 2 frames passes. At 120 BPM a measured
        // 120.03 is off by 0.00025 and passes, while 120.12 is off by 0.001 and fails.
        bool ok =
            quietRuns == 0 && worstOffset <= kGridTolerance && worstTempoError <= kTempoTolerance && misplaced == 0;
        std::string figure =
            format("%d note-ons over %d runs; tempo off by at most %.4f %%", noteOns, setups, worstTempoError * 100.0);
        if (!tempoAt.empty())
            figure += " (" + tempoAt + ")";
        figure += format(", notes at most %.2f frames off the host's sixteenths", worstOffset);
        if (!offsetAt.empty())
            figure += " (" + offsetAt + ")";
        figure += format(" (limits %.2f %%, %.0f frames)", kTempoTolerance * 100.0, kGridTolerance);
        if (quietRuns > 0)
            figure +=
                format("; %d runs gave fewer than two notes to measure (first at %s)", quietRuns, quietAt.c_str());
        if (misplaced > 0)
            figure += format("; %llu events outside their block", (unsigned long long)misplaced);
        return {ok, figure};
    }

    // The number of note-ons stands beside the verdict because zero hanging notes says little when
    // no notes were played.
    std::pair<bool, std::string> hangingLine(int setups) const {
        std::string figure = format("%d notes left on after the transport stopped, over %d runs with %d note-ons",
                                    hanging, setups, noteOns);
        if (!hangingAt.empty())
            figure += " (first at " + hangingAt + ")";
        return {hanging == 0, figure};
    }
};

// Either name may be null, which leaves that line out. The free pass needs both no claim and no
// notes: a plug-in that claims MIDI but sends none is measured and fails the tempo line through
// its quiet runs, and one that sends without claiming is measured like any other.
void reportMidi(Context& context, const Tally& tally, bool claims, int runs, const char* tempoName,
                const char* hangingName) {
    if (!claims && tally.noteOns == 0) {
        if (tempoName)
            context.pass(tempoName, "sends no MIDI (canDo sendVstMidiEvent is not yes)");
        if (hangingName)
            context.pass(hangingName, "sends no MIDI (canDo sendVstMidiEvent is not yes)");
        return;
    }
    if (tempoName) {
        auto [ok, figure] = tally.tempo(runs);
        context.report(tempoName, ok, figure);
    }
    if (hangingName) {
        auto [ok, figure] = tally.hangingLine(runs);
        context.report(hangingName, ok, figure);
    }
}

} // namespace

// One instance goes through all 99 setups, so state carried over from one rate or block size to
// the next is tested too. The Session is new for each setup, which keeps its start frame, stop
// frame and notes apart from the others.
void checkRatesAndBlocks(Context& context) {
    context.at("loading");
    auto plugin = context.load();
    if (!plugin)
        return;
    const bool claims = claimsMidiOut(*plugin);
    Tally tally;
    int index = 0;
    for (double rate : kRates) {
        for (int block : kBlocks) {
            const std::string at = setupName(rate, block);
            const double tempo = kTempos[std::size_t(index++) % std::size(kTempos)];
            context.at("setting up " + at);
            plugin->setSampleRate(rate);
            plugin->setBlockSize(block);
            if (!plugin->resumed())
                plugin->resume();
            // The host's counter runs on for the whole life of the instance, so only the
            // difference belongs to this run.
            const int overrunsBefore = plugin->outputOverruns();
            context.at(format("playing at %s, %g BPM", at.c_str(), tempo));
            Session session(*plugin);
            session.start(tempo);
            session.run(kPlaySeconds, block);
            session.stop();
            // At least two blocks, however long they are: 8192 frames at 8000 Hz last 1.024 s, so
            // the tail becomes 2.048 s instead of half a second, which would be less than one
            // block.
            session.run(std::max(kTailSeconds, 2.0 * block / rate), block);
            tally.overruns += plugin->outputOverruns() - overrunsBefore;
            tally.addAudio(session.watch(), at);
            tally.addMidi(session.takeMidi(), session, rate, tempo, at);
        }
    }
    const int runs = index;
    auto [ok, figure] = tally.audio(format("%d runs over 11 rates 8000..192000 Hz and 9 block sizes 1..8192", runs));
    context.report("rates-blocks", ok, figure);
    reportMidi(context, tally, claims, runs, "midi-tempo", "hanging-notes");
}

// Sends blocks of random length, up to four times the announced size, to one instance at three
// rates. Audio, tempo and hanging notes are folded into a single result line.
void checkVariableBlocks(Context& context) {
    constexpr int kAnnounced = 256;
    constexpr int kLongest = 4 * kAnnounced;
    auto plugin = loadForLongBlocks(context, kAnnounced, kLongest);
    if (!plugin)
        return;
    const bool claims = claimsMidiOut(*plugin);
    // Lengths at and next to the announced size and its multiples. The zero-length block comes
    // only from here, as anyFrames starts at 1.
    const int picks[] = {0, 1, 2, 3, 255, 256, 257, 300, 511, 512, 513, 1000, 1023, 1024};
    std::uniform_int_distribution<int> anyFrames(1, kLongest);
    std::uniform_int_distribution<int> coin(0, 1);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(picks) - 1);
    Tally tally;
    int blocks = 0, pastAnnounced = 0;
    for (double rate : {44100.0, 16000.0, 96000.0}) {
        const std::string at = format("%g Hz", rate);
        context.at("setting up " + at);
        plugin->setSampleRate(rate);
        if (!plugin->resumed())
            plugin->resume();
        const int overrunsBefore = plugin->outputOverruns();
        Session session(*plugin);
        session.start(120.0);
        bool stopped = false;
        // At 44100 Hz the transport stops at frame 132300 and the loop ends at 154350.
        const auto playEnd = std::uint64_t(3.0 * rate);
        const auto end = playEnd + std::uint64_t(kTailSeconds * rate);
        context.at("playing blocks of changing length at " + at);
        while (session.frame() < end) {
            // The stop waits for the first block boundary at or after playEnd, at most 1023 frames
            // late. The shortest tail, 8000 frames at 16000 Hz, is longer than any block, so the
            // loop can't end before the stop was sent.
            if (!stopped && session.frame() >= playEnd) {
                session.stop();
                stopped = true;
            }
            int frames = coin(context.random()) ? anyFrames(context.random()) : picks[pick(context.random())];
            session.block(frames);
            ++blocks;
            if (frames > kAnnounced)
                ++pastAnnounced;
        }
        tally.overruns += plugin->outputOverruns() - overrunsBefore;
        tally.addAudio(session.watch(), at);
        tally.addMidi(session.takeMidi(), session, rate, 120.0, at);
    }
    auto [ok, figure] = tally.audio(format("%d blocks of 0..%d frames at 44100, 16000 and 96000 Hz, %d past the "
                                           "announced %d",
                                           blocks, kLongest, pastAnnounced, kAnnounced));
    // A plug-in that neither claims nor sends MIDI is judged on its audio alone; otherwise its
    // quiet runs would fail it.
    if (claims || tally.noteOns > 0) {
        auto [tempoOk, tempoFigure] = tally.tempo(3);
        auto [hangingOk, hangingFigure] = tally.hangingLine(3);
        ok = ok && tempoOk && hangingOk;
        figure += "; MIDI: " + tempoFigure + "; " + hangingFigure;
    }
    context.report("variable-blocks", ok, figure);
}

namespace {

// Where the frames of one processReplacing stop rising.
struct OrderTally {
    std::uint64_t events = 0;
    std::uint64_t blocks = 0; // blocks with events
    std::uint64_t splitBlocks = 0; // blocks whose events came in more than one list
    int mostLists = 0;
    std::uint64_t backwards = 0; // events before the one handed over ahead of them
    std::uint64_t backwardsAcross = 0; // of those, the first of a later list
    std::uint64_t outside = 0; // events outside their block
    std::string firstBackwards, firstOutside;

    // Expects the events in the order they were handed over, and walks them one block at a time.
    // Example: frames 10, 50, 20, 40 in one block count as two backwards events, since both 20 and
    // 40 come after 50.
    void add(const std::vector<ReceivedEvent>& received, const std::string& at) {
        std::size_t i = 0;
        while (i < received.size()) {
            // Events sent outside processReplacing have no block to be ordered in.
            if (!received[i].duringProcess) {
                ++i;
                continue;
            }
            const std::uint64_t block = received[i].block;
            const int frames = received[i].blockFrames;
            std::uint64_t list = received[i].list;
            int lists = 1;
            // Lower than any frame, so the first event of a block is never backwards, even with a
            // negative frame.
            vst2::int32 last = INT32_MIN;
            ++blocks;
            // The event at i meets this condition itself, so the loop takes at least one event and
            // the outer loop moves on.
            for (; i < received.size() && received[i].duringProcess && received[i].block == block; ++i) {
                const ReceivedEvent& e = received[i];
                ++events;
                const bool newList = e.list != list;
                if (newList) {
                    list = e.list;
                    ++lists;
                }
                // A block of 512 allows frames 0 to 511. In an empty block frame 0 is still
                // accepted, hence the max.
                if (e.deltaFrames < 0 || e.deltaFrames >= std::max(frames, 1)) {
                    if (firstOutside.empty())
                        firstOutside = format("%s: frame %d of a block of %d", at.c_str(), int(e.deltaFrames), frames);
                    ++outside;
                }
                // Equal frames are in order; a chord puts several events on one frame.
                if (e.deltaFrames < last) {
                    if (firstBackwards.empty())
                        firstBackwards =
                            format("%s: frame %d after %d in a block of %d, %s", at.c_str(), int(e.deltaFrames),
                                   int(last), frames, newList ? "first of a later list" : "within one list");
                    ++backwards;
                    backwardsAcross += newList;
                }
                // Keeps the highest frame so far rather than the previous one, so an event is
                // compared with all those ahead of it in the block.
                last = std::max(last, e.deltaFrames);
            }
            splitBlocks += lists > 1;
            mostLists = std::max(mostLists, lists);
        }
    }
};

} // namespace

// Reads the raw events the host received rather than the session's notes, because the order and
// the split into lists matter here.
void checkMidiOrder(Context& context) {
    constexpr int kAnnounced = 512;
    constexpr int kLongest = 16384;
    const int blockSizes[] = {1, 17, 512, 513, 1000, 2048, 4096, 8192, 16383, kLongest};
    // Fast tempos crowd many notes into one long block.
    const double tempos[] = {120.0, 300.0, 174.5, 600.0, 97.0};
    auto plugin = loadForLongBlocks(context, kAnnounced, kLongest);
    if (!plugin)
        return;
    PluginHost& p = *plugin;
    const bool claims = claimsMidiOut(p);
    OrderTally tally;
    int runs = 0;
    for (double rate : kRates) {
        context.at(format("setting up %g Hz", rate));
        p.setSampleRate(rate);
        if (!p.resumed())
            p.resume();
        for (int frames : blockSizes) {
            // Ten block sizes are a multiple of five tempos, so a block size keeps its tempo at
            // every rate: 17 and 4096 play at 300 BPM, 513 and 16383 at 600.
            const double tempo = tempos[std::size_t(runs++) % std::size(tempos)];
            const std::string at = format("%g Hz, blocks of %d, %g BPM", rate, frames, tempo);
            context.at("playing at " + at);
            Session session(p);
            session.start(tempo);
            // One second, or three blocks if that is longer: at 8000 Hz with blocks of 16384 it is
            // 49152 frames.
            const auto played = std::max<std::uint64_t>(std::uint64_t(rate), 3 * std::uint64_t(frames));
            // A block that returns false ends the loop, which might otherwise wait for a frame
            // count that no longer grows.
            while (session.frame() < played && session.block(frames)) {}
            session.stop();
            // Two whole blocks after the stop, since half a second can be shorter than one: 4000
            // frames at 8000 Hz against a block of 16384.
            for (int b = 0; b < 2 && session.block(frames); ++b) {}
            session.run(kTailSeconds, frames);
            tally.add(p.takeReceivedEvents(), at);
        }
    }
    if (!claims && tally.events == 0) {
        context.pass("midi-order", "sends no MIDI (canDo sendVstMidiEvent is not yes)");
        return;
    }
    std::string figure =
        format("%d runs at 11 rates 8000..192000 Hz, blocks of 1..%d frames (announced %d): %llu "
               "events in %llu blocks, %llu blocks handed over in more than one list (at most %d)",
               runs, kLongest, kAnnounced, (unsigned long long)tally.events, (unsigned long long)tally.blocks,
               (unsigned long long)tally.splitBlocks, tally.mostLists);
    figure += format("; %llu events before one handed over ahead of them in the same block (%llu at the start of a "
                     "later list)",
                     (unsigned long long)tally.backwards, (unsigned long long)tally.backwardsAcross);
    if (!tally.firstBackwards.empty())
        figure += ", first at " + tally.firstBackwards;
    figure += format("; %llu events outside their block", (unsigned long long)tally.outside);
    if (!tally.firstOutside.empty())
        figure += ", first at " + tally.firstOutside;
    // Several lists in one block are reported but don't fail the check, as long as the frames keep
    // rising across them.
    context.report("midi-order", tally.backwards == 0 && tally.outside == 0, figure);
}

// One session lasts through all the cycles, so the song position and sounding notes carry over
// each suspend and change of rate.
void checkSuspendResume(Context& context) {
    constexpr int kCycles = 200;
    context.at("loading");
    auto plugin = context.load();
    if (!plugin)
        return;
    std::uniform_int_distribution<std::size_t> rateIndex(0, std::size(kRates) - 1);
    std::uniform_int_distribution<std::size_t> blockIndex(0, std::size(kBlocks) - 1);
    plugin->resume();
    Session session(*plugin);
    session.start(120.0);
    int overrunsBefore = plugin->outputOverruns();
    Tally tally;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        const double rate = kRates[rateIndex(context.random())];
        const int block = kBlocks[blockIndex(context.random())];
        const std::string at = format("cycle %d, %s", cycle + 1, setupName(rate, block).c_str());
        context.at("suspending and setting up " + at);
        // VST 2 hosts change the rate and block size while the plug-in is suspended, so the
        // setters stay between suspend and resume.
        plugin->suspend();
        plugin->setSampleRate(rate);
        plugin->setBlockSize(block);
        plugin->resume();
        // Every now and then the transport stops for a while.
        if (cycle % 25 == 24)
            session.stop();
        else if (cycle % 25 == 0 && cycle > 0)
            session.start(120.0);
        context.at("processing at " + at);
        std::uniform_int_distribution<int> frames(1, block);
        // The session outlives the cycle; without the reset its earlier blocks would be added to
        // the tally again and blamed on this setup.
        session.resetWatch();
        for (int b = 0; b < 3; ++b)
            session.block(frames(context.random()));
        tally.addAudio(session.watch(), at);
    }
    session.stop();
    context.at("stopping after the cycles");
    session.run(kTailSeconds, plugin->blockSize());
    // Set once, after the tail, as instance and counter stay the same through all cycles.
    tally.overruns = plugin->outputOverruns() - overrunsBefore;
    int hanging = hangingNotes(session.takeMidi());
    auto [ok, figure] =
        tally.audio(format("%d cycles of suspend, new rate and block size, resume and 3 blocks", kCycles));
    figure += format(", %d notes left on at the end", hanging);
    context.report("suspend-resume", ok && hanging == 0, figure);
}

// The editor is opened and closed on this thread while a second one plays. A missing editor passes
// and a missing display skips, each with its reason.
void checkEditor(Context& context) {
    constexpr int kOpenings = 20;
    context.at("loading");
    auto plugin = context.load();
    if (!plugin)
        return;
    if (!(plugin->flags() & vst2::effFlagsHasEditor)) {
        context.pass("editor", "has no editor");
        return;
    }
    // A host with nowhere to show a window doesn't ask for one.
    std::string why;
    auto window = ParentWindow::open(640, 480, why);
    if (!window) {
        context.skip("editor", "not opened: " + why);
        return;
    }
    context.at("asking the editor's size");
    auto rect = plugin->editorRect();
    std::string size = rect ? format("%dx%d", rect->right - rect->left, rect->bottom - rect->top) : "none";
    plugin->resume();
    std::atomic<bool> running{true};
    std::atomic<std::uint64_t> nonFinite{0};
    std::atomic<int> blocks{0};
    // The audio thread drives its own session; this thread only touches the editor.
    std::thread audio([&] {
        // Made and read on the audio thread alone; its non-finite count leaves through the atomic
        // once the loop is over.
        Session session(*plugin);
        session.start(120.0);
        while (running.load()) {
            session.block(512);
            blocks.fetch_add(1);
        }
        nonFinite.store(session.watch().nonFinite);
    });
    int opened = 0;
    for (int i = 0; i < kOpenings; ++i) {
        context.at(format("opening the editor, time %d", i + 1));
        if (plugin->openEditor(window->handle()))
            ++opened;
        // Five rounds of 10 ms keep the editor open for at least 50 ms, with window events and
        // idle calls served as a host would.
        for (int k = 0; k < 5; ++k) {
            window->pump();
            plugin->idleEditor();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        context.at(format("closing the editor, time %d", i + 1));
        plugin->closeEditor();
        window->pump();
    }
    // Must come before the join, or the audio loop would never end. The counters are read after
    // the join, when nonFinite has its final value.
    running.store(false);
    audio.join();
    bool ok = opened == kOpenings && nonFinite.load() == 0;
    context.report("editor", ok,
                   format("size %s; opened %d of %d times and closed while %d blocks were processed, %llu non-finite "
                          "samples",
                          size.c_str(), opened, kOpenings, blocks.load(), (unsigned long long)nonFinite.load()));
}

} // namespace korvane::host::check
