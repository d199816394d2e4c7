#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dsp/Dynamics.h"

namespace
{
double dbToAmp (double db) { return std::pow (10.0, db / 20.0); }
double ampToDb (double a) { return 20.0 * std::log10 (a); }

/** Feeds a constant amplitude to both channels n times and returns the last
    reduction in dB read from the output. */
double runCompressor (CompressorStereo& c, double amplitude, int n)
{
    double l = 0.0, r = 0.0;
    for (int i = 0; i < n; ++i)
    {
        l = amplitude;
        r = amplitude;
        c.process (l, r);
    }
    return -ampToDb (l / amplitude);
}

/** The compressor as the effect chain configures it for the Lift-Off stage. */
CompressorStereo makeGlueCompressor (double sampleRate)
{
    CompressorStereo c;
    c.mix = 1.0;
    c.setThreshold (-40.0);
    c.setKnee (0.25);
    c.ratio = 3.5;
    c.follower.setAttack (10.0);
    c.follower.setRelease (500.0);
    c.prepare (sampleRate);
    return c;
}

/** The ducker as the effect chain configures it, at full ducking depth. */
DuckerStereo makeChainDucker (double sampleRate)
{
    DuckerStereo d;
    d.ratio = 10.0;
    d.setKnee (0.0);
    d.holdSmoother.k = -1.00239343;
    d.holdSmoother.setAttack (0.0);
    d.holdSmoother.setHold (10.0);
    d.setThreshold (-48.0);
    d.holdSmoother.setRelease (90.0);
    d.prepare (sampleRate);
    return d;
}
} // namespace

// ---------------------------------------------------------------------------
// Static gain curve

TEST (DynamicsGainCurve, KneeBoundsFollowThresholdAndFactor)
{
    DynamicsGainComputer g;
    g.setKnee (0.25);        // order of the setters must not matter
    g.setThreshold (-40.0);
    EXPECT_DOUBLE_EQ (g.kneeWidthDb, 10.0);   // 40 x 0.25
    EXPECT_DOUBLE_EQ (g.kneeLowDb, -45.0);
    EXPECT_DOUBLE_EQ (g.kneeHighDb, -35.0);

    g.setKnee (0.0);
    EXPECT_DOUBLE_EQ (g.kneeWidthDb, 0.0);
    EXPECT_DOUBLE_EQ (g.kneeLowDb, -40.0);
    EXPECT_DOUBLE_EQ (g.kneeHighDb, -40.0);
}

TEST (DynamicsGainCurve, ReductionTable)
{
    const double slope35 = 1.0 - 1.0 / 3.5;   // 0.7142857...
    struct Case { double thresholdDb, kneeFactor, ratio, levelDb, expectedDb; const char* what; };
    const Case cases[] = {
        { -40.0, 0.25, 1.0,  -10.0, 0.0,                 "ratio 1: slope 0, never reduces" },
        { -20.0, 0.0,  3.5,  -10.0, 10.0 * slope35,      "hard knee, 10 dB over: 7.14 dB" },
        { -20.0, 0.0,  3.5,  -20.0, 0.0,                 "hard knee, at threshold" },
        { -20.0, 0.0,  3.5,  -30.0, 0.0,                 "hard knee, below threshold" },
        { -40.0, 0.25, 3.5,  -45.0, 0.0,                 "knee low bound is outside the knee" },
        { -40.0, 0.25, 3.5,  -42.5, slope35 * 6.25 / 20, "inside knee: slope (L-low)^2 / (2W)" },
        { -40.0, 0.25, 3.5,  -40.0, slope35 * 25.0 / 20, "knee centre: slope x 25 / 20" },
        { -40.0, 0.25, 3.5,  -35.0, 5.0 * slope35,       "knee high bound: hard line" },
        { -40.0, 0.25, 3.5,  -20.0, 20.0 * slope35,      "above the knee: hard line" },
        { 0.0,   0.0,  10.0, ampToDb (2.0), ampToDb (2.0) * 0.9, "0 dB threshold, key above full scale" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DynamicsGainComputer g;
        g.ratio = c.ratio;
        g.setThreshold (c.thresholdDb);
        g.setKnee (c.kneeFactor);
        EXPECT_NEAR (g.reductionDb (dbToAmp (c.levelDb)), c.expectedDb, 1e-9);
    }
}

TEST (DynamicsGainCurve, KneeJoinsHardLineWithoutStep)
{
    DynamicsGainComputer g;
    g.ratio = 3.5;
    g.setThreshold (-40.0);
    g.setKnee (0.25);

    const double below = g.reductionDb (dbToAmp (-35.0 - 1e-7));
    const double above = g.reductionDb (dbToAmp (-35.0 + 1e-7));
    EXPECT_NEAR (below, above, 1e-6);

    // The curve never falls as the level rises.
    double last = 0.0;
    for (double db = -60.0; db <= 0.0; db += 0.01)
    {
        const double r = g.reductionDb (dbToAmp (db));
        EXPECT_GE (r, last - 1e-12) << db;
        last = r;
    }
}

TEST (DynamicsGainCurve, SilenceAndBadDetectorValues)
{
    DynamicsGainComputer g;
    g.ratio = 2.0;
    g.setThreshold (-90.0);
    EXPECT_EQ (g.reductionDb (0.0), 0.0);      // silence reads -96 dB, below -90
    EXPECT_EQ (g.reductionDb (1e-6), 0.0);     // under the floor amplitude 10^-4.8

    g.setThreshold (-100.0);
    EXPECT_NEAR (g.reductionDb (0.0), 2.0, 1e-12);   // (-96 + 100) x 0.5

    EXPECT_EQ (g.reductionDb (std::numeric_limits<double>::quiet_NaN()), 0.0);
    const double inf = g.reductionDb (std::numeric_limits<double>::infinity());
    EXPECT_TRUE (std::isfinite (inf));
    EXPECT_GT (inf, 3000.0);
}

// ---------------------------------------------------------------------------
// Compressor

TEST (DynamicsCompressor, RatioOneNeverChangesTheSignal)
{
    CompressorStereo c;
    c.setThreshold (-60.0);
    c.follower.setAttack (1.0);
    c.follower.setRelease (50.0);

    for (int i = 0; i < 2000; ++i)
    {
        const double inL = std::sin (i * 0.05) * 0.9, inR = std::cos (i * 0.031) * 0.7;
        double l = inL, r = inR;
        c.process (l, r);
        ASSERT_EQ (l, inL);
        ASSERT_EQ (r, inR);
    }
}

TEST (DynamicsCompressor, HardKneeSteadyStateWithInstantAttack)
{
    // 10 dB above a -20 dB threshold at ratio 3.5: 10 x (1 - 1/3.5) = 7.142857 dB,
    // applied from the first sample with attack 0 ms.
    CompressorStereo c;
    c.ratio = 3.5;
    c.setThreshold (-20.0);
    c.prepare (48000.0);

    EXPECT_NEAR (runCompressor (c, dbToAmp (-10.0), 1), 10.0 * (1.0 - 1.0 / 3.5), 1e-9);
    EXPECT_NEAR (runCompressor (c, dbToAmp (-10.0), 100), 7.142857142857, 1e-9);
}

TEST (DynamicsCompressor, AttackAndReleaseTiming)
{
    // Glue settings at 44100 Hz: -20 dB input sits 15 dB over the knee top, target
    // reduction R = 20 x (1 - 1/3.5). With K = -4.605 the follower covers
    // 1 - e^-4.605 (99 %) of a step in its time: attack 10 ms = 441 samples,
    // release 500 ms = 22050 samples. Dropping to -60 dB (no reduction) shows the release.
    const double fs = 44100.0;
    const double targetDb = 20.0 * (1.0 - 1.0 / 3.5);
    const double covered = 1.0 - std::exp (-4.605);

    CompressorStereo c = makeGlueCompressor (fs);
    const double afterAttack = runCompressor (c, dbToAmp (-20.0), 441);
    EXPECT_NEAR (afterAttack, targetDb * covered, 1e-6);

    // Before the attack time it is clearly short of 99 %.
    CompressorStereo early = makeGlueCompressor (fs);
    EXPECT_LT (runCompressor (early, dbToAmp (-20.0), 220), targetDb * 0.95);

    const double afterRelease = runCompressor (c, dbToAmp (-60.0), 22050);
    EXPECT_NEAR (afterRelease, afterAttack * (1.0 - covered), 1e-6);
}

TEST (DynamicsCompressor, MixIsSmoothedOver20msAndZeroIsTransparent)
{
    // Instant attack, hard knee: steady gain g = 10^(-7.142857/20). With the mix
    // target 0 the smoothed share w falls from 1 by the 20 ms rule: after 882
    // samples at 44100 Hz w = 0.01; out/in = (1 - w) + w x g.
    CompressorStereo c;
    c.ratio = 3.5;
    c.setThreshold (-20.0);
    c.prepare (44100.0);
    const double in = dbToAmp (-10.0);
    const double g = dbToAmp (-10.0 * (1.0 - 1.0 / 3.5));

    c.mix = 0.0;
    runCompressor (c, in, 882);
    double l = in, r = in;
    c.process (l, r);   // sample 883
    const double w = (1.0 - l / in) / (1.0 - g);
    EXPECT_NEAR (w, std::exp (-4.605 * 883.0 / 882.0), 1e-6);

    runCompressor (c, in, 44100);
    for (int i = 0; i < 100; ++i)
    {
        const double x = std::sin (i * 0.3);
        double a = x, b = -x;
        c.process (a, b);
        ASSERT_EQ (a, x);
        ASSERT_EQ (b, -x);
    }
}

TEST (DynamicsCompressor, PrepareKeepsTheReduction)
{
    CompressorStereo c = makeGlueCompressor (44100.0);
    runCompressor (c, dbToAmp (-20.0), 5000);
    const double envelope = c.follower.envelope;
    ASSERT_GT (envelope, 10.0);
    c.prepare (96000.0);
    EXPECT_EQ (c.follower.envelope, envelope);
    c.reset();
    EXPECT_EQ (c.follower.envelope, 0.0);
}

// ---------------------------------------------------------------------------
// Hold smoother

TEST (DynamicsHoldSmoother, HoldSequences)
{
    // Instant attack and release, so only the hold shapes the output.
    struct Case { int holdSamples; std::vector<double> in, out; const char* what; };
    const Case cases[] = {
        { 3, { 5, 0, 0, 0, 0, 0 }, { 5, 5, 5, 5, 0, 0 }, "peak held 3 samples after the fall" },
        { 0, { 5, 0, 0 },          { 5, 5, 0 },          "hold 0 ends in the sample it starts" },
        { 3, { 5, 0, 2, 0, 0, 0, 0 }, { 5, 5, 5, 5, 5, 0, 0 }, "rising again restarts the hold" },
        { 3, { 5, 0, 8, 0, 0, 0, 0 }, { 5, 5, 8, 8, 8, 0, 0 }, "a higher peak replaces the held one" },
        { 2, { 1, 3, 3, 0, 0, 0 }, { 1, 3, 3, 3, 3, 0 }, "equal targets keep the direction" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HoldSmoother h;
        h.holdSamples = c.holdSamples;
        for (size_t i = 0; i < c.in.size(); ++i)
        {
            double v = c.in[i];
            h.step (v);
            EXPECT_EQ (v, c.out[i]) << "sample " << i;
        }
    }
}

TEST (DynamicsHoldSmoother, HoldSamplesAndCoefficientsFollowTheRate)
{
    struct Case { double rate, holdMs; int expected; };
    const Case cases[] = { { 44100.0, 10.0, 441 }, { 48000.0, 10.0, 480 },
                           { 44100.0, 0.0, 0 },    { 22050.0, 0.05, 1 },
                           { 1e12, 1e6, INT_MAX }, { 44100.0, -5.0, 0 } };
    for (const auto& c : cases)
    {
        HoldSmoother h;
        h.setHold (c.holdMs);
        h.prepare (c.rate);
        EXPECT_EQ (h.holdSamples, c.expected) << c.rate << " Hz, " << c.holdMs << " ms";
    }

    HoldSmoother zeroRate;
    zeroRate.setRelease (80.0);
    zeroRate.prepare (0.0);
    EXPECT_EQ (zeroRate.releaseCoefficient, 1.0);
}

TEST (DynamicsHoldSmoother, PrepareClearsHoldButKeepsValue)
{
    HoldSmoother h;
    h.setHold (10.0);
    double v = 4.0;
    h.step (v);
    v = 0.0;
    h.step (v);
    ASSERT_TRUE (h.holding);

    h.prepare (48000.0);
    EXPECT_FALSE (h.holding);
    EXPECT_EQ (h.holdCounter, 0);
    EXPECT_EQ (h.heldValue, 0.0);
    EXPECT_EQ (h.direction, 0);
    EXPECT_EQ (h.value, 0.0);   // release 0 ms had already reached the target
    EXPECT_EQ (h.holdSamples, 480);
}

TEST (DynamicsHoldSmoother, TinyValuesAreFlushedToZero)
{
    HoldSmoother h;
    h.setRelease (0.1);   // coefficient 1 - e^(-4.605 / 4.41), about 0.65
    h.value = 3e-308;     // one release step leaves about 1.05e-308, below 2.22507e-308
    double v = 0.0;
    h.step (v);
    EXPECT_EQ (v, 0.0);
    EXPECT_EQ (h.value, 0.0);
}

// ---------------------------------------------------------------------------
// Ducker

TEST (DynamicsDucker, HoldsFullReductionThenReleases)
{
    // Chain settings at full depth, 44100 Hz: key 0.5 (-6.02 dB) against -48 dB at
    // ratio 10 gives R = (48 - 6.0206) x 0.9 dB, reached at once (attack 0).
    // When the key falls silent the reduction is held for 441 samples (10 ms),
    // then releases with K = -1.00239343: after 90 ms (3969 samples) R x e^K remains.
    DuckerStereo d = makeChainDucker (44100.0);
    const double R = (48.0 + ampToDb (0.5)) * 0.9;

    double l = 1.0, r = -1.0;
    for (int i = 0; i < 1000; ++i)
    {
        l = 1.0;
        r = -1.0;
        d.process (l, r, (i % 2) ? 0.5 : -0.5);   // the key's sign does not matter
    }
    ASSERT_NEAR (-ampToDb (l), R, 1e-9);
    EXPECT_EQ (r, -l);

    for (int i = 0; i < 441; ++i)
    {
        l = 1.0;
        r = 1.0;
        d.process (l, r, 0.0);
        ASSERT_NEAR (-ampToDb (l), R, 1e-9) << "held sample " << i;
    }

    l = 1.0;
    r = 1.0;
    d.process (l, r, 0.0);
    // Release has begun: one step of coefficient 1 - e^(K / 3969), about R x 2.5e-4.
    EXPECT_NEAR (-ampToDb (l), R * std::exp (-1.00239343 / 3969.0), 1e-9);

    for (int i = 1; i < 3969; ++i)
    {
        l = 1.0;
        r = 1.0;
        d.process (l, r, 0.0);
    }
    EXPECT_NEAR (-ampToDb (l), R * std::exp (-1.00239343), 1e-6);
}

TEST (DynamicsDucker, TransparentCases)
{
    struct Case { double key, mix; const char* what; };
    const Case cases[] = { { 0.001, 1.0, "key below threshold" },
                           { 0.9, 0.0, "mix 0" },
                           { 0.0, 1.0, "silent key" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DuckerStereo d = makeChainDucker (48000.0);
        d.mix = c.mix;
        for (int i = 0; i < 200; ++i)
        {
            const double x = std::sin (i * 0.1);
            double l = x, r = 0.5 * x;
            d.process (l, r, c.key);
            ASSERT_EQ (l, x);
            ASSERT_EQ (r, 0.5 * x);
        }
    }
}

// ---------------------------------------------------------------------------
// Transient shaper

TEST (DynamicsTransientShaper, GainIsTheEnvelopeRatioToThePowerOfAmount)
{
    // 10^((20 log10 f - 20 log10 s) x amount / 20) = (f / s)^amount above the floor.
    for (double amount : { 0.0, 1.0, -2.0 })
    {
        SCOPED_TRACE (amount);
        TransientShaper t;
        t.amount = amount;
        t.prepare (48000.0);
        for (int i = 0; i < 4000; ++i)
        {
            const double burst = (i / 1000) % 2 == 0 ? 0.8 : 0.05;
            const double inL = burst * std::sin (i * 0.07), inR = burst * std::cos (i * 0.05);
            double l = inL, r = inR;
            t.process (l, r);
            if (t.fast.envelope < t.floorAmplitude || t.slow.envelope < t.floorAmplitude)
                continue;
            const double expected = std::pow (t.fast.envelope / t.slow.envelope, amount);
            if (amount == 0.0)
            {
                ASSERT_EQ (l, inL);
            }
            ASSERT_NEAR (l, inL * expected, 1e-9 * std::abs (inL * expected) + 1e-15) << i;
            ASSERT_NEAR (r, inR * expected, 1e-9 * std::abs (inR * expected) + 1e-15) << i;
        }
    }
}

TEST (DynamicsTransientShaper, SteadyInputSettlesToUnityGain)
{
    TransientShaper t;
    t.prepare (44100.0);
    double l = 0.0, r = 0.0;
    for (int i = 0; i < 44100; ++i)
    {
        l = 0.5;
        r = 0.5;
        t.process (l, r);
    }
    EXPECT_NEAR (l, 0.5, 1e-9);
}

TEST (DynamicsTransientShaper, FollowerTimesAreMeasuredTo63Percent)
{
    // At 48000 Hz the fast attack of 0.5 ms is 24 samples and the slow attack of
    // 10 ms is 480: each covers 1 - e^-1.00239343 (63.3 %) of a 0 -> 1 step.
    TransientShaper t;
    t.prepare (48000.0);
    const double covered = 1.0 - std::exp (-1.00239343);
    for (int i = 0; i < 480; ++i)
    {
        double l = 1.0, r = 1.0;
        t.process (l, r);
        if (i == 23)
        {
            EXPECT_NEAR (t.fast.envelope, covered, 1e-9);
        }
    }
    EXPECT_NEAR (t.slow.envelope, covered, 1e-9);

    t.reset();
    EXPECT_EQ (t.fast.envelope, 0.0);
    EXPECT_EQ (t.slow.envelope, 0.0);
    EXPECT_EQ (t.fast.attackMs, 0.5);
}

// ---------------------------------------------------------------------------
// Smoother pair

TEST (DynamicsSmootherPair, StartsAtZeroAndCrossfadesIn20ms)
{
    SmootherPair p;
    p.prepare (48000.0);
    double a = 0.0, b = 0.0;
    for (int i = 0; i < 960; ++i)   // 20 ms
    {
        a = p.first.smooth (1.0);
        b = p.second.smooth (0.0);
    }
    EXPECT_NEAR (a, 1.0 - std::exp (-4.605), 1e-9);
    EXPECT_EQ (b, 0.0);
}

// ---------------------------------------------------------------------------
// Bad input

TEST (DynamicsRobustness, NonFiniteSamplesDoNotPoisonLaterOutput)
{
    const double bad[] = { std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(),
                           1e300 };
    for (double rate : { 1.0, 8000.0, 44100.0, 1e6 })
    {
        for (double x : bad)
        {
            SCOPED_TRACE (::testing::Message() << rate << " Hz, input " << x);
            CompressorStereo c = makeGlueCompressor (rate);
            DuckerStereo d = makeChainDucker (rate);
            TransientShaper t;
            t.amount = -2.0;
            t.prepare (rate);

            double l = x, r = -x;
            c.process (l, r);
            l = 0.1;
            r = 0.1;
            d.process (l, r, x);
            l = x;
            r = x;
            t.process (l, r);

            for (int i = 0; i < 100; ++i)
            {
                double cl = 0.3, cr = 0.3, dl = 0.3, dr = 0.3, tl = 0.3, tr = 0.3;
                c.process (cl, cr);
                d.process (dl, dr, 0.3);
                t.process (tl, tr);
                ASSERT_TRUE (std::isfinite (cl) && std::isfinite (cr));
                ASSERT_TRUE (std::isfinite (dl) && std::isfinite (dr));
                ASSERT_TRUE (std::isfinite (tl) && std::isfinite (tr));
            }
        }
    }
}
