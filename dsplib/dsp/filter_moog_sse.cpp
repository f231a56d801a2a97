/*
 * Turns cutoff, rate and resonance into the ladder's coefficients, by an exact tangent or a
 * cheaper series, and runs blocks whose cutoff changes per sample. A block works on a Runner's
 * copy of the state, written back once at the end.
 */
#include "dsplib/dsp/filter_moog_sse.h"

#include "dsplib/archi/flush_denormals_scope.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace ohm::dsp {

namespace {

float feedback(float reso, float c, float num) {
    return reso * num / (((8.0f * c + 5.0f) * c + 6.0f) * c + 2.0f);
}

// At c = 0.25 full resonance gives 0.5, at c = 0 it gives 2; zero resonance gives 1.
float gain_target(float reso, float c) {
    return ((c - 0.25f) * 24.0f * (c - 0.25f) + 0.5f) * reso + (1.0f - reso);
}

bool clean(float v) {
    const std::uint32_t u = std::bit_cast<std::uint32_t>(v);
    // A zero exponent passes only with all bits clear, which rejects -0.0; inf and NaN pass.
    return (u & 0x7F800000u) != 0 || u == 0;
}

} // namespace

FilterMoogSse::FilterMoogSse()
    : _stage_arr{}, _in_old(0.0f), _shaper_in(0.125f), _fdbk(0.0f), _coef_a(-0.86678845f), _coef_b(0.066605784f),
      _gain_tgt(1.0f), _gain_cur(1.0f), _gain_smooth(0.00390625f), _sample_freq(44100.0f), _freq(1000.0f), _reso(0.0f) {
}

void FilterMoogSse::clear_buffers() {
    for (float& y : _stage_arr) {
        y = 0.0f;
    }
    _in_old = 0.0f;
    // The shaper's rest point; 0 here would feed back a nonzero value.
    _shaper_in = 0.125f;
}

void FilterMoogSse::update_coef() {
    const float c = _freq / _sample_freq;
    _fdbk = feedback(_reso, c, 11.0f);
    // The cutoff must lie above 0 and below half the rate, where the tangent is positive and
    // finite.
    const double t = std::tan(std::numbers::pi * double(c));
    _coef_b = float(1.0 / (1.0 / t + 1.0));
    _coef_a = float(double(_coef_b) * (1.0 - 1.0 / t));
    _gain_tgt = gain_target(_reso, c);
}

FilterMoogSse::Coefs FilterMoogSse::compute_coef_fast(float freq) const {
    const float c = freq / _sample_freq;
    const double w = std::numbers::pi * double(c);
    const double w2 = w * w;
    // Fifth-order series of tan w.
    const double p = ((w2 * (2.0 / 15.0) + 1.0 / 3.0) * w2 + 1.0) * w;
    // The series runs low as the cutoff rises: at c = 0.25, p is 0.987 instead of 1.
    const float g = float(1.0 / p);
    const float b = 1.0f / (g + 1.0f);
    return {feedback(_reso, c, 12.0f), (1.0f - g) * b, b, gain_target(_reso, c)};
}

void FilterMoogSse::update_coef_fast(float freq) {
    _freq = freq;
    const Coefs k = compute_coef_fast(freq);
    _fdbk = k.fdbk;
    _coef_a = k.a;
    _coef_b = k.b;
    _gain_tgt = k.gain_tgt;
}

void FilterMoogSse::process_block_fm(float* dst, const float* src, const float* freq_arr, long nbr_spl) {
    if (nbr_spl <= 0) {
        return;
    }
    FlushDenormalsScope flush;
    Runner r(*this);
    const NoHook hook;
    for (long i = 0; i < nbr_spl; ++i) {
        _freq = freq_arr[i];
        r.set_coefs(compute_coef_fast(_freq));
        // Sample i is read before it is written, so dst may be src.
        r.step(Ss::load(src + i), hook).store(dst + i);
    }
    r.store(*this);
}

bool FilterMoogSse::check_denormal() const {
    return clean(_stage_arr[0]) && clean(_stage_arr[1]) && clean(_stage_arr[2]) && clean(_stage_arr[3]) &&
           clean(_in_old);
}

} // namespace ohm::dsp
