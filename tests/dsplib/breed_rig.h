#pragma once

#include "dsplib/studio/genlib/idol/filter_breed_interface.h"

#include <cstdint>
#include <vector>

namespace breed_rig {

using ohm::studio::genlib::idol::FilterBreedInterface;

// A breed driven as the filter module drives it: its scratch buffer (with
// guard floats after the 256 it may use), the rate and channel count set,
// an update whenever one is due, blocks in chunks of at most `chunk`.
class Rig {
public:
    static constexpr int kGuard = 16;
    static constexpr float kGuardValue = -1234.5f;

    Rig(FilterBreedInterface& breed, int nbr_chn, double fs = 44100.0) : _breed(breed) {
        _buf.resize(256 + kGuard + 4, kGuardValue);
        _breed.set_tmp_buf(scratch());
        _breed.set_sample_freq(fs);
        _breed.set_nbr_chn(nbr_chn);
    }

    float* scratch() {
        // 16-byte aligned start inside the vector.
        auto addr = reinterpret_cast<std::uintptr_t>(_buf.data());
        return _buf.data() + ((16 - addr % 16) % 16) / sizeof(float);
    }

    bool guard_intact() {
        const float* g = scratch() + 256;
        for (int i = 0; i < kGuard; ++i) {
            if (g[i] != kGuardValue) {
                return false;
            }
        }
        return true;
    }

    // In place on every channel; all channels as long as the first.
    void run(std::vector<std::vector<float>>& chn, long chunk = 64) {
        std::vector<float*> ptr;
        for (auto& c : chn) {
            ptr.push_back(c.data());
        }
        const long n = long(chn[0].size());
        for (long pos = 0; pos < n; pos += chunk) {
            if (_breed.is_update_needed()) {
                _breed.update_filter();
            }
            _breed.process_block(ptr.data(), ptr.data(), pos, pos + chunk < n ? pos + chunk : n);
        }
    }

    std::vector<float> run(std::vector<float> x, long chunk = 64) {
        std::vector<std::vector<float>> chn{std::move(x)};
        run(chn, chunk);
        return chn[0];
    }

private:
    FilterBreedInterface& _breed;
    std::vector<float> _buf;
};

} // namespace breed_rig
