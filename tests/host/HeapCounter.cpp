// The host test program's allocator: every entry point forwards to glibc's own allocator, so
// blocks may be freed through any of them, and counts the call when the calling thread is
// counting. tests/host/CMakeLists.txt exports these symbols from the executable; without that
// a plug-in loaded with dlopen would bind operator new and delete to libstdc++ and never be
// seen.

#include "HeapCounter.h"

#include <cerrno>
#include <cstddef>
#include <new>

extern "C"
{
// glibc's allocator under its own names, which the definitions below do not replace.
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);
}

namespace
{
// In the executable's static TLS block: reading these never allocates, on any thread.
thread_local bool counting = false;
thread_local HeapCounts threadCounts;

inline void countNew() noexcept { if (counting) ++threadCounts.newCalls; }
inline void countDelete (void* p) noexcept { if (counting && p != nullptr) ++threadCounts.deleteCalls; }
inline void countMalloc() noexcept { if (counting) ++threadCounts.mallocCalls; }
inline void countFree (void* p) noexcept { if (counting && p != nullptr) ++threadCounts.freeCalls; }

void* newBlock (std::size_t size)
{
    countNew();
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* newAlignedBlock (std::size_t size, std::align_val_t alignment)
{
    countNew();
    if (void* p = __libc_memalign (static_cast<std::size_t> (alignment), size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void deleteBlock (void* p) noexcept
{
    countDelete (p);
    __libc_free (p);
}

bool isValidAlignment (std::size_t alignment) noexcept
{
    return alignment != 0 && (alignment & (alignment - 1)) == 0;
}
} // namespace

ThreadHeapCounter::ThreadHeapCounter() noexcept
{
    threadCounts = {};
    counting = true;
}

ThreadHeapCounter::~ThreadHeapCounter() { counting = false; }

HeapCounts ThreadHeapCounter::counts() const noexcept { return threadCounts; }

//==============================================================================
extern "C"
{
void* malloc (std::size_t size)
{
    countMalloc();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    countMalloc();
    return __libc_calloc (count, size);
}

void* realloc (void* p, std::size_t size)
{
    if (p == nullptr || size != 0)
        countMalloc();
    countFree (p);
    return __libc_realloc (p, size);
}

void free (void* p)
{
    countFree (p);
    __libc_free (p);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    if (! isValidAlignment (alignment) || alignment % sizeof (void*) != 0)
        return EINVAL;

    countMalloc();
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;

    *result = p;
    return 0;
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    if (! isValidAlignment (alignment))
    {
        errno = EINVAL;
        return nullptr;
    }

    countMalloc();
    return __libc_memalign (alignment, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    countMalloc();
    return __libc_memalign (alignment, size);
}
}

//==============================================================================
void* operator new (std::size_t size) { return newBlock (size); }
void* operator new[] (std::size_t size) { return newBlock (size); }
void* operator new (std::size_t size, std::align_val_t alignment) { return newAlignedBlock (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return newAlignedBlock (size, alignment); }

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return newBlock (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return newBlock (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try { return newAlignedBlock (size, alignment); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try { return newAlignedBlock (size, alignment); } catch (...) { return nullptr; }
}

void operator delete (void* p) noexcept { deleteBlock (p); }
void operator delete[] (void* p) noexcept { deleteBlock (p); }
void operator delete (void* p, std::size_t) noexcept { deleteBlock (p); }
void operator delete[] (void* p, std::size_t) noexcept { deleteBlock (p); }
void operator delete (void* p, std::align_val_t) noexcept { deleteBlock (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { deleteBlock (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { deleteBlock (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { deleteBlock (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { deleteBlock (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { deleteBlock (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { deleteBlock (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { deleteBlock (p); }
