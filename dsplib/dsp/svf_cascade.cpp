#include "dsplib/dsp/svf_cascade.h"

#include "engine/dsp/flush_denormals_scope.h"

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

void SvfCascade::set_config(int nbr_stages, int nbr_chn) {
    if (nbr_stages < 0 || nbr_stages > kMaxNbrStages || nbr_chn < 0) {
        return;
    }
    if (nbr_chn != _nbr_chn) {
        AlignedArray<float> mem;
        mem.resize(long(nbr_chn) * kMaxNbrStages * 2);
        if (mem.size() != long(nbr_chn) * kMaxNbrStages * 2) {
            return;
        }
        std::fill(mem.data(), mem.data() + mem.size(), 0.0f);
        const long keep = long(std::min(nbr_chn, _nbr_chn)) * kMaxNbrStages * 2;
        std::copy(_mem.data(), _mem.data() + keep, mem.data());
        _mem.swap(mem);
        _nbr_chn = nbr_chn;
    }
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

bool SvfCascade::is_ramping() const {
    for (int s = 0; s < _nbr_stages; ++s) {
        if (_stage_arr[s].ramp_rem > 0) {
            return true;
        }
    }
    return false;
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
    const double a1 = 1.0 / (1.0 + k.g * (k.g + k.k));
    c[0] = float(a1);
    c[1] = float(k.g * a1);
    c[2] = float(k.g * k.g * a1);
    c[3] = float(k.m0);
    c[4] = float(k.m1);
    c[5] = float(k.m2);
    c[6] = 1.0f;
    c[7] = 1.0f;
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
        for (long i = 0; i < n; ++i) {
            const double heard_old = heard(s.cur);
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
            buf[i * kNbrMix + 6] = shrink;
            buf[i * kNbrMix + 7] = shrink;
        }
        coef[st] = buf;
        stride[st] = kNbrMix;
    }

    for (int c = 0; c < _nbr_chn; ++c) {
        float* const dst = dst_arr[c] + pos;
        const float* src = src_arr[c] + pos;
        float* const mem = &_mem[long(c) * kMaxNbrStages * 2];
        for (int st = 0; st < _nbr_stages; ++st) {
            float ic1 = mem[2 * st];
            float ic2 = mem[2 * st + 1];
            const float* k = coef[st];
            const long ks = stride[st];
            for (long i = 0; i < n; ++i) {
                const float x = src[i];
                ic1 *= k[6];
                ic2 *= k[7];
                const float v3 = x - ic2;
                const float v1 = k[0] * ic1 + k[1] * v3;
                const float v2 = ic2 + k[1] * ic1 + k[2] * v3;
                ic1 = 2.0f * v1 - ic1;
                ic2 = 2.0f * v2 - ic2;
                dst[i] = k[3] * x + k[4] * v1 + k[5] * v2;
                k += ks;
            }
            // A non-finite input would stay in the memories for good.
            if (!(std::isfinite(ic1) && std::isfinite(ic2))) [[unlikely]] {
                ic1 = 0.0f;
                ic2 = 0.0f;
            }
            mem[2 * st] = ic1;
            mem[2 * st + 1] = ic2;
            // Later stages work in place.
            src = dst;
        }
        if (_nbr_stages == 0 && dst != src) {
            std::copy(src, src + n, dst);
        }
    }
}

} // namespace ohm::dsp
