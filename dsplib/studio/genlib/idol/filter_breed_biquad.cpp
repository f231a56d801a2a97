#include "dsplib/studio/genlib/idol/filter_breed_biquad.h"

#include "dsplib/dsp/basic_mixing_fpu.h"
#include "dsplib/dsp/trans_s.h"

#include <cmath>
#include <complex>
#include <numbers>

#include <xmmintrin.h>

namespace ohm::studio::genlib::idol {

namespace {

constexpr double kLn100 = 4.605170185988092;
constexpr double kLn10Half = 1.151292546497023;
constexpr double kLn10OneAndHalf = 3.453877639491069;

} // namespace

FilterBreedBiquad::FilterBreedBiquad() {
    _svf.set_ramp_time(kRampLen);
    _gain_glide.set_inertia_time(double(0.005f));
    _gain_glide.force_val(1.0);
}

void FilterBreedBiquad::set_flavor(Type type, int nbr_stages) {
    _type = type;
    _nbr_stages = nbr_stages < 1 ? 1 : (nbr_stages > kMaxNbrStages ? kMaxNbrStages : nbr_stages);
    // Another response or stage count needs the biquads laid out anew, with
    // or without a clear.
    _update_flag = true;
    _rebuild_flag = true;
}

void FilterBreedBiquad::do_set_nbr_chn(int nbr_chn) {
    _nbr_chn = nbr_chn;
    // The update re-lays the sections without allocating.
    _svf.reserve(nbr_chn);
    _update_flag = true;
    _rebuild_flag = true;
}

void FilterBreedBiquad::do_set_sample_freq(double fs) {
    _sample_freq = fs;
    // No redesign is needed: the rate enters only in send_coefs and in the glide.
    _update_flag = true;
    _gain_glide.set_sample_freq(fs);
}

void FilterBreedBiquad::do_set_freq(double f) {
    _freq = f;
    _update_flag = true;
}

void FilterBreedBiquad::do_set_reso(double r) {
    _reso = r;
    _update_flag = true;
}

void FilterBreedBiquad::do_set_fatness(double x) {
    _fatness = x;
    _update_flag = true;
}

void FilterBreedBiquad::do_clear_buffers() {
    _svf.clear_buffers();
    _fresh_flag = true;
    _rebuild_flag = true;
}

void FilterBreedBiquad::design_proto_filter() {
    switch (_type) {
    case Type_LOW_PASS:
    case Type_HIGH_PASS:
        design_proto_filter_lhp();
        break;
    case Type_BAND_PASS:
        design_proto_filter_bp();
        break;
    case Type_PEAK:
        design_proto_filter_peak();
        break;
    case Type_NOTCH:
        design_proto_filter_notch();
        break;
    default:
        break;
    }
}

void FilterBreedBiquad::design_proto_filter_lhp() {
    const bool low = _type == Type_LOW_PASS;
    const int n = _nbr_stages;
    for (int k = 0; k < n; ++k) {
        // One stage gives 1.414; two give 1.848 and 0.765. The last section has the least damping,
        // which is why do_update_filter applies the resonance there.
        const float a1 = float(2.0 * std::cos(std::numbers::pi * double(2 * k + 1) / double(4 * n)));
        _proto_arr[k] = {low ? 1.0f : 0.0f, 0.0f, low ? 0.0f : 1.0f, 1.0f, a1, 1.0f};
    }
}

void FilterBreedBiquad::design_proto_filter_bp() {
    const double w = std::exp((1.0 - 2.0 * _reso) * kLn100);
    if (_reso < 0.5) {
        // The band [1/q, q] around the frequency, its lower edge at 10 Hz or above.
        // The edge stays below the frequency, so that the width is never
        // negative (q >= 1).
        const double q = (std::sqrt(w * w + 4.0) + w) * 0.5;
        const double lo = std::fmin(std::fmax(10.0 / bounded_freq(), 1.0 / q), 1.0);
        design_proto_filter_bp_normal(std::sqrt(q * lo), q - lo);
    } else {
        design_proto_filter_bp_normal(1.0, w);
    }
}

void FilterBreedBiquad::design_proto_filter_bp_normal(double w0, double bw) {
    const int n = _nbr_stages;
    const double inv = 1.0 / w0;
    const float c = float(inv * bw);
    const float inv2 = float(inv * inv);
    for (int i = 0; i < n / 2; ++i) {
        const double theta = std::numbers::pi * double(2 * i + 1) / double(2 * n);
        const std::complex<double> p(-std::cos(theta), std::sin(theta));
        std::complex<double> pj[2];
        dsp::TransS::conv_lp_pz_to_pb_pz(pj[0], pj[1], p, bw);
        // One complex pole stands for its conjugate too and yields two sections, so four stages
        // need two passes. Dividing by w0 once per power of s moves the centre from 1 to w0.
        for (int j = 0; j < 2; ++j) {
            _proto_arr[2 * i + j] = {
                0.0f, c, 0.0f, 1.0f, float(-2.0 * inv * pj[j].real()), float(inv * inv * std::norm(pj[j]))};
        }
    }
    // An odd count leaves one section over, built from the real pole -1.
    if (n % 2 != 0) {
        _proto_arr[n - 1] = {0.0f, c, 0.0f, 1.0f, c, inv2};
    }
}

void FilterBreedBiquad::design_proto_filter_peak() {
    const int n = _nbr_stages;
    // Each section lifts the frequency by 1 / g, all together by 100^r.
    const float g = float(std::exp(-kLn100 * _reso / double(n)));
    for (int k = 0; k < n; ++k) {
        // At s = j the numerator is j and the denominator g j. With two stages and resonance 1, g
        // is 0.1, so each section lifts by 10.
        _proto_arr[k] = {1.0f, 1.0f, 1.0f, 1.0f, g, 1.0f};
    }
}

void FilterBreedBiquad::design_proto_filter_notch() {
    // The numerator is zero at s = j. Damping falls from 1 to about 0.032 as resonance rises to 1,
    // which narrows the notch. Only section 0 is written, so this response goes with a stage count
    // of 1.
    _proto_arr[0] = {1.0f, 0.0f, 1.0f, 1.0f, float(std::exp(-kLn10OneAndHalf * _reso)), 1.0f};
}

double FilterBreedBiquad::compute_gain_target() const {
    const double r = _reso;
    const double x = _fatness;
    switch (_type) {
    case Type_LOW_PASS:
    case Type_HIGH_PASS:
        // Resonance 0 gives gain 1 whatever the fatness. At resonance 1 and fatness 0 the gain is
        // about 0.316, and fatness 1 brings it back to 1.
        return std::exp((x - 1.0) * r * kLn10Half);
    case Type_BAND_PASS:
        return double(float(std::exp((x + 0.5) * r * r * kLn100)));
    case Type_PEAK:
        // Fatness 0 cancels the lift of the peak sections, so the peak stays at unity and the rest
        // sinks; fatness 1 keeps the full lift.
        return std::exp((x - 1.0) * r * kLn100);
    default:
        return 1.0;
    }
}

void FilterBreedBiquad::relay_sections() {
    if (_svf.get_nbr_stages() != _nbr_stages || _svf.get_nbr_chn() != _nbr_chn) {
        _svf.set_config(_nbr_stages, _nbr_chn);
    }
}

double FilterBreedBiquad::bounded_freq() const {
    return bound_freq(_freq, kMinFreq, kMaxFreqRel * _sample_freq);
}

void FilterBreedBiquad::do_update_filter() {
    const int n = _nbr_stages;
    const bool lhp = _type == Type_LOW_PASS || _type == Type_HIGH_PASS;
    const bool reso_changed = _reso != _reso_old;
    const bool redesign = (_type >= Type_BAND_PASS && reso_changed) ||
                          (_type == Type_BAND_PASS && _reso < 0.5 && _freq != _freq_old) || _rebuild_flag ||
                          n != _nbr_stages_old;
    bool gain_due = _fatness != _fatness_old;
    bool reso_due = false;
    if (redesign) {
        if (_rebuild_flag) {
            relay_sections();
        }
        design_proto_filter();
        for (int i = 0; i < n; ++i) {
            _active_arr[i] = _proto_arr[i];
        }
        gain_due = true;
        reso_due = true;
    } else if (reso_changed) {
        gain_due = true;
        reso_due = true;
    }
    if (lhp && reso_due) {
        // Resonance 1 divides the last section's damping by 100.
        _active_arr[n - 1] = _proto_arr[n - 1];
        _active_arr[n - 1].a1 *= float(std::exp(-kLn100 * _reso));
    }
    if (gain_due) {
        _gain_target = compute_gain_target();
        // The gain works on the input: memories filled at the old gain ring
        // on without it. When the response changes too, a gain that falls
        // lands at once, before the response widens onto the louder input;
        // one that rises waits for the response to narrow first.
        _gain_wait = 0;
        if (_fresh_flag || (reso_changed && _gain_target < _gain_glide.get_val())) {
            _gain_glide.force_val(_gain_target);
        } else if (reso_changed) {
            _gain_glide.force_val(_gain_glide.get_val());
            _gain_wait = kRampLen;
        } else {
            _gain_glide.set_val(_gain_target);
        }
    }
    // Silent memories start on the new coefficients at once.
    send_coefs(!_fresh_flag);
    _fresh_flag = false;
    _freq_old = _freq;
    _reso_old = _reso;
    _fatness_old = _fatness;
    _nbr_stages_old = n;
    _update_flag = false;
    _rebuild_flag = false;
}

void FilterBreedBiquad::send_coefs(bool ramp) {
    const double t = std::tan(std::numbers::pi * bounded_freq() / _sample_freq);
    dsp::SvfCascade::Coefs coefs[kMaxNbrStages];
    for (int i = 0; i < _nbr_stages; ++i) {
        const AnalogSection& s = _active_arr[i];
        const float b[3] = {s.b0, s.b1, s.b2};
        const float a[3] = {s.a0, s.a1, s.a2};
        coefs[i] = dsp::SvfCascade::from_analog(b, a, t);
    }
    if (_type == Type_BAND_PASS) {
        balance_pairs(coefs, t);
    }
    for (int i = 0; i < _nbr_stages; ++i) {
        _svf.set_stage(i, coefs[i], ramp);
    }
}

void FilterBreedBiquad::balance_pairs(dsp::SvfCascade::Coefs coefs[], double t) const {
    // The two sections of a band-pass pair share the numerator s^2 between
    // them. Given as s and s, one section of a wide band may peak thousands
    // of times louder than the cascade, which then shows as soon as the
    // other one moves. Of s and s, s^2 and 1, 1 and s^2, the split whose
    // sections peak least is taken, the gain shared so that both peak alike.
    for (int i = 0; i + 1 < _nbr_stages; i += 2) {
        const AnalogSection& sa = _active_arr[i];
        const AnalogSection& sb = _active_arr[i + 1];
        // Whole numerator c^2 s^2, over a0 = 1 for both.
        const double num = double(sa.b1) * double(sb.b1);
        const double qa = std::sqrt(double(sa.a0) * sa.a2) / sa.a1;
        const double qb = std::sqrt(double(sb.a0) * sb.a2) / sb.a1;
        // Peaks of unit numerators 1, s and s^2 over each denominator.
        auto peaks = [](const AnalogSection& s, double q, double pk[3]) {
            const double res = q > std::numbers::sqrt2 * 0.5 ? q / std::sqrt(1.0 - 0.25 / (q * q)) : 1.0;
            pk[0] = res / s.a0;
            pk[1] = 1.0 / s.a1;
            pk[2] = res / s.a2;
        };
        double pa[3];
        double pb[3];
        peaks(sa, qa, pa);
        peaks(sb, qb, pb);
        int best = 1;
        for (int p = 0; p < 3; p += 2) {
            if (pa[p] * pb[2 - p] < pa[best] * pb[2 - best]) {
                best = p;
            }
        }
        // Section a takes s^best, b s^(2 - best); the product keeps num.
        const double ka = std::sqrt(std::fabs(num) * pb[2 - best] / pa[best]);
        const double kb = num / ka;
        float ba[3] = {0.0f, 0.0f, 0.0f};
        float bb[3] = {0.0f, 0.0f, 0.0f};
        ba[best] = float(ka);
        bb[2 - best] = float(kb);
        const float aa[3] = {sa.a0, sa.a1, sa.a2};
        const float ab[3] = {sb.a0, sb.a1, sb.a2};
        coefs[i] = dsp::SvfCascade::from_analog(ba, aa, t);
        coefs[i + 1] = dsp::SvfCascade::from_analog(bb, ab, t);
    }
}

void FilterBreedBiquad::do_process_block(float* const* dst_arr, const float* const* src_arr, long pos_beg,
                                         long pos_end) {
    if (apply_gain(dst_arr, src_arr, pos_beg, pos_end)) {
        _svf.process_block(dst_arr, dst_arr, pos_beg, pos_end);
    } else {
        _svf.process_block(dst_arr, src_arr, pos_beg, pos_end);
    }
}

bool FilterBreedBiquad::apply_gain(float* const* dst_arr, const float* const* src_arr, long pos_beg, long pos_end) {
    const long len = pos_end - pos_beg;
    const float g0 = float(_gain_glide.get_val());
    _gain_glide.tick(len);
    const float g1 = float(_gain_glide.get_val());
    if (_gain_wait > 0) {
        // The glide starts with the block after the wait.
        _gain_wait -= len;
        if (_gain_wait <= 0) {
            _gain_wait = 0;
            _gain_glide.set_val(_gain_target);
        }
    }
    if (g0 == 1.0f && g1 == 1.0f) {
        return false;
    }
    for (int c = 0; c < _nbr_chn; ++c) {
        if (dst_arr[c] != src_arr[c]) {
            dsp::BasicMixingFpu::copy_1_1(dst_arr[c] + pos_beg, src_arr[c] + pos_beg, len);
        }
    }
    const long len4 = len & ~3L;
    const float step = (g1 - g0) / float(len);
    const __m128 g0v = _mm_set1_ps(g0);
    const __m128 stepv = _mm_set1_ps(step);
    const __m128 four = _mm_set1_ps(4.0f);
    for (int c = 0; c < _nbr_chn; ++c) {
        float* const buf = dst_arr[c] + pos_beg;
        if (g0 == g1) {
            for (long i = 0; i < len4; i += 4) {
                _mm_storeu_ps(buf + i, _mm_mul_ps(_mm_loadu_ps(buf + i), g0v));
            }
            if (len4 < len) {
                dsp::BasicMixingFpu::scale_1_v(buf + len4, len - len4, g0);
            }
        } else {
            // Sample i of the block takes g0 + i step.
            __m128 idx = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
            for (long i = 0; i < len4; i += 4) {
                const __m128 g = _mm_add_ps(g0v, _mm_mul_ps(idx, stepv));
                _mm_storeu_ps(buf + i, _mm_mul_ps(_mm_loadu_ps(buf + i), g));
                idx = _mm_add_ps(idx, four);
            }
            if (len4 < len) {
                dsp::BasicMixingFpu::scale_1_vlr(buf + len4, len - len4, g0 + float(len4) * step, g1);
            }
        }
    }
    return true;
}

} // namespace ohm::studio::genlib::idol
