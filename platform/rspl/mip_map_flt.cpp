/*
 * Stores a looped sample together with progressively halved-rate copies of it. init_sample sizes
 * the levels and keeps the filter taps; fill_sample then copies the input into level 0 and filters
 * each further level from the one before, refreshing margins as it goes. use_table returns null
 * until that has finished.
 */
#include "platform/rspl/mip_map_flt.h"

namespace rspl {

bool MipMapFlt::init_sample(long len, long add_len_pre, long add_len_post, int nbr_tables, const double imp[],
                            int nbr_taps) {
    if (len < 1 || len > MAX_LEN || add_len_pre < 0 || add_len_post < 0 || nbr_tables < 1 || nbr_tables > MAX_TABLES ||
        imp == nullptr || nbr_taps < 1 || (nbr_taps & 1) == 0) {
        return false;
    }
    _len = len;
    _pre = add_len_pre;
    _post = add_len_post;
    // The new levels hold only zeros, so use_table must refuse them until fill_sample has run
    // again.
    _ready = false;
    _imp.assign(imp, imp + nbr_taps);
    _levels.assign(std::size_t(nbr_tables), {});
    for (int k = 0; k < nbr_tables; ++k) {
        _levels[std::size_t(k)].assign(std::size_t(_pre + get_lev_len(k) + _post), 0.0f);
    }
    return true;
}

long MipMapFlt::get_lev_len(int level) const {
    if (level < 0 || level >= get_nbr_tables()) {
        return 0;
    }
    // Rounding up keeps the length at 1 or more: a _len of 5 gives 5, 3, 2, 1, 1 for levels 0 to
    // 4.
    const long step = 1L << level;
    return (_len + step - 1) / step;
}

const float* MipMapFlt::use_table(int level) const {
    if (!_ready || level < 0 || level >= get_nbr_tables()) {
        return nullptr;
    }
    return _levels[std::size_t(level)].data() + _pre;
}

bool MipMapFlt::fill_sample(const float data[], long nbr_spl) {
    if (_levels.empty() || data == nullptr || nbr_spl != _len) {
        return false;
    }
    float* base = _levels[0].data() + _pre;
    for (long i = 0; i < _len; ++i) {
        base[i] = data[i];
    }
    fill_margins(0);

    // Each level: the previous one filtered around the loop, every second sample kept.
    const long half = long(_imp.size() / 2);
    for (int k = 1; k < get_nbr_tables(); ++k) {
        const float* src = _levels[std::size_t(k - 1)].data() + _pre;
        const long src_len = get_lev_len(k - 1);
        float* dst = _levels[std::size_t(k)].data() + _pre;
        const long dst_len = get_lev_len(k);
        for (long n = 0; n < dst_len; ++n) {
            double acc = 0.0;
            for (long j = -half; j <= half; ++j) {
                // The remainder of a negative index is negative, hence the correction below: with
                // src_len 5, n 0 and j -2 it is -2, which becomes 3.
                long i = (2 * n + j) % src_len;
                if (i < 0) {
                    i += src_len;
                }
                acc += _imp[std::size_t(j + half)] * double(src[i]);
            }
            dst[n] = float(acc);
        }
        fill_margins(k);
    }
    _ready = true;
    return true;
}

void MipMapFlt::fill_margins(int level) {
    float* base = _levels[std::size_t(level)].data() + _pre;
    const long n = get_lev_len(level);
    // With n 4, i 1 reads base[3] and i 4 reads base[0]; i % n lets a margin be longer than the
    // level itself.
    for (long i = 1; i <= _pre; ++i) {
        base[-i] = base[(n - i % n) % n];
    }
    for (long i = 0; i < _post; ++i) {
        base[n + i] = base[i % n];
    }
}

} // namespace rspl
