#pragma once

#include "dsplib/math/cst_sse.h"
#include "engine/dsp/flush_denormals_scope.h"

#include <xmmintrin.h>

namespace ohm::dsp {

// One channel of a four-pole resonant ladder low-pass: four bilinear
// one-poles in series, feedback from the last stage through an asymmetric
// shaper, a soft limit on every stage memory and an output gain that makes
// up for the level high resonance takes away. Settings take effect at the
// next update_coef (or per sample in the gliding calls).
class alignas(16) FilterMoogSse {
public:
    struct Coefs {
        float fdbk;
        float a;
        float b;
        float gain_tgt;
    };

    // Hook of a plain ladder: the feedback and the stage memories pass.
    struct NoHook {
        float feedback(float fb) const { return fb; }
        __m128 stages(__m128 y) const { return y; }
    };

    // The state of a run of samples, held in registers.
    class Runner {
    public:
        explicit Runner(const FilterMoogSse& f)
            : _y(_mm_load_ps(f._stage_arr)), _in_old(f._in_old), _gain_cur(f._gain_cur),
              _gain_smooth(f._gain_smooth), _k{f._fdbk, f._coef_a, f._coef_b, f._gain_tgt} {}

        void set_coefs(const Coefs& k) { _k = k; }
        const Coefs& coefs() const { return _k; }

        // One sample through the ladder. The hook may move the shaped
        // feedback and the stage memories before the stages read them.
        template <class Hook>
        float step(float u, const Hook& hook) {
            using math::CstSse;
            _gain_cur = (_k.gain_tgt - _gain_cur) * _gain_smooth + _gain_cur;

            float y[4];
            _mm_storeu_ps(y, _y);
            float e = y[3] + 0.125f;
            e = e < -1.0f ? -1.0f : (e > 1.0f ? 1.0f : e);
            const float ae = e < 0.0f ? -e : e;
            const float s = ((ae - e * e) * e + e) - 0.138671875f;
            const float x = u - hook.feedback(_k.fdbk * s);

            // Beyond +-1 a memory is pulled back by half the square of the
            // excess; the excess is held to +-1, so the curve levels off at
            // +-1.5 instead of turning back.
            const __m128 ym = hook.stages(_y);
            const __m128 c = _mm_min_ps(_mm_max_ps(ym, CstSse::_one_neg), CstSse::_one);
            __m128 d = _mm_sub_ps(ym, c);
            d = _mm_min_ps(_mm_max_ps(d, CstSse::_one_neg), CstSse::_one);
            const __m128 dd = _mm_mul_ps(_mm_mul_ps(CstSse::_half, d), _mm_and_ps(d, CstSse::_mask_abs));
            float l[4];
            _mm_storeu_ps(l, _mm_sub_ps(_mm_add_ps(c, d), dd));

            const float b = _k.b;
            const float a = _k.a;
            const float y0 = (_in_old + x) * b - a * l[0];
            const float y1 = (y0 + l[0]) * b - a * l[1];
            const float y2 = (y1 + l[1]) * b - a * l[2];
            const float y3 = (y2 + l[2]) * b - a * l[3];
            _y = _mm_setr_ps(y0, y1, y2, y3);
            _in_old = x;
            return _gain_cur * y3;
        }

        void store(FilterMoogSse& f) const {
            _mm_store_ps(f._stage_arr, _y);
            f._in_old = _in_old;
            f._gain_cur = _gain_cur;
            f._fdbk = _k.fdbk;
            f._coef_a = _k.a;
            f._coef_b = _k.b;
            f._gain_tgt = _k.gain_tgt;
        }

    private:
        __m128 _y;
        float _in_old;
        float _gain_cur;
        float _gain_smooth;
        Coefs _k;
    };

    FilterMoogSse();

    // Zeroes the stage memories and the previous input; the smoothed output
    // gain keeps gliding to its target.
    void clear_buffers();

    // Rate the filter runs at, Hz; recomputes nothing.
    void set_sample_freq(float rate) {
        _sample_freq = rate;
        _gain_smooth = 1378.125f / rate;
    }
    // Cutoff, Hz; recomputes nothing.
    void set_freq(float freq) { _freq = freq; }
    // Resonance as the feedback uses it (the owner maps its control first).
    void set_reso(float reso) { _reso = reso; }
    float get_sample_freq() const { return _sample_freq; }
    float get_freq() const { return _freq; }
    float get_reso() const { return _reso; }
    Coefs get_coefs() const { return {_fdbk, _coef_a, _coef_b, _gain_tgt}; }

    // Exact coefficients from the stored cutoff, rate and resonance.
    void update_coef();
    // Per-sample coefficients for the cutoff freq without a tangent call,
    // stored with the cutoff (the feedback runs 12/11 of the exact one's).
    void update_coef_fast(float freq);
    Coefs compute_coef_fast(float freq) const;

    // nbr_spl <= 0 does nothing.
    void process_block(float* dst, const float* src, long nbr_spl) { run(dst, src, nbr_spl, NoHook()); }
    void process_block(float* data, long nbr_spl) { run(data, data, nbr_spl, NoHook()); }
    // Sample i first takes the cutoff freq_arr[i] (fast coefficients).
    void process_block_fm(float* dst, const float* src, const float* freq_arr, long nbr_spl);
    // In place, the cutoff going in a line from f0 to f1: sample i takes
    // f0 + (i + 1) (f1 - f0) / nbr_spl (fast coefficients).
    void process_block_ramp(float* data, long nbr_spl, double f0, double f1) {
        run_ramp(data, nbr_spl, f0, f1, NoHook());
    }

    template <class Hook>
    void run(float* dst, const float* src, long nbr_spl, const Hook& hook) {
        FlushDenormalsScope flush;
        Runner r(*this);
        for (long i = 0; i < nbr_spl; ++i) {
            dst[i] = r.step(src[i], hook);
        }
        r.store(*this);
    }

    template <class Hook>
    void run_ramp(float* data, long nbr_spl, double f0, double f1, const Hook& hook) {
        if (nbr_spl <= 0) {
            return;
        }
        FlushDenormalsScope flush;
        Runner r(*this);
        const double inc = (f1 - f0) / double(nbr_spl);
        double g = f0;
        float f = _freq;
        for (long i = 0; i < nbr_spl; ++i) {
            g += inc;
            f = float(g);
            r.set_coefs(compute_coef_fast(f));
            data[i] = r.step(data[i], hook);
        }
        r.store(*this);
        _freq = f;
    }

    // True when no state value is a denormal or a negative zero.
    bool check_denormal() const;

private:
    float _stage_arr[4];
    float _in_old;
    float _fdbk;
    float _coef_a;
    float _coef_b;
    float _gain_tgt;
    float _gain_cur;
    float _gain_smooth;
    float _sample_freq;
    float _freq;
    float _reso;
};

} // namespace ohm::dsp
