/*
 * Plays a plug-in block by block and measures what comes back. A block queues test notes, fills
 * the inputs, calls the host's process and folds the outputs into running totals; the frame
 * counter moves on only when the host accepts the block. Start frame and length are kept by block
 * index, so events collected later can be placed on the same time line. The free functions judge
 * such note lists against a tempo grid and for notes left on, and turn figures into text.
 */
#include "host/check/session.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <map>
#include <numbers>

namespace korvane::host::check {

namespace {

constexpr int kNotes[] = {48, 55, 60, 67};

// CPU time of the calling thread, so waiting does not count, and neither does work done on other
// threads.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

} // namespace

double OutputWatch::rms() const {
    // sumSquares already holds squares averaged over the channels, so dividing by frames is
    // enough.
    return frames > 0 ? std::sqrt(sumSquares / double(frames)) : 0.0;
}

// Merges sums rather than averages, so rms() of the total weights each part by its frames.
void OutputWatch::add(const OutputWatch& other) {
    peak = std::max(peak, other.peak);
    nonFinite += other.nonFinite;
    frames += other.frames;
    refusedBlocks += other.refusedBlocks;
    sumSquares += other.sumSquares;
}

Session::Session(PluginHost& plugin) : Session(plugin, Setup{}) {}

Session::Session(PluginHost& plugin, Setup setup)
    : m_plugin(plugin), m_setup(setup), m_firstBlock(plugin.blocksProcessed()) {
    // Drops events sent before this session, which its block table cannot place.
    m_plugin.takeReceivedEvents();
}

void Session::start(double tempo) {
    m_tempo = tempo;
    Transport& transport = m_plugin.transport();
    transport.setTempo(tempo);
    transport.setPlaying(false);
    transport.locate(0.0);
    transport.setPlaying(true);
    m_playing = true;
    // Note times restart here, but m_noteCount does not, so the note pattern runs on across
    // restarts.
    m_startFrame = m_frame;
    m_nextNoteFrame = m_frame;
    m_halfBeats = 0;
}

void Session::stop() {
    m_plugin.transport().setPlaying(false);
    m_playing = false;
    m_stopFrame = m_frame;
    // The note-off is left to queueNotes, which sends it at the head of the next block even though
    // the transport has stopped.
    m_releaseHeld = m_heldNote >= 0;
}

void Session::queueNotes(int frames) {
    if (m_releaseHeld) {
        m_plugin.queueMidi(MidiMessage::noteOff(0, m_heldNote));
        m_heldNote = -1;
        m_releaseHeld = false;
    }
    if (!m_setup.playNotes || !m_playing)
        return;
    // Half a beat in frames, 12000 at 48 kHz and 120 bpm. Note-on and note-off alternate at this
    // distance.
    const double halfBeat = 30.0 * m_plugin.sampleRate() / m_tempo;
    const std::uint64_t end = m_frame + std::uint64_t(frames);
    while (m_nextNoteFrame < end) {
        auto delta = vst2::int32(m_nextNoteFrame - m_frame);
        if (m_heldNote >= 0) {
            m_plugin.queueMidi(MidiMessage::noteOff(delta, m_heldNote));
            m_heldNote = -1;
        } else {
            int n = m_noteCount++;
            // With triggerNotes, counts 3, 7, 11 and 15 give notes 0, 1, 2 and 3, then the cycle
            // repeats; other counts pick from kNotes.
            m_heldNote = m_setup.triggerNotes && n % 4 == 3 ? (n / 4) % 4 : kNotes[n % 4];
            m_plugin.queueMidi(MidiMessage::noteOn(delta, m_heldNote, m_setup.velocity));
        }
        // Computed from the start frame each time, so the rounding of a fractional half beat does
        // not add up.
        m_nextNoteFrame = m_startFrame + std::uint64_t(std::llround(double(++m_halfBeats) * halfBeat));
    }
}

void Session::fillInputs(int frames) {
    const double rate = m_plugin.sampleRate();
    for (int c = 0; c < m_plugin.numInputs(); ++c) {
        float* in = m_plugin.input(c);
        for (int i = 0; i < frames; ++i) {
            // Time follows the session's frame, so both sines continue without a jump at block
            // borders.
            double t = double(m_frame + std::uint64_t(i)) / rate;
            in[i] = m_setup.feedInput ? float(0.5 * std::sin(2.0 * std::numbers::pi * 220.0 * t) +
                                              0.2 * std::sin(2.0 * std::numbers::pi * 1760.0 * t))
                                      : 0.0f;
        }
    }
}

void Session::watchOutputs(int frames) {
    for (int c = 0; c < m_plugin.numOutputs(); ++c) {
        const float* out = m_plugin.output(c);
        for (int i = 0; i < frames; ++i) {
            float v = out[i];
            if (!std::isfinite(v)) {
                // Kept out of peak and sum, which a single infinity would spoil; its frame still
                // counts.
                ++m_watch.nonFinite;
                continue;
            }
            double a = std::fabs(double(v));
            m_watch.peak = std::max(m_watch.peak, a);
            m_watch.sumSquares += a * a / std::max(1, m_plugin.numOutputs());
        }
    }
    m_watch.frames += std::uint64_t(frames);
}

bool Session::block(int frames) {
    queueNotes(frames);
    fillInputs(frames);
    std::uint64_t index = m_plugin.blocksProcessed();
    const double started = threadSeconds();
    const bool processed = m_plugin.process(frames);
    m_lastProcessSeconds = threadSeconds() - started;
    if (!processed) {
        ++m_watch.refusedBlocks;
        return false;
    }
    // The index was read before the process call, so it names the block just run, relative to the
    // session's first.
    std::size_t slot = std::size_t(index - m_firstBlock);
    // Blocks the host ran outside this session leave gaps in the index; they get the current frame
    // and length 0.
    if (m_blockStarts.size() <= slot) {
        m_blockStarts.resize(slot + 1, m_frame);
        m_blockFrames.resize(slot + 1, 0);
    }
    m_blockStarts[slot] = m_frame;
    m_blockFrames[slot] = frames;
    watchOutputs(frames);
    m_frame += std::uint64_t(frames);
    return true;
}

void Session::run(double seconds, int blockFrames) {
    const auto total = std::uint64_t(std::llround(seconds * m_plugin.sampleRate()));
    const std::uint64_t end = m_frame + total;
    // At least one frame a block, or the loop would never advance. One second at 48 kHz in blocks
    // of 512 makes 93 full blocks and a last one of 384.
    blockFrames = std::max(blockFrames, 1);
    while (m_frame < end)
        if (!block(int(std::min<std::uint64_t>(std::uint64_t(blockFrames), end - m_frame))))
            return;
}

std::vector<OutNote> Session::takeMidi() {
    std::vector<OutNote> notes;
    for (const ReceivedEvent& e : m_plugin.takeReceivedEvents()) {
        if (e.type != vst2::kVstMidiType)
            continue;
        // Events whose block is not in the table are placed at the current frame.
        std::uint64_t frame = m_frame;
        if (e.block >= m_firstBlock && e.block - m_firstBlock < m_blockStarts.size()) {
            std::size_t slot = std::size_t(e.block - m_firstBlock);
            frame = m_blockStarts[slot];
            if (e.duringProcess) {
                // A block of 64 frames accepts offsets 0 to 63. Any other is counted as misplaced
                // and the event stays at the block's start.
                if (e.deltaFrames < 0 || e.deltaFrames >= std::max(1, m_blockFrames[slot]))
                    ++m_misplaced;
                else
                    frame += std::uint64_t(e.deltaFrames);
            }
        }
        notes.push_back({frame, e.midi[0], e.midi[1], e.midi[2]});
    }
    return notes;
}

GridFit fitGrid(const std::vector<OutNote>& notes, std::uint64_t from, std::uint64_t to, double rate, double tempo) {
    GridFit fit;
    // A sixteenth in frames, 6000 at 48 kHz and 120 bpm. Notes at 0, 6010 and 12020 then give a
    // largest offset of 20 and a tempo of about 119.8.
    const double step = 15.0 * rate / tempo;
    double previous = -1.0, frames = 0.0, steps = 0.0;
    for (const OutNote& n : notes) {
        if (!n.isNoteOn() || n.frame < from || n.frame >= to)
            continue;
        const double t = double(n.frame - from);
        fit.maxOffset = std::max(fit.maxOffset, std::fabs(t - std::round(t / step) * step));
        ++fit.notes;
        // The tempo comes from the gaps between notes, each a whole number of
        // sixteenths, so a clock of its own shows even when it drifts far.
        if (previous >= 0.0 && t > previous) {
            // At least one step, so two notes closer than half a sixteenth do not add a gap of
            // zero steps.
            const double k = std::max(1.0, std::round((t - previous) / step));
            frames += t - previous;
            steps += k;
        }
        previous = t;
    }
    if (steps > 0.0)
        fit.tempo = 15.0 * rate / (frames / steps);
    return fit;
}

int hangingNotes(const std::vector<OutNote>& notes) {
    std::map<int, int> on;
    for (const OutNote& n : notes) {
        // Channel and note together form the key, so the same note on two channels is counted
        // apart.
        int key = (n.status & 0x0f) << 7 | (n.data1 & 0x7f);
        if (n.isNoteOn())
            ++on[key];
        else if (n.isNoteOff() && on[key] > 0)
            --on[key];
    }
    int hanging = 0;
    for (auto [key, count] : on)
        hanging += count;
    return hanging;
}

std::string dbfs(double peak) {
    // Written as a negation so that NaN lands here too. A peak of 0.5 gives -6.0 dBFS.
    if (!(peak > 0.0))
        return "-inf dBFS";
    return format("%.1f dBFS", 20.0 * std::log10(peak));
}

std::string format(const char* pattern, ...) {
    char text[1024];
    va_list args;
    va_start(args, pattern);
    // Longer text is cut to 1023 characters and still terminated.
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

} // namespace korvane::host::check
