// Per-block processing.
#include "engine/korvane.h"

#include <cstring>

void Korvane::processReplacing(float**, float** outputs, vst2::int32 sampleFrames) {
    if (!outputs || sampleFrames <= 0)
        return;
    m_audioEpoch.fetch_add(1, std::memory_order_seq_cst);
    for (int c = 0; c < 2; ++c)
        if (outputs[c])
            std::memset(outputs[c], 0, sizeof(float) * std::size_t(sampleFrames));
    m_audioEpoch.fetch_add(1, std::memory_order_seq_cst);
}
