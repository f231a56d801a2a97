// Drives a loaded plug-in the way a playing host does: a transport, a test
// signal on its inputs, notes on its MIDI input; watches what comes out.
#pragma once

#include "host/lib/plugin_host.h"

#include <cstdint>
#include <string>
#include <vector>

namespace korvane::host::check {

// A MIDI message the plug-in sent, at its frame counted from the session's start.
struct OutNote {
    std::uint64_t frame = 0;
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;

    bool isNoteOn() const { return (status & 0xf0) == 0x90 && data2 > 0; }
    bool isNoteOff() const { return (status & 0xf0) == 0x80 || ((status & 0xf0) == 0x90 && data2 == 0); }
};

struct OutputWatch {
    double peak = 0.0;
    std::uint64_t nonFinite = 0;
    std::uint64_t frames = 0;
    std::uint64_t refusedBlocks = 0;
    double rms() const;
    void add(const OutputWatch& other);

    double sumSquares = 0.0;
};

class Session {
public:
    struct Setup {
        bool feedInput = true; // a loud two-tone signal on every input
        bool playNotes = true; // a note on every beat while the transport plays
        bool triggerNotes = false; // every fourth of those notes is one of the lowest four
        int velocity = 100;
    };

    explicit Session(PluginHost& plugin);
    Session(PluginHost& plugin, Setup setup);

    // Starts the transport at the beginning of the song.
    void start(double tempo);
    // Stops it; a note held on the MIDI input ends with the next block.
    void stop();
    // One block of the given frames; false when the host refused it.
    bool block(int frames);
    // Blocks of blockFrames frames (the last one shorter) for the given time;
    // ends early when the host refuses a block.
    void run(double seconds, int blockFrames);

    // The processing thread's CPU time spent in the host's last process call.
    double lastProcessSeconds() const { return m_lastProcessSeconds; }
    std::uint64_t frame() const { return m_frame; }
    std::uint64_t startFrame() const { return m_startFrame; }
    std::uint64_t stopFrame() const { return m_stopFrame; }
    void setFeedInput(bool feed) { m_setup.feedInput = feed; }
    const OutputWatch& watch() const { return m_watch; }
    void resetWatch() { m_watch = {}; }
    PluginHost& plugin() { return m_plugin; }

    // Takes what the plug-in sent since the last call.
    std::vector<OutNote> takeMidi();
    // Events the plug-in placed outside the block it sent them in.
    std::uint64_t misplacedEvents() const { return m_misplaced; }

private:
    void queueNotes(int frames);
    void fillInputs(int frames);
    void watchOutputs(int frames);

    PluginHost& m_plugin;
    Setup m_setup;
    std::uint64_t m_frame = 0;
    std::uint64_t m_startFrame = 0;
    std::uint64_t m_stopFrame = 0;
    std::uint64_t m_firstBlock = 0;
    std::vector<std::uint64_t> m_blockStarts; // by block index since m_firstBlock
    std::vector<int> m_blockFrames;
    double m_tempo = 120.0;
    bool m_playing = false;
    std::uint64_t m_nextNoteFrame = 0;
    std::uint64_t m_halfBeats = 0;
    int m_noteCount = 0;
    int m_heldNote = -1;
    bool m_releaseHeld = false;
    std::uint64_t m_misplaced = 0;
    double m_lastProcessSeconds = 0.0;
    OutputWatch m_watch;
};

// Note-ons against the host's sixteenth-note grid counted from the transport start.
struct GridFit {
    int notes = 0;
    double tempo = 0.0; // measured from the gaps between notes; 0 with fewer than two notes
    double maxOffset = 0.0; // frames from the nearest sixteenth
};
GridFit fitGrid(const std::vector<OutNote>& notes, std::uint64_t from, std::uint64_t to, double rate, double tempo);

// Notes switched on and never off.
int hangingNotes(const std::vector<OutNote>& notes);

// Peak as dBFS text, "-inf dBFS" for silence.
std::string dbfs(double peak);
// printf into a string.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

} // namespace korvane::host::check
