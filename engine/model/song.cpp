/*
 * Fills the slots with owned patterns, hands out and swaps their pointers atomically, and deletes
 * whatever the slots hold at destruction.
 */
#include "engine/model/song.h"

#include "platform/text/int_to_string.h"

Song::Song() {
    for (int i = 0; i < kSlots; ++i) {
        auto* p = new Pattern(16);
        p->name = "pattern " + intToString(i + 1);
        patterns[std::size_t(i)].store(p, std::memory_order_relaxed);
    }
}

Song::~Song() {
    for (auto& slot : patterns)
        delete slot.load(std::memory_order_relaxed);
}

Pattern* Song::getPattern(int index) const {
    if (index < 0 || index >= kSlots)
        return nullptr;
    return patterns[std::size_t(index)].load(std::memory_order_acquire);
}

Pattern* Song::setPattern(int index, Pattern* pattern) {
    if (index < 0 || index >= kSlots)
        return nullptr;
    // Pairs with the acquire load in getPattern, which then sees the new pattern's contents.
    return patterns[std::size_t(index)].exchange(pattern, std::memory_order_acq_rel);
}
