#pragma once

#include "dsplib/aligned_array.h"
#include "dsplib/archi/vect128_mem_op_unalign.h"

#include <memory>

#include <xmmintrin.h>

namespace ohm::dsp {

// Cascades of single-precision direct-form-I biquads over any number of
// channels, four biquads to a vector. Coefficient changes may ramp linearly
// over a set number of samples; a change arriving mid-ramp waits for the
// ramp to end. VD and VS are the access policies of the caller's destination
// and source buffers.
template <class VD, class VS>
class BiquadPackSse {
public:
    static constexpr int default_ramp_len = 64;

    // Four biquads, one per lane.
    class alignas(16) Pack {
    public:
        // b0, b1, b2, a1, a2
        __m128 _coef[5];
        __m128 _mem_x[2];
        __m128 _mem_y[2];
        // Slot of the most recent sample in the histories.
        int _mem_pos;
        __m128 _step[5];
        // Bank 0: where the running ramp ends. Bank 1: a ramp waiting for it.
        __m128 _target[2][5];
        int _ramp_rem;
        int _ramp_len;
        bool _bank1_flag;
    };

    // One biquad carried across a change of configuration.
    class StageInfo {
    public:
        float _b[3];
        float _a[3];
        float _mem_x[2];
        float _mem_y[2];
    };

    BiquadPackSse();
    virtual ~BiquadPackSse();
    BiquadPackSse(const BiquadPackSse&) = delete;
    BiquadPackSse& operator=(const BiquadPackSse&) = delete;

    // Allocates; nothing shrinks.
    void reserve(int nbr_stages, int nbr_chn);
    // Allocates, then resets every biquad to identity with no ramp.
    void set_config(int nbr_stages, int nbr_chn);
    void set_ramp_time(int nbr_spl);
    // a[0] is not read. Does nothing outside the configuration.
    void set_biquad(int stage, int chn, const float b[3], const float a[3], bool ramp);
    // Samples pos_beg to pos_end - 1 of every channel; dst may be src.
    // Denormals are flushed meanwhile; a biquad whose histories turn inf or
    // NaN is cleared after the call.
    void process_block(float* const* dst_arr, const float* const* src_arr, long pos_beg, long pos_end);
    void clear_buffers();
    void save_info();
    void restore_info(int old_nbr_stages, int old_nbr_chn);

    int get_nbr_stages() const { return _nbr_stages; }
    int get_nbr_chn() const { return _nbr_chn; }
    int get_layout() const { return _layout; }
    int get_nbr_packs() const { return _nbr_packs; }

private:
    Pack* locate(int stage, int chn, int& lane);
    void reset_pack(Pack& pack) const;

    void process_lanes(float* const* dst_arr, const float* const* src_arr, long pos_beg, long pos_end);
    void process_cascades(float* const* dst_arr, const float* const* src_arr, long pos_beg, long pos_end);
    void process_pairs(float* const* dst_arr, const float* const* src_arr, long pos_beg, long pos_end);

    ohm::AlignedArray<Pack> _pack_arr;
    // Frames of four floats for layout 0, pairs for layout 2.
    ohm::AlignedArray<float> _tmp_buf;
    long _sub_block_len = 256;
    int _nbr_stages = 0;
    int _nbr_chn = 0;
    // Packs per group: per four channels in layout 0, per channel in layout 1.
    int _stride = 1;
    int _nbr_packs = 0;
    int _ramp_len = default_ramp_len;
    int _layout = 0;
    std::unique_ptr<StageInfo[]> _stage_info_arr;
    long _stage_info_len = 0;
};

extern template class BiquadPackSse<ohm::archi::Vect128MemOpUnalign, ohm::archi::Vect128MemOpUnalign>;

} // namespace ohm::dsp
