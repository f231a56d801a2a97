#pragma once

#include <xmmintrin.h>

// Denormals flush to zero (FTZ and DAZ) for the scope's life; the caller's
// mode comes back after. Nested scopes find the bits set and touch nothing,
// so a block that calls several processors pays for one switch.
class FlushDenormalsScope {
public:
    FlushDenormalsScope() : saved_(_mm_getcsr()) {
        if ((saved_ & kFlushBits) != kFlushBits) {
            _mm_setcsr(saved_ | kFlushBits);
        }
    }
    ~FlushDenormalsScope() {
        if ((saved_ & kFlushBits) != kFlushBits) {
            _mm_setcsr(saved_);
        }
    }
    FlushDenormalsScope(const FlushDenormalsScope&) = delete;
    FlushDenormalsScope& operator=(const FlushDenormalsScope&) = delete;

private:
    static constexpr unsigned kFlushBits = 0x8040u;
    unsigned saved_;
};
