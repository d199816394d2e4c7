/*
 * Replaces the global operator new and delete so that each allocation made on a thread while an
 * AllocationScope is alive adds one to that thread's count. Memory comes from malloc or
 * aligned_alloc, and every delete form hands it back to free. Constructing an AllocationScope
 * zeroes the count and switches counting on; destroying it switches counting off, and count()
 * reads the total in between. Scopes do not nest: an inner scope resets the outer one's count and
 * stops counting when it ends.
 */
#include "alloc/CountingAllocator.h"

#include <cstdlib>
#include <new>

namespace
{
// Per thread, so that allocations made by other threads (a message thread, the test
// runner) do not count against the code under test.
thread_local bool counting = false;
thread_local long allocations = 0;

void* allocate (std::size_t size)
{
    if (counting)
        ++allocations;

    // A size of 0 asks for 1 byte, because malloc(0) may return null, and that would throw
    // bad_alloc for a legal request.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (counting)
        ++allocations;

    const auto align = static_cast<std::size_t> (alignment);
    // aligned_alloc wants the size to be a multiple of the alignment, so the size is rounded up;
    // for example, size 10 at alignment 64 gives (10 + 63) / 64 x 64 = 64.
    const std::size_t rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
    if (void* p = std::aligned_alloc (align, rounded))
        return p;

    throw std::bad_alloc();
}
} // namespace

AllocationScope::AllocationScope() { allocations = 0; counting = true; }
AllocationScope::~AllocationScope() { counting = false; }
long AllocationScope::count() const { return allocations; }

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms turn the bad_alloc thrown by allocate into a null result.
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }

// Plain and aligned blocks alike come from the malloc family, so every delete form releases with
// free.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
