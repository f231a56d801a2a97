#pragma once

namespace ohm::studio::genlib::idol {

// One filter variant of the filter module. Callers use the public
// operations; breeds implement the do_ ones. Setters only record a value
// (and mark an update as needed); the expensive work waits for
// update_filter, which the caller runs when is_update_needed says so.
class FilterBreedInterface {
public:
    virtual ~FilterBreedInterface() = default;

    // Scratch space of 256 floats, 16-byte aligned, shared with other
    // breeds; not owned. Breeds may overwrite it while they process.
    void set_tmp_buf(float* buf) { do_set_tmp_buf(buf); }
    // Negative counts are refused.
    void set_nbr_chn(int nbr_chn);
    // Rates that are not finite and positive are refused.
    void set_sample_freq(double fs);
    void set_freq(double f) { do_set_freq(f); }
    // Both held to 0 .. 1, NaN to 0.
    void set_reso(double r) { do_set_reso(clamp_unit(r)); }
    void set_fatness(double x) { do_set_fatness(clamp_unit(x)); }
    void update_filter() { do_update_filter(); }
    bool is_update_needed() const { return do_is_update_needed(); }
    bool is_using_reso() const { return do_is_using_reso(); }
    bool is_using_fatness() const { return do_is_using_fatness(); }
    // Samples pos_beg to pos_end - 1 of every channel, channel c from
    // src_arr[c] to dst_arr[c] (which may be the same buffer). An empty
    // range does nothing. Denormals are flushed meanwhile.
    void process_block(float* const* dst_arr, const float* const* src_arr, long pos_beg, long pos_end);
    // Zeroes the filter memories; coefficients and settings stay.
    void clear_buffers() { do_clear_buffers(); }

    static double clamp_unit(double v) { return v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0; }
    // f held to lo .. hi, NaN to lo.
    static double bound_freq(double f, double lo, double hi) { return f >= lo ? (f < hi ? f : hi) : lo; }

protected:
    virtual void do_set_tmp_buf(float* buf) = 0;
    virtual void do_set_nbr_chn(int nbr_chn) = 0;
    virtual void do_set_sample_freq(double fs) = 0;
    virtual void do_set_freq(double f) = 0;
    virtual void do_set_reso(double r) = 0;
    virtual void do_set_fatness(double x) = 0;
    virtual void do_update_filter() = 0;
    virtual bool do_is_update_needed() const = 0;
    virtual bool do_is_using_reso() const = 0;
    virtual bool do_is_using_fatness() const = 0;
    // Called with pos_end > pos_beg.
    virtual void do_process_block(float* const* dst_arr, const float* const* src_arr, long pos_beg, long pos_end) = 0;
    virtual void do_clear_buffers() = 0;
};

} // namespace ohm::studio::genlib::idol
