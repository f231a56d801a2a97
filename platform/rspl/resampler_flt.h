#pragma once

#include <cstdint>

#include "platform/rspl/interp_pack.h"
#include "platform/rspl/mip_map_flt.h"

namespace rspl {

// Plays a looped MipMapFlt at a pitch. It reads the mip-map level that keeps
// everything it plays below the output's Nyquist frequency, and crossfades
// when the pitch moves it to another level. Never allocates.
class ResamplerFlt {
public:
    static constexpr int MIP_MAP_FIR_LEN = 81;
    // The low-pass that builds mip-map levels (pass band to 0.2, stop band from 0.3).
    static const double* mip_map_fir();

    static constexpr int64_t PITCH_OCT = 1 << 16; // pitch units per octave
    static constexpr int64_t PITCH_MIN = -16 * PITCH_OCT;
    static constexpr int64_t PITCH_MAX = 11 * PITCH_OCT;
    static constexpr int FADE_LEN = 64; // samples of a level change

    // The kernel; it must outlive its use here.
    void set_interp(const InterpPack& interp);
    // The table; it must outlive its use here. A table that is not filled, or whose
    // margins are shorter than the kernel needs, plays silence.
    void set_sample(const MipMapFlt& spl);
    // Forgets a level crossfade in progress.
    void clear_buffers();

    // 1/65536 octave; 0 plays one table sample per output sample. Clamped to
    // PITCH_MIN..PITCH_MAX.
    void set_pitch(int64_t pitch);
    int64_t get_pitch() const { return _pitch; }

    // 32.32 fixed point in table samples; any value is taken modulo the table length.
    void set_playback_pos(int64_t pos);
    int64_t get_playback_pos() const { return int64_t(_pos); }

    // Writes nbr_spl >= 0 samples and advances the position.
    void interpolate_block(float dest[], long nbr_spl);

private:
    // The block loop with the kernel's plain or AVX form.
    template <bool Avx>
    void interpolate_run(float dest[], long nbr_spl);
    __attribute__((target("avx"), flatten)) void interpolate_run_avx(float dest[], long nbr_spl);
    bool playable() const;
    uint64_t loop_len() const;
    float read_level(int level, uint64_t pos) const;
    void choose_level();

    const InterpPack* _interp = nullptr;
    const MipMapFlt* _spl = nullptr;
    int64_t _pitch = 0;
    uint64_t _step = uint64_t(1) << 32; // level-0 samples per output sample, 32.32
    uint64_t _pos = 0; // level-0 position, 32.32, below loop_len()
    int _level = 0;
    int _old_level = 0;
    int _fade_left = 0; // samples of crossfade still to play
};

} // namespace rspl
