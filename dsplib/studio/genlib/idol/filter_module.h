#pragma once

#include "dsplib/aligned_array.h"
#include "dsplib/studio/genlib/idol/filter_breed_biquad.h"
#include "dsplib/studio/genlib/idol/filter_breed_comb.h"
#include "dsplib/studio/genlib/idol/filter_breed_moog_classic.h"
#include "dsplib/studio/genlib/idol/filter_breed_squeezer.h"
#include "dsplib/studio/genlib/idol/idol_type.h"

namespace ohm::studio::genlib::idol {

// A multimode filter: one of each breed, the type choosing which one runs.
// Every breed follows the rate and the channel count; the one selected gets
// frequency, resonance and fatness. Any block length, run in chunks of 64.
class FilterModule {
public:
    // One channel of the Moog classic at 44100 Hz, 1000 Hz, resonance 0,
    // fatness 1.
    FilterModule();
    virtual ~FilterModule() = default;
    FilterModule(const FilterModule&) = delete;
    FilterModule& operator=(const FilterModule&) = delete;

    // Rates that are not finite and positive are refused.
    void set_sample_freq(double fs);
    // Negative counts are refused.
    void set_nbr_chn(int nbr_chn);
    // A new type clears the chosen breed and brings it up to date; the same
    // type does nothing. Types outside the table keep the current breed.
    void set_type(IdolType type);
    void set_freq(double f);
    // Both held to 0 .. 1, NaN to 0.
    void set_reso(double r);
    void set_fatness(double x);

    IdolType get_type() const { return IdolType(_type); }
    int get_nbr_chn() const { return _nbr_chn; }
    double get_sample_freq() const { return _sample_freq; }
    double get_freq() const { return _freq; }
    double get_reso() const { return _reso; }
    double get_fatness() const { return _fatness; }
    bool is_using_reso() const { return _breed_ptr->is_using_reso(); }
    bool is_using_fatness() const { return _breed_ptr->is_using_fatness(); }

    // Samples pos_beg to pos_end - 1 of every channel, channel c from
    // src_arr[c] to dst_arr[c] (which may be the same buffer). Settings
    // made since the last call take effect at its start.
    void process_block(float* const* dst_arr, const float* const* src_arr, long pos_beg, long pos_end);
    void clear_buffers() { _breed_ptr->clear_buffers(); }

private:
    static constexpr long kChunk = 64;

    FilterBreedInterface* _breed_ptr = nullptr;
    FilterBreedMoogClassic _moog_classic;
    FilterBreedSqueezer<dsp::FilterSqueezerOpBypass> _squeezer_bypass;
    FilterBreedSqueezer<dsp::FilterSqueezerOpDefect> _squeezer_defect;
    FilterBreedBiquad _biquad;
    FilterBreedComb _comb;
    AlignedArray<float> _tmp_buf;
    int _nbr_chn = 0;
    int _type = IdolType_NBR_ELT;
    double _sample_freq = 44100.0;
    double _freq = 1000.0;
    double _reso = 0.0;
    double _fatness = 1.0;

    // In member order.
    template <class F>
    void for_each_breed(F f) {
        f(_moog_classic);
        f(_squeezer_bypass);
        f(_squeezer_defect);
        f(_biquad);
        f(_comb);
    }
};

} // namespace ohm::studio::genlib::idol
