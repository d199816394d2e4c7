#pragma once

/** Heap calls made by one thread: the C++ forms and the C allocation functions apart, so a test
    can tell that both kinds reach the counter. */
struct HeapCounts
{
    long newCalls = 0;      // every form of operator new and new[]
    long deleteCalls = 0;   // every form of operator delete and delete[], null pointers left out
    long mallocCalls = 0;   // malloc, calloc, realloc, posix_memalign, aligned_alloc, memalign
    long freeCalls = 0;     // free, and realloc of a block, null pointers left out

    long allocations() const noexcept { return newCalls + mallocCalls; }
    long releases() const noexcept { return deleteCalls + freeCalls; }

    HeapCounts& operator+= (const HeapCounts& other) noexcept
    {
        newCalls += other.newCalls;
        deleteCalls += other.deleteCalls;
        mallocCalls += other.mallocCalls;
        freeCalls += other.freeCalls;
        return *this;
    }
};

/** Counts the heap calls the constructing thread makes while this object lives, the plug-in's
    included: the host test program replaces operator new and delete and the C allocation
    functions and exports them, so a library loaded with dlopen binds to them too. Other
    threads are never counted. Constructing, reading and destroying it touch no heap. */
class ThreadHeapCounter
{
public:
    ThreadHeapCounter() noexcept;
    ~ThreadHeapCounter();
    ThreadHeapCounter (const ThreadHeapCounter&) = delete;
    ThreadHeapCounter& operator= (const ThreadHeapCounter&) = delete;

    HeapCounts counts() const noexcept;
};
