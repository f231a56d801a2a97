/*
 * Runs a feedback comb over a ring buffer, with a fractional delay read through four weighted
 * taps. Frequency and rate give a period, which is split into an integer delay and the four
 * weights. The steady loop uses weights already multiplied by the feedback, while the ramped loop
 * works them out anew for each sample. A change of rate or lowest frequency resizes and clears the
 * ring.
 */
#include "dsplib/studio/genlib/idol/comb_channel.h"

#include <cmath>

namespace ohm::studio::genlib::idol {

CombChannel::CombChannel() {
    update_max_delay();
    update_interp();
}

void CombChannel::update_max_delay() {
    // At 44100 Hz and 50 Hz this gives 884, one more than the longest delay update_interp sets for
    // that frequency, 883.
    const int m = 2 + int(std::ceil(_sample_freq / _min_freq));
    _delay_line.set_max_delay(m);
    _delay_line.update_buffer();
    _delay_line.clear_buffers();
}

void CombChannel::set_min_freq(float f) {
    _min_freq = f;
    update_max_delay();
    if (f > _freq) {
        _freq = f;
        update_interp();
    }
}

// Lagrange weights of the taps at delays n, n - 1, n - 2, n - 3 for a read
// at n - 1 - frac.
void CombChannel::compute_weights(float h[4], float frac) {
    const float d = float(double(frac * (frac - 1.0f)) * (1.0 / 6.0));
    const float g = (frac + 1.0f) * (frac - 2.0f) * 0.5f;
    h[0] = -d * (frac - 2.0f);
    h[1] = g * (frac - 1.0f);
    h[2] = -g * frac;
    h[3] = d * (frac + 1.0f);
}

void CombChannel::scale_weights() {
    for (int k = 0; k < 4; ++k) {
        _coef_fb_arr[k] = _fdbk * _coef_arr[k];
    }
}

void CombChannel::update_interp() {
    // The extra 1 offsets the read point at n - 1 - frac, so the true delay is rate / frequency.
    // At 441 Hz the period and n are 101, frac is 0, and the weights 0, 1, 0, 0 pick delay 100.
    _period = _sample_freq / _freq + 1.0f;
    const float n = std::ceil(_period);
    _delay_line.set_delay(int(n));
    compute_weights(_coef_arr, n - _period);
    scale_weights();
}

void CombChannel::set_freq_fdbk(float freq, float fdbk) {
    _freq = freq;
    _fdbk = fdbk;
    update_interp();
}

void CombChannel::process_block(float* dst, const float* src, long nbr_spl) {
    float* const ring = _delay_line.get_ring();
    const int mask = _delay_line.get_mask();
    const int n = _delay_line.get_delay();
    const float h0 = _coef_fb_arr[0];
    const float h1 = _coef_fb_arr[1];
    const float h2 = _coef_fb_arr[2];
    const float h3 = _coef_fb_arr[3];
    int w = _delay_line.get_write_pos();
    for (long i = 0; i < nbr_spl; ++i) {
        // r may be negative; the mask wraps it. The newest tap lies n - 3 samples back, so n must
        // be at least 4 for it to be already written.
        const int r = w - n;
        const float s =
            h0 * ring[r & mask] + h1 * ring[(r + 1) & mask] + h2 * ring[(r + 2) & mask] + h3 * ring[(r + 3) & mask];
        const float y = src[i] + s;
        ring[w] = y;
        w = (w + 1) & mask;
        dst[i] = y;
    }
    _delay_line.set_write_pos(w);
}

void CombChannel::process_block_ramp(float* dst, const float* src, long nbr_spl, float freq, float fdbk) {
    float* const ring = _delay_line.get_ring();
    const int mask = _delay_line.get_mask();
    const float inv = 1.0f / float(nbr_spl);
    const float period_end = _sample_freq / freq + 1.0f;
    // The period is what moves linearly: from 441 to 882 Hz at 44100 Hz it goes from 101 to 51,
    // and halfway the delay is 75 samples.
    const float period_inc = (period_end - _period) * inv;
    const float fdbk_inc = (fdbk - _fdbk) * inv;
    float period = _period;
    float fb = _fdbk;
    int w = _delay_line.get_write_pos();
    for (long i = 0; i < nbr_spl; ++i) {
        const float nf = std::ceil(period);
        const int n = int(nf);
        compute_weights(_coef_arr, nf - period);
        const int r = w - n;
        const float s = _coef_arr[0] * ring[r & mask] + _coef_arr[1] * ring[(r + 1) & mask] +
                        _coef_arr[2] * ring[(r + 2) & mask] + _coef_arr[3] * ring[(r + 3) & mask];
        const float y = src[i] + fb * s;
        period += period_inc;
        fb += fdbk_inc;
        ring[w] = y;
        w = (w + 1) & mask;
        dst[i] = y;
    }
    _delay_line.set_write_pos(w);
    // Stores the exact end values, free of the rounding summed up in the loop, and rebuilds the
    // weights that the loop overwrote.
    set_freq_fdbk(freq, fdbk);
}

} // namespace ohm::studio::genlib::idol
