/*
 * Counts heap allocations, frees and mutex locks made on the current thread while a
 * ScopedAllocationCounter is alive. Without KESTRUM_SANITIZE, the C allocation functions and
 * pthread_mutex_lock/trylock are replaced here and forward to glibc or to the next library. The
 * global new and delete go through std::malloc and std::free, so the counting happens in those
 * replacements. With KESTRUM_SANITIZE, only new and delete count themselves. The counters are
 * thread_local and only grow; a counter object remembers their values when it is made, reports
 * differences and keeps counting armed until it is destroyed.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

#ifndef KESTRUM_SANITIZE
 #include <dlfcn.h>
 #include <pthread.h>
#endif

namespace
{
// Set only by the counter objects; each thread counts only its own calls, and only while armed.
thread_local bool armed = false;
thread_local std::size_t allocCount = 0;
thread_local std::size_t freeCount = 0;
thread_local std::size_t lockCount = 0;

inline void countAlloc() noexcept { if (armed) ++allocCount; }
// Frees of null are not counted, since free(nullptr) does nothing.
inline void countFree (void* p) noexcept { if (armed && p != nullptr) ++freeCount; }
} // namespace

#ifndef KESTRUM_SANITIZE
// glibc's own entry points, so the interposed functions can forward without recursion.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void* __libc_memalign (std::size_t, std::size_t);
extern "C" void __libc_free (void*);

extern "C" void* malloc (std::size_t size) { countAlloc(); return __libc_malloc (size); }
extern "C" void* calloc (std::size_t n, std::size_t size) { countAlloc(); return __libc_calloc (n, size); }
// A realloc counts as one allocation, whatever it does with p.
extern "C" void* realloc (void* p, std::size_t size) { countAlloc(); return __libc_realloc (p, size); }
extern "C" void free (void* p) { countFree (p); __libc_free (p); }
extern "C" void* memalign (std::size_t align, std::size_t size) { countAlloc(); return __libc_memalign (align, size); }
// Served by memalign, like memalign itself.
extern "C" void* aligned_alloc (std::size_t align, std::size_t size) { countAlloc(); return __libc_memalign (align, size); }
extern "C" int posix_memalign (void** out, std::size_t align, std::size_t size)
{
    countAlloc();
    // On failure, *out is left untouched.
    void* p = __libc_memalign (align, size);
    if (p == nullptr)
        return 12; // ENOMEM
    *out = p;
    return 0;
}

namespace
{
using MutexFn = int (*) (pthread_mutex_t*);
MutexFn realMutexLock = nullptr;
MutexFn realMutexTrylock = nullptr;

// RTLD_NEXT finds the next definition after this one in lookup order, which is the library's own
// function.
MutexFn resolve (const char* name) { return reinterpret_cast<MutexFn> (dlsym (RTLD_NEXT, name)); }

// Resolved before main(), while nothing is armed.
[[maybe_unused]] const bool resolved = []
{
    realMutexLock = resolve ("pthread_mutex_lock");
    realMutexTrylock = resolve ("pthread_mutex_trylock");
    return true;
}();
} // namespace

extern "C" int pthread_mutex_lock (pthread_mutex_t* m)
{
    if (armed) ++lockCount;
    // A lock taken before the initializer above has run still finds the library's function here.
    if (realMutexLock == nullptr) realMutexLock = resolve ("pthread_mutex_lock");
    return realMutexLock (m);
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* m)
{
    if (armed) ++lockCount;
    if (realMutexTrylock == nullptr) realMutexTrylock = resolve ("pthread_mutex_trylock");
    return realMutexTrylock (m);
}
#endif

namespace
{
// A zero-size request becomes one byte, so new always returns a distinct non-null pointer; failure
// throws, as operator new must.
void* allocate (std::size_t size)
{
#ifdef KESTRUM_SANITIZE
    // Counted here only under the sanitizer, where malloc is not replaced; otherwise the replaced
    // malloc counts it, and counting here as well would count it twice.
    countAlloc();
#endif
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
#ifdef KESTRUM_SANITIZE
    countAlloc();
#endif
    // posix_memalign needs a multiple of sizeof(void*): an alignment of 4 on a 64-bit build is
    // raised to 8.
    auto align = static_cast<std::size_t> (alignment);
    if (align < sizeof (void*))
        align = sizeof (void*);
    void* p = nullptr;
    if (::posix_memalign (&p, align, size == 0 ? 1 : size) != 0)
        throw std::bad_alloc();
    return p;
}

void release (void* p) noexcept
{
#ifdef KESTRUM_SANITIZE
    countFree (p);
#endif
    std::free (p);
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms turn a bad_alloc into a null result.
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
// Always replaced, even where this compiler leaves sized deallocation off: prebuilt libraries
// (GoogleTest) call them. Declared here where <new> leaves them out.
#ifndef __cpp_sized_deallocation
void operator delete (void* p, std::size_t) noexcept;
void operator delete[] (void* p, std::size_t) noexcept;
void operator delete (void* p, std::size_t, std::align_val_t) noexcept;
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept;
#endif
// The size is ignored; every form frees through release.
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }

namespace kestrum::test
{
// Takes a snapshot of the counters and arms this thread. The previous armed state is kept, so when
// a nested counter ends, the outer one goes on counting.
ScopedAllocationCounter::ScopedAllocationCounter() noexcept
    : startAllocs (allocCount), startFrees (freeCount), startLocks (lockCount), wasArmed (armed)
{
    armed = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter() noexcept { armed = wasArmed; }

// Counts since construction: an object made after 10 allocations reads 0 until the next one.
std::size_t ScopedAllocationCounter::allocations() const noexcept { return allocCount - startAllocs; }
std::size_t ScopedAllocationCounter::frees() const noexcept { return freeCount - startFrees; }
std::size_t ScopedAllocationCounter::locks() const noexcept { return lockCount - startLocks; }

// Tells a test whether malloc calls and locks are counted; under the sanitizer only new and delete
// are, and locks stay at zero.
bool ScopedAllocationCounter::countsMallocAndLocks() noexcept
{
#ifdef KESTRUM_SANITIZE
    return false;
#else
    return true;
#endif
}
} // namespace kestrum::test
