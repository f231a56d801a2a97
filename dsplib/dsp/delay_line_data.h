#pragma once

#include <vector>

namespace ohm::dsp {

// A power-of-two ring of floats for delays up to a set maximum, with room
// for an interpolator reading a few samples past the delay. The ring is
// read and written through the mask.
class DelayLineData {
public:
    // Holds delays up to 4 samples; cleared.
    DelayLineData();

    // Resizes the ring for the maximum delay (kept samples, new ones 0).
    // Allocates; does nothing for a maximum or scale that is not positive.
    void update_buffer();
    // Zeroes the ring; writing starts again at index 0.
    void clear_buffers();

    void set_max_delay(int max_delay) {
        _max_delay = double(max_delay);
        _max_delay_int = max_delay;
    }
    void set_delay(int delay) { _delay = delay; }
    int get_delay() const { return _delay; }
    int get_len() const { return _len; }
    int get_mask() const { return _mask; }
    int get_buf_size() const { return int(_buf.size()); }
    int get_write_pos() const { return _write_pos; }
    void set_write_pos(int pos) { _write_pos = pos; }
    float* get_ring() { return _data; }

private:
    std::vector<float> _buf;
    float* _data = nullptr;
    double _time_scale = 1.0;
    double _max_delay = 0.0;
    int _pre_guard = 0;
    int _post_guard = 3;
    int _interp_span = 3;
    int _len = 8;
    int _mask = 7;
    int _max_delay_int = 0;
    int _delay = 1;
    int _write_pos = 0;
};

} // namespace ohm::dsp
