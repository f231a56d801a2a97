// An engine driven the way a host drives it while playing: a scripted
// transport answers the time query, and every MIDI event the engine hands
// over is kept with its absolute frame.
#pragma once

#include "engine/korvane.h"
#include "tests/support/host_callback_flag.h"
#include "tests/support/midi_out.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

namespace testing_support {

// Feeds the engine blocks and records what it sends back through the host callback. Callers set
// the transport with play, stop or locate, then call block or run. During processReplacing the
// callback looks up this object by its AEffect, hands out the address of info for time queries and
// appends MIDI to events. The position, frame count and block index advance only after the engine
// returns, so during a block they all describe its start.
class PlayHost {
public:
    explicit PlayHost(float rate = 44100.0f, int block = 512) : rate_(rate) {
        engine_ = std::make_unique<Korvane>(&PlayHost::callback);
        // Until this entry exists, callbacks made while the engine is being constructed get the
        // version or 0.
        hosts()[engine_->getAeffect()] = this;
        engine_->setBlockSize(block);
        engine_->setSampleRate(rate);
        engine_->resume();
        info.sampleRate = rate;
        info.tempo = 120.0;
        info.flags = vst2::kVstPpqPosValid | vst2::kVstTempoValid;
        events.reserve(1 << 16);
    }
    // The entry goes before engine_ is destroyed, so a callback from the engine's destructor finds
    // no host and gets 0.
    ~PlayHost() { hosts().erase(engine_->getAeffect()); }
    PlayHost(const PlayHost&) = delete;
    PlayHost& operator=(const PlayHost&) = delete;

    Korvane& k() { return *engine_; }

    void play(double ppq = 0.0) {
        info.ppqPos = ppq;
        info.flags |= vst2::kVstTransportPlaying | vst2::kVstTransportChanged;
    }
    void stop() {
        info.flags &= ~vst2::kVstTransportPlaying;
        info.flags |= vst2::kVstTransportChanged;
    }
    // Leaves the playing flag alone, so it works as a jump during playback as well as while
    // stopped.
    void locate(double ppq) {
        info.ppqPos = ppq;
        info.flags |= vst2::kVstTransportChanged;
    }
    bool playing() const { return (info.flags & vst2::kVstTransportPlaying) != 0; }

    // One block of n frames; the transport moves on when it plays.
    void block(int n) {
        ensure(n);
        float* out[2] = {left_.data(), right_.data()};
        engine_->processReplacing(nullptr, out, n);
        if (keepAudio)
            for (int i = 0; i < n; ++i) {
                audioL.push_back(left_[std::size_t(i)]);
                audioR.push_back(right_[std::size_t(i)]);
            }
        // At 120 BPM and 44100 Hz, 22050 frames add 22050 * 120 / (60 * 44100) = 1 quarter note.
        if (playing())
            info.ppqPos += n * info.tempo / (60.0 * rate_);
        // The change flag set by play, stop or locate lasts for one block.
        info.flags &= ~vst2::kVstTransportChanged;
        frame_ += n;
        ++blockIndex_;
    }
    // Runs frames in blocks of at most n.
    void run(std::int64_t frames, int n) {
        // 1000 frames with n = 512 run as 512 and 488. n must be positive, or frames never
        // shrinks.
        while (frames > 0) {
            const int len = int(frames < n ? frames : n);
            block(len);
            frames -= len;
        }
    }

    // Only the last block's n samples are current: the buffers never shrink, and a larger block
    // may move them.
    const float* left() const { return left_.data(); }
    const float* right() const { return right_.data(); }
    std::int64_t frame() const { return frame_; }

    std::vector<MidiOut> notesOn() const { return filter(0x90); }
    std::vector<MidiOut> notesOff() const { return filter(0x80); }

    vst2::VstTimeInfo info{};
    bool giveTimeInfo = true;
    bool keepAudio = false;
    std::vector<float> audioL, audioR;
    std::vector<MidiOut> events;
    int handOvers = 0; // sendVstEventsToHost calls
    int handOversOutsideBlock = 0; // of them, outside processReplacing
    bool descendingSeen = false; // frames not ascending within a block, in one hand-over or across several
    int mostHandOversInABlock = 0; // inside processReplacing

private:
    void ensure(int n) {
        if (left_.size() < std::size_t(n)) {
            left_.resize(std::size_t(n));
            right_.resize(std::size_t(n));
        }
    }
    // Matches the whole status byte, so only the first MIDI channel counts, and a 0x90 with
    // velocity 0 is still a note-on.
    std::vector<MidiOut> filter(int status) const {
        std::vector<MidiOut> r;
        for (const MidiOut& e : events)
            if (e.status == status)
                r.push_back(e);
        return r;
    }

    // The callback is a plain function without a user pointer, so the effect's address is the way
    // back to its PlayHost.
    static std::map<vst2::AEffect*, PlayHost*>& hosts() {
        static std::map<vst2::AEffect*, PlayHost*> m;
        return m;
    }

    static vst2::intptr callback(vst2::AEffect* effect, vst2::int32 opcode, vst2::int32, vst2::intptr, void* ptr,
                                 float) {
        if (opcode == vst2::audioMasterVersion)
            return vst2::kVstVersion;
        // The destructor clears the flag on every return path below.
        struct InCallback {
            InCallback() { tl_inHostCallback = true; }
            ~InCallback() { tl_inHostCallback = false; }
        } inCallback;
        auto it = hosts().find(effect);
        if (it == hosts().end())
            return 0;
        PlayHost& h = *it->second;
        if (opcode == vst2::audioMasterGetTime)
            return h.giveTimeInfo ? reinterpret_cast<vst2::intptr>(&h.info) : 0;
        if (opcode == vst2::audioMasterProcessEvents && ptr) {
            const auto* list = static_cast<const vst2::VstEvents*>(ptr);
            vst2::VstEvent* const* e = list->events;
            ++h.handOvers;
            // A zero m_hostBlockFrames in the engine is taken to mean that no block is being
            // processed.
            if (h.engine_->m_hostBlockFrames == 0) {
                ++h.handOversOutsideBlock;
            } else {
                // The count restarts at 1 on the first hand-over of a new block.
                h.handOversInBlock_ = h.listBlock_ == h.blockIndex_ ? h.handOversInBlock_ + 1 : 1;
                h.listBlock_ = h.blockIndex_;
                h.mostHandOversInABlock = std::max(h.mostHandOversInABlock, h.handOversInBlock_);
            }
            for (int i = 0; i < list->numEvents; ++i) {
                const auto* m = reinterpret_cast<const vst2::VstMidiEvent*>(e[i]);
                const std::int64_t frame = h.frame_ + m->deltaFrames;
                // Equal frames are allowed: offsets 100, 100 pass, while 100 then 40 in one block
                // sets the flag.
                if (!h.events.empty() && h.events.back().block == h.blockIndex_ && frame < h.events.back().frame)
                    h.descendingSeen = true;
                // midiData holds chars, which may be signed: without the cast 0x90 could be stored
                // as -112 and filter would miss it.
                h.events.push_back({frame, std::uint8_t(m->midiData[0]), std::uint8_t(m->midiData[1]),
                                    std::uint8_t(m->midiData[2]), h.blockIndex_});
            }
            return 1;
        }
        return 0;
    }

    // Fixed at construction; a rate changed through k() does not alter how far block moves ppqPos.
    float rate_;
    std::unique_ptr<Korvane> engine_;
    std::vector<float> left_, right_;
    std::int64_t frame_ = 0;
    std::uint64_t blockIndex_ = 0;
    std::uint64_t listBlock_ = ~std::uint64_t(0); // the block of the last hand-over inside one
    int handOversInBlock_ = 0;
};

} // namespace testing_support
