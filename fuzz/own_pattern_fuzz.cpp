// The own ".303" pattern file, with and without its parameter block.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::readOwnPattern(fuzz::rig(), data, size);
    return 0;
}
