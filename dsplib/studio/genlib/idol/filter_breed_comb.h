#pragma once

#include "dsplib/aligned_array.h"
#include "dsplib/archi/vect128_mem_op_unalign.h"
#include "dsplib/dsp/biquad_pack_sse.h"
#include "dsplib/studio/genlib/idol/comb_channel.h"
#include "dsplib/studio/genlib/idol/filter_breed_interface.h"

namespace ohm::studio::genlib::idol {

// The filter module's types 15 and 16: a feedback comb per channel after
// an input gain ramp and before a 15 Hz DC blocker. Resonance sets the
// feedback so that the decay time does not depend on the frequency;
// fatness how far the input level is normalised against the feedback.
// Polarity 1 is a negative-feedback comb an octave up: the fundamental and
// its odd harmonics.
class FilterBreedComb : public FilterBreedInterface {
public:
    enum Polarity : int {
        Polarity_POS = 0,
        Polarity_NEG,

        Polarity_NBR_ELT
    };

    static constexpr double kMinFreq = 20.0;

    FilterBreedComb();
    ~FilterBreedComb() override = default;
    FilterBreedComb(const FilterBreedComb&) = delete;
    FilterBreedComb& operator=(const FilterBreedComb&) = delete;

    void set_flavor(Polarity polarity);
    // Resizes the channels and rebuilds the DC blockers for the rate and
    // channel count; clears every ring, keeps frequency and feedback.
    // Allocates.
    void reconfigure();

    double get_freq_eff() const { return _freq_eff; }
    double get_fdbk() const { return _fdbk; }
    double get_gain_in() const { return _gain_in; }
    const CombChannel& get_channel(int chn) const { return _chn_arr[chn]; }

protected:
    void do_set_tmp_buf(float* /*buf*/) override {}
    void do_set_nbr_chn(int nbr_chn) override;
    void do_set_sample_freq(double fs) override;
    void do_set_freq(double f) override;
    void do_set_reso(double r) override;
    void do_set_fatness(double x) override;
    void do_update_filter() override;
    bool do_is_update_needed() const override { return _update_flag; }
    bool do_is_using_reso() const override { return true; }
    bool do_is_using_fatness() const override { return true; }
    void do_process_block(float* const* dst_arr, const float* const* src_arr, long pos_beg, long pos_end) override;
    void do_clear_buffers() override;

private:
    using BiquadPack = dsp::BiquadPackSse<archi::Vect128MemOpUnalign, archi::Vect128MemOpUnalign>;

    // Every channel on the current effective frequency and feedback.
    void settle_channels();

    int _nbr_chn = 1;
    double _sample_freq = 44100.0;
    double _freq = 1000.0;
    double _reso = 0.0;
    double _fatness = 1.0;
    Polarity _polarity = Polarity_POS;
    bool _update_flag = true;
    double _freq_eff = 1000.0;
    double _fdbk = 0.0;
    double _gain_in = 1.0;
    double _freq_old = -1.0;
    double _fdbk_old = -1.0;
    double _gain_in_old = 0.0;
    AlignedArray<CombChannel> _chn_arr;
    BiquadPack _dc_killer;
};

} // namespace ohm::studio::genlib::idol
