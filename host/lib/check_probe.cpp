/*
 * Keeps process-wide totals of heap and lock calls behind a per-thread switch. The note functions
 * add to a total only while the calling thread's switch is on; the scopes set that switch and put
 * back the value they found, so they can nest. Two separate flags record whether a layer feeds the
 * totals at all, which tells a true zero from an absence of counting.
 */
#include "host/lib/check_probe.h"

#include <atomic>
#include <cstddef>

namespace korvane::host::probe {

namespace {

// Read from inside malloc: the initial-exec model needs no allocation.
[[gnu::tls_model("initial-exec")]] thread_local bool t_counting = false;

std::atomic<std::uint64_t> g_allocations{0};
std::atomic<std::uint64_t> g_frees{0};
std::atomic<std::uint64_t> g_locks{0};
std::atomic<bool> g_heapLayer{false};
std::atomic<bool> g_lockLayer{false};

} // namespace

void noteAllocation() {
    if (t_counting)
        g_allocations.fetch_add(1, std::memory_order_relaxed);
}

void noteFree() {
    if (t_counting)
        g_frees.fetch_add(1, std::memory_order_relaxed);
}

void noteLock() {
    if (t_counting)
        g_locks.fetch_add(1, std::memory_order_relaxed);
}

void declareHeapLayer() {
    g_heapLayer.store(true);
}
void declareLockLayer() {
    g_lockLayer.store(true);
}

bool countsHeap() {
    return g_heapLayer.load();
}
bool countsLocks() {
    return g_lockLayer.load();
}

Counts counts() {
    return {g_allocations.load(), g_frees.load(), g_locks.load()};
}

// The three stores are separate steps, so a call noted on another thread meanwhile may survive in
// one total and not in another.
void reset() {
    g_allocations.store(0);
    g_frees.store(0);
    g_locks.store(0);
}

PluginScope::PluginScope() : m_previous(t_counting) {
    t_counting = true;
}
PluginScope::~PluginScope() {
    t_counting = m_previous;
}
HostScope::HostScope() : m_previous(t_counting) {
    t_counting = false;
}
HostScope::~HostScope() {
    t_counting = m_previous;
}

} // namespace korvane::host::probe

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A sanitizer owns malloc; its allocator reports every call to these hooks.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, std::size_t),
                                                         void (*freeHook)(const volatile void*));

namespace {

void onSanitizerMalloc(const volatile void*, std::size_t) {
    korvane::host::probe::noteAllocation();
}
void onSanitizerFree(const volatile void*) {
    korvane::host::probe::noteFree();
}

// The initializer is run for its side effect at start-up. The heap layer is declared only when the
// sanitizer accepted the hooks.
const bool g_hooksInstalled = [] {
    bool installed = __sanitizer_install_malloc_and_free_hooks(onSanitizerMalloc, onSanitizerFree) != 0;
    if (installed)
        korvane::host::probe::declareHeapLayer();
    return installed;
}();

} // namespace
#endif
