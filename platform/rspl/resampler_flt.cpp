#include "platform/rspl/resampler_flt.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/rspl/kaiser.h"

namespace rspl {

const double* ResamplerFlt::mip_map_fir() {
    // Half-band low-pass: zero-valued even taps off centre, over 120 dB of stop band.
    static const std::array<double, MIP_MAP_FIR_LEN> fir = [] {
        std::array<double, MIP_MAP_FIR_LEN> h{};
        constexpr int half = MIP_MAP_FIR_LEN / 2;
        for (int i = 0; i < MIP_MAP_FIR_LEN; ++i) {
            h[size_t(i)] = windowed_sinc(double(i - half), 0.25, half + 1, 12.0);
        }
        double sum = 0.0;
        for (double v : h) {
            sum += v;
        }
        for (double& v : h) {
            v /= sum;
        }
        return h;
    }();
    return fir.data();
}

void ResamplerFlt::set_interp(const InterpPack& interp) {
    _interp = &interp;
}

void ResamplerFlt::set_sample(const MipMapFlt& spl) {
    _spl = &spl;
    const uint64_t len = loop_len();
    if (len != 0 && _pos >= len) {
        _pos %= len;
    }
    choose_level();
}

void ResamplerFlt::clear_buffers() {
    _fade_left = 0;
    _old_level = _level;
}

bool ResamplerFlt::playable() const {
    return _interp != nullptr && _spl != nullptr && _spl->is_ready() &&
           _spl->get_len_pre() >= InterpPack::get_len_pre() && _spl->get_len_post() >= InterpPack::get_len_post();
}

uint64_t ResamplerFlt::loop_len() const {
    return (_spl != nullptr && _spl->get_sample_len() > 0) ? uint64_t(_spl->get_sample_len()) << 32 : 0;
}

void ResamplerFlt::set_pitch(int64_t pitch) {
    _pitch = std::clamp(pitch, PITCH_MIN, PITCH_MAX);
    _step = uint64_t(std::llround(std::exp2(double(_pitch) / double(PITCH_OCT)) * 4294967296.0));
    choose_level();
}

// Above pitch 0, the level read at more than half and at most one of its
// samples per output sample: its content (below 0.4 of its rate) then covers
// the output up to a fifth of its rate and has nothing above its Nyquist
// frequency. At or below pitch 0, the sample itself.
void ResamplerFlt::choose_level() {
    int level = 0;
    if (_pitch > 0) {
        level = int((_pitch + PITCH_OCT - 1) / PITCH_OCT);
    }
    const int top = (_spl != nullptr) ? _spl->get_nbr_tables() - 1 : 0;
    level = std::clamp(level, 0, std::max(top, 0));
    if (level == _level) {
        return;
    }
    // Fade from the old level unless it would now be read too fast and alias:
    // going down it only sounds duller; going up it may run an eighth of an
    // octave past its range, which a glide's small steps never exceed.
    const bool fade = level < _level || _pitch <= int64_t(_level) * PITCH_OCT + PITCH_OCT / 8;
    _old_level = _level;
    _level = level;
    _fade_left = fade ? FADE_LEN : 0;
}

void ResamplerFlt::set_playback_pos(int64_t pos) {
    const uint64_t len = loop_len();
    if (len == 0) {
        _pos = 0;
        return;
    }
    const int64_t slen = int64_t(len);
    int64_t p = pos % slen;
    if (p < 0) {
        p += slen;
    }
    _pos = uint64_t(p);
}

namespace {
const bool g_avx = (__builtin_cpu_init(), __builtin_cpu_supports("avx") != 0);
} // namespace

void ResamplerFlt::interpolate_block(float dest[], long nbr_spl) {
    if (dest == nullptr || nbr_spl <= 0) {
        return;
    }
    if (!playable()) {
        for (long i = 0; i < nbr_spl; ++i) {
            dest[i] = 0.0f;
        }
        return;
    }
    if (g_avx) {
        interpolate_run_avx(dest, nbr_spl);
    } else {
        interpolate_run<false>(dest, nbr_spl);
    }
}

void ResamplerFlt::interpolate_run_avx(float dest[], long nbr_spl) {
    interpolate_run<true>(dest, nbr_spl);
}

template <bool Avx>
inline void ResamplerFlt::interpolate_run(float dest[], long nbr_spl) {
    const uint64_t len = loop_len();
    if (_pos >= len) {
        _pos %= len;
    }
    // A table may have fewer levels than when the fade began.
    const int top = _spl->get_nbr_tables() - 1;
    _level = std::min(_level, top);
    _old_level = std::min(_old_level, top);
    const float* cur = _spl->use_table(_level);
    const float* old = _spl->use_table(_old_level);
    const InterpPack& ip = *_interp;

    for (long i = 0; i < nbr_spl; ++i) {
        const uint64_t pc = _pos >> _level;
        float y =
            Avx ? ip.interpolate_avx(cur + (pc >> 32), uint32_t(pc)) : ip.interpolate(cur + (pc >> 32), uint32_t(pc));
        if (_fade_left > 0) {
            const uint64_t po = _pos >> _old_level;
            const float yo = Avx ? ip.interpolate_avx(old + (po >> 32), uint32_t(po))
                                 : ip.interpolate(old + (po >> 32), uint32_t(po));
            const float w = float(_fade_left) * (1.0f / float(FADE_LEN + 1));
            y += w * (yo - y);
            --_fade_left;
        }
        dest[i] = y;
        _pos += _step;
        if (_pos >= len) {
            _pos %= len;
        }
    }
}

} // namespace rspl
