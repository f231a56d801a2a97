#include "dsplib/dsp/svf_cascade.h"

#include "dsplib/archi/flush_denormals_scope.h"

#include <algorithm>
#include <cmath>

namespace ohm::dsp {

SvfCascade::Coefs SvfCascade::from_analog(const float b[3], const float a[3], double t) {
    const double a0 = a[0];
    const double a2 = a[2];
    const double sq = std::sqrt(a0 * a2);
    Coefs c;
    c.g = t * std::sqrt(a0 / a2);
    c.k = double(a[1]) / sq;
    const double hp = double(b[2]) / a2;
    const double bp = double(b[1]) / sq;
    const double lp = double(b[0]) / a0;
    // The high output is x - k band - low.
    c.m0 = hp;
    c.m1 = bp - c.k * hp;
    c.m2 = lp - hp;
    return c;
}

SvfCascade::SvfCascade() {
    set_config(1, 1);
}

void SvfCascade::reserve(int nbr_chn) {
    const long len = long(nbr_chn) * kMaxNbrStages * 2;
    if (nbr_chn < 0 || len <= _mem.size()) {
        return;
    }
    AlignedArray<float> mem;
    mem.resize(len);
    if (mem.size() != len) {
        return;
    }
    std::fill(mem.data(), mem.data() + len, 0.0f);
    std::copy(_mem.data(), _mem.data() + _mem.size(), mem.data());
    _mem.swap(mem);
}

void SvfCascade::set_config(int nbr_stages, int nbr_chn) {
    if (nbr_stages < 0 || nbr_stages > kMaxNbrStages || nbr_chn < 0) {
        return;
    }
    reserve(nbr_chn);
    if (long(nbr_chn) * kMaxNbrStages * 2 > _mem.size()) {
        return;
    }
    // Channels that come back start silent.
    for (long i = long(_nbr_chn) * kMaxNbrStages * 2; i < long(nbr_chn) * kMaxNbrStages * 2; ++i) {
        _mem[i] = 0.0f;
    }
    _nbr_chn = nbr_chn;
    for (int s = nbr_stages; s < kMaxNbrStages; ++s) {
        _stage_arr[s] = Stage();
        for (int c = 0; c < _nbr_chn; ++c) {
            _mem[(long(c) * kMaxNbrStages + s) * 2] = 0.0f;
            _mem[(long(c) * kMaxNbrStages + s) * 2 + 1] = 0.0f;
        }
    }
    _nbr_stages = nbr_stages;
}

void SvfCascade::set_ramp_time(int nbr_spl) {
    if (nbr_spl > 0) {
        _ramp_len = nbr_spl;
    }
}

void SvfCascade::set_stage(int stage, const Coefs& c, bool ramp) {
    if (stage < 0 || stage >= _nbr_stages) {
        return;
    }
    Stage& s = _stage_arr[stage];
    s.target = c;
    if (s.fresh) {
        s.cur.g = c.g;
        s.cur.k = c.k;
        s.fresh = false;
    }
    if (!ramp) {
        s.cur = c;
        s.ramp_rem = 0;
        return;
    }
    const double inv = 1.0 / double(_ramp_len);
    s.g_mul = std::pow(c.g / s.cur.g, inv);
    s.k_step = (c.k - s.cur.k) * inv;
    s.m_step[0] = (c.m0 - s.cur.m0) * inv;
    s.m_step[1] = (c.m1 - s.cur.m1) * inv;
    s.m_step[2] = (c.m2 - s.cur.m2) * inv;
    s.ramp_rem = _ramp_len;
}

void SvfCascade::clear_buffers() {
    std::fill(_mem.data(), _mem.data() + _mem.size(), 0.0f);
    for (Stage& s : _stage_arr) {
        if (s.ramp_rem > 0) {
            s.cur = s.target;
            s.ramp_rem = 0;
        }
    }
}

// How loud the memories are heard in the output.
double SvfCascade::heard(const Coefs& k) {
    return std::sqrt(k.m1 * k.m1 + k.m2 * k.m2);
}

void SvfCascade::to_mix(float c[kNbrMix], const Coefs& k) {
    // With v1 = a1 ic1 + a2 (x - ic2) and v2 = ic2 + a2 ic1 + a3 (x - ic2):
    // ic1' = 2 v1 - ic1, ic2' = 2 v2 - ic2, y = m0 x + m1 v1 + m2 v2.
    const double a1 = 1.0 / (1.0 + k.g * (k.g + k.k));
    const double a2 = k.g * a1;
    const double a3 = k.g * a2;
    c[0] = float(2.0 * a1 - 1.0);
    c[1] = float(-2.0 * a2);
    c[2] = float(2.0 * a2);
    c[3] = float(1.0 - 2.0 * a3);
    c[4] = float(k.m1 * a1 + k.m2 * a2);
    c[5] = float(k.m2 * (1.0 - a3) - k.m1 * a2);
    c[6] = float(k.m0 + k.m1 * a2 + k.m2 * a3);
    c[7] = float(2.0 * a3);
    c[8] = 1.0f;
}

void SvfCascade::process_block(float* const* dst_arr, const float* const* src_arr, long pos_beg, long pos_end) {
    if (_nbr_chn == 0) {
        return;
    }
    FlushDenormalsScope flush;
    for (long pos = pos_beg; pos < pos_end; pos += kMaxChunk) {
        process_chunk(dst_arr, src_arr, pos, std::min(kMaxChunk, pos_end - pos));
    }
}

void SvfCascade::process_chunk(float* const* dst_arr, const float* const* src_arr, long pos, long n) {
    // Coefficients of each stage for this chunk: one set, or one per sample
    // while it ramps.
    float steady[kMaxNbrStages][kNbrMix];
    const float* coef[kMaxNbrStages];
    long stride[kMaxNbrStages];
    for (int st = 0; st < _nbr_stages; ++st) {
        Stage& s = _stage_arr[st];
        if (s.ramp_rem == 0) {
            to_mix(steady[st], s.cur);
            coef[st] = steady[st];
            stride[st] = 0;
            continue;
        }
        float* buf = _ramp_buf[st];
        double heard_old = heard(s.cur);
        for (long i = 0; i < n; ++i) {
            if (s.ramp_rem > 0) {
                --s.ramp_rem;
                if (s.ramp_rem == 0) {
                    s.cur = s.target;
                } else {
                    s.cur.g *= s.g_mul;
                    s.cur.k += s.k_step;
                    s.cur.m0 += s.m_step[0];
                    s.cur.m1 += s.m_step[1];
                    s.cur.m2 += s.m_step[2];
                }
            }
            to_mix(buf + i * kNbrMix, s.cur);
            // As the memories come to be heard louder (a narrow band that
            // widens: its ringing sits in memories up to 1 / k times its
            // output), they shrink by as much, so that what they hold goes on
            // at the level it had.
            const double heard_new = heard(s.cur);
            const float shrink = heard_new > heard_old ? float(heard_old / heard_new) : 1.0f;
            buf[i * kNbrMix + 8] = shrink;
            heard_old = heard_new;
        }
        coef[st] = buf;
        stride[st] = kNbrMix;
    }

    bool ramp = false;
    for (int st = 0; st < _nbr_stages; ++st) {
        ramp = ramp || stride[st] != 0;
    }
    for (int c = 0; c < _nbr_chn; ++c) {
        float* const dst = dst_arr[c] + pos;
        const float* const src = src_arr[c] + pos;
        float* const mem = &_mem[long(c) * kMaxNbrStages * 2];
        switch (_nbr_stages) {
        case 0:
            if (dst != src) {
                std::copy(src, src + n, dst);
            }
            break;
        case 1:
            ramp ? run_stages<1, true>(dst, src, n, mem, coef, stride)
                 : run_stages<1, false>(dst, src, n, mem, coef, stride);
            break;
        case 2:
            ramp ? run_stages<2, true>(dst, src, n, mem, coef, stride)
                 : run_stages<2, false>(dst, src, n, mem, coef, stride);
            break;
        case 3:
            ramp ? run_stages<3, true>(dst, src, n, mem, coef, stride)
                 : run_stages<3, false>(dst, src, n, mem, coef, stride);
            break;
        default:
            ramp ? run_stages<4, true>(dst, src, n, mem, coef, stride)
                 : run_stages<4, false>(dst, src, n, mem, coef, stride);
            break;
        }
    }
}

// Sample by sample through all N stages, so that the stages' recursions,
// each waiting on its own last sample only, overlap.
template <int N, bool ramp>
void SvfCascade::run_stages(float* dst, const float* src, long n, float* mem, const float* const coef[],
                            const long stride[]) {
    float ic1[N];
    float ic2[N];
    const float* k[N];
    for (int st = 0; st < N; ++st) {
        ic1[st] = mem[2 * st];
        ic2[st] = mem[2 * st + 1];
        k[st] = coef[st];
    }
    for (long i = 0; i < n; ++i) {
        float x = src[i];
        for (int st = 0; st < N; ++st) {
            const float* const q = k[st];
            if constexpr (ramp) {
                ic1[st] *= q[8];
                ic2[st] *= q[8];
                k[st] += stride[st];
            }
            // The step as a state update: each memory waits on one product
            // and one sum of the last ones.
            const float s1 = ic1[st];
            const float s2 = ic2[st];
            const float y = q[6] * x + (q[4] * s1 + q[5] * s2);
            ic1[st] = q[0] * s1 + (q[1] * s2 + q[2] * x);
            ic2[st] = q[3] * s2 + (q[1] * -s1 + q[7] * x);
            x = y;
        }
        dst[i] = x;
    }
    for (int st = 0; st < N; ++st) {
        // A non-finite input would stay in the memories for good.
        if (!(std::isfinite(ic1[st]) && std::isfinite(ic2[st]))) [[unlikely]] {
            ic1[st] = 0.0f;
            ic2[st] = 0.0f;
        }
        mem[2 * st] = ic1[st];
        mem[2 * st + 1] = ic2[st];
    }
}

} // namespace ohm::dsp
