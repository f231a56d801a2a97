/*
 * Reads and loads the x87 control word, and raises its precision for a scope's life only if the
 * caller's setting is lower.
 */
#include "engine/dsp/iir.h"

namespace {
// Precision control: bits 8-9 of the x87 control word; 0b11 is 64 bits.
constexpr unsigned short kPrecisionMask = 0x0300;
} // namespace

unsigned short x87ControlWord() {
    unsigned short cw = 0;
    __asm__ __volatile__("fnstcw %0" : "=m"(cw));
    return cw;
}

void setX87ControlWord(unsigned short cw) {
    __asm__ __volatile__("fldcw %0" : : "m"(cw));
}

ExtendedPrecisionScope::ExtendedPrecisionScope() : saved_(x87ControlWord()) {
    if ((saved_ & kPrecisionMask) != kPrecisionMask)
        setX87ControlWord(static_cast<unsigned short>(saved_ | kPrecisionMask));
}

ExtendedPrecisionScope::~ExtendedPrecisionScope() {
    // Tests the saved word, so the restore happens exactly when the constructor changed the
    // setting.
    if ((saved_ & kPrecisionMask) != kPrecisionMask)
        setX87ControlWord(saved_);
}
