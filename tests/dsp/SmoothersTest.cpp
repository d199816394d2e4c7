/*
 * Tests the smoothers. A generic exponential smoother jumps straight to its target at zero time
 * and otherwise lands exactly after its glide. A gain wrapper can bypass it, and a value wrapper
 * rises from 0. An envelope follower ignores NaN. A level meter turns samples into decibels with a
 * -72 dB floor, a rise at once and a slow fall.
 */
#include "dsp/Smoothers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Builds a smoother that glides for timeMs at the given rate, starting from start.
SmootherGeneric<double> makeSmoother (double timeMs, double sampleRate, double start)
{
    SmootherGeneric<double> s;
    s.timeMs = timeMs;
    s.current = start;
    s.update();
    s.setSampleRate (sampleRate);
    return s;
}
}

TEST (Smoother, ZeroTimeReturnsTargetAtOnce)
{
    auto s = makeSmoother (0.0, 48000.0, 0.0);
    EXPECT_EQ (s.smooth (0.75), 0.75);
    EXPECT_EQ (s.smooth (-2.0), -2.0);
}

TEST (Smoother, CoversNinetyNinePercentInItsTimeThenLandsExactly)
{
    // 20 ms at 44100 Hz is 882 samples; each step keeps exp(-4.605/882) of the distance, so
    // after 882 steps exp(-4.605) = 0.01 of the step remains.
    auto s = makeSmoother (20.0, 44100.0, 0.0);
    double v = 0.0;
    for (int i = 0; i < 882; ++i)
        v = s.smooth (1.0);
    EXPECT_NEAR (v, 0.99, 1.0e-4);

    // The 200000-step bound only stops the loop if the value never reaches 1 exactly.
    for (int i = 0; i < 200000 && v != 1.0; ++i)
        v = s.smooth (1.0);
    EXPECT_EQ (v, 1.0);
    EXPECT_EQ (s.smooth (1.0), 1.0);
}

TEST (Smoother, UpdateSetsPreviousFromCurrent)
{
    struct Case { double current; double expectedPrevious; };
    // In each case previous ends up different from current.
    for (const auto c : { Case { 0.0, 1.0 }, Case { 0.5, -0.5 }, Case { -2.0, 2.0 } })
    {
        SmootherGeneric<double> s;
        s.current = c.current;
        s.update();
        EXPECT_EQ (s.previous, c.expectedPrevious) << "current " << c.current;
    }
}

TEST (SmoothedGain, SmoothingOffReadsRawAndFreezesTheSmoother)
{
    SmoothedGain g;
    g.smoother.setSampleRate (44100.0);
    g.gain = 0.0;
    g.smoothingOn = false;
    EXPECT_EQ (g.read(), 0.0);
    // A constructed smoother starts at 1, and reading with smoothing off leaves it there.
    EXPECT_EQ (g.smoother.current, 1.0);   // untouched

    g.smoothingOn = true;
    const double first = g.read();
    // Continues from the old current of 1 toward 0 by one coefficient step.
    EXPECT_NEAR (first, 1.0 - g.smoother.coefficient, 1.0e-15);
}

TEST (SmoothedValue, FirstReadRisesFromZero)
{
    SmoothedValue v;
    v.smoother.setSampleRate (44100.0);
    v.value = 2.0;
    // 20 ms at 44100 Hz is 882 samples, so one step from 0 covers the fraction 1 - exp(-4.605/882)
    // of the target 2.
    const double coefficient = 1.0 - std::exp (-4.605 / (20.0 * 0.001 * 44100.0));
    EXPECT_NEAR (v.read(), 2.0 * coefficient, 1.0e-12);
}

TEST (EnvelopeFollower, ZeroTimesFollowExactlyAndNanLeavesItAlone)
{
    EnvelopeFollower f;
    f.setSampleRate (48000.0);
    EXPECT_DOUBLE_EQ (f.process (0.8), 0.8);
    const double fallen = f.process (0.1);
    EXPECT_DOUBLE_EQ (fallen, 0.1);   // exact up to the rounding of x - envelope
    // A NaN input returns the last envelope unchanged.
    EXPECT_EQ (f.process (std::nan ("")), fallen);
}

TEST (LevelMeterTracker, JumpsUpAtOnceAndFallsByItsRelease)
{
    LevelMeterTracker t;
    t.follower.setSampleRate (44100.0);

    t.update (0.0);
    // Silence reads as the -72 dB floor.
    EXPECT_EQ (t.levelDb, -72.0);

    // A sample of -1 reads 0 dB, so only the magnitude counts.
    t.update (-1.0);
    EXPECT_EQ (t.levelDb, 0.0);

    // 2.5 s of silence covers 99 % of the way from 0 to -72 dB: -72 x 0.99 = -71.28.
    for (int i = 0; i < 110250; ++i)
        t.update (0.0);
    EXPECT_NEAR (t.levelDb, -71.28, 0.01);

    // Levels above 0 dB are not clipped: 2.0 gives about +6.02 dB.
    t.update (2.0);
    EXPECT_NEAR (t.levelDb, 20.0 * std::log10 (2.0), 1.0e-12);   // about +6.02 dB
}

TEST (LevelMeterTracker, NonFiniteSamplesDoNotJamTheLevel)
{
    LevelMeterTracker t;
    t.follower.setSampleRate (44100.0);
    t.update (0.5);
    const double before = t.levelDb;

    t.update (std::numeric_limits<double>::infinity());
    t.update (-std::numeric_limits<double>::infinity());
    t.update (std::nan (""));
    EXPECT_EQ (t.levelDb, before);

    t.update (1.0);
    EXPECT_EQ (t.levelDb, 0.0);   // still follows real samples
}
