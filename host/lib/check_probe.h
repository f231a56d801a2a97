// Counts the heap and lock calls a plug-in makes on a thread while the host
// has handed that thread to it (processEvents and processReplacing). The
// host's own work inside the plug-in's callbacks is not counted.
//
// The counts come from an allocator and lock layer interposed in the program
// (host/check/interposer.cpp) or, in sanitizer builds, from the sanitizer's
// allocator hooks; a program with neither counts nothing and says so.
#pragma once

#include <cstdint>

namespace korvane::host::probe {

struct Counts {
    std::uint64_t allocations = 0; // malloc, calloc, realloc, the aligned forms (new goes through them)
    std::uint64_t frees = 0;
    std::uint64_t locks = 0; // mutex, read-write lock, spin lock and semaphore waits
};

bool countsHeap();
bool countsLocks();
Counts counts();
void reset();

// Counting is on for this thread while a PluginScope lives, unless a
// HostScope opened inside it turns it off again.
class PluginScope {
public:
    PluginScope();
    ~PluginScope();
    PluginScope(const PluginScope&) = delete;
    PluginScope& operator=(const PluginScope&) = delete;

private:
    bool m_previous;
};

class HostScope {
public:
    HostScope();
    ~HostScope();
    HostScope(const HostScope&) = delete;
    HostScope& operator=(const HostScope&) = delete;

private:
    bool m_previous;
};

// For the interposed layer: each is cheap and safe to call from inside malloc.
void noteAllocation();
void noteFree();
void noteLock();
void declareHeapLayer();
void declareLockLayer();

} // namespace korvane::host::probe
