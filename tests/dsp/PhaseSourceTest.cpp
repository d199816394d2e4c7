/*
 * Tests PhaseSource, which turns host transport (ppq position, time-signature numerator, tempo,
 * sample rate) into a cycle phase wrapped into [0, 1) for a chosen bar division. The helper sets
 * the division before syncToHost so the sync uses a quarter-bar cycle. Cases cover the start phase
 * and per-sample increment while playing, running on when stopped, wrapping, keeping old timing
 * after invalid transport, and the division table.
 */
#include "dsp/PhaseSource.h"

#include <gtest/gtest.h>

namespace
{
PhaseSource quarterBar (double ppq, bool playing, double numerator = 4.0)
{
    PhaseSource p;
    p.divisionIndex = 3;
    p.updateDivision();
    p.ppqPosition = ppq;
    p.timeSigNumerator = numerator;
    p.isPlaying = playing;
    p.syncToHost();
    return p;
}
}

TEST (PhaseSource, BlockStartFollowsHostPosition)
{
    struct Case { double ppq; double numerator; double expectedStart; };
    // Quarter-bar cycle in 4/4 is one quarter note; in 3/4 a bar is 3 quarters, so the cycle
    // is 0.75 quarters: ppq 1.0 is 1/3 bar = 1.333 cycles -> phase 1/3.
    const Case cases[] = { { 3.0, 4.0, 0.0 }, { 2.5, 4.0, 0.5 }, { 1.0, 3.0, 1.0 / 3.0 } };

    for (const auto& c : cases)
    {
        auto p = quarterBar (c.ppq, true, c.numerator);
        // In 4/4, ppq 3.0 is three whole cycles, so the start is 0. Ppq 2.5 is 2.5 cycles, so the
        // start is 0.5.
        EXPECT_NEAR (p.advance (0), c.expectedStart, 1.0e-12) << "ppq " << c.ppq;
        // 120 BPM, 44100 Hz, quarter bar: one cycle per half second.
        EXPECT_NEAR (p.increment, 1.0 / 22050.0, 1.0e-18);
        // The phase at sample offset 10 is the start plus 10 increments.
        EXPECT_NEAR (p.advance (10), c.expectedStart + 10.0 / 22050.0, 1.0e-12);
    }
}

TEST (PhaseSource, StoppedPhaseRunsOnFromWhereItWas)
{
    auto p = quarterBar (0.0, false);
    for (int i = 0; i < 11025; ++i)
        p.advance (i);
    // 11025 steps of 1/22050 each is half a cycle. Another 11025 steps complete the cycle, which
    // wraps to 0.
    EXPECT_NEAR (p.phase, 0.5, 1.0e-9);
    for (int i = 0; i < 11025; ++i)
        p.advance (i);
    EXPECT_NEAR (p.phase, 0.0, 1.0e-9);
}

TEST (PhaseSource, WrapsIntoUnitInterval)
{
    PhaseSource p;
    p.increment = 0.0;
    p.phase = 1.0;
    EXPECT_EQ (p.advance (0), 0.0);
    p.phase = 2.25;
    EXPECT_EQ (p.advance (0), 0.25);
    p.phase = 1.0e18;   // absurd, still brought back in one step
    const double wrapped = p.advance (0);
    EXPECT_GE (wrapped, 0.0);
    EXPECT_LT (wrapped, 1.0);
}

TEST (PhaseSource, InvalidTransportKeepsPreviousTiming)
{
    auto p = quarterBar (2.5, true);
    const double start = p.startPhase;
    const double increment = p.increment;

    // The unary plus turns each captureless lambda into a function pointer, so the list has a
    // single element type.
    for (auto breakIt : { +[] (PhaseSource& s) { s.bpm = 0.0; },
                          +[] (PhaseSource& s) { s.bpm = -10.0; },
                          +[] (PhaseSource& s) { s.timeSigNumerator = 0.0; },
                          +[] (PhaseSource& s) { s.sampleRate = 0.0; } })
    {
        // Each case works on a fresh copy. Its ppq moves to 3.25 so that an accepted resync would
        // change the start phase.
        auto q = p;
        q.ppqPosition = 3.25;
        breakIt (q);
        q.syncToHost();
        EXPECT_EQ (q.startPhase, start);
        EXPECT_EQ (q.increment, increment);
    }
}

TEST (PhaseSource, DivisionTable)
{
    struct Case { int index; int type; double bars; };
    // Index 3 gives 0.25 bar. Type 2 scales that by 1.5 and type 1 by 2/3. Index 10 gives 32 bars.
    // Indices 11 and -1, and type 7, fall back to 1 bar.
    const Case cases[] = { { 0, 0, 1.0 / 32.0 }, { 3, 0, 0.25 }, { 3, 2, 0.375 }, { 3, 1, 0.25 * 0.6666666666666666 },
                           { 10, 0, 32.0 }, { 11, 0, 1.0 }, { -1, 0, 1.0 }, { 5, 7, 1.0 } };
    for (const auto& c : cases)
    {
        PhaseSource p;
        p.divisionIndex = c.index;
        p.divisionType = c.type;
        p.updateDivision();
        EXPECT_DOUBLE_EQ (p.divisionBars, c.bars) << c.index << "/" << c.type;
    }
}
