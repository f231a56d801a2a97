// "Phoscyon" XML patterns.
#include "fuzz/fuzz_support.h"

// Imports each input twice on the shared engine, with checks.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::readXmlPattern(fuzz::rig(), data, size);
    return 0;
}
