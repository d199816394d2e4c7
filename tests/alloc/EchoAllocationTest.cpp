/*
 * Checks that the counter catches a direct call to operator new. Then it drives an EchoEngine
 * through 600 blocks of 32 samples at two rates, with a new tempo every block, a change of mode,
 * filters and gains every 50 blocks, and a reset every 150. Every allocation made on this thread
 * during the run is counted and must total zero, and every output sample must stay finite.
 */
#include "alloc/CountingAllocator.h"
#include "dsp/EchoEngine.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (EchoAllocation, TheCounterSeesAnAllocation)
{
    AllocationScope scope;
    void* p = ::operator new (64);   // a direct call, which the compiler may not elide
    const long seen = scope.count();
    ::operator delete (p);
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
        // The steps cycle through states 0, 1 and 2, so several kinds of step are active at once.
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
                // This happens at blocks 0, 50, ... 550, so the mode runs through 0 to 3 in turn
                // and the tap filters swap between two cutoffs every 50 blocks.
                if (block % 50 == 0)
                {
                    echo.mode = (block / 50) % 4;
                    echo.updateTapTimes();
                    echo.network.setTapFilters (block % 100 == 0 ? 199.95 : 6549.83);
                    echo.network.setTapGains (-5.0 - block * 0.05);
                    echo.network.highPass.frequency = 100.0 + block;
                    echo.network.highPass.update();
                }
                // The resets land at blocks 149, 299, 449 and 599, so each one is followed by
                // tempo changes except the last.
                if (block % 150 == 149)
                {
                    echo.network.reset();
                    echo.reset();
                }

                for (int s = 0; s < 32; ++s)
                {
                    const double x = std::sin (0.05 * (block * 32 + s));
                    double l = x, r = -x, revL = x, revR = -x;
                    // The reverse path runs on every sample, as in the full chain, and its output
                    // replaces the input only while reverse is on.
                    echo.processReverse (revL, revR);
                    if (echo.reverse) { l = revL; r = revR; }
                    echo.network.process (l, r);
                    // The output is scaled by the smoothed echo gain, as the chain does, before it
                    // is checked for finite values.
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
