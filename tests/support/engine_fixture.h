// A Korvane built the way a host builds it, with a minimal host callback.
#pragma once

#include "editor/gravelin3_editor.h"
#include "engine/korvane.h"

#include <cstring>

#include <memory>
#include <string>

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

inline std::string display(Korvane& k, int index) {
    char text[256] = {};
    k.getParameterDisplay(index, text);
    return text;
}

} // namespace testing_support
