// A MIDI event the plug-in handed over, with its absolute frame.
#pragma once

#include <cstdint>
#include <ostream>

namespace testing_support {

struct MidiOut {
    std::int64_t frame = 0; // block start + deltaFrames
    int status = 0;
    int data1 = 0;
    int data2 = 0;
    std::uint64_t block = 0;
    bool operator==(const MidiOut& o) const {
        return frame == o.frame && status == o.status && data1 == o.data1 && data2 == o.data2;
    }
};

inline std::ostream& operator<<(std::ostream& os, const MidiOut& e) {
    return os << "{" << e.frame << ", 0x" << std::hex << e.status << std::dec << ", " << e.data1 << ", " << e.data2
              << "}";
}

} // namespace testing_support
