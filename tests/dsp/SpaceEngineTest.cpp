#include "dsp/SpaceEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr int kNoPostEffect = 9;   // any selector outside 0 to 3

struct Response
{
    std::vector<double> left, right;
};

/** Runs `count` samples of silence through the engine so its smoothers settle. */
void runSilence (SpaceEngine& engine, int count)
{
    for (int n = 0; n < count; ++n)
    {
        double l = 0.0, r = 0.0;
        engine.process (l, r);
    }
}

/** Response to a unit impulse on the left (and, if asked, right) input, then silence. */
Response impulseResponse (SpaceEngine& engine, int length, bool bothChannels = true)
{
    Response out;
    out.left.resize ((size_t) length);
    out.right.resize ((size_t) length);

    for (int n = 0; n < length; ++n)
    {
        double l = n == 0 ? 1.0 : 0.0;
        double r = (n == 0 && bothChannels) ? 1.0 : 0.0;
        engine.process (l, r);
        out.left[(size_t) n] = l;
        out.right[(size_t) n] = r;
    }

    return out;
}

int firstNonZero (const std::vector<double>& v)
{
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] != 0.0)
            return (int) i;

    return -1;
}

double energy (const std::vector<double>& v, size_t from, size_t to)
{
    double e = 0.0;

    for (size_t i = from; i < to && i < v.size(); ++i)
        e += v[i] * v[i];

    return e;
}

/** An engine whose whole chain is linear and time-invariant: no transient shaping, no
    reverb modulation (construction depth 0), no post effect. */
void makeTimeInvariant (SpaceEngine& engine)
{
    engine.cleanUp.amount = 0.0;
    engine.selectedOnly = true;
    engine.postEffect = kNoPostEffect;
}
} // namespace

// The first sound leaves the shortest line of the side (pair 0: left 49.711 ms, right
// 51.307 ms, times the program's size scale 0.2 x 25^(size/100)) after floor(ms x rate/1000)
// samples, then the pre-delay adds floor(P x rate/1000). Nothing before it reaches the output:
// input filters, clean-up, crossover, equaliser and width act at once, the dimension and the
// post effects only add later copies. At 16 kHz with P = 12.34 ms the pre-delay is 197 samples.
TEST (SpaceEngineTest, OnsetFollowsShortestLineAndPreDelay)
{
    struct Case
    {
        int program;
        bool split;
        int leftLine;    // floor(scale x 49.711 x 16)
        int rightLine;   // floor(scale x 51.307 x 16)
    };

    const Case cases[] = {
        { 0, false, 241, 249 },     // scale 0.303922
        { 1, true, 431, 445 },      // scale 0.542490
        { 2, false, 576, 594 },     // scale 0.724780
        { 3, true, 1097, 1132 },    // scale 1.379730
    };

    SpaceEngine engine;
    engine.length = 70.0;
    engine.preDelayMs = 12.34;
    engine.prepare (16000.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "program " << c.program << (c.split ? " split" : " full band"));
        engine.splitBands = c.split;
        engine.setProgram (c.program);
        engine.reset();
        runSilence (engine, c.program == 0 ? 8000 : 10);   // the pre-delay glides in once

        const auto r = impulseResponse (engine, c.rightLine + 197 + 10);
        EXPECT_EQ (firstNonZero (r.left), c.leftLine + 197);
        EXPECT_EQ (firstNonZero (r.right), c.rightLine + 197);
    }
}

TEST (SpaceEngineTest, LongerLengthDecaysMoreSlowly)
{
    SpaceEngine engine;
    engine.splitBands = false;
    engine.selectedOnly = true;
    engine.postEffect = kNoPostEffect;
    engine.updatePostEffects();
    engine.prepare (8000.0);

    for (int program = 0; program < 4; ++program)
    {
        SCOPED_TRACE (testing::Message() << "program " << program);
        double previousRatio = 0.0;

        for (double length : { 25.0, 50.0, 100.0 })
        {
            engine.setProgram (program);
            engine.length = length;
            engine.updateDecay();
            engine.reset();

            const auto r = impulseResponse (engine, 12000);
            // Late energy (1.0 to 1.5 s) relative to the first quarter second.
            const double ratio = energy (r.left, 8000, 12000) / energy (r.left, 0, 2000);
            EXPECT_GT (ratio, previousRatio) << "length " << length;
            previousRatio = ratio;
        }
    }
}

// T = (length / 100)^2 x 20000 ms times the program factor (VACUUM 0.2, SMALL 0.7, OUTER 1.5,
// others 1), TB = T x stardust, feedback = 0.001^(150 / T); values worked out by hand.
TEST (SpaceEngineTest, DecayGivesRingFeedback)
{
    struct Case
    {
        int program;
        double length;
        double stardust;
        double feedbackA;
        double feedbackB;
    };

    const Case cases[] = {
        { 0, 100.0, 1.0, 0.771791515585, 0.771791515585 },    // T 4000 ms
        { 1, 100.0, 1.0, 0.928660862153, 0.928660862153 },    // T 14000 ms
        { 2, 100.0, 1.0, 0.949510999202, 0.949510999202 },    // T 20000 ms
        { 3, 100.0, 1.0, 0.966050878990, 0.966050878990 },    // T 30000 ms
        { 2, 50.0, 1.0, 0.812830516164, 0.812830516164 },     // T 5000 ms
        { 2, 100.0, 10.0, 0.949510999202, 0.994832580824 },   // TB 200000 ms
        { 3, 59.0, 4.0, 0.905542700710, 0.975499909756 },     // T 10443 ms, TB 41772 ms
        { 7, 100.0, 1.0, 0.949510999202, 0.949510999202 },    // unknown program: factor 1
        { 0, 0.0, 1.0, 0.0, 0.0 },                            // T 0: no ring
        { 3, -59.0, 4.0, 0.905542700710, 0.975499909756 },    // the sign of the length is lost
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "program " << c.program << ", length " << c.length);
        SpaceEngine engine;
        engine.length = c.length;
        engine.stardust = c.stardust;
        engine.setProgram (c.program);
        EXPECT_NEAR (engine.reverbA.feedback, c.feedbackA, 1e-11);
        EXPECT_NEAR (engine.reverbB.feedback, c.feedbackB, 1e-11);
    }
}

// COSMIC at intensity i: depth 4 + 3 (i/100)^3 ms, rate 0.1 + 0.6 (i/100)^4 Hz; every other
// selection leaves the reverbs at 4 ms and 0.1 Hz and sets only its own mix.
TEST (SpaceEngineTest, PostEffectSelectionSetsOnlyItsOwnMix)
{
    struct Case
    {
        int postEffect;
        double intensity;
        double depthMs, rateHz, lushMix, alienMix, trippyMix;
    };

    const Case cases[] = {
        { 0, 50.0, 4.375, 0.1375, 0.0, 0.0, 0.0 },
        { 0, 100.0, 7.0, 0.7, 0.0, 0.0, 0.0 },
        { 1, 50.0, 4.0, 0.1, 0.5, 0.0, 0.0 },
        { 2, 3.0, 4.0, 0.1, 0.0, 0.03, 0.0 },
        { 3, 50.0, 4.0, 0.1, 0.0, 0.0, 0.265 },
        { 4, 50.0, 4.0, 0.1, 0.0, 0.0, 0.0 },
        { -1, 50.0, 4.0, 0.1, 0.0, 0.0, 0.0 },
        { 47, 100.0, 4.0, 0.1, 0.0, 0.0, 0.0 },
    };

    SpaceEngine engine;   // one engine: each selection must undo the previous one

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "post effect " << c.postEffect);
        engine.postEffect = c.postEffect;
        engine.postEffectIntensity = c.intensity;
        engine.updatePostEffects();

        for (const ReverbAPL* reverb : { &engine.reverbA, &engine.reverbB })
        {
            for (const auto& line : reverb->lines)
            {
                EXPECT_NEAR (line.allPass1.depthMs, c.depthMs, 1e-12);
                EXPECT_NEAR (line.allPass2.lfo.rate, c.rateHz, 1e-12);
            }
        }

        EXPECT_NEAR (engine.lush.left.mix, c.lushMix, 1e-12);
        EXPECT_NEAR (engine.lush.right.mix, c.lushMix, 1e-12);
        EXPECT_NEAR (engine.alien.left.mix, c.alienMix, 1e-12);
        EXPECT_NEAR (engine.alien.right.mix, c.alienMix, 1e-12);
        EXPECT_NEAR (engine.trippy.mix, c.trippyMix, 1e-12);
    }
}

// With only the selected post effect running and none selected, the post-effect stage must
// add nothing: the output equals that of an engine whose post effects are all at mix 0.
TEST (SpaceEngineTest, SelectedOnlyRunsNothingForAnUnknownSelection)
{
    SpaceEngine none;
    none.selectedOnly = true;
    none.postEffect = kNoPostEffect;   // lush and alien stay at their construction mix 1

    SpaceEngine silentMixes;
    silentMixes.selectedOnly = false;
    silentMixes.lush.left.mix = silentMixes.lush.right.mix = 0.0;
    silentMixes.alien.left.mix = silentMixes.alien.right.mix = 0.0;

    none.prepare (8000.0);
    silentMixes.prepare (8000.0);

    const auto a = impulseResponse (none, 4000);
    const auto b = impulseResponse (silentMixes, 4000);

    for (size_t n = 0; n < a.left.size(); ++n)
    {
        ASSERT_EQ (a.left[n], b.left[n]) << n;
        ASSERT_EQ (a.right[n], b.right[n]) << n;
    }
}

// Program table, applied in an order that goes from pairs 0 and 4 back to all pairs.
// Level: -4.5 dB plus the offsets; crossover: base / 2; size scale 0.2 x 25^(size/100).
TEST (SpaceEngineTest, ProgramsApplyTheirSettings)
{
    struct Case
    {
        int program;
        double levelDb, crossoverHz, scale;
        bool allPairs;
        double dimRate, dimDepth, dimMix;
        SpaceEqBand firstBand, lastBand;
    };

    const Case cases[] = {
        { 2, -8.0, 2009.5, 0.724779663678, false, 0.1, 0.0, 0.0, { 1, 29.0, -5.8, 1.0 }, { 2, 10145.0, -11.0, 0.8 } },
        { 0, -13.5, 1630.045, 0.303922040800, true, 0.64, 0.1, 0.09, { 1, 20.0, 0.0, 1.0 }, { 2, 10800.0, -5.0, 0.4 } },
        { 3, -5.25, 1000.0, 1.379729661461, false, 0.1, 0.46, 0.2, { 1, 50.0, -6.0, 1.0 }, { 2, 4472.0, -13.0, 0.5 } },
        { 1, -13.5, 2477.42, 0.542489576962, true, 0.1, 0.46, 0.2, { 1, 62.0, -3.5, 0.5 }, { 2, 17345.0, -10.0, 0.7 } },
    };

    SpaceEngine engine;
    engine.prepare (44100.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "program " << c.program);
        engine.setProgram (c.program);

        EXPECT_NEAR (engine.programGain.gain, std::pow (10.0, c.levelDb / 20.0), 1e-12);
        EXPECT_DOUBLE_EQ (engine.crossover.lowBand.frequency, c.crossoverHz);
        EXPECT_DOUBLE_EQ (engine.crossover.highBand.frequency, c.crossoverHz);
        EXPECT_EQ (engine.crossover.lowBand.orderIndex, 0);
        EXPECT_EQ (engine.crossover.highBand.orderIndex, 0);
        EXPECT_EQ (engine.crossover.highInPhase, 0);

        for (int i = 0; i < ReverbAPL::kNumPairs; ++i)
        {
            const bool expected = c.allPairs || i == 0 || i == 4;
            EXPECT_EQ (engine.reverbA.outputEnabled[(size_t) i], expected) << "pair " << i;
            EXPECT_EQ (engine.reverbB.outputEnabled[(size_t) i], expected) << "pair " << i;
        }

        EXPECT_NEAR (engine.reverbA.lines[0].scale, c.scale, 1e-11);
        EXPECT_NEAR (engine.reverbB.lines[15].scale, c.scale, 1e-11);
        EXPECT_DOUBLE_EQ (engine.dimension.lfoLeft.rate, c.dimRate);
        EXPECT_DOUBLE_EQ (engine.dimension.lfoRight.increment, c.dimRate / 44100.0 * 6.28318530718);
        EXPECT_DOUBLE_EQ (engine.dimension.depth, c.dimDepth);
        EXPECT_DOUBLE_EQ (engine.dimension.mix, c.dimMix);

        const auto checkBand = [] (const BiquadStereo& band, const SpaceEqBand& expected)
        {
            EXPECT_EQ (band.type, expected.type);
            EXPECT_DOUBLE_EQ (band.frequency, expected.frequency);
            EXPECT_DOUBLE_EQ (band.gainDb, expected.gainDb);
            EXPECT_DOUBLE_EQ (band.q, expected.q);
        };
        checkBand (engine.programEq[0], c.firstBand);
        checkBand (engine.programEq[4], c.lastBand);
    }
}

TEST (SpaceEngineTest, UnknownProgramOnlyStoresItAndRecomputesDecay)
{
    SpaceEngine engine;
    engine.length = 100.0;
    engine.setProgram (3);
    const double gain = engine.programGain.gain;
    const double scale = engine.reverbA.lines[0].scale;

    engine.setProgram (-1);

    EXPECT_EQ (engine.program, -1);
    EXPECT_NEAR (engine.reverbA.feedback, 0.949510999202, 1e-11);   // T 20000 ms, factor 1
    EXPECT_EQ (engine.programGain.gain, gain);
    EXPECT_EQ (engine.reverbA.lines[0].scale, scale);
    EXPECT_FALSE (engine.reverbA.outputEnabled[1]);
    EXPECT_DOUBLE_EQ (engine.crossover.lowBand.frequency, 1000.0);
    EXPECT_DOUBLE_EQ (engine.programEq[4].frequency, 4472.0);
}

// Width w keeps the mid (L + R) and scales the side (L - R) by 1 - w; at w = 1 the two
// channels are identical.
TEST (SpaceEngineTest, WidthBlendsTowardsMono)
{
    const auto run = [] (double width)
    {
        SpaceEngine engine;
        engine.splitBands = false;
        engine.width = width;
        engine.prepare (8000.0);
        runSilence (engine, 2400);   // the width smoother starts at 0 after prepare
        return impulseResponse (engine, 3000, false);
    };

    const auto reference = run (0.0);
    double referenceSide = 0.0;

    for (size_t n = 0; n < reference.left.size(); ++n)
        referenceSide += std::abs (reference.left[n] - reference.right[n]);

    ASSERT_GT (referenceSide, 0.0);

    for (double w : { 0.25, 0.5, 1.0 })
    {
        SCOPED_TRACE (testing::Message() << "width " << w);
        const auto r = run (w);

        for (size_t n = 0; n < r.left.size(); ++n)
        {
            const double mid = reference.left[n] + reference.right[n];
            const double side = reference.left[n] - reference.right[n];
            ASSERT_NEAR (r.left[n] + r.right[n], mid, 1e-12) << n;
            ASSERT_NEAR (r.left[n] - r.right[n], (1.0 - w) * side, 1e-12) << n;

            if (w == 1.0)
            {
                ASSERT_EQ (r.left[n], r.right[n]) << n;
            }
        }
    }
}

// The pre-delay follows a change through its 100 ms smoother: after k samples it has covered
// 1 - (1 - c)^k of the step, with c = 1 - exp(-4.605 / (100 x 0.001 x rate)).
TEST (SpaceEngineTest, PreDelayGlidesToANewTime)
{
    constexpr double rate = 8000.0;
    SpaceEngine engine;
    engine.prepare (rate);
    runSilence (engine, 100);
    EXPECT_EQ (engine.preDelayLeft.delayMs, 0.0);

    engine.preDelayMs = 200.0;
    const double q = std::exp (-4.605 / (100.0 * 0.001 * rate));

    for (int k = 1; k <= 800; ++k)
    {
        runSilence (engine, 1);

        if (k == 1 || k == 80 || k == 800)
        {
            EXPECT_NEAR (engine.preDelayLeft.delayMs, 200.0 * (1.0 - std::pow (q, k)), 1e-9) << k;
            EXPECT_EQ (engine.preDelayRight.delayMs, engine.preDelayLeft.delayMs);
        }
    }
}

// Right after construction the final gain rises from 0 (20 ms smoother) while the program
// level glides from 1 down to VACUUM's 10^(-13.5/20). At the onset sample n both have taken
// n + 1 steps: the fresh engine's output is (1 - q^(n+1)) (g + (1 - g) q^(n+1)) / g times
// the settled one's, q = exp(-4.605 / (20 x 0.001 x rate)).
TEST (SpaceEngineTest, FreshEngineFadesIn)
{
    constexpr double rate = 16000.0;
    SpaceEngine fresh, settled;
    fresh.prepare (rate);
    settled.prepare (rate);
    runSilence (settled, 8000);

    const auto a = impulseResponse (fresh, 400);
    const auto b = impulseResponse (settled, 400);
    const int onset = firstNonZero (b.left);
    ASSERT_EQ (onset, 241);
    ASSERT_EQ (firstNonZero (a.left), onset);

    const double q = std::exp (-4.605 / (20.0 * 0.001 * rate));
    const double g = std::pow (10.0, -13.5 / 20.0);
    const double qn = std::pow (q, onset + 1);
    EXPECT_NEAR (a.left[(size_t) onset] / b.left[(size_t) onset], (1.0 - qn) * (g + (1.0 - g) * qn) / g, 1e-9);
}

// Band split, time-invariant chain, no ring: both reverbs are the same linear system, so
// reverbA(low) + reverbB(-high) = reverb(low - high), and the order-2 bands with the high band
// inverted sum to an all-pass. The split response therefore carries the full-band energy;
// without the inversion the bands would notch the crossover region.
TEST (SpaceEngineTest, SplitPathCarriesTheFullBandEnergy)
{
    SpaceEngine engine;
    makeTimeInvariant (engine);
    engine.length = 0.0;
    engine.setProgram (2);   // MEDIUM SPACE: dimension off
    engine.prepare (16000.0);
    runSilence (engine, 1000);

    const auto run = [&engine] (bool split, int highInPhase)
    {
        engine.splitBands = split;
        engine.crossover.highInPhase = highInPhase;
        engine.reset();
        const auto r = impulseResponse (engine, 16000);
        return energy (r.left, 0, r.left.size()) + energy (r.right, 0, r.right.size());
    };

    const double full = run (false, 0);
    ASSERT_GT (full, 0.0);
    EXPECT_NEAR (run (true, 0) / full, 1.0, 1e-6);
    EXPECT_LT (run (true, 1) / full, 0.9);
}

// reverbB runs only when split, so stardust (its decay factor) is heard only then.
TEST (SpaceEngineTest, StardustActsOnlyThroughTheSplit)
{
    SpaceEngine plain, dusty;
    dusty.stardust = 10.0;

    for (SpaceEngine* e : { &plain, &dusty })
    {
        e->length = 80.0;
        e->updateDecay();
        e->prepare (8000.0);
    }

    EXPECT_GT (dusty.reverbB.feedback, plain.reverbB.feedback);
    EXPECT_EQ (dusty.reverbA.feedback, plain.reverbA.feedback);

    for (bool split : { false, true })
    {
        SCOPED_TRACE (split ? "split" : "full band");
        plain.splitBands = split;
        dusty.splitBands = split;
        plain.reset();
        dusty.reset();
        const auto a = impulseResponse (plain, 8000);
        const auto b = impulseResponse (dusty, 8000);

        double difference = 0.0;

        for (size_t n = 0; n < a.left.size(); ++n)
            difference += std::abs (a.left[n] - b.left[n]) + std::abs (a.right[n] - b.right[n]);

        if (split)
        {
            EXPECT_GT (difference, 0.0);
        }
        else
        {
            EXPECT_EQ (difference, 0.0);
        }
    }
}

TEST (SpaceEngineTest, ResetSilencesTheTail)
{
    SpaceEngine engine;
    engine.length = 100.0;
    engine.setProgram (3);
    engine.preDelayMs = 250.0;
    engine.prepare (8000.0);

    std::mt19937 rng (11);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);

    for (int n = 0; n < 4000; ++n)
    {
        double l = noise (rng), r = noise (rng);
        engine.process (l, r);
    }

    engine.reset();

    for (int n = 0; n < 8000; ++n)
    {
        double l = 0.0, r = 0.0;
        engine.process (l, r);
        ASSERT_EQ (l, 0.0) << n;
        ASSERT_EQ (r, 0.0) << n;
    }
}

// Reset clears only what carries sound: smoothers, oscillator phases (the phaser's excepted,
// which restarts its sweep) and settings run on. A new prepare keeps every smoother's value
// but restarts the width glide from 0.
TEST (SpaceEngineTest, ResetAndPrepareKeepSmoothersPhasesAndSettings)
{
    SpaceEngine engine;
    engine.length = 80.0;
    engine.setProgram (1);
    engine.updateDecay();
    engine.width = 1.0;
    engine.preDelayMs = 100.0;
    engine.spaceGain = 0.25;
    engine.prepare (8000.0);

    std::mt19937 rng (17);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);

    for (int n = 0; n < 800; ++n)   // 0.1 s: every glide is under way, none has landed
    {
        double l = noise (rng), r = noise (rng);
        engine.process (l, r);
    }

    const double widthNow = engine.widthSmoother.current;
    const double preDelayNow = engine.preDelaySmoother.current;
    const double spaceGainNow = engine.spaceGainSmoother.current;
    const double programGainNow = engine.programGain.smoother.current;
    const double dimensionPhase = engine.dimension.lfoLeft.phase;
    const double reverbPhase = engine.reverbA.lines[4].allPass2.lfo.phase;
    const double feedback = engine.reverbA.feedback;
    ASSERT_GT (widthNow, 0.0);
    ASSERT_GT (preDelayNow, 0.0);
    ASSERT_NE (dimensionPhase, 0.0);
    ASSERT_NE (engine.trippy.lfo.phase, 0.0);

    engine.reset();

    EXPECT_EQ (engine.widthSmoother.current, widthNow);
    EXPECT_EQ (engine.preDelaySmoother.current, preDelayNow);
    EXPECT_EQ (engine.preDelayLeft.delayMs, preDelayNow);
    EXPECT_EQ (engine.spaceGainSmoother.current, spaceGainNow);
    EXPECT_EQ (engine.programGain.smoother.current, programGainNow);
    EXPECT_EQ (engine.dimension.lfoLeft.phase, dimensionPhase);
    EXPECT_EQ (engine.reverbA.lines[4].allPass2.lfo.phase, reverbPhase);
    EXPECT_EQ (engine.trippy.lfo.phase, 0.0);
    EXPECT_EQ (engine.reverbA.feedback, feedback);
    EXPECT_EQ (engine.program, 1);

    engine.prepare (16000.0);

    EXPECT_EQ (engine.widthSmoother.current, 0.0);
    EXPECT_EQ (engine.widthSmoother.previous, 1.0);
    EXPECT_DOUBLE_EQ (engine.widthSmoother.coefficient, 1.0 - std::exp (-4.605 / (20.0 * 0.001 * 16000.0)));
    EXPECT_EQ (engine.preDelaySmoother.current, preDelayNow);
    EXPECT_EQ (engine.spaceGainSmoother.current, spaceGainNow);
    EXPECT_EQ (engine.programGain.smoother.current, programGainNow);
    EXPECT_EQ (engine.reverbA.feedback, feedback);
    EXPECT_EQ (engine.dimension.depth, 0.46);
    EXPECT_EQ (engine.width, 1.0);
}

// The reverb and pre-delay lines have memory only for what the settings reach. With the deepest
// COSMIC modulation (full intensity, 7 ms), every all-pass delay swept to its longest (oscillator
// at 1), every line delay and the longest pre-delay must stay below the memory length in samples:
// a longer one would be held at the end of the memory and change the sound.
TEST (SpaceEngineTest, LineMemoryHoldsEveryDelayTheSettingsReach)
{
    for (double rate : { 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 768000.0 })
    {
        for (int program = 0; program < SpaceProgramIndex::count; ++program)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, program " << program);
            SpaceEngine engine;
            engine.setProgram (program);
            engine.postEffect = SpaceEngine::kPostCosmic;
            engine.postEffectIntensity = 100.0;
            engine.updatePostEffects();
            engine.prepare (rate);

            const ReverbAPL& reverb = engine.reverbA;
            ASSERT_GT (reverb.allPassLength, 0);

            for (const auto& line : reverb.lines)
            {
                for (const auto* allPass : { &line.allPass1, &line.allPass2 })
                {
                    const double longest = std::max (0.0, 1.0 * allPass->depthMs * 0.5 + allPass->delayMs) * (rate * 0.001);
                    EXPECT_LT (longest, (double) reverb.allPassLength);
                }

                EXPECT_LT (line.delay.delayMs * 0.001 * rate, (double) reverb.delayLength);
            }
        }

        // The longest pre-delay, 250 ms, fits its lines as well.
        SpaceEngine engine;
        engine.prepare (rate);
        EXPECT_LT (250.0 * 0.001 * rate, (double) engine.preDelayLeft.size);
    }
}

TEST (SpaceEngineTest, CorruptInputKeepsOutputFinite)
{
    SpaceEngine engine;
    engine.length = 100.0;
    engine.setProgram (3);
    engine.prepare (8000.0);

    const double bad[] = { std::nan (""), INFINITY, -INFINITY, 1e300, -1e300, 1e30 };

    for (double x : bad)
    {
        double l = x, r = -x;
        engine.process (l, r);
    }

    double peak = 0.0;

    for (int n = 0; n < 8000; ++n)
    {
        double l = n == 0 ? 1.0 : 0.0, r = 0.0;
        engine.process (l, r);
        ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << n;
        peak = std::max (peak, std::abs (l));
    }

    EXPECT_GT (peak, 0.0);
}

// Rates at which the fixed filter and damping frequencies (up to 20 kHz) lie above the
// Nyquist frequency, plus rates no host uses.
TEST (SpaceEngineTest, OddSampleRatesKeepOutputFinite)
{
    for (double rate : { 0.0, -1.0, 1.0, 100.0, 7919.5, 22050.0 })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        SpaceEngine engine;
        engine.length = 100.0;
        engine.setProgram (1);
        engine.preDelayMs = 250.0;
        engine.prepare (rate);

        std::mt19937 rng (13);
        std::uniform_real_distribution<double> noise (-1.0, 1.0);
        double peak = 0.0;

        for (int n = 0; n < 6000; ++n)
        {
            double l = n < 2000 ? noise (rng) : 0.0, r = n < 2000 ? noise (rng) : 0.0;
            engine.process (l, r);
            ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << n;
            peak = std::max (peak, std::max (std::abs (l), std::abs (r)));
        }

        if (rate > 0.0)   // other rates are ignored and leave the engine unprepared
        {
            EXPECT_LT (peak, 20.0);
        }
    }
}

namespace
{
/** Every program at the longest length with every post effect at full intensity: full-scale
    noise, then silence. Returns the left+right energy per half second of the silence. */
std::vector<double> noiseThenSilence (int program, double stardust, double rate, double noiseSeconds,
                                      double silenceSeconds, double& peak, bool& finite)
{
    SpaceEngine engine;
    engine.length = 100.0;
    engine.stardust = stardust;
    engine.setProgram (program);
    engine.postEffect = SpaceEngine::kPostCosmic;
    engine.postEffectIntensity = 100.0;
    engine.updatePostEffects();
    engine.lush.left.mix = engine.lush.right.mix = 1.0;
    engine.alien.left.mix = engine.alien.right.mix = 1.0;
    engine.trippy.mix = 0.53;
    engine.preDelayMs = 250.0;
    engine.width = 0.5;
    engine.prepare (rate);

    std::mt19937 rng (5);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    const int noiseSamples = (int) (noiseSeconds * rate);
    const int silenceSamples = (int) (silenceSeconds * rate);
    const int window = (int) (0.5 * rate);

    peak = 0.0;
    finite = true;
    std::vector<double> windows;
    double e = 0.0;

    for (int n = 0; n < noiseSamples + silenceSamples; ++n)
    {
        double l = n < noiseSamples ? noise (rng) : 0.0;
        double r = n < noiseSamples ? noise (rng) : 0.0;
        engine.process (l, r);
        finite = finite && std::isfinite (l) && std::isfinite (r);
        peak = std::max (peak, std::max (std::abs (l), std::abs (r)));

        if (n >= noiseSamples)
        {
            e += l * l + r * r;

            if ((n - noiseSamples + 1) % window == 0)
            {
                windows.push_back (e);
                e = 0.0;
            }
        }
    }

    return windows;
}
} // namespace

// Short version at a low rate: the ring, the alien feedback and the phaser feedback must
// neither run away nor hold the tail up.
TEST (SpaceEngineTest, LongestProgramsWithAllPostEffectsStayStable)
{
    for (int program = 0; program < 4; ++program)
    {
        SCOPED_TRACE (testing::Message() << "program " << program);
        double peak = 0.0;
        bool finite = false;
        const auto windows = noiseThenSilence (program, 1.0, 8000.0, 1.0, 3.0, peak, finite);

        EXPECT_TRUE (finite);
        EXPECT_LT (peak, 20.0);
        ASSERT_EQ (windows.size(), 6u);
        EXPECT_LT (windows.back(), 0.7 * windows.front());
    }
}

// Thirty seconds of full-scale noise with the longest decay of all (stardust 10 on the split
// reverb), then silence. At 8 kHz the ring runs through the same number of round trips per
// second of decay as at 44.1 kHz, at a fraction of the cost.
TEST (SpaceEngineTest, ThirtySecondsOfNoiseThenSilenceStayFiniteAndDecay)
{
    for (int program = 0; program < 4; ++program)
    {
        SCOPED_TRACE (testing::Message() << "program " << program);
        double peak = 0.0;
        bool finite = false;
        const auto windows = noiseThenSilence (program, 10.0, 8000.0, 30.0, 10.0, peak, finite);

        EXPECT_TRUE (finite);
        EXPECT_LT (peak, 20.0);
        EXPECT_LT (windows.back(), 0.5 * windows.front());
    }
}

// The same at 44.1 kHz with a minute of silence. Slow; run by hand.
TEST (SpaceEngineTest, DISABLED_ThirtySecondsOfNoiseStayStable)
{
    for (int program = 0; program < 4; ++program)
    {
        SCOPED_TRACE (testing::Message() << "program " << program);
        double peak = 0.0;
        bool finite = false;
        const auto windows = noiseThenSilence (program, 10.0, 44100.0, 30.0, 60.0, peak, finite);

        EXPECT_TRUE (finite);
        EXPECT_LT (peak, 20.0);
        EXPECT_LT (windows.back(), 0.5 * windows.front());
    }
}

// Depth 0: a fixed 10 ms copy (441 samples at 44.1 kHz) added at `mix`. Depth 1 with the
// oscillator held at phase 0 (v = 0): 10 + 30 x 0.5 = 25 ms = 1102.5 samples, so the copy
// is split evenly between samples 1102 and 1103.
TEST (DimensionStageTest, ImpulseResponseFollowsDepthAndMix)
{
    struct Case
    {
        double depth, mix;
        std::vector<std::pair<int, double>> taps;   // sample, value; all others 0
    };

    const Case cases[] = {
        { 0.0, 0.2, { { 0, 1.0 }, { 441, 0.2 } } },
        { 1.0, 0.4, { { 0, 1.0 }, { 1102, 0.2 }, { 1103, 0.2 } } },
        { 0.46, 0.0, { { 0, 1.0 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "depth " << c.depth << ", mix " << c.mix);
        DimensionStage stage;
        stage.depth = c.depth;
        stage.mix = c.mix;
        stage.prepare (44100.0);
        stage.setRate (0.0);

        std::vector<double> expected (1200, 0.0);

        for (const auto& tap : c.taps)
            expected[(size_t) tap.first] = tap.second;

        for (size_t n = 0; n < expected.size(); ++n)
        {
            double l = n == 0 ? 1.0 : 0.0, r = l;
            stage.process (l, r);
            ASSERT_NEAR (l, expected[n], 1e-12) << n;
            ASSERT_EQ (r, l) << n;
        }
    }
}

TEST (DimensionStageTest, ChannelsAreModulatedInStep)
{
    DimensionStage stage;
    stage.depth = 0.46;
    stage.mix = 0.2;
    stage.prepare (8000.0);
    stage.setRate (5.0);

    std::mt19937 rng (2);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);

    for (int n = 0; n < 4000; ++n)
    {
        double l = noise (rng), r = l;
        stage.process (l, r);
        ASSERT_EQ (l, r) << n;
    }
}
