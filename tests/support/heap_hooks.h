// Replaces the C heap functions of the binary that includes this header
// (include it in one file only) so that a thread can count its own heap
// calls and the bytes it holds. operator new and delete reach them too.
#pragma once

#include "tests/support/host_callback_flag.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <malloc.h>

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace testing_support {

// A sanitizer owns the heap: the counting replacement is left out there.
#ifdef KORVANE_SANITIZED
constexpr bool kHeapHooks = false;
#else
constexpr bool kHeapHooks = true;
#endif

namespace heap_detail {
inline thread_local bool counting = false;
inline thread_local long calls = 0;
inline thread_local long long bytes = 0;

inline void took(void* p) {
    if (counting && !tl_inHostCallback) {
        ++calls;
        if (p)
            bytes += static_cast<long long>(malloc_usable_size(p));
    }
}
inline void giving(void* p) {
    if (counting && !tl_inHostCallback && p) {
        ++calls;
        bytes -= static_cast<long long>(malloc_usable_size(p));
    }
}
} // namespace heap_detail

// Counts the calling thread's heap calls and net bytes while alive.
class HeapCount {
public:
    HeapCount() {
        heap_detail::calls = 0;
        heap_detail::bytes = 0;
        heap_detail::counting = true;
    }
    ~HeapCount() { heap_detail::counting = false; }
    HeapCount(const HeapCount&) = delete;
    HeapCount& operator=(const HeapCount&) = delete;
    long calls() const { return heap_detail::calls; }
    long long bytes() const { return heap_detail::bytes; }
};

} // namespace testing_support

#ifndef KORVANE_SANITIZED
extern "C" {
void* malloc(std::size_t n) noexcept {
    void* p = __libc_malloc(n);
    testing_support::heap_detail::took(p);
    return p;
}
void* calloc(std::size_t n, std::size_t m) noexcept {
    void* p = __libc_calloc(n, m);
    testing_support::heap_detail::took(p);
    return p;
}
void* realloc(void* old, std::size_t n) noexcept {
    testing_support::heap_detail::giving(old);
    void* p = __libc_realloc(old, n);
    testing_support::heap_detail::took(p);
    return p;
}
void free(void* p) noexcept {
    testing_support::heap_detail::giving(p);
    __libc_free(p);
}
void* memalign(std::size_t a, std::size_t n) noexcept {
    void* p = __libc_memalign(a, n);
    testing_support::heap_detail::took(p);
    return p;
}
void* aligned_alloc(std::size_t a, std::size_t n) noexcept {
    void* p = __libc_memalign(a, n);
    testing_support::heap_detail::took(p);
    return p;
}
int posix_memalign(void** out, std::size_t a, std::size_t n) noexcept {
    *out = __libc_memalign(a, n);
    testing_support::heap_detail::took(*out);
    return *out ? 0 : ENOMEM;
}
}
#endif
