#pragma once

namespace ohm::dsp {

// Linear glide of one value towards its target over a set time.
class InertiaLin {
public:
    InertiaLin() = default;
    virtual ~InertiaLin();

    void set_inertia_time(double t) { _inertia_time = t; }

    // A glide under way keeps its duration in seconds.
    void set_sample_freq(double fs) {
        _step *= _sample_freq / fs;
        _sample_freq = fs;
    }

    void set_val(double v) {
        if (_inertia_time == 0) {
            _start_val = v;
            _cur_val = v;
            _step = 0;
        } else {
            _start_val = _cur_val;
            _step = (v - _cur_val) / (_inertia_time * _sample_freq);
        }
        _target_val = v;
    }

    void force_val(double v) {
        _start_val = v;
        _target_val = v;
        _cur_val = v;
        _step = 0;
    }

    double get_val() const { return _cur_val; }
    // Where the glide ends; the current value when resting.
    double get_target_val() const { return _target_val; }

    void tick(long nbr_spl) {
        if (_step != 0) {
            _cur_val += double(nbr_spl) * _step;
            // Passing the target (or landing on it) ends the glide exactly there.
            if ((_cur_val - _target_val) * _step >= 0) {
                _cur_val = _target_val;
                _start_val = _target_val;
                _step = 0;
            }
        }
    }

private:
    double _inertia_time = 0.1;
    double _sample_freq = 44100;
    double _start_val = 0;
    double _target_val = 0;
    double _cur_val = 0;
    double _step = 0;
};

} // namespace ohm::dsp
