#include "engine/dsp/highlife_filter.h"

#include <cmath>

float CHighLifeFilter::work(float in, float cutoff, float res, int type) {
    // 0 .. 2^31 - 1, the range of the C library's rand().
    noise_ = noise_ * 1103515245u + 12345u;
    in = in + static_cast<float>(noise_ >> 1) * 1e-14f;

    const float q = 1 - cutoff;
    p_ = cutoff + 0.8f * cutoff * q;
    k_ = 2 * p_ - 1;
    r_ = ((5.6f * q * q + (1 - q)) * 0.5f * q + 1) * res * 0.89f;

    const float x = in - r_ * y4_;
    oldy1_ = y1_;
    oldy2_ = y2_;
    oldy3_ = y3_;
    y1_ = (x + oldx_) * p_ - k_ * y1_;
    y2_ = (y1_ + oldy1_) * p_ - k_ * y2_;
    y3_ = (y2_ + oldy2_) * p_ - k_ * y3_;
    y4_ = (y3_ + oldy3_) * p_ - k_ * y4_;
    oldx_ = x;

    if (!std::isfinite(y4_)) [[unlikely]] {
        clear_filter();
        return 0;
    }
    switch (type) {
    case 1:
        return y4_;
    case 2:
        return x - y4_;
    case 3:
        return 3 * (y3_ - y4_);
    case 4:
        return 3 * (y3_ - y4_) - x;
    default:
        return 0;
    }
}

void CHighLifeFilter::clear_filter() {
    const std::uint32_t noise = noise_;
    *this = CHighLifeFilter{};
    noise_ = noise;
}
