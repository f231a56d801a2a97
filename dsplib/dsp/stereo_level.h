#pragma once

namespace ohm::dsp {

// 2x2 gain matrix of a stereo pair: _x2y takes source channel x to destination y.
class StereoLevel {
public:
    float _l2l = 1.0f;
    float _l2r = 0.0f;
    float _r2l = 0.0f;
    float _r2r = 1.0f;
};

} // namespace ohm::dsp
