#pragma once

#include "dsplib/aligned_array.h"

namespace ohm::dsp {

// Cascades of up to four trapezoidal state-variable sections over any
// number of channels. A section's memories are its band and low outputs,
// which keep their meaning when the tuning moves; so a coefficient change
// can ramp (the tuning geometrically, damping and mix linearly) and every
// step on the way is a stable filter, without the bursts of a direct form
// whose coefficients are interpolated.
class SvfCascade {
public:
    static constexpr int kMaxNbrStages = 4;
    static constexpr int kDefaultRampLen = 64;

    // Output m0 x + m1 band + m2 low of a section whose low output is
    // 1 / (S^2 + k S + 1), S the bilinear transform's s over the tuning,
    // g = tan(w / 2) of the tuning w in radians per sample. g > 0, k >= 0.
    struct Coefs {
        double g = 1.0;
        double k = 2.0;
        double m0 = 1.0;
        double m1 = 0.0;
        double m2 = 0.0;
    };

    // The section (b0 + b1 s + b2 s^2) / (a0 + a1 s + a2 s^2), with s = j at
    // the frequency whose tan(pi f / fs) is t. a0 and a2 are positive.
    static Coefs from_analog(const float b[3], const float a[3], double t);

    SvfCascade();
    SvfCascade(const SvfCascade&) = delete;
    SvfCascade& operator=(const SvfCascade&) = delete;

    // Room for nbr_chn channels; allocates, nothing shrinks.
    void reserve(int nbr_chn);
    // Allocates only beyond the reserved channels. Stages and channels
    // common to both configurations keep their coefficients and memories;
    // new stages pass their input through until a coefficient change fades
    // them in.
    void set_config(int nbr_stages, int nbr_chn);
    // A ramp under way keeps its pace; later ones take nbr_spl samples.
    void set_ramp_time(int nbr_spl);
    // With ramp, the section moves from where it is to c over the ramp
    // time; a change during a ramp starts afresh from the point reached.
    void set_stage(int stage, const Coefs& c, bool ramp);
    // Samples pos_beg to pos_end - 1 of every channel; dst may be src. A
    // channel whose memories turn inf or NaN is cleared after the call.
    void process_block(float* const* dst_arr, const float* const* src_arr, long pos_beg, long pos_end);
    // Memories 0; a ramp under way lands on its target.
    void clear_buffers();

    int get_nbr_stages() const { return _nbr_stages; }
    int get_nbr_chn() const { return _nbr_chn; }

private:
    static constexpr long kMaxChunk = 64;
    static constexpr int kNbrMix = 9;

    struct Stage {
        Coefs cur;
        Coefs target;
        double g_mul = 1.0;
        double k_step = 0.0;
        double m_step[3] = {};
        int ramp_rem = 0;
        // Still a pass-through that no change reached: its first ramp takes
        // the tuning at once and fades only the mix.
        bool fresh = true;
    };

    void process_chunk(float* const* dst_arr, const float* const* src_arr, long pos, long n);
    static void to_mix(float c[kNbrMix], const Coefs& k);
    static double heard(const Coefs& k);
    template <int N, bool ramp>
    static void run_stages(float* dst, const float* src, long n, float* mem, const float* const coef[],
                           const long stride[]);

    Stage _stage_arr[kMaxNbrStages];
    // Band and low memories (twice the outputs' last values), per channel
    // and stage.
    AlignedArray<float> _mem;
    int _nbr_stages = 0;
    int _nbr_chn = 0;
    int _ramp_len = kDefaultRampLen;
    // Per-sample coefficients of the ramping stages for one chunk.
    float _ramp_buf[kMaxNbrStages][kMaxChunk * kNbrMix] = {};
};

} // namespace ohm::dsp
