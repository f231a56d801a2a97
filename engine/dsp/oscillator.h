#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/rspl/interp_pack.h"
#include "platform/rspl/mip_map_flt.h"
#include "platform/rspl/resampler_flt.h"

// length >= 0 samples (less leaves v empty), period >= 1 (less counts as 1):
// a ramp from -1 to +1 inclusive in every period.
void generate_steady_saw(std::vector<float>& v, long length, long period);
// Same ranges: +1 for the first half of every period, -1 for the rest.
void generate_steady_square(std::vector<float>& v, long length, long period);
// length >= 0: the stored cycle repeated, at the gain it plays with.
void generate_stored_cycle(std::vector<float>& v, long length);

// The voice's band-limited oscillator: a saw and a stored square cycle, each
// repeated to fill a mip-mapped table, played by one resampler.
class Oscillator {
public:
    static constexpr int kPeriod = 1024; // samples per cycle in every table
    static constexpr int kUpdateInterval = 32; // samples per sub-block, and cycles per table
    static constexpr long kTableLen = long(kPeriod) * kUpdateInterval;
    static constexpr int kLevels = 12;
    static constexpr double kMinRate = 22050.0;

    // Builds both tables and selects the saw. Allocates: not on the audio thread.
    void init();

    // false: saw, true: the stored cycle. Any thread; the next render() switches
    // the table, and only when the choice differs from the one playing.
    void setSquare(bool square);
    bool isSquare() const { return m_wantSquare.load(std::memory_order_relaxed); }

    // Restarts the cycle at its first sample (a note's retrigger).
    void retrigger();

    // Renders n >= 0 samples into dst at freq / 4 x 2^(2 tuning - 1) Hz.
    // freq: the note value, > 0 (0 or non-finite keeps the previous pitch);
    // tuning: 0..1, clamped; rate: the engine's rate in Hz, below kMinRate
    // nothing is written. Never allocates.
    void render(float* dst, int n, long double freq, float tuning, double rate);

    // The pitch render() sets, in 1/65536 octave; false when freq or rate give none.
    static bool pitchFor(long double freq, float tuning, double rate, int64_t& pitch);

    // Play position, 32.32 fixed point in table samples.
    int64_t getPlaybackPos() const { return m_resampler.get_playback_pos(); }
    void setPlaybackPos(int64_t pos) { m_resampler.set_playback_pos(pos); }

private:
    rspl::ResamplerFlt m_resampler;
    rspl::InterpPack m_interp;
    rspl::MipMapFlt m_sawTable;
    rspl::MipMapFlt m_storedTable;
    std::atomic<bool> m_wantSquare{false};
    bool m_square = false;
    // The arguments of the pitch last set: the same again keep it.
    long double m_pitchFreq = 0;
    float m_pitchTuning = 0;
    double m_pitchRate = 0;
};
