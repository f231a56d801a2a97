#pragma once

#include "dsplib/dsp/inertia_lin.h"
#include "dsplib/dsp/svf_cascade.h"
#include "dsplib/studio/genlib/idol/filter_breed_interface.h"

namespace ohm::studio::genlib::idol {

// The filter module's types 3 to 14: Butterworth low- and high-pass of
// order 2, 4 or 8, band-pass, peak and notch. Each response is an analog
// prototype mapped by the bilinear transform prewarped at the frequency,
// run as state-variable sections; coefficient changes ramp over 64 samples.
// The gain that resonance and fatness set works on the input and glides
// over 5 ms.
class FilterBreedBiquad : public FilterBreedInterface {
public:
    enum Type : int {
        Type_LOW_PASS = 0,
        Type_HIGH_PASS,
        Type_BAND_PASS,
        Type_PEAK,
        Type_NOTCH,

        Type_NBR_ELT
    };

    static constexpr int kMaxNbrStages = 4;
    static constexpr int kRampLen = 64;
    // The frequency is held to kMinFreq .. kMaxFreqRel times the rate (NaN:
    // the lower bound): the bilinear transform reaches no further.
    static constexpr double kMinFreq = 10.0;
    static constexpr double kMaxFreqRel = 0.49;

    // H(s) = (b0 + b1 s + b2 s^2) / (a0 + a1 s + a2 s^2), s = j at the
    // breed's frequency.
    struct AnalogSection {
        float b0, b1, b2, a0, a1, a2;
    };

    FilterBreedBiquad();
    ~FilterBreedBiquad() override = default;
    FilterBreedBiquad(const FilterBreedBiquad&) = delete;
    FilterBreedBiquad& operator=(const FilterBreedBiquad&) = delete;

    // Stage counts are held to 1 to 4. The next update redesigns and
    // re-lays the biquads.
    void set_flavor(Type type, int nbr_stages);

    Type get_type() const { return _type; }
    int get_nbr_stages() const { return _nbr_stages; }
    // The sections the last update transformed.
    const AnalogSection& get_active_section(int stage) const { return _active_arr[stage]; }
    // The output gain's target and current value.
    double get_gain_target() const { return _gain_target; }
    double get_gain() const { return _gain_glide.get_val(); }

    // Design steps: they fill the prototype sections.
    void design_proto_filter();
    void design_proto_filter_lhp();
    void design_proto_filter_bp();
    void design_proto_filter_peak();
    void design_proto_filter_notch();
    void design_proto_filter_bp_normal(double w0, double bw);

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
    void relay_sections();
    double bounded_freq() const;
    double compute_gain_target() const;
    void send_coefs(bool ramp);
    void balance_pairs(dsp::SvfCascade::Coefs coefs[], double t) const;
    // The output gain on the input samples, into dst; false (nothing done)
    // while the gain is 1.
    bool apply_gain(float* const* dst_arr, const float* const* src_arr, long pos_beg, long pos_end);

    Type _type = Type_LOW_PASS;
    dsp::SvfCascade _svf;
    AnalogSection _proto_arr[kMaxNbrStages] = {};
    AnalogSection _active_arr[kMaxNbrStages] = {};
    dsp::InertiaLin _gain_glide;
    double _gain_target = 1.0;
    double _sample_freq = 44100.0;
    double _freq = 1000.0;
    double _reso = 0.0;
    double _fatness = 0.0;
    int _nbr_stages = 1;
    int _nbr_chn = 1;
    double _freq_old = 1000.0;
    double _reso_old = 0.0;
    double _fatness_old = 0.0;
    int _nbr_stages_old = 1;
    bool _update_flag = true;
    bool _rebuild_flag = true;
    // Memories are silent (new or cleared): the next update needs no ramp.
    bool _fresh_flag = true;
    // Samples before a rising gain starts its glide.
    long _gain_wait = 0;
};

} // namespace ohm::studio::genlib::idol
