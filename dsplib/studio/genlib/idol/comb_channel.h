#pragma once

#include "dsplib/dsp/delay_line_data.h"

namespace ohm::studio::genlib::idol {

// One channel of the comb breed: a feedback comb y[t] = x[t] + fb y[t - D]
// whose delay D = rate / frequency is read by four-point Lagrange
// interpolation from the channel's ring.
class CombChannel {
public:
    // 441 Hz, feedback 0.5 at 44100 Hz, for frequencies down to 50 Hz.
    CombChannel();

    // Sizes the ring for the lowest frequency at the current rate and
    // clears it. Allocates.
    void update_max_delay();
    // Lowest frequency the ring holds; a frequency below it is raised.
    void set_min_freq(float f);
    // Period, integer delay and weights of the current frequency.
    void update_interp();

    // Rate only; update_max_delay and update_interp apply it.
    void set_sample_freq(float rate) { _sample_freq = rate; }
    // Takes frequency and feedback at once (period, weights).
    void set_freq_fdbk(float freq, float fdbk);
    void clear_buffers() { _delay_line.clear_buffers(); }

    float get_freq() const { return _freq; }
    float get_fdbk() const { return _fdbk; }
    float get_period() const { return _period; }
    const dsp::DelayLineData& get_delay_line() const { return _delay_line; }

    // In place or from src; the stored frequency and feedback.
    void process_block(float* dst, const float* src, long nbr_spl);
    // Frequency and feedback go in a line from the stored ones to freq and
    // fdbk over the block, which then become the stored ones.
    void process_block_ramp(float* dst, const float* src, long nbr_spl, float freq, float fdbk);

private:
    static void compute_weights(float h[4], float frac);
    void scale_weights();

    float _coef_arr[4] = {};
    float _coef_fb_arr[4] = {};
    dsp::DelayLineData _delay_line;
    float _sample_freq = 44100.0f;
    float _freq = 441.0f;
    float _period = 0.0f;
    float _min_freq = 50.0f;
    float _fdbk = 0.5f;
};

} // namespace ohm::studio::genlib::idol
