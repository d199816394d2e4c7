#include "dsp/ModulationEffects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
constexpr double kRate = 44100.0;
constexpr double kTwoPi = 6.28318530718;

std::vector<double> noise (size_t n, unsigned seed)
{
    std::mt19937 gen (seed);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    std::vector<double> v (n);
    for (double& x : v)
        x = dist (gen);
    return v;
}

/** Runs a stereo effect on an impulse in the chosen channels and returns both outputs. */
template <typename Effect>
void impulseResponse (Effect& fx, size_t n, std::vector<double>& outL, std::vector<double>& outR,
                      double inL = 1.0, double inR = 1.0)
{
    outL.assign (n, 0.0);
    outR.assign (n, 0.0);
    for (size_t i = 0; i < n; ++i)
    {
        double l = i == 0 ? inL : 0.0;
        double r = i == 0 ? inR : 0.0;
        fx.process (l, r);
        outL[i] = l;
        outR[i] = r;
    }
}

/** Centre of mass and total mass of v over [first, last]. */
void massAndCentre (const std::vector<double>& v, size_t first, size_t last, double& mass, double& centre)
{
    mass = 0.0;
    double moment = 0.0;
    for (size_t i = first; i <= last; ++i)
    {
        mass += v[i];
        moment += v[i] * (double) i;
    }
    centre = moment / mass;
}

/** Output of the stereo effect for noise is the noise itself, sample for sample. */
template <typename Effect>
void expectTransparent (Effect& fx, size_t n)
{
    const auto inL = noise (n, 1);
    const auto inR = noise (n, 2);
    for (size_t i = 0; i < n; ++i)
    {
        double l = inL[i], r = inR[i];
        fx.process (l, r);
        ASSERT_EQ (l, inL[i]) << "sample " << i;
        ASSERT_EQ (r, inR[i]) << "sample " << i;
    }
}

/** Runs noise through the effect, resets it and checks that silence in gives silence out. */
template <typename Effect>
void expectResetSilences (Effect& fx, size_t n)
{
    const auto in = noise (n, 3);
    for (double x : in)
    {
        double l = x, r = -x;
        fx.process (l, r);
    }
    fx.reset();
    for (size_t i = 0; i < n; ++i)
    {
        double l = 0.0, r = 0.0;
        fx.process (l, r);
        ASSERT_EQ (l, 0.0) << "sample " << i;
        ASSERT_EQ (r, 0.0) << "sample " << i;
    }
}
} // namespace

//==============================================================================
struct QuantizerCase
{
    double levels, mix, input, expected;
    const char* what;
};

TEST (ModulationEffectsQuantizer, StepsRoundUpwardsWithDeadZone)
{
    const double lofiLevels = std::pow (2.0, 7.7);   // LOFI: 2^((16 - 15 x 4 / 100) / 2)
    const QuantizerCase cases[] = {
        { 256.0, 1.0, 0.5, 0.5 + 1.0 / 256.0, "an exact multiple moves up one whole step" },
        { 256.0, 1.0, -0.1, -26.0 / 256.0, "25.6 steps move up to 26, sign kept" },
        { 256.0, 1.0, 0.003, 0.0, "below 1/256 is the dead zone" },
        { 256.0, 1.0, 0.0, 0.0, "silence stays silent" },
        { 256.0, 1.0, 1.0 / 256.0, 2.0 / 256.0, "the threshold itself is quantised" },
        { 256.0, 0.0, 0.1234, 0.1234, "mix 0 leaves the input" },
        { 256.0, 0.2, 0.1, 0.8 * 0.1 + 0.2 * 26.0 / 256.0, "LOFI mix sqrt(0.04) blends 20 %" },
        { lofiLevels, 1.0, 0.1, 21.0 / lofiLevels, "0.1 x 207.94 = 20.79 steps move up to 21" },
    };

    for (const auto& c : cases)
    {
        SampleQuantizer q;
        q.levels = c.levels;
        q.mix = c.mix;
        // The right channel gets the mirrored input: quantising is odd-symmetric.
        double l = c.input, r = -c.input;
        q.process (l, r);
        EXPECT_NEAR (l, c.expected, 1e-12) << c.what;
        EXPECT_NEAR (r, -c.expected, 1e-12) << c.what << " (right)";
    }
}

//==============================================================================
struct SampleHoldCase
{
    double sampleRate, targetRate;
    std::vector<double> expected;   // outputs for the inputs 1, 2, 3, ...
    const char* what;
};

TEST (ModulationEffectsSampleHold, HoldsForTheStatedNumberOfSamples)
{
    // Step 44100 / 18000 = 2.45, k = 2, f = 0.45: the counter runs 1, 2, 3 -> wrap to 0.55 at
    // sample 4, 1.55, 2.55 -> 0.10 at 6, 1.10, 2.10 (> 2, no wrap) at 8, 3.10 -> 0.65 at 9, ...
    // so new values at samples 4, 6, 8, 9, 11, 13, 14, each 0.55 x_n + 0.45 x_(n-1) = n - 0.45.
    const SampleHoldCase cases[] = {
        { kRate, 22050.0, { 0, 0, 0, 4, 4, 6, 6, 8, 8, 10 }, "step 2: new value every 2 samples from sample 4" },
        { kRate, kRate, { 0, 0, 3, 4, 5, 6, 7, 8 }, "step 1: the input itself from sample 3" },
        { 88200.0, 22050.0, { 0, 0, 0, 0, 0, 6, 6, 6, 6, 10 }, "step 4: first change at sample k + 2 = 6" },
        { kRate, 18000.0, { 0, 0, 0, 3.55, 3.55, 5.55, 5.55, 7.55, 8.55, 8.55, 10.55, 10.55, 12.55, 13.55 },
          "step 2.45: uneven intervals 2, 2, 1, 2, 2, 1" },
    };

    for (const auto& c : cases)
    {
        SampleHoldDownsampler s;
        s.setTargetRate (c.targetRate);
        s.setSampleRate (c.sampleRate);
        EXPECT_DOUBLE_EQ (s.step, c.sampleRate / c.targetRate) << c.what;

        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            double x = (double) (i + 1);
            s.process (x);
            EXPECT_NEAR (x, c.expected[i], 1e-9) << c.what << ", sample " << i + 1;
        }
    }
}

TEST (ModulationEffectsSampleHold, ResetClearsHeldValuesButKeepsStep)
{
    SampleHoldDownsampler fresh, used;
    for (auto* s : { &fresh, &used })
    {
        s->setSampleRate (48000.0);
        s->setTargetRate (18000.0);
    }

    for (double x : noise (100, 4))
        used.process (x);
    used.reset();

    EXPECT_EQ (used.held, 0.0);
    EXPECT_EQ (used.counter, 0.0);
    EXPECT_EQ (used.previous, 0.0);
    EXPECT_DOUBLE_EQ (used.step, 48000.0 / 18000.0);

    for (double x : noise (50, 5))
    {
        double a = x, b = x;
        fresh.process (a);
        used.process (b);
        ASSERT_EQ (a, b);
    }
}

TEST (ModulationEffectsSampleHold, NonsenseRatesNeitherHangNorExplode)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { double sampleRate, targetRate; } cases[] = {
        { kRate, 0.0 },       // infinite step: holds 0 forever
        { kRate, -18000.0 },  // negative step
        { 0.0, 18000.0 },     // zero step
        { kRate, 1e300 },     // vanishing step
        { inf, 18000.0 },
    };

    for (const auto& c : cases)
    {
        SampleHoldDownsampler s;
        s.setSampleRate (c.sampleRate);
        s.setTargetRate (c.targetRate);
        for (double x : noise (200, 6))
        {
            s.process (x);
            ASSERT_TRUE (std::isfinite (x)) << c.sampleRate << " / " << c.targetRate;
            ASSERT_LE (std::abs (x), 1.0);
        }
    }
}

//==============================================================================
TEST (ModulationEffectsWonky, ZeroAmountIsTransparent)
{
    for (bool smoothing : { true, false })
    {
        WonkyModulator w;
        w.smoothingOn = smoothing;
        w.prepare (kRate);
        expectTransparent (w, 2000);
    }
}

TEST (ModulationEffectsWonky, AmountReachesAllSixElements)
{
    // 50 ms smoother at 44100 Hz: coefficient c = 1 - exp(-4.605 / 2205); first step from 0
    // toward 100 % gives 100 c %, i.e. an element amount of c.
    WonkyModulator w;
    w.prepare (kRate);
    w.amount = 100.0;
    double l = 0.0, r = 0.0;
    w.process (l, r);
    const double c = 1.0 - std::exp (-4.605 / (50.0 * 0.001 * kRate));
    EXPECT_NEAR (w.stage1.left.amount, c, 1e-15);

    // Smoothing off (as the effect chain runs it): the amount applies at once.
    w.smoothingOn = false;
    w.amount = 17.5;
    w.process (l, r);
    for (double a : { w.stage1.left.amount, w.stage1.right.amount, w.stage2.left.amount,
                      w.stage2.right.amount, w.stage3.left.amount, w.stage3.right.amount })
        EXPECT_DOUBLE_EQ (a, 0.175);
}

TEST (ModulationEffectsWonky, WonkyTapeImpulseArrivesAtTheSummedStageDelays)
{
    // At start every oscillator is at phase 0 (m = 0), so stage i delays by half its sweep
    // times 0.175, D_i = 57.88, 77.18, 104.19 samples, growing by D_i x 2 pi rate_i / 44100 =
    // 0.00172, 0.00357, 0.00719 samples per sample. The impulse leaves stage 1 at
    // 57.88 / (1 - 0.00172) = 57.98, stage 2 at (57.98 + 77.18) / (1 - 0.00357) = 135.64 and
    // stage 3 at (135.64 + 104.19) / (1 - 0.00719) = 241.57, with its unit mass about kept and
    // identically on both channels; nothing can arrive beyond 0.175 x 62 ms = 478.5 samples.
    WonkyModulator w;
    w.smoothingOn = false;
    w.amount = 17.5;
    w.prepare (kRate);

    std::vector<double> outL, outR;
    impulseResponse (w, 2000, outL, outR);

    double mass, centre;
    massAndCentre (outL, 0, 1999, mass, centre);
    EXPECT_NEAR (mass, 1.0, 0.02);
    EXPECT_NEAR (centre, 241.57, 0.5);
    for (size_t i = 0; i < outL.size(); ++i)
    {
        ASSERT_EQ (outL[i], outR[i]) << "sample " << i;
        if (i > 480)
        {
            ASSERT_EQ (outL[i], 0.0) << "sample " << i;
        }
    }
}

TEST (ModulationEffectsWonky, ResetSilencesButKeepsOscillatorPhases)
{
    WonkyModulator w;
    w.smoothingOn = false;
    w.amount = 17.5;
    w.prepare (kRate);
    double l = 0.3, r = -0.3;
    for (int i = 0; i < 500; ++i)
        w.process (l, r);

    const double phase = w.stage3.right.lfo.phase;
    w.reset();
    EXPECT_EQ (w.stage3.right.lfo.phase, phase);
    expectResetSilences (w, 1000);
}

TEST (ModulationEffectsWonky, ExtremeAmountsAndNaNStayFinite)
{
    WonkyModulator w;
    w.smoothingOn = false;
    w.prepare (kRate);
    const auto in = noise (3000, 7);
    for (double amount : { 1000.0, -50.0 })
    {
        w.amount = amount;
        double nl = std::numeric_limits<double>::quiet_NaN(), nr = nl;
        w.process (nl, nr);
        for (size_t i = 0; i < in.size(); ++i)
        {
            double l = in[i], r = in[i];
            w.process (l, r);
            if (i > 2500)
            {
                ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << amount;
            }
        }
    }
}

//==============================================================================
TEST (ModulationEffectsChorus, ConstructedWithStatedSettings)
{
    FilteredChorusPair p;
    for (const FilteredChorus* e : { &p.left, &p.right })
    {
        EXPECT_EQ (e->amount, 0.25);
        EXPECT_EQ (e->mix, 1.0);
        EXPECT_EQ (e->line.feedback, 0.0);
        EXPECT_EQ (e->lfo.rate, 0.5);
        EXPECT_DOUBLE_EQ (e->lfo.increment, 0.5 / kRate * kTwoPi);
        EXPECT_EQ (e->highPass.frequency, 100.0);
        EXPECT_EQ (e->lowPass.frequency, 5000.0);
    }
    EXPECT_EQ (p.left.lfo.phaseOffset, 0.0);
    EXPECT_EQ (p.right.lfo.phaseOffset, 0.09869604401090658);
}

TEST (ModulationEffectsChorus, DrySignalUnfilteredAndWetSweptApart)
{
    // Delay law 10 + 0.5 x 30 x 0.25 x (1 + sin(phi + w n)) ms, w = 2 pi 0.5 / 44100.
    // In samples: left (phi 0) D = 606.375 + 165.375 w n, met at n = D: n ~ 613.6.
    // Right (phi 0.0987, sin = 0.0985): D ~ 622.67 + 0.0117 n, met at n ~ 630.0.
    // The 100 Hz - 5 kHz band-pass puts the wet peak a sample or two after that.
    FilteredChorusPair p;
    p.prepare (kRate);
    std::vector<double> outL, outR;
    impulseResponse (p, 1500, outL, outR);

    EXPECT_EQ (outL[0], 1.0);
    EXPECT_EQ (outR[0], 1.0);
    for (size_t i = 1; i < 441; ++i)   // nothing before the 10 ms base delay
    {
        ASSERT_EQ (outL[i], 0.0) << i;
        ASSERT_EQ (outR[i], 0.0) << i;
    }

    auto peak = [] (const std::vector<double>& v)
    {
        size_t best = 1;
        for (size_t i = 1; i < v.size(); ++i)
            if (std::abs (v[i]) > std::abs (v[best]))
                best = i;
        return (double) best;
    };
    EXPECT_NEAR (peak (outL), 615.0, 2.5);
    EXPECT_NEAR (peak (outR), 631.5, 2.5);
}

TEST (ModulationEffectsChorus, MixZeroTransparentAndResetSilences)
{
    FilteredChorusPair p;
    p.prepare (kRate);
    p.left.mix = p.right.mix = 0.0;
    expectTransparent (p, 4000);

    p.left.mix = p.right.mix = 0.65;
    expectResetSilences (p, 4000);
}

//==============================================================================
TEST (ModulationEffectsLfoDelay, EchoesAtSweptDelayWithQuarterFeedback)
{
    // Delay law 1 + 0.5 x 9 x 0.5 x (1 + sin(w n)) ms, w = 2 pi 0.25 / 44100: at n ~ 0 the
    // delay is 3.25 ms = 143.325 samples, rising by 99.225 w = 0.00353 samples per sample, so
    // the first echo sits at n = 143.325 / (1 - 0.00353) = 143.83 with mass ~1; the line feeds
    // back 0.25, so the second echo (at ~2 x 143.9) carries ~0.25.
    LfoDelayPair p;
    p.prepare (kRate);
    std::vector<double> outL, outR;
    impulseResponse (p, 400, outL, outR);

    EXPECT_EQ (outL[0], 1.0);
    double mass, centre;
    massAndCentre (outL, 1, 200, mass, centre);
    EXPECT_NEAR (mass, 1.0, 0.01);
    EXPECT_NEAR (centre, 143.83, 0.3);
    massAndCentre (outL, 201, 399, mass, centre);
    EXPECT_NEAR (mass, 0.25, 0.01);
    EXPECT_NEAR (centre, 288.0, 1.5);
    EXPECT_EQ (outL, outR);   // both oscillators start at phase 0 with offset 0
}

TEST (ModulationEffectsLfoDelay, MixZeroTransparentAndResetSilences)
{
    LfoDelayPair p;
    p.prepare (kRate);
    p.left.mix = p.right.mix = 0.0;
    expectTransparent (p, 2000);

    p.left.mix = p.right.mix = 0.25;
    expectResetSilences (p, 2000);
}

//==============================================================================
namespace
{
/** All-pass coefficient of a first-order stage at break frequency f, 44100 Hz. */
double allPassR (double f)
{
    const double t = std::tan (f * 3.141592653589793 / kRate);
    return (t - 1.0) / (t + 1.0);
}
} // namespace

TEST (ModulationEffectsPhaser, FirstSampleUsesBreakFrequencyAtMidSweep)
{
    // The unipolar sweep starts at 0.5: f = 250 x 10^0.5 = 790.57 Hz. With all memories 0
    // each stage outputs r x its input, so an impulse gives 1 + mix x r^stages.
    const double r = allPassR (250.0 * std::sqrt (10.0));
    struct Case { int stageCount; double chain; } cases[] = {
        { 6, std::pow (r, 6) }, { 1, r }, { 3, std::pow (r, 3) },
        { 9, std::pow (r, 6) },   // at most six stages
        { 0, 1.0 },               // no stages: the chain passes its input
    };

    for (const auto& c : cases)
    {
        for (bool afterReset : { false, true })
        {
            Phaser p;
            p.prepare (kRate);
            p.mix = 1.0;
            p.stageCount = c.stageCount;
            if (afterReset)
            {
                for (double x : noise (777, 8))
                {
                    double l = x, rr = x;
                    p.process (l, rr);
                }
                p.reset();
            }
            double l = 1.0, rr = 0.5;
            p.process (l, rr);
            EXPECT_NEAR (l, 1.0 + c.chain, 1e-12) << c.stageCount << (afterReset ? " after reset" : "");
            EXPECT_NEAR (rr, 0.5 + 0.5 * c.chain, 1e-12) << c.stageCount;
        }
    }
}

TEST (ModulationEffectsPhaser, FeedbackReturnsTheLastChainOutput)
{
    // Sweep frozen at u = 0.5, one stage, r as above. Sample 0 (input 1): y0 = r.
    // Sample 1 (input 0): x = 0.00625 r; y1 = r x + 1 x 1 - r y0 = 0.00625 r^2 + 1 - r^2.
    const double r = allPassR (250.0 * std::sqrt (10.0));
    Phaser p;
    p.prepare (kRate);
    p.lfo.increment = 0.0;
    p.stageCount = 1;
    p.mix = 1.0;
    double l = 1.0, rr = 0.0;
    p.process (l, rr);
    l = 0.0;
    p.process (l, rr);
    EXPECT_NEAR (l, 0.00625 * r * r + 1.0 - r * r, 1e-12);
    EXPECT_EQ (rr, 0.0);
}

TEST (ModulationEffectsPhaser, SweepsLogarithmicallyFrom250To2500Hz)
{
    // One 0.2 Hz period (5 s) covers the whole sweep; the stage coefficient r tracks it.
    Phaser p;
    p.prepare (kRate);
    double lo = 1.0, hi = -1.0;
    for (int i = 0; i < 5 * 44100; ++i)
    {
        double l = 0.0, r = 0.0;
        p.process (l, r);
        lo = std::min (lo, p.stages[5].c0);
        hi = std::max (hi, p.stages[5].c0);
    }
    EXPECT_NEAR (lo, allPassR (250.0), 1e-4);
    EXPECT_NEAR (hi, allPassR (2500.0), 1e-4);
}

TEST (ModulationEffectsPhaser, MixZeroTransparentAndResetKeepsSweepMoving)
{
    Phaser p;
    p.prepare (kRate);
    expectTransparent (p, 2000);   // construction mix is 0

    p.mix = 0.53;
    const double increment = p.lfo.increment;
    expectResetSilences (p, 2000);
    EXPECT_EQ (p.lfo.increment, increment);
    EXPECT_NEAR (increment, 0.2 / kRate * kTwoPi, 1e-18);
    const double before = p.stages[0].c0;
    double l = 0.0, r = 0.0;
    p.process (l, r);
    EXPECT_NE (p.stages[0].c0, before);
}

TEST (ModulationEffectsPhaser, BadInputAndOddRatesStayFinite)
{
    const auto in = noise (20000, 9);
    for (double rate : { 4000.0, 0.0, -48000.0, 192000.0 })
    {
        Phaser p;
        p.prepare (rate);
        p.mix = 1.0;
        double nl = std::numeric_limits<double>::quiet_NaN(), nr = std::numeric_limits<double>::infinity();
        p.process (nl, nr);
        double peak = 0.0;
        for (double x : in)
        {
            double l = x, r = 1e300 * x;
            p.process (l, r);
            ASSERT_TRUE (std::isfinite (l)) << rate;
            peak = std::max (peak, std::abs (l));
        }
        EXPECT_LT (peak, 20.0) << rate;   // six stable all-passes and 0.6 % feedback
    }
}

//==============================================================================
struct HaasCase
{
    double sampleRate, width;
    std::vector<std::pair<size_t, double>> left, right;   // (sample, weight) of the impulse response
    const char* what;
};

TEST (ModulationEffectsHaas, DelaysLeftByHalfTheRightDelay)
{
    // d = width / 100 x 15 ms; left d / 2, right d; a delay of D samples splits the impulse
    // as (1 - frac) at trunc(D) and frac one sample later.
    const HaasCase cases[] = {
        { kRate, 100.0, { { 330, 0.25 }, { 331, 0.75 } }, { { 661, 0.5 }, { 662, 0.5 } },
          "7.5 ms = 330.75 and 15 ms = 661.5 samples" },
        { 48000.0, 100.0, { { 360, 1.0 } }, { { 720, 1.0 } }, "whole samples at 48 kHz" },
        { kRate, 50.0, { { 165, 0.625 }, { 166, 0.375 } }, { { 330, 0.25 }, { 331, 0.75 } },
          "3.75 ms = 165.375 and 7.5 ms" },
        { kRate, 0.0, { { 0, 1.0 } }, { { 0, 1.0 } }, "no width, no delay" },
    };

    for (const auto& c : cases)
    {
        HaasWidener h;
        h.setWidth (c.width);   // as the owner does: width set before the lines exist
        h.prepare (c.sampleRate);
        EXPECT_EQ (h.width, c.width);

        std::vector<double> outL, outR;
        impulseResponse (h, 1000, outL, outR);

        std::vector<double> wantL (1000, 0.0), wantR (1000, 0.0);
        for (const auto& tap : c.left)
            wantL[tap.first] = tap.second;
        for (const auto& tap : c.right)
            wantR[tap.first] = tap.second;

        for (size_t i = 0; i < 1000; ++i)
        {
            ASSERT_NEAR (outL[i], wantL[i], 1e-9) << c.what << ", left sample " << i;
            ASSERT_NEAR (outR[i], wantR[i], 1e-9) << c.what << ", right sample " << i;
        }
    }
}

TEST (ModulationEffectsHaas, ResetSilences)
{
    HaasWidener h;
    h.setWidth (100.0);
    h.prepare (kRate);
    expectResetSilences (h, 1000);
}
