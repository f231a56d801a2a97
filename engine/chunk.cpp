// State chunk.
#include "engine/korvane.h"

// Gives the host no state: a null pointer and size 0.
vst2::int32 Korvane::getChunk(void** data, bool) {
    if (data)
        *data = nullptr;
    return 0;
}

vst2::int32 Korvane::setChunk(void*, vst2::int32, bool) {
    return 0;
}
