// Shared by the fuzz targets: one engine for the whole run, put back into
// its fresh state before every input, and the checks that must hold after
// any reader has run, whatever it was given.
#pragma once

#include "engine/korvane.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace fuzz {

inline vst2::intptr host(vst2::AEffect*, vst2::int32 opcode, vst2::int32, vst2::intptr, void*, float) {
    return opcode == vst2::audioMasterVersion ? vst2::kVstVersion : 0;
}

inline std::vector<std::uint8_t> chunkOf(Korvane& k) {
    void* data = nullptr;
    const int size = k.getChunk(&data, false);
    const auto* p = static_cast<const std::uint8_t*>(data);
    return std::vector<std::uint8_t>(p, p + size);
}

inline void require(bool condition) {
    if (!condition)
        __builtin_trap();
}

struct Rig {
    std::unique_ptr<Korvane> engine;
    std::vector<std::uint8_t> fresh;
    std::string path;
    bool dirty = false; // the state differs from the fresh one

    Rig() : engine(std::make_unique<Korvane>(host)) {
        engine->setBlockSize(64);
        engine->setSampleRate(44100.0f);
        engine->resume();
        fresh = chunkOf(*engine);
        const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        path = std::string(dir) + "/korvane_fuzz_" + std::to_string(getpid());
    }
    ~Rig() { std::remove(path.c_str()); }

    // Back to the fresh state, so each input runs alone.
    Korvane& reset() {
        if (dirty)
            require(engine->setChunk(fresh.data(), int(fresh.size()), false) == 1);
        dirty = false;
        return *engine;
    }

    // The input as a file for the readers that take a path.
    const char* file(const std::uint8_t* data, std::size_t size) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        require(f != nullptr);
        require(std::fwrite(data, 1, size, f) == size);
        std::fclose(f);
        return path.c_str();
    }

    // Whatever happened: every slot holds a complete pattern the voice can
    // play, the current one among them, and the state survives a save and
    // restore byte for byte.
    void check() {
        Korvane& k = *engine;
        require(k.retiredPatternCount() == 0);
        require(k.getCurrentPattern() == k.m_song->getPattern(k.m_currentPatternIndex));
        for (int i = 0; i < kNumParams; ++i) {
            const float v = k.getParameter(i);
            require(v >= 0.0f && v <= 1.0f);
        }
        const auto saved = chunkOf(k);
        if (saved == fresh)
            return; // refused, or nothing new
        dirty = true;
        for (int slot = 0; slot < Song::kSlots; ++slot) {
            Pattern* p = k.m_song->getPattern(slot);
            require(p != nullptr);
            require(p->getNBStep() >= 1 && p->getNBStep() <= Pattern::kMaxSteps);
            for (int i = 0; i < Pattern::kMaxSteps; ++i) {
                const int note = p->getStorageStep(i)->getNote();
                require(note >= 0 && note <= Step::kMaxNote);
            }
        }
        require(k.setChunk(const_cast<std::uint8_t*>(saved.data()), int(saved.size()), false) == 1);
        require(chunkOf(k) == saved);
    }
};

inline Rig& rig() {
    static Rig r;
    return r;
}

} // namespace fuzz

namespace fuzz {

// One input through each reader, as the fuzz targets and the corpus replay
// in the unit tests run it.
inline void readChunk(Rig& r, const std::uint8_t* data, std::size_t size) {
    Korvane& k = r.reset();
    std::vector<std::uint8_t> copy(data, data + size);
    const auto before = chunkOf(k);
    if (!k.setChunk(copy.empty() ? nullptr : copy.data(), int(copy.size()), false))
        require(chunkOf(k) == before); // refused: nothing changed
    r.check();
}

inline void readBank(Rig& r, const std::uint8_t* data, std::size_t size) {
    Korvane& k = r.reset();
    k.importBank(r.file(data, size), -1);
    r.check();
}

inline void readOwnPattern(Rig& r, const std::uint8_t* data, std::size_t size) {
    Korvane& k = r.reset();
    const char* path = r.file(data, size);
    k.importPattern(path, -1, false);
    r.check();
    k.importPattern(path, 5, true);
    r.check();
}

inline void readTextPattern(Rig& r, const std::uint8_t* data, std::size_t size) {
    Korvane& k = r.reset();
    const char* path = r.file(data, size);
    k.importABLPattern(path, -1, true);
    r.check();
    k.importABLPattern(path, 3, false);
    r.check();
    k.importABL3Pattern(path, -1, false);
    r.check();
}

inline void readXmlPattern(Rig& r, const std::uint8_t* data, std::size_t size) {
    Korvane& k = r.reset();
    const char* path = r.file(data, size);
    k.importPhoscyonPattern(path, -1);
    r.check();
    k.importPhoscyonPattern(path, 9);
    r.check();
}

} // namespace fuzz
