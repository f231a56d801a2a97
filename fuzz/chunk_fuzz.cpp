// setChunk from the host: any bytes at all.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::readChunk(fuzz::rig(), data, size);
    return 0;
}
