#pragma once

#include "dsplib/aligned_array.h"
#include "dsplib/dsp/inertia_lin.h"
#include "dsplib/studio/genlib/downsampler4x.h"
#include "dsplib/studio/genlib/idol/filter_breed_interface.h"
#include "dsplib/studio/genlib/upsampler4x.h"

namespace ohm::studio::genlib::idol {

// What the Moog classic and squeezer breeds share: one ladder per channel
// (Filter: FilterMoogSse or a FilterSqueezerSse) run at four times the rate
// between the 4x pair, the cutoff gliding over 1 ms with per-sample
// coefficients while it moves.
template <class Filter>
class FilterBreedLadder : public FilterBreedInterface {
public:
    FilterBreedLadder() {
        _freq_glide.set_inertia_time(0.001);
        // Forced and not set, so that there is no glide at the start.
        _freq_glide.force_val(1000.0);
    }
    ~FilterBreedLadder() override = default;
    FilterBreedLadder(const FilterBreedLadder&) = delete;
    FilterBreedLadder& operator=(const FilterBreedLadder&) = delete;

protected:
    // Longest piece the 256-float scratch buffer holds at four times the rate.
    static constexpr long kMaxPiece = 64;
    static constexpr double kMinFreq = 10.0;
    static constexpr double kMaxFreqRel = 0.49;
    // True when the filter has a set_fatness that takes a float. Without one, the call in
    // do_set_fatness is not even compiled.
    static constexpr bool kUsesFatness = requires(Filter & f) { f.set_fatness(0.0f); };

    void do_set_tmp_buf(float* buf) override { _tmp_buf_ptr = buf; }
    void do_set_nbr_chn(int nbr_chn) override;
    void do_set_sample_freq(double fs) override;
    // Held to kMinFreq .. kMaxFreqRel times the rate (NaN: the lower bound).
    void do_set_freq(double f) override;
    void do_set_reso(double r) override;
    void do_set_fatness(double x) override;
    void do_update_filter() override;
    bool do_is_update_needed() const override { return _update_flag; }
    bool do_is_using_reso() const override { return true; }
    bool do_is_using_fatness() const override { return kUsesFatness; }
    void do_process_block(float* const* dst_arr, const float* const* src_arr, long pos_beg, long pos_end) override;
    void do_clear_buffers() override;

    Downsampler4x _downsampler;
    Upsampler4x _upsampler;
    AlignedArray<Filter> _filter_arr;
    float* _tmp_buf_ptr = nullptr;
    int _nbr_chn = 0;
    double _sample_freq = 44100.0;
    dsp::InertiaLin _freq_glide;
    // As asked; the glide holds it bounded at the current rate.
    double _freq = 1000.0;
    double _reso = 0.0;
    // Kept so that new channels get it too; unused by the plain ladder.
    double _fatness = 0.0;
    // Raised while the coefficients lag behind the rate or the resonance. A moving cutoff does not
    // raise it.
    bool _update_flag = true;

private:
    void process_piece(float* const* dst_arr, const float* const* src_arr, long pos_beg, long pos_end);
};

template <class Filter>
void FilterBreedLadder<Filter>::do_set_nbr_chn(int nbr_chn) {
    _upsampler.set_nbr_chn(nbr_chn);
    _downsampler.set_nbr_chn(nbr_chn);
    _filter_arr.resize(nbr_chn);
    _nbr_chn = int(_filter_arr.size());
    // The new filters take every setting; a glide under way lands on its
    // target at the clear below.
    do_set_sample_freq(_sample_freq);
    do_set_freq(_freq);
    do_set_reso(_reso);
    do_set_fatness(_fatness);
    _update_flag = true;
    do_clear_buffers();
}

template <class Filter>
void FilterBreedLadder<Filter>::do_set_freq(double f) {
    _freq = f;
    _freq_glide.set_val(bound_freq(f, kMinFreq, kMaxFreqRel * _sample_freq));
}

template <class Filter>
void FilterBreedLadder<Filter>::do_set_sample_freq(double fs) {
    for (int c = 0; c < _nbr_chn; ++c) {
        _filter_arr[c].set_sample_freq(float(4.0 * fs));
    }
    _freq_glide.set_sample_freq(fs);
    if (fs != _sample_freq) {
        _update_flag = true;
    }
    _sample_freq = fs;
    const double f = bound_freq(_freq, kMinFreq, kMaxFreqRel * fs);
    if (f != _freq_glide.get_target_val()) {
        _freq_glide.set_val(f);
    }
}

template <class Filter>
void FilterBreedLadder<Filter>::do_set_reso(double r) {
    const double r2 = r * r;
    const double r4 = r2 * r2;
    // Keeps 0 at 0 and 1 at 1 but holds the middle back: 0.5 gives 0.252 and 0.9 gives 0.665, so
    // most of the rise comes near the top.
    const float v = float(0.5 * (r4 * r4) + 0.5 * r);
    for (int c = 0; c < _nbr_chn; ++c) {
        _filter_arr[c].set_reso(v);
    }
    if (r != _reso) {
        _update_flag = true;
    }
    _reso = r;
}

template <class Filter>
void FilterBreedLadder<Filter>::do_set_fatness(double x) {
    _fatness = x;
    // Fatness goes to the filters directly and asks for no new coefficients.
    if constexpr (kUsesFatness) {
        for (int c = 0; c < _nbr_chn; ++c) {
            _filter_arr[c].set_fatness(float(x));
        }
    }
}

template <class Filter>
void FilterBreedLadder<Filter>::do_update_filter() {
    if (_update_flag) {
        for (int c = 0; c < _nbr_chn; ++c) {
            _filter_arr[c].update_coef();
        }
    }
    _update_flag = false;
}

template <class Filter>
void FilterBreedLadder<Filter>::do_process_block(float* const* dst_arr, const float* const* src_arr, long pos_beg,
                                                 long pos_end) {
    // Without scratch space the destination is left unwritten and the glide stands still.
    if (_tmp_buf_ptr == nullptr) {
        return;
    }
    // 150 samples run as pieces of 64, 64 and 22.
    for (long pos = pos_beg; pos < pos_end; pos += kMaxPiece) {
        process_piece(dst_arr, src_arr, pos, pos_end - pos < kMaxPiece ? pos_end : pos + kMaxPiece);
    }
}

template <class Filter>
void FilterBreedLadder<Filter>::process_piece(float* const* dst_arr, const float* const* src_arr, long pos_beg,
                                              long pos_end) {
    const long n = pos_end - pos_beg;
    const double target = _freq_glide.get_target_val();
    const double f0 = _freq_glide.get_val();
    _freq_glide.tick(n);
    const double f1 = _freq_glide.get_val();
    // The glide ran on the fast coefficients; the exact ones take over
    // where it lands, as if the cutoff had been set there.
    const bool landed = f0 != target && f1 == target;
    float* const tmp = _tmp_buf_ptr;
    for (int c = 0; c < _nbr_chn; ++c) {
        Filter& filter = _filter_arr[c];
        // The ladder gets over a non-finite sample only a few samples into
        // the next piece, which the downsampler would then carry through all
        // of that piece: after one, it starts the next piece silent instead.
        // The input is looked at first, as the output may overwrite it.
        float probe = 0.0f;
        for (long i = 0; i < n; ++i) {
            probe += src_arr[c][pos_beg + i] * 0.0f;
        }
        _upsampler.process_block_1ch(c, tmp, src_arr[c] + pos_beg, n);
        if (f1 == f0) {
            filter.process_block(tmp, 4 * n);
        } else {
            filter.process_block_ramp(tmp, 4 * n, f0, f1);
        }
        if (landed) {
            filter.set_freq(float(target));
            filter.update_coef();
        }
        _downsampler.process_block_1ch(c, dst_arr[c] + pos_beg, tmp, n);
        for (long i = 0; i < n; ++i) {
            probe += dst_arr[c][pos_beg + i] * 0.0f;
        }
        if (probe != 0.0f) [[unlikely]] {
            filter.clear_buffers();
        }
    }
}

template <class Filter>
void FilterBreedLadder<Filter>::do_clear_buffers() {
    const double target = _freq_glide.get_target_val();
    // Ends a glide under way. process_piece would then never see it land, so the filters must get
    // the target cutoff here.
    _freq_glide.force_val(target);
    for (int c = 0; c < _nbr_chn; ++c) {
        _filter_arr[c].set_freq(float(target));
    }
    // Raised by hand because do_update_filter skips the filters otherwise, and the new cutoff
    // would not reach the coefficients.
    _update_flag = true;
    do_update_filter();
    _upsampler.clear_buffers();
    _downsampler.clear_buffers();
    for (int c = 0; c < _nbr_chn; ++c) {
        _filter_arr[c].clear_buffers();
    }
}

} // namespace ohm::studio::genlib::idol
