/*
 * A new maximum delay takes effect only when update_buffer runs, which keeps ring length, mask,
 * data pointer and write index consistent.
 */
#include "dsplib/dsp/delay_line_data.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace ohm::dsp {

DelayLineData::DelayLineData() {
    _buf.assign(std::size_t(_len + _pre_guard + _post_guard), 0.0f);
    _data = _buf.data() + _pre_guard;
    update_buffer();
    set_max_delay(4);
    update_buffer();
    clear_buffers();
}

void DelayLineData::update_buffer() {
    if (!(_max_delay > 0.0 && _time_scale > 0.0)) {
        return;
    }
    const int m = int(std::ceil(_max_delay * _time_scale));
    // A maximum of 4 samples at scale 1 gives d = 4 + 3 - 1 = 6, so the ring is 8 long and the
    // vector 11.
    const unsigned d = unsigned(m + _interp_span - 1);
    // The smallest power of two above d.
    _len = int(1u << std::bit_width(d));
    const std::size_t size = std::size_t(_len + _pre_guard + _post_guard);
    if (_buf.size() != size) {
        _buf.resize(size, 0.0f);
    }
    // Resizing may have moved the storage.
    _data = _buf.data() + _pre_guard;
    _mask = _len - 1;
    _write_pos &= _mask;
}

void DelayLineData::clear_buffers() {
    std::fill(_buf.begin(), _buf.end(), 0.0f);
    std::copy(_data, _data + _post_guard, _data + _len);
    _write_pos = 0;
}

} // namespace ohm::dsp
