#pragma once

#include "dsplib/archi/flush_denormals_scope.h"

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

    // A float in lane 0 of a vector, the other lanes unused: the ladder's
    // scalar arithmetic in the vector unit, so that min, max and abs need
    // no branch and no trip through the integer registers.
    struct Ss {
        __m128 v;

        static Ss of(float f) { return {_mm_set_ss(f)}; }
        static Ss load(const float* p) { return {_mm_load_ss(p)}; }
        float f() const { return _mm_cvtss_f32(v); }
        void store(float* p) const { _mm_store_ss(p, v); }

        friend Ss operator+(Ss a, Ss b) { return {_mm_add_ss(a.v, b.v)}; }
        friend Ss operator-(Ss a, Ss b) { return {_mm_sub_ss(a.v, b.v)}; }
        friend Ss operator*(Ss a, Ss b) { return {_mm_mul_ss(a.v, b.v)}; }
        static Ss min(Ss a, Ss b) { return {_mm_min_ss(a.v, b.v)}; }
        static Ss max(Ss a, Ss b) { return {_mm_max_ss(a.v, b.v)}; }
        static Ss abs(Ss a) { return {_mm_andnot_ps(_mm_set_ss(-0.0f), a.v)}; }
    };

    // What the hook of a step works with: the shaped feedback s, the
    // step's feedback gain k and input coefficient b, the input u and the
    // other terms of the first two stages, c0 = b u + b x[-1] - a y'0 and
    // c1 = b y'0 - a y'1.
    struct Feed {
        Ss s;
        Ss k;
        Ss b;
        Ss u;
        Ss c0;
        Ss c1;
    };

    // Hook of a plain ladder: the feedback k s as it is, the third stage's
    // memory passes.
    struct NoHook {
        // The ladder input x = u - k s and the first two stages' outputs,
        // y0 = b x + ... = c0 - (b k) s straight from s, y1 = b y0 + c1.
        void feed(const Feed& f, Ss& x, Ss& y0, Ss& y1) const {
            x = f.u - f.k * f.s;
            y0 = f.c0 - (f.b * f.k) * f.s;
            y1 = y0 * f.b + f.c1;
        }
        Ss stage2(Ss y2) const { return y2; }
    };

    // The state of a run of samples, held in registers.
    class Runner {
    public:
        explicit Runner(const FilterMoogSse& f)
            : _y{Ss::of(f._stage_arr[0]), Ss::of(f._stage_arr[1]), Ss::of(f._stage_arr[2]), Ss::of(f._stage_arr[3])},
              _in_old(Ss::of(f._in_old)), _shaper_in(Ss::of(f._shaper_in)), _gain_cur(Ss::of(f._gain_cur)),
              _gain_smooth(Ss::of(f._gain_smooth)) {
            set_coefs({f._fdbk, f._coef_a, f._coef_b, f._gain_tgt});
        }

        void set_coefs(const Coefs& k) {
            _fdbk = Ss::of(k.fdbk);
            _a = Ss::of(k.a);
            _b = Ss::of(k.b);
            _gain_tgt = Ss::of(k.gain_tgt);
        }
        Coefs coefs() const { return {_fdbk.f(), _a.f(), _b.f(), _gain_tgt.f()}; }

        // One sample through the ladder. The hook turns the shaped feedback
        // into the ladder input and may move the third stage's memory before
        // the stages read it. The sums are grouped so that the chain from
        // one sample's last stage to the next one's stays short; each memory
        // is limited on its own, as soon as it is known.
        template <class Hook>
        Ss step(Ss u, const Hook& hook) {
            _gain_cur = (_gain_tgt - _gain_cur) * _gain_smooth + _gain_cur;

            const Ss l0 = limit(_y[0]);
            const Ss l1 = limit(_y[1]);
            const Ss l2 = limit(hook.stage2(_y[2]));
            const Ss l3 = limit(_y[3]);
            const Ss b = _b;
            const Ss a = _a;
            const Ss c0 = (_in_old * b - a * l0) + u * b;
            const Ss c1 = l0 * b - a * l1;
            const Ss c2 = l1 * b - a * l2;
            const Ss c3 = l2 * b - a * l3;

            // Feedback shaper on the last stage, offset by 1/8; 0.138671875
            // is its value at 1/8, so a silent ladder feeds back 0.
            const Ss e = clamp1(_shaper_in);
            const Ss s = (Ss::abs(e) - e * e) * e + (e - Ss::of(0.138671875f));

            Ss x;
            Ss y0;
            Ss y1;
            hook.feed(Feed{s, _fdbk, b, u, c0, c1}, x, y0, y1);
            const Ss y2 = y1 * b + c2;
            const Ss y2b = y2 * b;
            const Ss y3 = y2b + c3;
            _shaper_in = y2b + (c3 + Ss::of(0.125f));
            _y[0] = y0;
            _y[1] = y1;
            _y[2] = y2;
            _y[3] = y3;
            _in_old = x;
            return _gain_cur * y3;
        }

        void store(FilterMoogSse& f) const {
            for (int i = 0; i < 4; ++i) {
                f._stage_arr[i] = _y[i].f();
            }
            f._in_old = _in_old.f();
            f._shaper_in = _shaper_in.f();
            f._gain_cur = _gain_cur.f();
            f._fdbk = _fdbk.f();
            f._coef_a = _a.f();
            f._coef_b = _b.f();
            f._gain_tgt = _gain_tgt.f();
        }

    private:
        static Ss clamp1(Ss v) { return Ss::min(Ss::max(v, Ss::of(-1.0f)), Ss::of(1.0f)); }

        // Beyond +-1 a memory is pulled back by half the square of the
        // excess; the excess is held to +-1, so the curve levels off at
        // +-1.5 instead of turning back.
        static Ss limit(Ss y) {
            const Ss c = clamp1(y);
            const Ss d = clamp1(y - c);
            return (c + d) - Ss::of(0.5f) * d * Ss::abs(d);
        }

        Ss _y[4];
        Ss _in_old;
        Ss _shaper_in;
        Ss _gain_cur;
        Ss _gain_smooth;
        Ss _fdbk;
        Ss _a;
        Ss _b;
        Ss _gain_tgt;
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
            r.step(Ss::load(src + i), hook).store(dst + i);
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
            r.step(Ss::load(data + i), hook).store(data + i);
        }
        r.store(*this);
        _freq = f;
    }

    // True when no state value is a denormal or a negative zero.
    bool check_denormal() const;

private:
    float _stage_arr[4];
    float _in_old;
    // The last stage plus 1/8, as the shaper takes it next.
    float _shaper_in;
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
