// Bank files: the chunk read from a file.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::readBank(fuzz::rig(), data, size);
    return 0;
}
