#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dsp/Tape.h"

namespace
{
using TapeStage = Tape<48, -36, 1>;

constexpr double kK63 = -1.00239343;

/** Hand rule for the release: 1 - e^(K / (ms x 0.001 x fs)). */
double releaseCoefficient (double ms, double fs) { return 1.0 - std::exp (kK63 / (ms * 0.001 * fs)); }

/** Ratio of output RMS to input RMS in dB for a sine of the given peak. */
double sineGainDb (TapeStage& t, double peak, int settle, int measure)
{
    double in2 = 0.0, out2 = 0.0;
    for (int i = 0; i < settle + measure; ++i)
    {
        const double x = peak * std::sin (i * 6.28318530718 * 1000.0 / 48000.0);
        double l = x, r = x;
        t.process (l, r);
        if (i >= settle)
        {
            in2 += x * x;
            out2 += l * l;
        }
    }
    return 10.0 * std::log10 (out2 / in2);
}
} // namespace

TEST (TapeSaturation, AmountZeroIsExactlyTransparent)
{
    TapeStage fresh;                 // amount 0 from construction
    TapeStage set;
    set.setAmount (35.0);
    set.setAmount (0.0);
    set.prepare (48000.0);

    for (TapeStage* t : { &fresh, &set })
    {
        for (int i = 0; i < 2000; ++i)
        {
            const double inL = 0.9 * std::sin (i * 0.013), inR = -0.4 * std::sin (i * 0.31);
            double l = inL, r = inR;
            t->process (l, r);
            ASSERT_EQ (l, inL);
            ASSERT_EQ (r, inR);
        }
        EXPECT_NE (t->gainFollower.envelope, 1.0);   // the follower kept running
    }
}

TEST (TapeSaturation, SetAmountSetsReleaseTime)
{
    // Release (100 - x/100 x 75) / 100 ms, coefficient by the 63.3 % rule at 44100 Hz.
    struct Case { double x, amount, releaseMs; };
    const Case cases[] = {
        { 0.0, 0.0, 1.0 },     { 20.0, 20.0, 0.85 },   { 35.0, 35.0, 0.7375 },
        { 100.0, 100.0, 0.25 },
        { 150.0, 100.0, 0.25 }, { -10.0, 0.0, 1.0 },   // out of range: clamped
    };
    for (const auto& c : cases)
    {
        TapeStage t;
        t.setAmount (c.x);
        EXPECT_DOUBLE_EQ (t.amount, c.amount) << c.x;
        EXPECT_DOUBLE_EQ (t.gainFollower.releaseMs, c.releaseMs) << c.x;
        EXPECT_NEAR (t.gainFollower.releaseCoefficient, releaseCoefficient (c.releaseMs, 44100.0), 1e-15) << c.x;
        EXPECT_EQ (t.gainFollower.attackCoefficient, 1.0);
    }

    TapeStage fresh;   // 10 ms until the first setAmount
    EXPECT_NEAR (fresh.gainFollower.releaseCoefficient, releaseCoefficient (10.0, 44100.0), 1e-15);
    EXPECT_EQ (fresh.gainFollower.envelope, 1.0);
}

TEST (TapeSaturation, QuietSignalsAreLiftedByDrivePlusMakeup)
{
    // Quiet: tanh(d b) / b ~ d, so the processed path has gain 10^(a x 48/20) x
    // 10^(-a x 36/20) = 10^(a x 12/20); blended: (1 - sqrt a) + sqrt a x 10^(a x 12/20).
    // Peak 1e-5 keeps d b below 3e-3, where tanh deviates by under 3e-6.
    struct Case { double amount; double peak; double toleranceDb; };
    const Case cases[] = { { 100.0, 1e-5, 1e-4 }, { 35.0, 1e-5, 1e-4 }, { 20.0, 1e-5, 1e-4 },
                           { 100.0, 1e-3, 0.2 } };   // "about 12 dB" for peak 0.001
    for (const auto& c : cases)
    {
        TapeStage t;
        t.setAmount (c.amount);
        t.prepare (48000.0);
        const double a = c.amount / 100.0;
        const double expected = 20.0 * std::log10 ((1.0 - std::sqrt (a)) + std::sqrt (a) * std::pow (10.0, a * 12.0 / 20.0));
        EXPECT_NEAR (sineGainDb (t, c.peak, 4800, 4800), expected, c.toleranceDb) << c.amount << " " << c.peak;
    }
    // 12 dB, 4.2 dB and 2.4 dB on the processed path at 100, 35 and 20.
    EXPECT_NEAR (20.0 * std::log10 (std::pow (10.0, 0.35 * 12.0 / 20.0)), 4.2, 1e-9);
}

TEST (TapeSaturation, LoudSignalsAreHeldNearMakeup)
{
    // DC 1 on both channels: e = 1, and the low shelf passes DC at 10^(-6/20), so
    // b -> 10^-0.3. tanh(10^2.4 x 0.5) is 1 in double precision, so the gain is
    // 1 / b x 10^-1.8 = 10^-1.5 (-30 dB) at amount 100.
    TapeStage t;
    t.setAmount (100.0);
    t.prepare (44100.0);
    double l = 0.0, r = 0.0;
    for (int i = 0; i < 44100; ++i)
    {
        l = 1.0;
        r = -1.0;
        t.process (l, r);
    }
    EXPECT_NEAR (l, std::pow (10.0, -1.5), 1e-9);
    EXPECT_NEAR (r, -std::pow (10.0, -1.5), 1e-9);
    EXPECT_NEAR (t.sidechainShelf.section.y1, std::pow (10.0, -0.3), 1e-9);
}

TEST (TapeSaturation, GainRisesAtOnceAndFallsByTheReleaseRule)
{
    // Checked sample by sample against the shelf output b the stage just used:
    // target = tanh(d b) / b; a higher target is taken at once, a lower one is
    // approached by the release coefficient (0.25 ms at 48000 Hz for amount 100).
    TapeStage t;
    t.setAmount (100.0);
    t.prepare (48000.0);
    const double drive = std::pow (10.0, 48.0 / 20.0);
    const double c = releaseCoefficient (0.25, 48000.0);
    int rises = 0, falls = 0;

    for (int i = 0; i < 4800; ++i)
    {
        const double level = (i / 600) % 2 == 0 ? 0.8 : 0.002;
        const double g0 = t.gainFollower.envelope;
        double l = level * std::sin (i * 0.05), r = level * std::sin (i * 0.07 + 1.0);
        t.process (l, r);
        const double b = t.sidechainShelf.section.y1;
        const double target = std::tanh (drive * b) / b;
        const double g = t.gainFollower.envelope;
        if (target > g0)
        {
            // g + (target - g) x 1: equal to the target up to rounding.
            ASSERT_NEAR (g, target, 1e-14 * target) << i;
            ++rises;
        }
        else if (target < g0)
        {
            ASSERT_NEAR (g, g0 + (target - g0) * c, 1e-12 * std::abs (g0)) << i;
            ++falls;
        }
    }
    EXPECT_GT (rises, 100);
    EXPECT_GT (falls, 100);
}

TEST (TapeSaturation, QuietToLoudCovers63PercentInTheReleaseTime)
{
    // Settle on DC 1 (target 10^0.3), then give the follower the gain a quiet passage
    // leaves (the drive, 10^2.4): after 0.25 ms = 12 samples at 48000 Hz the remaining
    // distance is e^-1.00239343 of the step.
    TapeStage t;
    t.setAmount (100.0);
    t.prepare (48000.0);
    for (int i = 0; i < 48000; ++i)
    {
        double l = 1.0, r = 1.0;
        t.process (l, r);
    }
    const double target = t.gainFollower.envelope;
    ASSERT_NEAR (target, std::pow (10.0, 0.3), 1e-9);

    const double start = std::pow (10.0, 2.4);
    t.gainFollower.envelope = start;
    for (int i = 0; i < 12; ++i)
    {
        double l = 1.0, r = 1.0;
        t.process (l, r);
    }
    EXPECT_NEAR ((t.gainFollower.envelope - target) / (start - target), std::exp (kK63), 1e-9);
}

TEST (TapeSaturation, SilentDetectorKeepsTheLastGain)
{
    // After prepare the shelf memory is clear, so silence gives b = 0 exactly and
    // tanh(0) / 0 is not a number: the gain must stay where it was.
    TapeStage t;
    t.setAmount (100.0);
    t.gainFollower.envelope = 3.5;
    t.prepare (48000.0);
    EXPECT_EQ (t.gainFollower.envelope, 3.5);   // prepare keeps the gain
    for (int i = 0; i < 100; ++i)
    {
        double l = 0.0, r = 0.0;
        t.process (l, r);
        ASSERT_EQ (l, 0.0);
        ASSERT_EQ (r, 0.0);
    }
    EXPECT_EQ (t.gainFollower.envelope, 3.5);

    t.reset();
    EXPECT_EQ (t.gainFollower.envelope, 1.0);
    EXPECT_EQ (t.sidechainShelf.section.y1, 0.0);
    EXPECT_DOUBLE_EQ (t.gainFollower.releaseMs, 0.25);   // settings stay
}

TEST (TapeSaturation, BadInputAndOddRatesStayFinite)
{
    const double bad[] = { std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(), 1e300 };
    for (double rate : { 0.0, 1.0, 8000.0, 44100.0, 1e6 })
    {
        for (double x : bad)
        {
            SCOPED_TRACE (::testing::Message() << rate << " Hz, input " << x);
            TapeStage t;
            t.setAmount (35.0);
            t.prepare (rate);
            double l = x, r = -x;
            t.process (l, r);
            for (int i = 0; i < 200; ++i)
            {
                double a = 0.5 * std::sin (i * 0.1), b = 0.5;
                t.process (a, b);
                ASSERT_TRUE (std::isfinite (a) && std::isfinite (b)) << i;
            }
            EXPECT_TRUE (std::isfinite (t.gainFollower.envelope));
        }
    }
}
