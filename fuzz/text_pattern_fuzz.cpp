// "ABL2" and "ABL3" text patterns, through both readers.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::readTextPattern(fuzz::rig(), data, size);
    return 0;
}
