#pragma once

#include <atomic>

// Clears a request flag that another thread raises and says whether it was
// raised. The plain load first spares the locked exchange in the many blocks
// that find no request; one raised meanwhile waits for the next block.
inline bool takeRequest(std::atomic<bool>& flag, std::memory_order order = std::memory_order_seq_cst) {
    return flag.load(std::memory_order_relaxed) && flag.exchange(false, order);
}
