// Patterns taken out of use while the audio thread may still be reading
// them. They are freed later, on the UI side, once the audio epoch (odd
// while the audio thread is inside a block) shows that no block that could
// have picked them up is still running.
#pragma once

#include "engine/model/pattern.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

// Marks a thread other than the audio thread that reads the current pattern
// or a slot's pattern outside the UI's pattern lock (a host thread setting a
// parameter, for instance): nothing retired is freed while one is inside.
class PatternReaderScope {
public:
    explicit PatternReaderScope(std::atomic<int>& readers) : m_readers(readers) {
        m_readers.fetch_add(1, std::memory_order_seq_cst);
    }
    ~PatternReaderScope() { m_readers.fetch_sub(1, std::memory_order_seq_cst); }
    PatternReaderScope(const PatternReaderScope&) = delete;
    PatternReaderScope& operator=(const PatternReaderScope&) = delete;

private:
    std::atomic<int>& m_readers;
};

class PatternRetireList {
public:
    PatternRetireList() = default;
    ~PatternRetireList(); // frees whatever is still held: no reader is left then
    PatternRetireList(const PatternRetireList&) = delete;
    PatternRetireList& operator=(const PatternRetireList&) = delete;

    // Takes ownership; null is ignored.
    void retire(Pattern* pattern);

    // Frees what no reader can hold any more. inUse(p) tells whether p can
    // still be reached (it is the current pattern or sits in a slot); such a
    // pattern is kept and stamped afresh once it is out of reach.
    template <class InUse>
    void reclaim(const std::atomic<std::uint64_t>& audioEpoch, const std::atomic<int>& sideReaders, InUse inUse);

    std::size_t size() const { return m_entries.size(); }

private:
    struct Entry {
        Pattern* pattern = nullptr;
        std::uint64_t stamp = 0; // the epoch read after the pattern was seen out of reach
        bool stamped = false;
    };
    std::vector<Entry> m_entries;
};

template <class InUse>
void PatternRetireList::reclaim(const std::atomic<std::uint64_t>& audioEpoch, const std::atomic<int>& sideReaders,
                                InUse inUse) {
    std::size_t kept = 0;
    for (Entry& e : m_entries) {
        bool freeable = false;
        if (inUse(e.pattern)) {
            e.stamped = false;
        } else if (!e.stamped) {
            e.stamp = audioEpoch.load(std::memory_order_seq_cst);
            e.stamped = true;
            // Even: no block was running, and the next one reads the new pointers.
            freeable = (e.stamp & 1) == 0;
        } else if (audioEpoch.load(std::memory_order_seq_cst) != e.stamp) {
            // The block that was running has ended; it may have made the
            // pattern current again just before, so look once more.
            freeable = !inUse(e.pattern);
            if (!freeable)
                e.stamped = false;
        }
        // Checked after the pattern was seen out of reach: a reader still
        // inside may hold it, one that enters later only finds new pointers.
        if (freeable && sideReaders.load(std::memory_order_seq_cst) != 0) {
            freeable = false;
            e.stamped = false;
        }
        if (freeable)
            delete e.pattern;
        else
            m_entries[kept++] = e;
    }
    m_entries.resize(kept);
}
