/*
 * Fills two tables, a saw and a stored square-like cycle, and plays one of them through a
 * resampler. init() builds the tables and connects the resampler, so it comes before render().
 * setSquare() only leaves a flag; render() acts on it at its next call, then updates the pitch if
 * needed, moves the read position back if it has gone far, and interpolates the block.
 */
#include "engine/dsp/oscillator.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/osc_stored_cycle.h"

void generate_steady_saw(std::vector<float>& v, long length, long period) {
    v.assign(std::size_t(std::max(length, 0L)), 0.0f);
    period = std::max(period, 1L);
    // The ramp has period - 1 steps, so it includes both ends: period 5 steps by 0.5 through -1,
    // -0.5, 0, 0.5, 1. Restarting at exactly -1 keeps rounding errors from building up across
    // cycles.
    const double inc = period > 1 ? 2.0 / double(period - 1) : 0.0;
    double value = 0.0;
    for (long i = 0; i < length; ++i) {
        const double out = (i % period == 0) ? -1.0 : value;
        v[std::size_t(i)] = float(out);
        value = out + inc;
    }
}

void generate_steady_square(std::vector<float>& v, long length, long period) {
    v.assign(std::size_t(std::max(length, 0L)), 0.0f);
    period = std::max(period, 1L);
    for (long i = 0; i < length; ++i) {
        // An odd period gives the high part the extra sample: period 5 has three at 1, then two at
        // -1.
        v[std::size_t(i)] = (i % period < (period + 1) / 2) ? 1.0f : -1.0f;
    }
}

void generate_stored_cycle(std::vector<float>& v, long length) {
    v.assign(std::size_t(std::max(length, 0L)), 0.0f);
    for (long i = 0; i < length; ++i) {
        v[std::size_t(i)] = kStoredCycle[i % kStoredCycleLen] / 1.5f * 1.5979443788528442f;
    }
}

void Oscillator::init() {
    std::vector<float> saw;
    generate_steady_saw(saw, kTableLen, kPeriod);
    std::vector<float> stored;
    generate_stored_cycle(stored, kTableLen);
    const long pre = m_interp.get_len_pre();
    const long post = m_interp.get_len_post();
    const double* fir = rspl::ResamplerFlt::mip_map_fir();
    const int taps = rspl::ResamplerFlt::MIP_MAP_FIR_LEN;
    m_storedTable.init_sample(kTableLen, pre, post, kLevels, fir, taps);
    m_storedTable.fill_sample(stored.data(), kTableLen);
    m_sawTable.init_sample(kTableLen, pre, post, kLevels, fir, taps);
    m_sawTable.fill_sample(saw.data(), kTableLen);

    m_wantSquare.store(false, std::memory_order_relaxed);
    m_square = false;
    // pitchFor() refuses 0, so the first playable frequency differs from this and sets the pitch.
    m_pitchFreq = 0;
    m_resampler.set_sample(m_sawTable);
    m_resampler.set_interp(m_interp);
    m_resampler.clear_buffers();
}

void Oscillator::setSquare(bool square) {
    m_wantSquare.store(square, std::memory_order_relaxed);
}

void Oscillator::retrigger() {
    m_resampler.set_playback_pos(0);
}

bool Oscillator::pitchFor(long double freq, float tuning, double rate, int64_t& pitch) {
    if (!(freq > 0.0L) || !std::isfinite(freq) || !(rate > 0.0) || !std::isfinite(rate)) {
        return false;
    }
    const long double x = freq * 0.25L / (long double)(rate / double(kPeriod));
    if (!(x > 0.0L) || !std::isfinite(x)) {
        return false;
    }
    // NaN fails both comparisons and becomes 0.5, which is no detuning; a negative value becomes
    // 0.
    if (!(tuning >= 0.0f)) { // NaN included
        tuning = tuning < 0.0f ? 0.0f : 0.5f;
    }
    tuning = std::min(tuning, 1.0f);
    const float tune = (2.0f * tuning - 1.0f) * 65536.0f;
    // Pitch counts 65536 units per octave. Tuning 0 shifts it an octave down, 0.5 leaves it and 1
    // shifts it an octave up; doubling freq also adds 65536.
    long double units = std::log(x) / 0.6931471805599453 * 65536.0L + (long double)tune;
    // Far outside what the resampler plays, and safe to convert.
    units = std::clamp(units, -1.0e12L, 1.0e12L);
    pitch = int64_t(units);
    return true;
}

void Oscillator::render(float* dst, int n, long double freq, float tuning, double rate) {
    if (dst == nullptr || n <= 0 || !(rate >= kMinRate)) {
        return;
    }
    const bool square = m_wantSquare.load(std::memory_order_relaxed);
    if (square != m_square) {
        m_square = square;
        m_resampler.set_sample(square ? m_storedTable : m_sawTable);
    }
    // A note holds its pitch for many sub-blocks; only a new one needs the logarithm.
    int64_t pitch = 0;
    const bool same = freq == m_pitchFreq && tuning == m_pitchTuning && rate == m_pitchRate;
    // A refused frequency leaves the previous pitch playing and is not remembered, so the next
    // call tries again.
    if (!same && pitchFor(freq, tuning, rate, pitch)) {
        m_resampler.set_pitch(pitch);
        m_pitchFreq = freq;
        m_pitchTuning = tuning;
        m_pitchRate = rate;
    }
    // Keep the read position near the table's middle, on the same place in its cycle.
    const int64_t pos = m_resampler.get_playback_pos();
    if ((pos >> 32) > kTableLen / 2) {
        const int64_t cycle = int64_t(kPeriod) << 32;
        // The position has 32 fraction bits. The mask keeps the offset within the cycle, fraction
        // included, which works only while kPeriod is a power of two; adding whole cycles then
        // leaves the phase unchanged.
        m_resampler.set_playback_pos((pos & (cycle - 1)) + cycle * (kUpdateInterval / 2));
    }
    m_resampler.interpolate_block(dst, n);
}
