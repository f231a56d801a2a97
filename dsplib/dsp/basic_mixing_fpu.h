/*
 * Declares float-buffer operations as static functions in one class that has no data members, so a
 * call gets all its input through its arguments. Buffers come first with destinations before
 * sources, then the sample count, then strides, gains or other constants. BiquadPackSse calls
 * these kernels for the zero to three samples that its four-wide loops leave over, and for plain
 * copying when no stage is configured. Those leftover counts are often zero, so the rule that an
 * empty count does nothing is one that callers depend on.
 */
#pragma once

#include "dsplib/dsp/stereo_level.h"

namespace ohm::dsp {

// Portable buffer kernels. Names read operation_shape_gain: a_b planar
// channels, 2i/4i interleaved, ni1 one channel at a stride, _v a constant
// gain, _vlr a linear ramp from vol_beg (first sample) towards vol_end
// (reached one sample after the last), _vlrauto a ramp unless both ends are
// equal. Every kernel does nothing for nbr_spl <= 0.
class BasicMixingFpu {
public:
    // The scale kernels have no source pointer: each buffer is read and written in place.
    static void scale_1_v(float* buf, long nbr_spl, float vol);
    // With 4 samples, a ramp from 0 to 1 uses gains 0, 0.25, 0.5 and 0.75. The end gain is left
    // for the next block, so chained blocks pass the old vol_end as the new vol_beg and no gain
    // value is repeated.
    static void scale_1_vlr(float* buf, long nbr_spl, float vol_beg, float vol_end);
    static void scale_1_vlrauto(float* buf, long nbr_spl, float vol_beg, float vol_end);

    // One gain serves both channels, which keeps their balance; channels that need different gains
    // take separate scale_1 calls.
    static void scale_2_v(float* buf1, float* buf2, long nbr_spl, float vol);
    static void scale_2_vlr(float* buf1, float* buf2, long nbr_spl, float vol_beg, float vol_end);
    static void scale_2_vlrauto(float* buf1, float* buf2, long nbr_spl, float vol_beg, float vol_end);

    // BiquadPackSse::process_block uses this when it has no stages, and skips the call if source
    // and destination are the same pointer.
    static void copy_1_1(float* dst, const float* src, long nbr_spl);
    static void copy_1_1_v(float* dst, const float* src, long nbr_spl, float vol);
    static void copy_1_1_vlr(float* dst, const float* src, long nbr_spl, float vol_beg, float vol_end);
    static void copy_1_1_vlrauto(float* dst, const float* src, long nbr_spl, float vol_beg, float vol_end);

    static void copy_1_2(float* dst1, float* dst2, const float* src, long nbr_spl);
    static void copy_1_2_v(float* dst1, float* dst2, const float* src, long nbr_spl, float vol);
    static void copy_1_2_vlr(float* dst1, float* dst2, const float* src, long nbr_spl, float vol_beg, float vol_end);
    static void copy_1_2_vlrauto(float* dst1, float* dst2, const float* src, long nbr_spl, float vol_beg,
                                 float vol_end);

    // Here the two const pointers are the sources and the single destination comes first. Since
    // they are all float pointers, a destination passed in a source's place still compiles.
    static void copy_2_1(float* dst, const float* src1, const float* src2, long nbr_spl);
    static void copy_2_1_v(float* dst, const float* src1, const float* src2, long nbr_spl, float vol);
    static void copy_2_1_vlr(float* dst, const float* src1, const float* src2, long nbr_spl, float vol_beg,
                             float vol_end);
    static void copy_2_1_vlrauto(float* dst, const float* src1, const float* src2, long nbr_spl, float vol_beg,
                                 float vol_end);

    static void copy_2_2(float* dst1, float* dst2, const float* src1, const float* src2, long nbr_spl);
    static void copy_2_2_v(float* dst1, float* dst2, const float* src1, const float* src2, long nbr_spl, float vol);
    static void copy_2_2_vlr(float* dst1, float* dst2, const float* src1, const float* src2, long nbr_spl,
                             float vol_beg, float vol_end);
    static void copy_2_2_vlrauto(float* dst1, float* dst2, const float* src1, const float* src2, long nbr_spl,
                                 float vol_beg, float vol_end);

    // Unlike copy_1_2_v, each destination has its own gain, so one source can be placed at
    // different levels in the two outputs.
    static void copy_spread_1_2_v(float* dst1, float* dst2, const float* src, long nbr_spl, float vol_l, float vol_r);
    // Gains are grouped by time, not by side: both start gains, then both end gains. Passing left
    // start, left end, right start, right end compiles but ramps each side between the wrong
    // values.
    static void copy_spread_1_2_vlr(float* dst1, float* dst2, const float* src, long nbr_spl, float vol_beg_l,
                                    float vol_beg_r, float vol_end_l, float vol_end_r);
    static void copy_spread_1_2_vlrauto(float* dst1, float* dst2, const float* src, long nbr_spl, float vol_beg_l,
                                        float vol_beg_r, float vol_end_l, float vol_end_r);

    // A single position xf replaces a pair of gains; the ramped forms move that position from
    // xf_beg to xf_end.
    static void copy_xfade_2_1_v(float* dst, const float* src1, const float* src2, long nbr_spl, float xf);
    static void copy_xfade_2_1_vlr(float* dst, const float* src1, const float* src2, long nbr_spl, float xf_beg,
                                   float xf_end);
    static void copy_xfade_2_1_vlrauto(float* dst, const float* src1, const float* src2, long nbr_spl, float xf_beg,
                                       float xf_end);

    // The gains travel together in a StereoLevel instead of as loose floats, and the ramped forms
    // take one such set for each end of the ramp.
    static void copy_mat_2_2_v(float* dst1, float* dst2, const float* src1, const float* src2, long nbr_spl,
                               const StereoLevel& vol);
    static void copy_mat_2_2_vlr(float* dst1, float* dst2, const float* src1, const float* src2, long nbr_spl,
                                 const StereoLevel& vol_beg, const StereoLevel& vol_end);
    static void copy_mat_2_2_vlrauto(float* dst1, float* dst2, const float* src1, const float* src2, long nbr_spl,
                                     const StereoLevel& vol_beg, const StereoLevel& vol_end);

    static void copy_1_2i(float* dst, const float* src, long nbr_spl);
    static void copy_1_2i_v(float* dst, const float* src, long nbr_spl, float vol);
    static void copy_1_2i_vlr(float* dst, const float* src, long nbr_spl, float vol_beg, float vol_end);
    static void copy_1_2i_vlrauto(float* dst, const float* src, long nbr_spl, float vol_beg, float vol_end);

    // The count is in pairs, so dst needs room for 2 * nbr_spl floats.
    // BiquadPackSse::process_pairs shows the units: with 10 pairs, its vector loop stops at 8 and
    // this call gets a count of 2 and a destination offset of 16 floats.
    static void copy_2_2i(float* dst, const float* src1, const float* src2, long nbr_spl);
    static void copy_2_2i_v(float* dst, const float* src1, const float* src2, long nbr_spl, float vol);
    static void copy_2_2i_vlr(float* dst, const float* src1, const float* src2, long nbr_spl, float vol_beg,
                              float vol_end);
    static void copy_2_2i_vlrauto(float* dst, const float* src1, const float* src2, long nbr_spl, float vol_beg,
                                  float vol_end);

    // The count is in frames of four. For 7 frames, process_lanes handles 4 with vectors and
    // passes 3 here, with each source advanced by 4 floats and dst by 16.
    static void copy_4_4i(float* dst, const float* src1, const float* src2, const float* src3, const float* src4,
                          long nbr_spl);

    static void copy_2_4i2(float* dst, const float* src1, const float* src2, long nbr_spl);

    // The stride is counted in floats, and dst points at the channel's own first slot, not at the
    // frame. For channel 2 of four, that means dst = buf + 2 with stride 4, so the slots are 2, 6,
    // 10 and so on.
    static void copy_1_ni1(float* dst, const float* src, long nbr_spl, int dst_stride);

    static void copy_2i_1(float* dst, const float* src, long nbr_spl);
    static void copy_2i_1_v(float* dst, const float* src, long nbr_spl, float vol);
    static void copy_2i_1_vlr(float* dst, const float* src, long nbr_spl, float vol_beg, float vol_end);
    static void copy_2i_1_vlrauto(float* dst, const float* src, long nbr_spl, float vol_beg, float vol_end);

    // The reverse of copy_2_2i: src advances by two floats for each sample written to a
    // destination. process_pairs uses it to return the last zero to three pairs to the planar
    // outputs.
    static void copy_2i_2(float* dst1, float* dst2, const float* src, long nbr_spl);
    static void copy_2i_2_v(float* dst1, float* dst2, const float* src, long nbr_spl, float vol);
    static void copy_2i_2_vlr(float* dst1, float* dst2, const float* src, long nbr_spl, float vol_beg, float vol_end);
    static void copy_2i_2_vlrauto(float* dst1, float* dst2, const float* src, long nbr_spl, float vol_beg,
                                  float vol_end);

    static void copy_4i_1(float* dst, const float* src, long nbr_spl);

    // The destinations are listed in slot order, the same order as the sources of copy_4_4i, so a
    // round trip through both gives each channel back to its own buffer.
    static void copy_4i_4(float* dst1, float* dst2, float* dst3, float* dst4, const float* src, long nbr_spl);

    static void copy_4i2_2(float* dst1, float* dst2, const float* src, long nbr_spl);

    // The reading side of copy_1_ni1. Here src carries the channel offset and the stride, while
    // dst is contiguous.
    static void copy_ni1_1(float* dst, const float* src, long nbr_spl, int src_stride);

    // Three int arguments follow the count, destination stride before source stride, channel count
    // last. The compiler can't catch a swapped pair.
    static void copy_nip_mip(float* dst, const float* src, long nbr_spl, int dst_stride, int src_stride, int nbr_chn);

    // Each mix kernel has a copy kernel with the same parameter list, so a caller can change from
    // overwriting to accumulating by name alone. The reverse doesn't hold: the crossfade and
    // four-way kernels exist as copies only. Accumulating needs a dst that already holds valid
    // samples.
    static void mix_1_1(float* dst, const float* src, long nbr_spl);
    static void mix_1_1_v(float* dst, const float* src, long nbr_spl, float vol);
    static void mix_1_1_vlr(float* dst, const float* src, long nbr_spl, float vol_beg, float vol_end);
    static void mix_1_1_vlrauto(float* dst, const float* src, long nbr_spl, float vol_beg, float vol_end);

    static void mix_1_2(float* dst1, float* dst2, const float* src, long nbr_spl);
    static void mix_1_2_v(float* dst1, float* dst2, const float* src, long nbr_spl, float vol);
    static void mix_1_2_vlr(float* dst1, float* dst2, const float* src, long nbr_spl, float vol_beg, float vol_end);
    static void mix_1_2_vlrauto(float* dst1, float* dst2, const float* src, long nbr_spl, float vol_beg, float vol_end);

    static void mix_2_1(float* dst, const float* src1, const float* src2, long nbr_spl);
    static void mix_2_1_v(float* dst, const float* src1, const float* src2, long nbr_spl, float vol);
    static void mix_2_1_vlr(float* dst, const float* src1, const float* src2, long nbr_spl, float vol_beg,
                            float vol_end);
    static void mix_2_1_vlrauto(float* dst, const float* src1, const float* src2, long nbr_spl, float vol_beg,
                                float vol_end);

    static void mix_2_2(float* dst1, float* dst2, const float* src1, const float* src2, long nbr_spl);
    static void mix_2_2_v(float* dst1, float* dst2, const float* src1, const float* src2, long nbr_spl, float vol);
    static void mix_2_2_vlr(float* dst1, float* dst2, const float* src1, const float* src2, long nbr_spl, float vol_beg,
                            float vol_end);
    static void mix_2_2_vlrauto(float* dst1, float* dst2, const float* src1, const float* src2, long nbr_spl,
                                float vol_beg, float vol_end);

    // Spread and matrix mixes have no form without gains, because the gains are what tell them
    // apart from mix_1_2 and mix_2_2.
    static void mix_spread_1_2_v(float* dst1, float* dst2, const float* src, long nbr_spl, float vol_l, float vol_r);
    static void mix_spread_1_2_vlr(float* dst1, float* dst2, const float* src, long nbr_spl, float vol_beg_l,
                                   float vol_beg_r, float vol_end_l, float vol_end_r);
    static void mix_spread_1_2_vlrauto(float* dst1, float* dst2, const float* src, long nbr_spl, float vol_beg_l,
                                       float vol_beg_r, float vol_end_l, float vol_end_r);

    static void mix_mat_2_2_v(float* dst1, float* dst2, const float* src1, const float* src2, long nbr_spl,
                              const StereoLevel& vol);
    static void mix_mat_2_2_vlr(float* dst1, float* dst2, const float* src1, const float* src2, long nbr_spl,
                                const StereoLevel& vol_beg, const StereoLevel& vol_end);
    static void mix_mat_2_2_vlrauto(float* dst1, float* dst2, const float* src1, const float* src2, long nbr_spl,
                                    const StereoLevel& vol_beg, const StereoLevel& vol_end);

    static void mix_1_2i(float* dst, const float* src, long nbr_spl);
    static void mix_1_2i_v(float* dst, const float* src, long nbr_spl, float vol);
    static void mix_1_2i_vlr(float* dst, const float* src, long nbr_spl, float vol_beg, float vol_end);
    static void mix_1_2i_vlrauto(float* dst, const float* src, long nbr_spl, float vol_beg, float vol_end);

    static void mix_2_2i(float* dst, const float* src1, const float* src2, long nbr_spl);
    static void mix_2_2i_v(float* dst, const float* src1, const float* src2, long nbr_spl, float vol);
    static void mix_2_2i_vlr(float* dst, const float* src1, const float* src2, long nbr_spl, float vol_beg,
                             float vol_end);
    static void mix_2_2i_vlrauto(float* dst, const float* src1, const float* src2, long nbr_spl, float vol_beg,
                                 float vol_end);

    static void mix_2i_1(float* dst, const float* src, long nbr_spl);
    static void mix_2i_1_v(float* dst, const float* src, long nbr_spl, float vol);
    static void mix_2i_1_vlr(float* dst, const float* src, long nbr_spl, float vol_beg, float vol_end);
    static void mix_2i_1_vlrauto(float* dst, const float* src, long nbr_spl, float vol_beg, float vol_end);

    static void mix_2i_2(float* dst1, float* dst2, const float* src, long nbr_spl);
    static void mix_2i_2_v(float* dst1, float* dst2, const float* src, long nbr_spl, float vol);
    static void mix_2i_2_vlr(float* dst1, float* dst2, const float* src, long nbr_spl, float vol_beg, float vol_end);
    static void mix_2i_2_vlrauto(float* dst1, float* dst2, const float* src, long nbr_spl, float vol_beg,
                                 float vol_end);

    static void mix_ni1_1(float* dst, const float* src, long nbr_spl, int src_stride);

    // Both factors are const and the product has its own buffer, whereas in the ip forms below dst
    // is also one of the factors.
    static void mult_1_1(float* dst, const float* src1, const float* src2, long nbr_spl);

    static void mult_ip_1_1(float* dst, const float* src, long nbr_spl);

    // The one source multiplies both channels, as for a shared envelope; mult_ip_2_2 takes a
    // separate factor for each.
    static void mult_ip_1_2(float* dst1, float* dst2, const float* src, long nbr_spl);

    static void mult_ip_2_2(float* dst1, float* dst2, const float* src1, const float* src2, long nbr_spl);

    static void clear(float* dst, long nbr_spl);

    static void clear_nim(float* dst, long nbr_spl, int nbr_chn, int gap);

    static void fill(float* dst, long nbr_spl, float val);

    // The arguments are the two end values, not a slope, so the same ends over twice the samples
    // climb half as fast.
    static void fill_lr(float* dst, long nbr_spl, float val_beg, float val_end);

    static void fill_lrauto(float* dst, long nbr_spl, float val_beg, float val_end);

    // There is no source buffer, so dst must hold valid samples before the call.
    static void add_cst_1_1(float* dst, long nbr_spl, float c);

    static void add_cst_1_2(float* dst1, float* dst2, long nbr_spl, float c);

    // Both constants are floats with mul first, so a swapped pair compiles unnoticed.
    static void linop_cst_1_1(float* dst, const float* src, long nbr_spl, float mul, float add);

    static void linop_cst_ip_1(float* dst, long nbr_spl, float mul, float add);

    // Both buffers are input and output, so sum and difference must come from the two old values.
    // For 3 and 1 these are 4 and 2; subtracting after the first buffer had been overwritten with
    // 4 would give 3.
    static void add_sub_ip_2_2(float* buf1, float* buf2, long nbr_spl);
};

} // namespace ohm::dsp
