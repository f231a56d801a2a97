// A Korvane built the way a host builds it, with a minimal host callback.
#pragma once

#include "engine/korvane.h"

#include <cstdint>
#include <cstring>

#include <memory>
#include <string>
#include <vector>

namespace testing_support {

inline vst2::intptr minimalHost(vst2::AEffect*, vst2::int32 opcode, vst2::int32, vst2::intptr, void*, float) {
    return opcode == vst2::audioMasterVersion ? vst2::kVstVersion : 0;
}

inline std::unique_ptr<Korvane> makeEngine(float rate = 44100.0f, int block = 512) {
    auto k = std::make_unique<Korvane>(minimalHost);
    k->setBlockSize(block);
    k->setSampleRate(rate);
    k->resume();
    return k;
}

using Bytes = std::vector<std::uint8_t>;

// The engine's whole state, as the host saves it.
inline Bytes chunkOf(Korvane& k) {
    void* data = nullptr;
    const int n = k.getChunk(&data, false);
    const auto* p = static_cast<const std::uint8_t*>(data);
    return Bytes(p, p + n);
}

inline std::string display(Korvane& k, int index) {
    char text[256] = {};
    k.getParameterDisplay(index, text);
    return text;
}

} // namespace testing_support
