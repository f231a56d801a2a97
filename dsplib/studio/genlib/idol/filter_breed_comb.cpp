/*
 * Turns stored settings into sound in two steps. Setters record a value and raise _update_flag,
 * do_update_filter derives effective frequency, signed feedback and input gain, and the next block
 * ramps to them. Channel count and rate go through reconfigure at once, which allocates and
 * empties the rings. Audio passes gain, comb and DC blocker in that order, the last two in place
 * in the destination.
 */
#include "dsplib/studio/genlib/idol/filter_breed_comb.h"

#include "dsplib/dsp/basic_mixing.h"
#include "dsplib/dsp/design_eq2p.h"
#include "dsplib/dsp/trans_s_z_bilin.h"

#include <cmath>
#include <numbers>

namespace ohm::studio::genlib::idol {

// The order matters: reconfigure creates the channels that do_clear_buffers then settles on the
// values do_update_filter computed.
FilterBreedComb::FilterBreedComb() {
    dsp::BasicMixing::setup();
    reconfigure();
    do_update_filter();
    do_clear_buffers();
}

void FilterBreedComb::set_flavor(Polarity polarity) {
    _polarity = polarity;
    _update_flag = true;
}

void FilterBreedComb::do_set_nbr_chn(int nbr_chn) {
    _nbr_chn = nbr_chn;
    reconfigure();
}

void FilterBreedComb::do_set_sample_freq(double fs) {
    _sample_freq = fs;
    reconfigure();
}

void FilterBreedComb::do_set_freq(double f) {
    _freq = f;
    _update_flag = true;
}

void FilterBreedComb::do_set_reso(double r) {
    _reso = r;
    _update_flag = true;
}

void FilterBreedComb::do_set_fatness(double x) {
    _fatness = x;
    _update_flag = true;
}

void FilterBreedComb::reconfigure() {
    _chn_arr.resize(_nbr_chn);
    // The count is read back from the array, so the channel loops stay within it.
    _nbr_chn = int(_chn_arr.size());
    _dc_killer.set_config(1, _nbr_chn);
    double bs[3];
    double as[3];
    dsp::DesignEq2p::make_dc_killer(bs, as);
    double bz[3];
    double az[3];
    dsp::TransSZBilin::map_s_to_z(bz, az, bs, as, 15.0, _sample_freq);
    const float b[3] = {float(bz[0]), float(bz[1]), float(bz[2])};
    const float a[3] = {float(az[0]), float(az[1]), float(az[2])};
    for (int i = 0; i < _nbr_chn; ++i) {
        CombChannel& chn = _chn_arr[i];
        // Lowest frequency and rate go in before update_max_delay, which sizes the ring from both:
        // 44100 / 20 is 2205 samples.
        chn.set_min_freq(float(kMinFreq));
        chn.set_sample_freq(float(_sample_freq));
        chn.update_max_delay();
        _dc_killer.set_biquad(0, i, b, a, false);
    }
    // New channels start where the others are, as after a clear.
    settle_channels();
    _update_flag = true;
}

void FilterBreedComb::settle_channels() {
    for (int i = 0; i < _nbr_chn; ++i) {
        _chn_arr[i].set_freq_fdbk(float(_freq_eff), float(_fdbk));
    }
}

void FilterBreedComb::do_update_filter() {
    _update_flag = false;
    // The ring holds periods down to 20 Hz; the interpolator needs four
    // samples of delay at the least. NaN lands on the lower bound.
    const double f = _polarity == Polarity_NEG ? 2.0 * _freq : _freq;
    const double top = double(float(_sample_freq * 0.25));
    _freq_eff = f >= kMinFreq ? f : kMinFreq;
    _freq_eff = _freq_eff < top ? _freq_eff : top;
    const float s = float(std::sin(std::numbers::pi * 0.5 * _reso));
    // The amplitude falls by s^160 per second whatever the frequency.
    double fb = s > 0.0f ? std::exp(std::log(double(s)) * 160.0 / _freq_eff) : double(s);
    // Feedback acts once per period, hence the exponent 160 / f: resonance 0.5 gives s = 0.707 and
    // fb = 0.707 at 160 Hz, about 0.946 at 1000 Hz. Resonance 1 gives 1, cut to 0.999 so that the
    // loop still decays.
    fb = fb < 0.999 ? fb : 0.999;
    const double g = std::sqrt(1.0 - fb * fb);
    // Fatness 1 leaves the input at gain 1, fatness 0 scales it by g: fb = 0.6 makes g 0.8, and
    // fatness 0.5 then gives 0.9.
    _gain_in = (1.0 - g) * _fatness + g;
    _fdbk = _polarity == Polarity_NEG ? -fb : fb;
}

void FilterBreedComb::do_process_block(float* const* dst_arr, const float* const* src_arr, long pos_beg, long pos_end) {
    const long n = pos_end - pos_beg;
    for (int c = 0; c < _nbr_chn; ++c) {
        dsp::BasicMixing::copy_1_1_vlrauto(dst_arr[c] + pos_beg, src_arr[c] + pos_beg, n, float(_gain_in_old),
                                           float(_gain_in));
    }
    _gain_in_old = _gain_in;
    // Effective values are compared, so a request the bounds absorb causes no ramp.
    if (_fdbk == _fdbk_old && _freq_eff == _freq_old) {
        for (int c = 0; c < _nbr_chn; ++c) {
            float* const buf = dst_arr[c] + pos_beg;
            _chn_arr[c].process_block(buf, buf, n);
        }
    } else {
        for (int c = 0; c < _nbr_chn; ++c) {
            float* const buf = dst_arr[c] + pos_beg;
            _chn_arr[c].process_block_ramp(buf, buf, n, float(_freq_eff), float(_fdbk));
        }
        _freq_old = _freq_eff;
        _fdbk_old = _fdbk;
    }
    for (int c = 0; c < _nbr_chn; ++c) {
        // The ring took the block's output: a non-finite one would stay.
        const float* const y = dst_arr[c] + pos_beg;
        // A finite sample times 0 adds 0; an infinity or NaN adds NaN, which stays in the sum and
        // compares unequal to 0.
        float probe = 0.0f;
        for (long i = 0; i < n; ++i) {
            probe += y[i] * 0.0f;
        }
        if (probe != 0.0f) [[unlikely]] {
            _chn_arr[c].clear_buffers();
        }
    }
    _dc_killer.process_block(dst_arr, dst_arr, pos_beg, pos_end);
}

void FilterBreedComb::do_clear_buffers() {
    // Silent rings start on the present settings, without a ramp from the
    // old ones.
    if (_update_flag) {
        do_update_filter();
    }
    settle_channels();
    for (int i = 0; i < _nbr_chn; ++i) {
        _chn_arr[i].clear_buffers();
    }
    _dc_killer.clear_buffers();
}

} // namespace ohm::studio::genlib::idol
