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
    class Hook {
    public:
        explicit Hook(const FilterSqueezerSse& f)
            : _step(f._quant_step), _step_inv(f._quant_step_inv), _mix(f._quant_mix), _op(f._op) {}

        float feedback(float fb) const {
            const float q = _step * nearest(fb * _step_inv);
            return (q - fb) * _mix + fb;
        }
        __m128 stages(__m128 y) const { return _op.apply(y); }

    private:
        // Ties to even, as the default rounding mode does.
        static float nearest(float v) {
            constexpr float kBig = 8388608.0f; // from here on floats are whole
            const float big = v < 0.0f ? -kBig : kBig;
            return (v < 0.0f ? -v : v) < kBig ? (v + big) - big : v;
        }

        float _step;
        float _step_inv;
        float _mix;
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
