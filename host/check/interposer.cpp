// The program's own malloc family and lock calls: each call is noted for the
// probe and passed on to the C library. Linked into the validator so that a
// plug-in's heap and lock calls on the processing thread can be counted.
// Sanitizer builds leave malloc to the sanitizer (the probe uses its hooks)
// and the lock calls to its interceptors.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

#include "host/lib/check_probe.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>
#include <semaphore.h>

namespace probe = korvane::host::probe;

extern "C" {
// glibc's own entry points. They are called directly and not looked up with dlsym, because dlsym
// can itself allocate and would come back into the functions below.
void* __libc_malloc(std::size_t size);
void __libc_free(void* pointer);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);

// Having the C library's name makes calls to malloc land here. The probe's note functions must not
// allocate without a guard of their own, or they would re-enter this function.
void* malloc(std::size_t size) noexcept {
    probe::noteAllocation();
    return __libc_malloc(size);
}

// Freeing null does nothing, so it is not counted, but it is still passed on.
void free(void* pointer) noexcept {
    if (pointer)
        probe::noteFree();
    __libc_free(pointer);
}

void* calloc(std::size_t count, std::size_t size) noexcept {
    probe::noteAllocation();
    return __libc_calloc(count, size);
}

// Counted as one allocation whatever the C library does with it: growing, shrinking in place or
// moving. No free is noted for the old block.
void* realloc(void* pointer, std::size_t size) noexcept {
    probe::noteAllocation();
    return __libc_realloc(pointer, size);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
    probe::noteAllocation();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    probe::noteAllocation();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size) noexcept {
    probe::noteAllocation();
    // A power of two shares no bit with the number below it: 16 & 15 is 0 and passes, 24 & 23 is
    // 16 and gives EINVAL. Errors come back as the return value, and *result is written only on
    // success.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* pointer = __libc_memalign(alignment, size);
    if (!pointer)
        return ENOMEM;
    *result = pointer;
    return 0;
}

void* valloc(std::size_t size) noexcept {
    probe::noteAllocation();
    return __libc_valloc(size);
}

void* pvalloc(std::size_t size) noexcept {
    probe::noteAllocation();
    return __libc_pvalloc(size);
}
} // extern "C"

namespace {

// The C library's own function behind each interposed lock call, found on
// first use (dlsym takes its loader lock directly, not through these).
template <class Function>
class NextSymbol {
public:
    // Being constexpr, it lets the objects below be set up at compile time. Only the pointer is
    // kept, so the name must outlive the object, as a string literal does.
    explicit constexpr NextSymbol(const char* name) : m_name(name) {}
    // Two threads may both find null and both look the name up; they store the same address, so no
    // lock is needed, which could not be taken here anyway without coming back through the
    // wrappers. A failed lookup leaves null and is tried again on the next call.
    Function get() {
        Function f = m_function.load(std::memory_order_acquire);
        if (!f) {
            // RTLD_NEXT searches the objects loaded after this one. A default search could find
            // the wrapper itself, which would then call itself without end.
            f = reinterpret_cast<Function>(dlsym(RTLD_NEXT, m_name));
            m_function.store(f, std::memory_order_release);
        }
        return f;
    }

private:
    const char* m_name;
    std::atomic<Function> m_function{nullptr};
};

using MutexCall = int (*)(pthread_mutex_t*);
using MutexTimedCall = int (*)(pthread_mutex_t*, const struct timespec*);
using RwCall = int (*)(pthread_rwlock_t*);
using SpinCall = int (*)(pthread_spinlock_t*);
using SemCall = int (*)(sem_t*);
using SemTimedCall = int (*)(sem_t*, const struct timespec*);

// constinit makes the compiler refuse start-up code for these. A lock taken by another unit's
// static constructor therefore finds the name already in place, even before g_declare has run.
constinit NextSymbol<MutexCall> g_mutexLock("pthread_mutex_lock");
constinit NextSymbol<MutexCall> g_mutexTryLock("pthread_mutex_trylock");
constinit NextSymbol<MutexTimedCall> g_mutexTimedLock("pthread_mutex_timedlock");
constinit NextSymbol<RwCall> g_readLock("pthread_rwlock_rdlock");
constinit NextSymbol<RwCall> g_writeLock("pthread_rwlock_wrlock");
constinit NextSymbol<RwCall> g_tryReadLock("pthread_rwlock_tryrdlock");
constinit NextSymbol<RwCall> g_tryWriteLock("pthread_rwlock_trywrlock");
constinit NextSymbol<SpinCall> g_spinLock("pthread_spin_lock");
constinit NextSymbol<SemCall> g_semWait("sem_wait");
constinit NextSymbol<SemTimedCall> g_semTimedWait("sem_timedwait");

struct Declare {
    // The heap layer is declared unconditionally, as its targets are bound by the linker. The lock
    // layer is declared only when all ten lookups succeed; the first failure ends the chain and
    // leaves the rest to their first use.
    Declare() {
        probe::declareHeapLayer();
        // Resolved now, before any thread runs.
        if (g_mutexLock.get() && g_mutexTryLock.get() && g_mutexTimedLock.get() && g_readLock.get() &&
            g_writeLock.get() && g_tryReadLock.get() && g_tryWriteLock.get() && g_spinLock.get() && g_semWait.get() &&
            g_semTimedWait.get())
            probe::declareLockLayer();
    }
} g_declare;

} // namespace

extern "C" {
// The note comes before the call, so a lock that blocks is already counted while it waits.
// noteLock must not take a pthread lock itself without a guard, or it would re-enter here.
int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept {
    probe::noteLock();
    return g_mutexLock.get()(mutex);
}

// Counted even when the mutex is busy and nothing is locked.
int pthread_mutex_trylock(pthread_mutex_t* mutex) noexcept {
    probe::noteLock();
    return g_mutexTryLock.get()(mutex);
}

int pthread_mutex_timedlock(pthread_mutex_t* mutex, const struct timespec* until) noexcept {
    probe::noteLock();
    return g_mutexTimedLock.get()(mutex, until);
}

int pthread_rwlock_rdlock(pthread_rwlock_t* lock) noexcept {
    probe::noteLock();
    return g_readLock.get()(lock);
}

int pthread_rwlock_wrlock(pthread_rwlock_t* lock) noexcept {
    probe::noteLock();
    return g_writeLock.get()(lock);
}

int pthread_rwlock_tryrdlock(pthread_rwlock_t* lock) noexcept {
    probe::noteLock();
    return g_tryReadLock.get()(lock);
}

int pthread_rwlock_trywrlock(pthread_rwlock_t* lock) noexcept {
    probe::noteLock();
    return g_tryWriteLock.get()(lock);
}

int pthread_spin_lock(pthread_spinlock_t* lock) noexcept {
    probe::noteLock();
    return g_spinLock.get()(lock);
}

// Not noexcept, unlike the mutex calls above: glibc declares the semaphore waits as cancellation
// points without a no-throw mark, and the definition has to agree with that declaration.
int sem_wait(sem_t* semaphore) {
    probe::noteLock();
    return g_semWait.get()(semaphore);
}

int sem_timedwait(sem_t* semaphore, const struct timespec* until) {
    probe::noteLock();
    return g_semTimedWait.get()(semaphore, until);
}
} // extern "C"

#endif
