// A VstEvents block as a host hands it to processEvents, built from raw
// MIDI bytes so tests can also send what no well-behaved host would.
#pragma once

#include "platform/vst2/aeffect_abi.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testing_support {

class MidiBlock {
public:
    MidiBlock& add(int b0, int b1, int b2, int deltaFrames = 0, vst2::int32 type = vst2::kVstMidiType) {
        vst2::VstMidiEvent e{};
        e.type = type;
        e.byteSize = sizeof(vst2::VstMidiEvent);
        e.deltaFrames = deltaFrames;
        e.midiData[0] = char(std::uint8_t(b0));
        e.midiData[1] = char(std::uint8_t(b1));
        e.midiData[2] = char(std::uint8_t(b2));
        m_events.push_back(e);
        return *this;
    }
    MidiBlock& on(int note, int velocity, int deltaFrames = 0) { return add(0x90, note, velocity, deltaFrames); }
    MidiBlock& off(int note, int velocity = 0, int deltaFrames = 0) { return add(0x80, note, velocity, deltaFrames); }
    MidiBlock& bend(int value) { return add(0xE0, value & 0x7F, (value >> 7) & 0x7F); }
    // A pointer the host left empty.
    MidiBlock& hole() {
        m_holes.push_back(m_events.size());
        m_events.push_back({});
        return *this;
    }

    // Valid until the block is changed or destroyed.
    vst2::VstEvents* events() {
        const std::size_t n = m_events.size();
        const std::size_t bytes = offsetof(vst2::VstEvents, events) + sizeof(vst2::VstEvent*) * (n < 2 ? 2 : n);
        m_storage.assign((bytes + 7) / 8, 0);
        auto* block = reinterpret_cast<vst2::VstEvents*>(m_storage.data());
        block->numEvents = vst2::int32(n);
        vst2::VstEvent** list = block->events;
        for (std::size_t i = 0; i < n; ++i)
            list[i] = reinterpret_cast<vst2::VstEvent*>(&m_events[i]);
        for (std::size_t h : m_holes)
            list[h] = nullptr;
        return block;
    }

private:
    std::vector<vst2::VstMidiEvent> m_events;
    std::vector<std::size_t> m_holes;
    std::vector<std::uint64_t> m_storage; // 8-byte aligned
};

} // namespace testing_support
