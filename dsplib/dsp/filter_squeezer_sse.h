#pragma once

#include "dsplib/dsp/filter_moog_sse.h"
#include "dsplib/dsp/filter_squeezer_op_bypass.h"
#include "dsplib/dsp/filter_squeezer_op_defect.h"

namespace ohm::dsp {

// One channel of the squeezer: the ladder of FilterMoogSse whose shaped
// feedback is pulled towards a grid that the fatness sets, plus an op on
// the third stage's memory. At fatness 0 the grid has no weight, so with
// the Bypass op it is the plain ladder, sample for sample.
template <class Op>
class alignas(16) FilterSqueezerSse {
public:
    FilterSqueezerSse() = default;

    void clear_buffers() { _ladder.clear_buffers(); }
    void set_sample_freq(float rate) { _ladder.set_sample_freq(rate); }
    void set_freq(float freq) { _ladder.set_freq(freq); }
    void set_reso(float reso) { _ladder.set_reso(reso); }
    // Acts from the next sample.
    void set_fatness(float fatness);
    float get_freq() const { return _ladder.get_freq(); }
    float get_reso() const { return _ladder.get_reso(); }
    float get_fatness() const { return _fatness; }
    const Op& get_op() const { return _op; }
    const FilterMoogSse& get_ladder() const { return _ladder; }

    void update_coef() {
        _ladder.update_coef();
        _op.config(_fatness, _ladder.get_reso());
    }

    void process_block(float* dst, const float* src, long nbr_spl) { _ladder.run(dst, src, nbr_spl, Hook(*this)); }
    void process_block(float* data, long nbr_spl) { _ladder.run(data, data, nbr_spl, Hook(*this)); }
    void process_block_ramp(float* data, long nbr_spl, double f0, double f1) {
        _ladder.run_ramp(data, nbr_spl, f0, f1, Hook(*this));
    }

private:
    // The feedback k s pulled towards its grid, fb' = (1 - mix) k s +
    // mix step n with n the whole number nearest to k s / step.
    class Hook {
    public:
        using Ss = FilterMoogSse::Ss;

        explicit Hook(const FilterSqueezerSse& f)
            : _step_inv(Ss::of(f._quant_step_inv)), _keep(Ss::of(1.0f - f._quant_mix)),
              _mix_step(Ss::of(f._quant_mix * f._quant_step)), _op(f._op) {}

        // The grid's share reaches the second stage on its own path, so
        // that the chain between samples grows by one subtraction only.
        void feed(const FilterMoogSse::Feed& f, Ss& x, Ss& y0, Ss& y1) const {
            const Ss p = f.k * _keep;
            const Ss n = nearest((f.k * _step_inv) * f.s);
            const Ss g0 = f.b * _mix_step;
            const Ss lin0 = f.c0 - (f.b * p) * f.s;
            x = (f.u - p * f.s) - _mix_step * n;
            y0 = lin0 - g0 * n;
            y1 = (lin0 * f.b + f.c1) - (g0 * f.b) * n;
        }
        Ss stage2(Ss y2) const { return _op.apply(y2); }

    private:
        // Ties to even below 2^22, as the default rounding mode does; the
        // feedback never comes near that.
        static Ss nearest(Ss v) {
            const Ss shift = Ss::of(12582912.0f); // 1.5 x 2^23
            return (v + shift) - shift;
        }

        Ss _step_inv;
        Ss _keep;
        Ss _mix_step;
        typename Op::Runner _op;
    };

    FilterMoogSse _ladder;
    Op _op;
    float _quant_step = 1.0f;
    float _quant_step_inv = 1.0f;
    float _quant_mix = 0.0f;
    float _fatness = 0.0f;
};

template <class Op>
void FilterSqueezerSse<Op>::set_fatness(float fatness) {
    _fatness = fatness;
    _quant_step = fatness > 1.0f / 1024.0f ? fatness : 1.0f / 1024.0f;
    _quant_step_inv = 1.0f / _quant_step;
    const float lean = 1.0f - fatness;
    _quant_mix = 1.5f * (1.0f - lean * lean * lean);
    _op.config(fatness, _ladder.get_reso());
}

extern template class FilterSqueezerSse<FilterSqueezerOpBypass>;
extern template class FilterSqueezerSse<FilterSqueezerOpDefect>;

} // namespace ohm::dsp
