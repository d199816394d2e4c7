#pragma once

/** Counts the allocations made on the calling thread between its construction and count().
    The test program that includes this replaces the global allocator to do the counting, so
    work on what would be the audio thread can be shown to allocate nothing. */
class AllocationScope
{
public:
    AllocationScope();
    ~AllocationScope();
    AllocationScope (const AllocationScope&) = delete;
    AllocationScope& operator= (const AllocationScope&) = delete;

    long count() const;
};
