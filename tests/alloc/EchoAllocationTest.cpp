#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "dsp/EchoEngine.h"

// Replaces the global allocator so that a test can count every allocation made while it
// runs the echo on what would be the audio thread.
namespace
{
std::atomic<bool> counting { false };
std::atomic<long> allocations { 0 };

void* allocate (std::size_t size)
{
    if (counting.load())
        ++allocations;

    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (counting.load())
        ++allocations;

    const auto align = static_cast<std::size_t> (alignment);
    const std::size_t rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
    if (void* p = std::aligned_alloc (align, rounded))
        return p;

    throw std::bad_alloc();
}

/** Counts the allocations made between its construction and count(). */
class AllocationScope
{
public:
    AllocationScope() { allocations = 0; counting = true; }
    ~AllocationScope() { counting = false; }
    long count() const { return allocations.load(); }
};
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }

void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

TEST (EchoAllocation, TheCounterSeesAnAllocation)
{
    AllocationScope scope;
    auto* p = new double[8];
    const long seen = scope.count();
    delete[] p;
    EXPECT_GE (seen, 1);
}

TEST (EchoAllocation, TempoRampsModeChangesAndResetsAllocateNothing)
{
    // A host that ramps the tempo changes it every block; the echo must follow on the audio
    // thread from the memory it reserved at prepare.
    for (double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        EchoEngine echo;
        echo.prepare (rate);
        echo.reverse = true;
        echo.network.feedback = 0.4;
        echo.network.setTapGains (-27.94);
        for (int i = 0; i < EchoNetwork::kNumSteps; ++i)
            echo.network.tapStates[i] = i % 3;

        bool finite = true;
        long allocationsSeen = 0;
        {
            AllocationScope scope;
            for (int block = 0; block < 600; ++block)
            {
                // 60 -> 180 BPM, with every tenth block far outside the supported range.
                const double tempo = block % 10 == 9 ? (block % 20 == 9 ? 3.0 : 4000.0) : 60.0 + 0.2 * block;
                echo.setBpm (tempo);
                if (block % 50 == 0)
                {
                    echo.mode = (block / 50) % 4;
                    echo.updateTapTimes();
                    echo.network.setTapFilters (block % 100 == 0 ? 199.95 : 6549.83);
                    echo.network.setTapGains (-5.0 - block * 0.05);
                    echo.network.highPass.frequency = 100.0 + block;
                    echo.network.highPass.update();
                }
                if (block % 150 == 149)
                {
                    echo.network.reset();
                    echo.reset();
                }

                for (int s = 0; s < 32; ++s)
                {
                    const double x = std::sin (0.05 * (block * 32 + s));
                    double l = x, r = -x, revL = x, revR = -x;
                    echo.processReverse (revL, revR);
                    if (echo.reverse) { l = revL; r = revR; }
                    echo.network.process (l, r);
                    const double g = echo.echoGainSmoother.smooth (echo.echoGain);
                    finite = finite && std::isfinite (l * g) && std::isfinite (r * g);
                }
            }
            allocationsSeen = scope.count();
        }

        EXPECT_EQ (allocationsSeen, 0);
        EXPECT_TRUE (finite);
    }
}
