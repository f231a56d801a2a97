/*
 * Holds the table of kernel pointers and fills it with the portable kernels under a once-flag, so
 * building the instance, setup() and a direct setup_fpu() all end in the same fill.
 */
#include "dsplib/dsp/basic_mixing.h"

#include <mutex>

namespace ohm::dsp {

#define OHM_DSP_BASIC_MIXING_DEFINE(name) decltype(&BasicMixingFpu::name) BasicMixing::name = nullptr;
OHM_DSP_BASIC_MIXING_KERNELS(OHM_DSP_BASIC_MIXING_DEFINE)
#undef OHM_DSP_BASIC_MIXING_DEFINE

namespace {

std::once_flag table_filled;

void fill_table() {
#define OHM_DSP_BASIC_MIXING_FILL(name) BasicMixing::name = &BasicMixingFpu::name;
    OHM_DSP_BASIC_MIXING_KERNELS(OHM_DSP_BASIC_MIXING_FILL)
#undef OHM_DSP_BASIC_MIXING_FILL
}

} // namespace

BasicMixing& BasicMixing::use_instance() {
    static BasicMixing instance;
    return instance;
}

bool BasicMixing::is_ready() {
    // Asking builds the instance, which fills the table and sets _state, so even a first call
    // answers true.
    return use_instance()._state == 1;
}

void BasicMixing::setup() {
    use_instance().setup_internal();
}

BasicMixing::BasicMixing() {
    setup_fpu();
    _state = 1;
}

void BasicMixing::setup_internal() {
    if (_state != 1) {
        setup_fpu();
        _state = 1;
    }
}

void BasicMixing::setup_fpu() {
    std::call_once(table_filled, fill_table);
}

} // namespace ohm::dsp
