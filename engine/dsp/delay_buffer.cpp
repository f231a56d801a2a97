#include "engine/dsp/delay_buffer.h"

#include <algorithm>

namespace {
int powerOfTwoAtLeast(int n) {
    int p = 2;
    while (p < n && p < (1 << 30))
        p <<= 1;
    return p;
}
} // namespace

DelayBuffer::DelayBuffer(int size)
    : data_(new float[static_cast<unsigned>(powerOfTwoAtLeast(size))]()), size_(powerOfTwoAtLeast(size)),
      mask_(size_ - 1), delay_(size_ > 22050 ? 22050 : size_ - 1), newDelay_(delay_), readPos_(size_ - delay_),
      targetIndex_(size_ - delay_) {}

void DelayBuffer::setNewDelayTime(int t) {
    t = std::clamp(t, 1, size_ - 1);
    readSpeed_ = t < delay_ ? 1.5 : 0.5;
    newDelay_ = t;
    targetIndex_ = size_ + writeIndex_ - t;
}

void DelayBuffer::write(float x) {
    data_[writeIndex_ & mask_] = x;
    writeIndex_ = (writeIndex_ & mask_) + 1;
}

float DelayBuffer::read() {
    const int target = targetIndex_ & mask_;
    const int idx = static_cast<int>(readPos_) & mask_;
    if (readSpeed_ != 1.0) {
        // Compare delays rather than raw ring indexes, so the glide still
        // ends at the right place when the ring's end lies between head and
        // target.
        const int headDelay = (target + newDelay_ - idx) & mask_;
        if ((readSpeed_ < 1.0 && headDelay >= newDelay_) || (readSpeed_ > 1.0 && headDelay <= newDelay_)) {
            readSpeed_ = 1.0;
            readPos_ = target;
            delay_ = newDelay_;
        }
    }
    const float out = data_[idx];
    readPos_ += readSpeed_;
    if (readPos_ >= size_)
        readPos_ -= size_;
    targetIndex_ = target + 1;
    return out;
}

void DelayBuffer::clear() {
    std::fill(data_.get(), data_.get() + size_, 0.0f);
}
