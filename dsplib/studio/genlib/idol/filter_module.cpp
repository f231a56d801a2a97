/*
 * Holds five filter engines by value and runs one of them through a base pointer. Rate and channel
 * count go to all five, so any of them can be selected later without a new setup. Frequency,
 * resonance and fatness go only to the selected one, and are stored here so that set_type can pass
 * them on to the next. Each processing call applies pending setting changes once, then feeds the
 * breed chunks of at most 64 samples.
 */
#include "dsplib/studio/genlib/idol/filter_module.h"

#include "dsplib/archi/flush_denormals_scope.h"

#include <cmath>

namespace ohm::studio::genlib::idol {

namespace {

// One row of the table below, which set_type indexes by type - IdolType_LOW_PASS_1. The rows must
// follow the enum's order: offset 4 gives a high-pass with 2 stages. The static_assert checks the
// number of rows, not their order.
struct BiquadFlavor {
    FilterBreedBiquad::Type type;
    int nbr_stages;
};

// clang-format off
constexpr BiquadFlavor kBiquadFlavors[] = {
    {FilterBreedBiquad::Type_LOW_PASS, 1},  {FilterBreedBiquad::Type_LOW_PASS, 2},  {FilterBreedBiquad::Type_LOW_PASS, 4},
    {FilterBreedBiquad::Type_HIGH_PASS, 1}, {FilterBreedBiquad::Type_HIGH_PASS, 2}, {FilterBreedBiquad::Type_HIGH_PASS, 4},
    {FilterBreedBiquad::Type_BAND_PASS, 1}, {FilterBreedBiquad::Type_BAND_PASS, 2}, {FilterBreedBiquad::Type_BAND_PASS, 4},
    {FilterBreedBiquad::Type_PEAK, 1},      {FilterBreedBiquad::Type_PEAK, 2},
    {FilterBreedBiquad::Type_NOTCH, 1},
};
// clang-format on

static_assert(sizeof(kBiquadFlavors) / sizeof(kBiquadFlavors[0]) == IdolType_NOTCH_1 - IdolType_LOW_PASS_1 + 1);

} // namespace

FilterModule::FilterModule() {
    // 256 floats, four for each sample of a chunk. Sized before the address is handed out, since a
    // resize can move the storage.
    _tmp_buf.resize(4 * kChunk);
    for_each_breed([this](FilterBreedInterface& b) { b.set_tmp_buf(_tmp_buf.data()); });
    set_sample_freq(44100.0);
    set_nbr_chn(1);
    // _type starts at IdolType_NBR_ELT, so this call gets past the same-type test and gives
    // _breed_ptr its first target. The setters and process_block dereference that pointer without
    // a check.
    set_type(IdolType_MOOG_CLASSIC);
}

void FilterModule::set_sample_freq(double fs) {
    if (!(std::isfinite(fs) && fs > 0.0)) {
        return;
    }
    for_each_breed([fs](FilterBreedInterface& b) { b.set_sample_freq(fs); });
    _sample_freq = fs;
}

void FilterModule::set_nbr_chn(int nbr_chn) {
    if (nbr_chn < 0) {
        return;
    }
    for_each_breed([nbr_chn](FilterBreedInterface& b) { b.set_nbr_chn(nbr_chn); });
    _nbr_chn = nbr_chn;
}

void FilterModule::set_type(IdolType type) {
    if (type == _type) {
        return;
    }
    FilterBreedInterface* breed = _breed_ptr;
    if (type == IdolType_MOOG_CLASSIC) {
        breed = &_moog_classic;
    } else if (type == IdolType_SQUEEZER_BYPASS) {
        breed = &_squeezer_bypass;
    } else if (type == IdolType_SQUEEZER_DEFECT) {
        breed = &_squeezer_defect;
    } else if (type >= IdolType_LOW_PASS_1 && type <= IdolType_NOTCH_1) {
        const BiquadFlavor& f = kBiquadFlavors[type - IdolType_LOW_PASS_1];
        // One biquad object serves all twelve of these types, so its flavor is set even when it is
        // already the running breed.
        _biquad.set_flavor(f.type, f.nbr_stages);
        breed = &_biquad;
    } else if (type == IdolType_COMB_POS || type == IdolType_COMB_NEG) {
        _comb.set_flavor(type == IdolType_COMB_POS ? FilterBreedComb::Polarity_POS : FilterBreedComb::Polarity_NEG);
        breed = &_comb;
    }
    // Settings first: the clear then starts the breed on them, where
    // clearing first would let it glide from whatever it last ran with.
    _breed_ptr = breed;
    _breed_ptr->set_freq(_freq);
    _breed_ptr->set_reso(_reso);
    _breed_ptr->set_fatness(_fatness);
    _breed_ptr->clear_buffers();
    _type = type;
}

void FilterModule::set_freq(double f) {
    _breed_ptr->set_freq(f);
    _freq = f;
}

void FilterModule::set_reso(double r) {
    // Clamped before it is stored, so the getter and a breed selected later see the value the
    // current breed got.
    _reso = FilterBreedInterface::clamp_unit(r);
    _breed_ptr->set_reso(_reso);
}

void FilterModule::set_fatness(double x) {
    _fatness = FilterBreedInterface::clamp_unit(x);
    _breed_ptr->set_fatness(_fatness);
}

void FilterModule::process_block(float* const* dst_arr, const float* const* src_arr, long pos_beg, long pos_end) {
    if (pos_end <= pos_beg) {
        return;
    }
    FlushDenormalsScope flush;
    if (_breed_ptr->is_update_needed()) {
        _breed_ptr->update_filter();
    }
    for (long pos = pos_beg; pos < pos_end; pos += kChunk) {
        // The last chunk is cut at pos_end: 0 to 150 runs as 0-64, 64-128 and 128-150.
        _breed_ptr->process_block(dst_arr, src_arr, pos, pos_end - pos < kChunk ? pos_end : pos + kChunk);
    }
}

} // namespace ohm::studio::genlib::idol
