#pragma once

#include "dsplib/dsp/basic_mixing_fpu.h"

// Every kernel of the table, for code that handles them all alike.
// clang-format off
#define OHM_DSP_BASIC_MIXING_KERNELS(X) \
    X(scale_1_v) X(scale_1_vlr) X(scale_1_vlrauto) X(scale_2_v) X(scale_2_vlr) X(scale_2_vlrauto) \
    X(copy_1_1) X(copy_1_1_v) X(copy_1_1_vlr) X(copy_1_1_vlrauto) X(copy_1_2) X(copy_1_2_v) X(copy_1_2_vlr) \
    X(copy_1_2_vlrauto) X(copy_2_1) X(copy_2_1_v) X(copy_2_1_vlr) X(copy_2_1_vlrauto) X(copy_2_2) \
    X(copy_2_2_v) X(copy_2_2_vlr) X(copy_2_2_vlrauto) X(copy_spread_1_2_v) X(copy_spread_1_2_vlr) \
    X(copy_spread_1_2_vlrauto) X(copy_xfade_2_1_v) X(copy_xfade_2_1_vlr) X(copy_xfade_2_1_vlrauto) \
    X(copy_mat_2_2_v) X(copy_mat_2_2_vlr) X(copy_mat_2_2_vlrauto) X(copy_1_2i) X(copy_1_2i_v) \
    X(copy_1_2i_vlr) X(copy_1_2i_vlrauto) X(copy_2_2i) X(copy_2_2i_v) X(copy_2_2i_vlr) X(copy_2_2i_vlrauto) \
    X(copy_4_4i) X(copy_2_4i2) X(copy_1_ni1) X(copy_2i_1) X(copy_2i_1_v) X(copy_2i_1_vlr) \
    X(copy_2i_1_vlrauto) X(copy_2i_2) X(copy_2i_2_v) X(copy_2i_2_vlr) X(copy_2i_2_vlrauto) X(copy_4i_1) \
    X(copy_4i_4) X(copy_4i2_2) X(copy_ni1_1) X(copy_nip_mip) X(mix_1_1) X(mix_1_1_v) X(mix_1_1_vlr) \
    X(mix_1_1_vlrauto) X(mix_1_2) X(mix_1_2_v) X(mix_1_2_vlr) X(mix_1_2_vlrauto) X(mix_2_1) X(mix_2_1_v) \
    X(mix_2_1_vlr) X(mix_2_1_vlrauto) X(mix_2_2) X(mix_2_2_v) X(mix_2_2_vlr) X(mix_2_2_vlrauto) \
    X(mix_spread_1_2_v) X(mix_spread_1_2_vlr) X(mix_spread_1_2_vlrauto) X(mix_mat_2_2_v) X(mix_mat_2_2_vlr) \
    X(mix_mat_2_2_vlrauto) X(mix_1_2i) X(mix_1_2i_v) X(mix_1_2i_vlr) X(mix_1_2i_vlrauto) X(mix_2_2i) \
    X(mix_2_2i_v) X(mix_2_2i_vlr) X(mix_2_2i_vlrauto) X(mix_2i_1) X(mix_2i_1_v) X(mix_2i_1_vlr) \
    X(mix_2i_1_vlrauto) X(mix_2i_2) X(mix_2i_2_v) X(mix_2i_2_vlr) X(mix_2i_2_vlrauto) X(mix_ni1_1) \
    X(mult_1_1) X(mult_ip_1_1) X(mult_ip_1_2) X(mult_ip_2_2) X(clear) X(clear_nim) X(fill) X(fill_lr) \
    X(fill_lrauto) X(add_cst_1_1) X(add_cst_1_2) X(linop_cst_1_1) X(linop_cst_ip_1) X(add_sub_ip_2_2)
// clang-format on

namespace ohm::dsp {

// Dispatch table of the buffer kernels. The pointers are null until a set-up
// has run; every path fills them once per process with the portable kernels,
// so concurrent set-ups never rewrite a table that others already read.
class BasicMixing {
public:
#define OHM_DSP_BASIC_MIXING_POINTER(name) static decltype(&BasicMixingFpu::name) name;
    OHM_DSP_BASIC_MIXING_KERNELS(OHM_DSP_BASIC_MIXING_POINTER)
#undef OHM_DSP_BASIC_MIXING_POINTER

    // The process-wide instance; building it fills the table.
    static BasicMixing& use_instance();
    static bool is_ready();
    // Idempotent and thread-safe: owners of code that calls the table run it
    // in their constructors.
    static void setup();

    BasicMixing();
    BasicMixing(const BasicMixing&) = delete;
    BasicMixing& operator=(const BasicMixing&) = delete;

    void setup_internal();

    // Fills the table once; later calls leave it as it is.
    static void setup_fpu();
    // No processor-specific kernels exist: these leave the table alone.
    static void setup_sse() {}
    static void setup_3dnow() {}
    static void setup_altivec() {}

    int _state = 0;
};

} // namespace ohm::dsp
