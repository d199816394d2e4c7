#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "dsp/AudioDevEffect.h"

namespace
{
constexpr double kRate = 44100.0;
const double kWetSumGain = std::pow (10.0, 0.1);    // +2 dB on space + echo
const double kMixMakeUp = std::pow (10.0, 0.075);   // +1.5 dB on the wet signal before the mix

/** 20 ms smoother at 44.1 kHz with the 99 % rule: the share of the distance left after n samples
    is exp(-4.605 n / 882). */
double remainingAfter (int n, double timeMs = 20.0)
{
    const double c = 1.0 - std::exp (-4.605 / (timeMs * 0.001 * kRate));
    return std::pow (1.0 - c, n);
}

/** Deterministic noise in [-0.5, 0.5). */
class Noise
{
public:
    double next()
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return (double) (state >> 11) / 9007199254740992.0 - 0.5;
    }

private:
    unsigned long long state = 12345;
};

/** One engine, prepared at 44.1 kHz, with two phase sources that the tests drive by hand. */
class AudioDevEffectTest : public ::testing::Test
{
protected:
    PhaseSource phaseA;
    PhaseSource phaseB;
    AudioDevEffect fx { &phaseA, &phaseB };
    Noise noise;

    void SetUp() override { fx.prepare (kRate); }

    std::pair<double, double> step (double l, double r, double pa = 0.0, double pb = 0.0)
    {
        fx.processSample (l, r, pa, pb);
        return { l, r };
    }

    /** One second of silence: every smoother lands exactly on its target, and the reverse block
        (one beat at 120 BPM = 22050 samples) ends two whole beats later, back at its start. */
    void settle (double pa = 0.0, double pb = 0.0)
    {
        for (int i = 0; i < 44100; ++i)
            step (0.0, 0.0, pa, pb);
    }

    static void makeIdentity (BiquadStereo& filter)
    {
        BiquadCoefficients identity;
        identity.b0 = 1.0;
        filter.left.coefficients = identity;
        filter.right.coefficients = identity;
    }

    /** Echo alone, heard in full: step 0 HARD (no delay, gain 1) with every echo filter made
        transparent, no space, no ducking (synchronised at depth 0), mix 1. The wet signal is then
        the echo input x echo gain, and the output is that x wetSumGain x 10^0.075. Call after any
        texture preset, which retunes the step filters. */
    void makeEchoTransparent()
    {
        fx.spacePower = false;
        fx.echoPower = true;
        fx.setEchoVolumeDecay (0.0);
        for (int s = 0; s < EchoNetwork::kNumSteps; ++s)
            fx.echo.network.tapStates[s] = EchoNetwork::kOff;
        fx.echo.network.tapStates[0] = EchoNetwork::kHard;
        makeIdentity (fx.echo.network.tapFilters[0]);
        makeIdentity (fx.echo.network.highPass);
        makeIdentity (fx.echo.network.lowPass);
        fx.mainSync = true;
        fx.duckerDepth = 0.0;
        fx.mix = 1.0;
    }

    /** Texture members that pass their input unchanged: tape amount 0, wobble 0, chorus and swept
        delay at mix 0, quantiser mix 0, sample-and-hold at the host rate, texture gain 1. */
    void neutraliseTextures()
    {
        fx.tape.setAmount (0.0);
        fx.wonky.amount = 0.0;
        fx.chorus.left.mix = 0.0;
        fx.chorus.right.mix = 0.0;
        fx.lfoDelay.left.mix = 0.0;
        fx.lfoDelay.right.mix = 0.0;
        fx.quantizer.mix = 0.0;
        fx.sampleHoldLeft.setTargetRate (kRate);
        fx.sampleHoldRight.setTargetRate (kRate);
        fx.textureGain.gain = 1.0;
    }

    /** Output of the transparent echo for an echo-section value e (same operation order as the chain). */
    static double heard (double e) { return e * kWetSumGain * kMixMakeUp; }
};

// ---------------------------------------------------------------------------------------------
// Block step

/** Records what the block step hands to the sample step and returns recognisable values. */
class RecordingEffect : public AudioDevEffect
{
public:
    struct Call { double left, right, phaseA, phaseB; };
    std::vector<Call> calls;

    RecordingEffect (PhaseSource* a, PhaseSource* b) : AudioDevEffect (a, b) { calls.reserve (64); }

    void processSample (double& left, double& right, double pa, double pb) noexcept override
    {
        calls.push_back ({ left, right, pa, pb });
        left = 2.0 * left + 0.5;
        right = 0.25 - right;
    }
};

juce::AudioBuffer<float> makeBuffer (int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, 0.125f * (float) (c + 1) + 0.01f * (float) i);
    return buffer;
}

TEST (AudioDevEffectBlock, StereoBlockConvertsEachSampleAndAdvancesPhaseBBeforeA)
{
    PhaseSource a, b;
    a.increment = 0.1;
    b.increment = 0.3;
    RecordingEffect fx (&a, &b);

    auto buffer = makeBuffer (2, 5);
    const auto input = buffer;
    fx.process (buffer);

    ASSERT_EQ (fx.calls.size(), 5u);
    double pa = 0.0, pb = 0.0;
    for (int i = 0; i < 5; ++i)
    {
        // Not playing: each advance adds the increment and wraps into [0, 1).
        pa += 0.1;
        pb += 0.3;
        if (pb >= 1.0) pb -= 1.0;

        const auto& call = fx.calls[(size_t) i];
        EXPECT_EQ (call.left, (double) input.getSample (0, i));
        EXPECT_EQ (call.right, (double) input.getSample (1, i));
        EXPECT_DOUBLE_EQ (call.phaseA, pa);
        EXPECT_DOUBLE_EQ (call.phaseB, pb);
        EXPECT_EQ (buffer.getSample (0, i), (float) (2.0 * input.getSample (0, i) + 0.5));
        EXPECT_EQ (buffer.getSample (1, i), (float) (0.25 - input.getSample (1, i)));
    }

    // One record behind both pointers shows the order: B takes the first step of each sample.
    PhaseSource shared;
    shared.increment = 0.125;
    RecordingEffect same (&shared, &shared);
    auto two = makeBuffer (2, 3);
    same.process (two);
    ASSERT_EQ (same.calls.size(), 3u);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_DOUBLE_EQ (same.calls[(size_t) i].phaseB, 0.125 * (2 * i + 1));
        EXPECT_DOUBLE_EQ (same.calls[(size_t) i].phaseA, 0.125 * (2 * i + 2));
    }
}

TEST (AudioDevEffectBlock, BuffersWithoutExactlyTwoChannelsRunWithASilentRightInput)
{
    // Only a two-channel buffer feeds and receives the right channel; one channel (mono) or three
    // channels run the stereo chain with a right input of 0 and keep only the left output.
    for (int channels : { 1, 3 })
    {
        SCOPED_TRACE (channels);
        PhaseSource a, b;
        RecordingEffect fx (&a, &b);
        auto buffer = makeBuffer (channels, 4);
        const auto input = buffer;
        fx.process (buffer);

        ASSERT_EQ (fx.calls.size(), 4u);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (fx.calls[(size_t) i].left, (double) input.getSample (0, i));
            EXPECT_EQ (fx.calls[(size_t) i].right, 0.0);
            EXPECT_EQ (buffer.getSample (0, i), (float) (2.0 * input.getSample (0, i) + 0.5));
            for (int c = 1; c < channels; ++c)
                EXPECT_EQ (buffer.getSample (c, i), input.getSample (c, i));
        }
    }

    // An empty block runs nothing and leaves the phases alone.
    PhaseSource a, b;
    a.increment = b.increment = 0.1;
    RecordingEffect fx (&a, &b);
    juce::AudioBuffer<float> empty (2, 0);
    fx.process (empty);
    EXPECT_TRUE (fx.calls.empty());
    EXPECT_EQ (a.phase, 0.0);
    EXPECT_EQ (b.phase, 0.0);
}

TEST (AudioDevEffectBlock, MonoBufferRunsTheRealChainLikeStereoWithSilentRight)
{
    PhaseSource a1, b1, a2, b2;
    AudioDevEffect mono (&a1, &b1);
    AudioDevEffect stereo (&a2, &b2);
    for (auto* fx : { &mono, &stereo })
    {
        fx->prepare (kRate);
        fx->mix = 0.6;
        fx->setEchoVolumeDecay (60.0);
        fx->echo.network.tapStates[1] = EchoNetwork::kHard;
    }

    juce::AudioBuffer<float> m (1, 512), s (2, 512);
    Noise noise;
    for (int i = 0; i < 512; ++i)
    {
        const float x = (float) noise.next();
        m.setSample (0, i, x);
        s.setSample (0, i, x);
        s.setSample (1, i, 0.0f);
    }
    for (int block = 0; block < 8; ++block)
    {
        auto mb = m, sb = s;
        mono.process (mb);
        stereo.process (sb);
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (mb.getSample (0, i), sb.getSample (0, i)) << "block " << block << " sample " << i;
    }
}

// ---------------------------------------------------------------------------------------------
// Power crossfade, dry/wet mix and output gain

TEST_F (AudioDevEffectTest, PowerOffFadesToTheDryInputAndFlagsBypassAtSample1324)
{
    makeEchoTransparent();
    settle();
    ASSERT_EQ (fx.powerSmoother.current, 1.0);

    // From 1 the gain after n samples is exp(-4.605 n / 882); it is below 0.001 once
    // n > 882 ln(1000) / 4.605 = 1323.05, so at the 1324th sample.
    fx.pluginPower = false;
    for (int n = 1; n <= 1323; ++n)
    {
        step (noise.next(), noise.next());
        ASSERT_FALSE (fx.fullyBypassed) << n;
    }
    step (noise.next(), noise.next());
    EXPECT_TRUE (fx.fullyBypassed);

    // The chain keeps running; the output reaches the dry input (the wet alone is 1.46 x the input).
    for (int n = 0; n < 4000; ++n)
        step (noise.next(), noise.next());
    for (int n = 0; n < 64; ++n)
    {
        const double l = noise.next(), r = noise.next();
        const auto out = step (l, r);
        EXPECT_NEAR (out.first, l, 1e-9);
        EXPECT_NEAR (out.second, r, 1e-9);
        EXPECT_TRUE (fx.fullyBypassed);
    }

    // Back on: the flag drops at the first sample while the crossfade is still near 0.
    fx.pluginPower = true;
    const double l = 0.25;
    const auto out = step (l, -l);
    EXPECT_FALSE (fx.fullyBypassed);
    EXPECT_NEAR (out.first, l, 0.01 * l);
}

TEST_F (AudioDevEffectTest, WithBothSectionsOffTheOutputIsTheUnmixedDryShareTimesOutputGain)
{
    // Wet = 0 whatever follows it (Lift-Off on, sidechain ducker on), so out = (1 - w) x dry x gain,
    // with gain 10^((12 - (1 - x/100) x 60) / 20).
    struct Case { double mix, mainGain, factor; };
    const Case cases[] = {
        { 1.0, 80.0, 0.0 },                             // full wet: silence
        { 0.5, 100.0, 0.5 * std::pow (10.0, 0.6) },
        { 0.0, 0.0, std::pow (10.0, -2.4) },
        { 0.25, 80.0, 0.75 },
    };

    fx.spacePower = false;
    fx.echoPower = false;
    fx.glueCompressor = true;
    fx.mainSync = false;
    fx.setMainDucker (100.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mix);
        fx.mix = c.mix;
        fx.setMainGain (c.mainGain);
        settle();
        for (int i = 0; i < 64; ++i)
        {
            const double l = noise.next(), r = noise.next();
            const auto out = step (l, r);
            if (c.factor == 0.0)
            {
                EXPECT_EQ (out.first, 0.0);
                EXPECT_EQ (out.second, 0.0);
            }
            else
            {
                EXPECT_NEAR (out.first, c.factor * l, 1e-12);
                EXPECT_NEAR (out.second, c.factor * r, 1e-12);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Ducking

TEST_F (AudioDevEffectTest, SynchronisedDuckingFollowsItsCurveOverPhaseA)
{
    // Gain 1 - depth x 0.85 x v with v = (2p)^1.5 below p = 0.5 and (1 - 2(p - 0.5))^3 from there.
    struct Case { double mainDucker, phase, gain; };
    const Case cases[] = {
        { 100.0, 0.0, 1.0 },
        { 100.0, 0.1, 1.0 - 0.85 * std::pow (0.2, 1.5) },
        { 100.0, 0.25, 1.0 - 0.85 * std::pow (0.5, 1.5) },
        { 100.0, 0.5, 0.15 },
        { 100.0, 0.75, 1.0 - 0.85 * 0.125 },
        { 100.0, 0.9, 1.0 - 0.85 * 0.008 },
        { 50.0, 0.5, 1.0 - 0.425 },
        { 0.0, 0.5, 1.0 },
    };

    makeEchoTransparent();
    settle();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.phase);
        fx.setMainDucker (c.mainDucker);
        const auto out = step (0.5, -0.25, c.phase, 0.3);
        EXPECT_NEAR (out.first, heard (0.5) * c.gain, 1e-12);
        EXPECT_NEAR (out.second, heard (-0.25) * c.gain, 1e-12);
    }
}

TEST_F (AudioDevEffectTest, SidechainDuckerAtZeroStillDucksAKeyAboveFullScale)
{
    // setMainDucker(0): threshold 0 dB, ratio 10, knee 0, attack 0. A key of 2 (+6.02 dB) is reduced
    // by (1 - 1/10) x 20 log10 2 dB, a gain of 2^-0.9, at once. The key is the mid of the dry input.
    makeEchoTransparent();
    fx.mainSync = false;
    fx.setMainDucker (0.0);
    settle();

    const auto quiet = step (0.5, 0.5);          // key 0.5: below the threshold
    EXPECT_NEAR (quiet.first, heard (0.5), 1e-12);
    const auto side = step (2.0, -2.0);          // key (2 - 2) / 2 = 0: no reduction
    EXPECT_NEAR (side.first, heard (2.0), 1e-12);
    EXPECT_NEAR (side.second, heard (-2.0), 1e-12);
    const auto loud = step (2.0, 2.0);
    EXPECT_NEAR (loud.first, heard (2.0) * std::pow (2.0, -0.9), 1e-12);
    EXPECT_NEAR (loud.second, heard (2.0) * std::pow (2.0, -0.9), 1e-12);
}

// ---------------------------------------------------------------------------------------------
// Echo section

TEST_F (AudioDevEffectTest, MotionLetsTheEchoHearLeftThenRightWith20msCrossfades)
{
    makeEchoTransparent();
    fx.echoWidthMode = 2;

    // phaseA is always on the other half, so a chain that switched on it would pick the wrong side.
    const double l = 0.5, r = 0.25;
    settle (0.75, 0.25);
    auto out = step (l, r, 0.75, 0.25);
    EXPECT_EQ (out.first, heard (l));
    EXPECT_EQ (out.second, 0.0);

    // From phaseB 0.5 on: after n samples the left gain is exp(-4.605 n / 882), the right gain its complement.
    for (int n = 1; n <= 882; ++n)
    {
        out = step (l, r, 0.0, 0.5);
        if (n == 1 || n == 441 || n == 882)
        {
            SCOPED_TRACE (n);
            EXPECT_NEAR (out.first / heard (l), remainingAfter (n), 1e-9);
            EXPECT_NEAR (out.second / heard (r), 1.0 - remainingAfter (n), 1e-9);
        }
    }
    // A second later the faded side is below 1e-100 (exp(-4.605 x 44100 / 882)).
    settle (0.0, 0.5);
    out = step (l, r, 0.0, 0.5);
    EXPECT_NEAR (out.first, 0.0, 1e-90);
    EXPECT_EQ (out.second, heard (r));

    // Just below 0.5 is the left half again.
    settle (0.75, 0.4999);
    out = step (l, r, 0.75, 0.4999);
    EXPECT_EQ (out.first, heard (l));
    EXPECT_NEAR (out.second, 0.0, 1e-90);
}

TEST_F (AudioDevEffectTest, PreMonoFoldsOnlyForWonkyTapeAndLofi)
{
    // e = (1 - t) x e + t x (eL + eR) / 2 with t the pre-mono amount, applied only for flavours 1 and 2.
    // The inputs sit on the 1/65536 grid so the LOFI rounding leaves them alone.
    struct Case { int flavor; double amount, fold; };
    const Case cases[] = {
        { 0, 1.0, 0.0 },     // CLEAN: the amount is ignored
        { 1, 0.51, 0.51 },   // WONKY TAPE preset
        { 2, 1.0, 1.0 },     // LOFI preset: fully mono
        { 3, 1.0, 0.0 },     // HAZY: ignored
        { 5, 1.0, 0.0 },     // outside the list: no texture, no pre-mono
    };

    const double a = 0.25, b = -0.125, mid = (a + b) * 0.5;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.flavor);
        fx.setEchoFlavor (c.flavor);
        neutraliseTextures();
        makeEchoTransparent();
        fx.preMonoAmount = c.amount;
        settle();
        const auto out = step (a, b);
        EXPECT_NEAR (out.first, heard ((1.0 - c.fold) * a + c.fold * mid), 1e-12);
        EXPECT_NEAR (out.second, heard ((1.0 - c.fold) * b + c.fold * mid), 1e-12);
    }
}

TEST_F (AudioDevEffectTest, LofiRoundsTo65536LevelsInSinglePrecisionHalvesAwayFromZero)
{
    fx.setEchoFlavor (2);
    neutraliseTextures();
    makeEchoTransparent();
    settle();

    // x -> round(float(x x 65536)) / 65536. The last pair lies 2^-20 below a half step: exact
    // arithmetic rounds it down, but in single precision (spacing 2^-14 near 1000) the product is
    // already 1000.5, which rounds away from zero to 1001.
    const double q = 65536.0;
    struct Case { double x, expected; };
    const Case cases[] = {
        { 0.5 / q, 1.0 / q },
        { -0.5 / q, -1.0 / q },
        { 2.5 / q, 3.0 / q },
        { -2.5 / q, -3.0 / q },
        { 0.49 / q, 0.0 },
        { 0.3, 19661.0 / q },                            // 0.3 x 65536 = 19660.8
        { (1000.5 - std::ldexp (1.0, -20)) / q, 1001.0 / q },
        { -(1000.5 - std::ldexp (1.0, -20)) / q, -1001.0 / q },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.x * q);
        const auto out = step (c.x, c.x);   // pre-mono keeps equal channels as they are
        EXPECT_DOUBLE_EQ (out.first, heard (c.expected));
        EXPECT_DOUBLE_EQ (out.second, heard (c.expected));
    }

    // CLEAN does not round.
    fx.setEchoFlavor (0);
    neutraliseTextures();
    makeEchoTransparent();
    const auto clean = step (0.5 / q, 0.5 / q);
    EXPECT_DOUBLE_EQ (clean.first, heard (0.5 / q));
}

TEST_F (AudioDevEffectTest, ResetAfterALofiPatchKeepsTheSampleAndHoldRate)
{
    fx.setEchoFlavor (2);
    neutraliseTextures();
    fx.sampleHoldLeft.setTargetRate (18000.0);   // the LOFI rate, kept
    fx.sampleHoldRight.setTargetRate (18000.0);
    makeEchoTransparent();
    settle();
    for (int i = 0; i < 1000; ++i)
    {
        const double x = noise.next();
        step (x, x);
    }

    fx.reset();

    // Step 44100 / 18000 = 2.45 (k = 2, f = 0.45) from a cleared reducer: outputs 0 until the first
    // new value at the fourth sample, then new values after 2, 2, 1, 2, 2, 1 samples, each
    // 0.55 x the current input + 0.45 x the previous one. Inputs on the 1/65536 grid.
    auto x = [] (int i) { return (i + 1) / 64.0; };
    const bool isNew[] = { false, false, false, true, false, true, false, true, true, false, true, false, true, true };
    double held = 0.0;
    for (int i = 0; i < 14; ++i)
    {
        SCOPED_TRACE (i);
        if (isNew[i])
            held = 0.55 * x (i) + 0.45 * x (i - 1);
        const auto out = step (x (i), x (i));
        EXPECT_NEAR (out.first, heard (held), 1e-12);
        EXPECT_NEAR (out.second, heard (held), 1e-12);
    }
}

TEST_F (AudioDevEffectTest, EchoGainThenTextureGainScaleTheEcho)
{
    // With the texture stages neutral, the echo is the input x the echo gain (from the space/echo
    // balance) x the texture gain, the latter only in WONKY TAPE, LOFI and HAZY. Inputs are equal
    // on both sides and on the 1/65536 grid, so pre-mono and LOFI rounding change nothing.
    struct Case { int flavor; double emphasis, textureGain, factor; };
    const Case cases[] = {
        { 0, 75.0, 0.5, 0.25 },                                   // CLEAN ignores the texture gain
        { 1, 50.0, std::pow (10.0, -0.15 / 20.0), std::pow (10.0, -0.15 / 20.0) },
        { 2, 62.5, std::pow (10.0, -0.8 / 20.0), 0.5625 * std::pow (10.0, -0.8 / 20.0) },
        { 3, 25.0, std::pow (10.0, -1.0 / 20.0), std::pow (10.0, -1.0 / 20.0) },
        { 2, 100.0, std::pow (10.0, -0.8 / 20.0), 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.flavor << " @ " << c.emphasis);
        fx.setEchoFlavor (c.flavor);
        neutraliseTextures();
        fx.textureGain.gain = c.textureGain;
        makeEchoTransparent();
        fx.setSpaceEchoEmphasis (c.emphasis);
        settle();
        const auto out = step (0.25, 0.25);
        EXPECT_NEAR (out.first, heard (0.25) * c.factor, 1e-12);
        EXPECT_NEAR (out.second, heard (0.25) * c.factor, 1e-12);
    }
}

TEST (AudioDevEffectSpace, ShimmerShelfActsOnTheSpaceOnlyAndTheSpaceIsSummedWithTheEcho)
{
    // Two identical engines, space and transparent echo both on; in the second the space shelf is a
    // pure gain of 2. Since the echo part is heard(x) in both, out2 - out1 = out1 - heard(x).
    PhaseSource a1, b1, a2, b2;
    AudioDevEffect one (&a1, &b1), two (&a2, &b2);
    for (auto* fx : { &one, &two })
    {
        fx->prepare (kRate);
        fx->configureSpace();
        fx->space.splitBands = false;
        fx->setEchoVolumeDecay (0.0);
        fx->echo.network.tapStates[0] = EchoNetwork::kHard;
        BiquadCoefficients identity;
        identity.b0 = 1.0;
        for (auto* f : { &fx->echo.network.tapFilters[0], &fx->echo.network.highPass, &fx->echo.network.lowPass })
            f->left.coefficients = f->right.coefficients = identity;
        fx->mainSync = true;
        fx->mix = 1.0;
    }
    BiquadCoefficients twice;
    twice.b0 = 2.0;
    two.shimmerShelf.left.coefficients = two.shimmerShelf.right.coefficients = twice;

    Noise noise;
    double spaceEnergy = 0.0;
    for (int i = 0; i < 7000; ++i)
    {
        const double x = noise.next(), y = noise.next();
        double l1 = x, r1 = y, l2 = x, r2 = y;
        one.processSample (l1, r1, 0.0, 0.0);
        two.processSample (l2, r2, 0.0, 0.0);
        // From here the 20 ms echo gain is within 5e-12 of 1; mix and power are still gliding, so
        // the wet part is recovered from out = (1 - g) dry + g ((1 - w) dry + w wet).
        if (i < 5000)
            continue;
        const double w = one.mixSmoother.current, g = one.powerSmoother.current;
        auto wetOf = [&] (double out, double dry) { return (out - (1.0 - g) * dry - g * (1.0 - w) * dry) / (g * w); };
        const double echoL = x * kWetSumGain * kMixMakeUp, echoR = y * kWetSumGain * kMixMakeUp;
        const double spaceL = wetOf (l1, x) - echoL, spaceR = wetOf (r1, y) - echoR;
        EXPECT_NEAR (wetOf (l2, x) - echoL, 2.0 * spaceL, 1e-9);
        EXPECT_NEAR (wetOf (r2, y) - echoR, 2.0 * spaceR, 1e-9);
        spaceEnergy += spaceL * spaceL + spaceR * spaceR;
    }
    EXPECT_GT (spaceEnergy, 1e-3);
}

TEST_F (AudioDevEffectTest, ReverseBlockRecordsWhileNotHeard)
{
    makeEchoTransparent();
    settle();
    ASSERT_EQ (fx.echo.position, 0.0);
    ASSERT_FALSE (fx.echo.firstBeat);

    // One beat (22050 samples at 120 BPM) with reverse off: the echo is heard as it comes in.
    const int n = 22050;
    std::vector<double> in ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        in[(size_t) i] = noise.next();
        const auto out = step (in[(size_t) i], -in[(size_t) i]);
        ASSERT_EQ (out.first, heard (in[(size_t) i]));
    }

    // Reverse on during the next beat: that beat plays backwards through a Hann window,
    // sample p = in[n - 1 - p] x (1 - cos(2 pi p / (n - 1))) / 2.
    fx.echo.reverse = true;
    for (int p = 0; p < n; ++p)
    {
        const auto out = step (0.0, 0.0);
        if (p % 1000 == 0 || p == n / 2 || p == n - 1)
        {
            const double w = (1.0 - std::cos (p * 6.283185307179586 / (n - 1))) * 0.5;
            EXPECT_NEAR (out.first, heard (in[(size_t) (n - 1 - p)] * w), 1e-12) << p;
            EXPECT_NEAR (out.second, heard (-in[(size_t) (n - 1 - p)] * w), 1e-12) << p;
        }
    }
}

TEST_F (AudioDevEffectTest, UltraWideDelaysLeftBy7p5msAndRightBy15ms)
{
    makeEchoTransparent();
    fx.echoWidthMode = 1;
    settle();

    // A pure delay with linear interpolation keeps the area of an impulse and puts its centroid at
    // the delay: 7.5 ms = 330.75 samples on the left, 15 ms = 661.5 on the right.
    double sumL = 0.0, sumR = 0.0, momentL = 0.0, momentR = 0.0;
    for (int i = 0; i < 1000; ++i)
    {
        const double x = i == 0 ? 1.0 : 0.0;
        const auto out = step (x, x);
        sumL += out.first;
        sumR += out.second;
        momentL += i * out.first;
        momentR += i * out.second;
    }
    EXPECT_NEAR (sumL, heard (1.0), 1e-12);
    EXPECT_NEAR (sumR, heard (1.0), 1e-12);
    EXPECT_NEAR (momentL / sumL, 330.75, 1e-9);
    EXPECT_NEAR (momentR / sumR, 661.5, 1e-9);

    // A width mode outside the list does nothing.
    fx.echoWidthMode = 3;
    settle();
    const auto out = step (0.5, -0.5);
    EXPECT_EQ (out.first, heard (0.5));
    EXPECT_EQ (out.second, heard (-0.5));
}

TEST_F (AudioDevEffectTest, LiftOffAddsTheCompressedCopyBoostsTheSideAndShelves)
{
    // A quiet DC signal (wet about -58 dB, below the compressor's knee at -45 dB) is not compressed,
    // so s = 2 x wet. At DC the low shelf gives +1.5 dB and the high shelf 0 dB, and the trim is
    // -0.75 dB: a mid (L = R) signal gains 2 x 10^0.0375; a side (L = -R) signal also gets the side
    // boost 10^0.1.
    makeEchoTransparent();
    fx.glueCompressor = true;
    const double x = 0.001;
    struct Case { double left, right, gain; };
    const Case cases[] = {
        { x, x, 2.0 * std::pow (10.0, 0.0375) },
        { x, -x, 2.0 * std::pow (10.0, 0.1375) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.right);
        for (int i = 0; i < 44100; ++i)
            step (c.left, c.right);
        const auto out = step (c.left, c.right);
        EXPECT_NEAR (out.first, heard (c.left) * c.gain, 1e-9 * heard (x));
        EXPECT_NEAR (out.second, heard (c.right) * c.gain, 1e-9 * heard (x));
    }
}

// ---------------------------------------------------------------------------------------------
// Meters

TEST_F (AudioDevEffectTest, LevelsMapMinus72To0dBOntoZeroToOne)
{
    // Both sections off, mix 0: each meter sees the dry input. The meters rise at once, so the rows
    // go upwards. Level l in dB gives 1 - min(l, 0) / -72.
    fx.spacePower = false;
    fx.echoPower = false;
    MeterDataSource& source = fx;
    EXPECT_EQ (source.getLevel (0), 0.0f);
    EXPECT_EQ (source.getLevel (1), 0.0f);

    auto db = [] (double d) { return std::pow (10.0, d / 20.0); };
    struct Case { double left, right; float levelLeft, levelRight; };
    const Case cases[] = {
        { 0.0, 0.0, 0.0f, 0.0f },
        { db (-80.0), db (-72.0), 0.0f, 0.0f },
        { db (-36.0), db (-54.0), 0.5f, 0.25f },
        { 1.0, db (-18.0), 1.0f, 0.75f },
        { 2.0, 4.0, 1.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.levelLeft);
        juce::AudioBuffer<float> buffer (2, 32);
        for (int i = 0; i < 32; ++i)
        {
            buffer.setSample (0, i, (float) c.left);
            buffer.setSample (1, i, (float) c.right);
        }
        fx.process (buffer);
        EXPECT_NEAR (source.getLevel (0), c.levelLeft, 1e-5f);
        EXPECT_NEAR (source.getLevel (1), c.levelRight, 1e-5f);
    }

    for (int channel : { -1, 2, 7 })
        EXPECT_EQ (source.getLevel (channel), 0.0f);
}

TEST_F (AudioDevEffectTest, LevelsStayBetweenZeroAndOneAfterANonFiniteSample)
{
    // The meters promise 0 to 1. One infinite or NaN output sample (here the dry input, mix 0) must
    // not leave them outside that range once ordinary signal follows.
    fx.spacePower = false;
    fx.echoPower = false;
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (bad);
        juce::AudioBuffer<float> buffer (2, 64);
        for (int i = 0; i < 64; ++i)
        {
            buffer.setSample (0, i, i == 0 ? bad : 0.5f);
            buffer.setSample (1, i, 0.5f);
        }
        fx.process (buffer);
        for (int k = 0; k < 8; ++k)
        {
            for (int i = 0; i < 64; ++i)
                buffer.setSample (0, i, 0.5f);
            fx.process (buffer);
        }
        for (int c = 0; c < 2; ++c)
        {
            const float level = fx.getLevel (c);
            EXPECT_TRUE (level >= 0.0f && level <= 1.0f) << "channel " << c << " level " << level;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Construction and prepare

TEST (AudioDevEffectSetup, ConstructorLeavesTheDocumentedSettings)
{
    PhaseSource a, b;
    AudioDevEffect fx (&a, &b);

    EXPECT_TRUE (fx.spacePower);
    EXPECT_TRUE (fx.echoPower);
    EXPECT_FALSE (fx.fullyBypassed);
    EXPECT_TRUE (fx.pluginPower);
    EXPECT_EQ (fx.mix, 0.0);
    EXPECT_FALSE (fx.mainSync);
    EXPECT_EQ (fx.echoWidthMode, 0);
    EXPECT_EQ (fx.echoFlavor, 0);
    EXPECT_FALSE (fx.glueCompressor);
    EXPECT_EQ (fx.duckerDepth, 0.0);
    EXPECT_DOUBLE_EQ (fx.wetSumGain, kWetSumGain);
    EXPECT_EQ (fx.quantizeLevels, 4294967296.0);
    EXPECT_EQ (fx.preMonoAmount, 0.0);

    // Smoothers: power 20 ms and mix 50 ms from 0; output gain 1 smoothed; motion 20 ms from 0.
    EXPECT_EQ (fx.powerSmoother.timeMs, 20.0);
    EXPECT_EQ (fx.powerSmoother.current, 0.0);
    EXPECT_EQ (fx.mixSmoother.timeMs, 50.0);
    EXPECT_EQ (fx.mixSmoother.current, 0.0);
    EXPECT_DOUBLE_EQ (fx.mixSmoother.coefficient, 1.0 - std::exp (-4.605 / 2205.0));
    EXPECT_EQ (fx.outputGain.gain, 1.0);
    EXPECT_TRUE (fx.outputGain.smoothingOn);
    EXPECT_EQ (fx.motion.first.current, 0.0);
    EXPECT_EQ (fx.motion.second.current, 0.0);
    EXPECT_FALSE (fx.wonky.smoothingOn);
    EXPECT_FALSE (fx.textureGain.smoothingOn);
    EXPECT_EQ (fx.textureGain.gain, 1.0);
    EXPECT_FALSE (fx.glueOutputGain.smoothingOn);
    EXPECT_DOUBLE_EQ (fx.glueOutputGain.gain, std::pow (10.0, -0.0375));
    EXPECT_DOUBLE_EQ (fx.sideGain.value, kWetSumGain);
    EXPECT_EQ (fx.sideGain.smoother.current, 0.0);

    // Ducker: ratio 10, knee 0 (both bounds on the threshold), 63 % times, attack 0, hold 10 ms.
    EXPECT_EQ (fx.ducker.ratio, 10.0);
    EXPECT_EQ (fx.ducker.kneeFactor, 0.0);
    EXPECT_EQ (fx.ducker.kneeWidthDb, 0.0);
    EXPECT_EQ (fx.ducker.kneeLowDb, fx.ducker.thresholdDb);
    EXPECT_EQ (fx.ducker.kneeHighDb, fx.ducker.thresholdDb);
    EXPECT_EQ (fx.ducker.mix, 1.0);
    EXPECT_EQ (fx.ducker.holdSmoother.k, -1.00239343);
    EXPECT_EQ (fx.ducker.holdSmoother.attackCoefficient, 1.0);
    EXPECT_EQ (fx.ducker.holdSmoother.holdMs, 10.0);
    EXPECT_EQ (fx.ducker.holdSmoother.holdSamples, 441);

    // Compressor: threshold -40 dB, knee 0.25 x 40 = 10 dB wide from -45 to -35, ratio 3.5,
    // follower 10 / 500 ms at 44.1 kHz with the 99 % rule.
    EXPECT_EQ (fx.compressor.mix, 1.0);
    EXPECT_EQ (fx.compressor.thresholdDb, -40.0);
    EXPECT_DOUBLE_EQ (fx.compressor.kneeWidthDb, 10.0);
    EXPECT_DOUBLE_EQ (fx.compressor.kneeLowDb, -45.0);
    EXPECT_DOUBLE_EQ (fx.compressor.kneeHighDb, -35.0);
    EXPECT_EQ (fx.compressor.ratio, 3.5);
    EXPECT_DOUBLE_EQ (fx.compressor.follower.attackCoefficient, 1.0 - std::exp (-4.605 / 441.0));
    EXPECT_DOUBLE_EQ (fx.compressor.follower.releaseCoefficient, 1.0 - std::exp (-4.605 / 22050.0));

    // Haas widener at width 100: 7.5 ms left, 15 ms right.
    EXPECT_DOUBLE_EQ (fx.haas.left.delayMs, 7.5);
    EXPECT_DOUBLE_EQ (fx.haas.right.delayMs, 15.0);

    // LOFI members.
    for (const auto* s : { &fx.sampleHoldLeft, &fx.sampleHoldRight })
    {
        EXPECT_EQ (s->sampleRate, 44100.0);
        EXPECT_EQ (s->targetRate, 44100.0);
        EXPECT_EQ (s->step, 1.0);
    }
    EXPECT_EQ (fx.quantizer.mix, 1.0);
    EXPECT_EQ (fx.quantizer.bits, 16.0);
    EXPECT_EQ (fx.quantizer.levels, 256.0);
    EXPECT_EQ (fx.quantizer.threshold, 1.0 / 256.0);

    // Shelves: type, frequency, q, gain.
    struct Shelf { const BiquadStereo* filter; int type; double frequency, gainDb; };
    const Shelf shelves[] = {
        { &fx.glueHighShelf, BiquadCoefficients::kHighShelf, 10000.0, 1.5 },
        { &fx.glueLowShelf, BiquadCoefficients::kLowShelf, 100.0, 1.5 },
        { &fx.shimmerShelf, BiquadCoefficients::kHighShelf, 4000.0, 0.0 },
    };
    for (const auto& s : shelves)
    {
        SCOPED_TRACE (s.frequency);
        EXPECT_EQ (s.filter->type, s.type);
        EXPECT_EQ (s.filter->frequency, s.frequency);
        EXPECT_EQ (s.filter->q, 1.0);
        EXPECT_EQ (s.filter->gainDb, s.gainDb);
        EXPECT_NE (s.filter->left.coefficients.b0, 0.0);   // coefficients computed, not left silent
    }
}

TEST_F (AudioDevEffectTest, PrepareRestartsOnlyThePreMonoFadeAndRetunesForTheRate)
{
    fx.setEchoFlavor (2);
    neutraliseTextures();
    makeEchoTransparent();
    fx.setMainGain (100.0);
    fx.setMainDucker (100.0);
    settle();
    juce::AudioBuffer<float> block (2, 16);
    block.clear();
    block.setSample (0, 15, 0.5f);
    fx.process (block);   // publishes the levels
    ASSERT_EQ (fx.preMonoSmoother.current, 1.0);
    const float levelBefore = fx.getLevel (0);
    ASSERT_GT (levelBefore, 0.0f);

    fx.prepare (48000.0);

    // The pre-mono fade starts again from 0 at 20 ms (960 samples at 48 kHz, 99 % rule); every
    // other smoother and the meter levels keep their values.
    EXPECT_EQ (fx.preMonoSmoother.current, 0.0);
    EXPECT_DOUBLE_EQ (fx.preMonoSmoother.coefficient, 1.0 - std::exp (-4.605 / 960.0));
    EXPECT_EQ (fx.powerSmoother.current, 1.0);
    EXPECT_EQ (fx.mixSmoother.current, 1.0);
    EXPECT_DOUBLE_EQ (fx.outputGain.smoother.current, std::pow (10.0, 0.6));
    EXPECT_DOUBLE_EQ (fx.echo.echoGainSmoother.current, 1.0);
    EXPECT_EQ (fx.getLevel (0), levelBefore);

    // Rate-dependent settings follow 48 kHz: hold 10 ms = 480 samples, reducer step 48000 / target.
    EXPECT_EQ (fx.ducker.holdSmoother.holdSamples, 480);
    EXPECT_DOUBLE_EQ (fx.ducker.holdSmoother.attackCoefficient, 1.0);
    EXPECT_DOUBLE_EQ (fx.ducker.holdSmoother.releaseCoefficient, 1.0 - std::exp (-1.00239343 / (90.0 * 48.0)));
    EXPECT_DOUBLE_EQ (fx.sampleHoldLeft.step, 48000.0 / 44100.0);
    EXPECT_DOUBLE_EQ (fx.sampleHoldRight.step, 48000.0 / 44100.0);
    EXPECT_DOUBLE_EQ (fx.compressor.follower.attackCoefficient, 1.0 - std::exp (-4.605 / 480.0));
    EXPECT_DOUBLE_EQ (fx.powerSmoother.coefficient, 1.0 - std::exp (-4.605 / 960.0));
    EXPECT_DOUBLE_EQ (fx.mixSmoother.coefficient, 1.0 - std::exp (-4.605 / 2400.0));
    EXPECT_DOUBLE_EQ (fx.motion.first.coefficient, 1.0 - std::exp (-4.605 / 960.0));
    EXPECT_EQ (fx.glueLowShelf.sampleRate, 48000.0);
    EXPECT_EQ (fx.shimmerShelf.sampleRate, 48000.0);
}

// ---------------------------------------------------------------------------------------------
// Setters

/** The settings a texture preset writes, read back from the engine. */
struct TextureSnapshot
{
    double lfoDelayMix[2], chorusMix[2], quantizeLevels, quantizerMix, quantizerLevels, textureGain;
    double tapFilter[3], holdTarget[2], holdStep[2], preMono, tape, wonky;

    static TextureSnapshot of (const AudioDevEffect& fx)
    {
        const auto& f = fx.echo.network.tapFilters;
        return { { fx.lfoDelay.left.mix, fx.lfoDelay.right.mix }, { fx.chorus.left.mix, fx.chorus.right.mix },
                 fx.quantizeLevels, fx.quantizer.mix, fx.quantizer.levels, fx.textureGain.gain,
                 { f[0].frequency, f[8].frequency, f[15].frequency },
                 { fx.sampleHoldLeft.targetRate, fx.sampleHoldRight.targetRate },
                 { fx.sampleHoldLeft.step, fx.sampleHoldRight.step },
                 fx.preMonoAmount, fx.tape.amount, fx.wonky.amount };
    }

    void expectEq (const TextureSnapshot& o) const
    {
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_DOUBLE_EQ (lfoDelayMix[i], o.lfoDelayMix[i]);
            EXPECT_DOUBLE_EQ (chorusMix[i], o.chorusMix[i]);
            EXPECT_DOUBLE_EQ (holdTarget[i], o.holdTarget[i]);
            EXPECT_DOUBLE_EQ (holdStep[i], o.holdStep[i]);
        }
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR (tapFilter[i], o.tapFilter[i], 1e-9 * o.tapFilter[i]);
        EXPECT_DOUBLE_EQ (quantizeLevels, o.quantizeLevels);
        EXPECT_DOUBLE_EQ (quantizerMix, o.quantizerMix);
        EXPECT_DOUBLE_EQ (quantizerLevels, o.quantizerLevels);
        EXPECT_DOUBLE_EQ (textureGain, o.textureGain);
        EXPECT_DOUBLE_EQ (preMono, o.preMono);
        EXPECT_DOUBLE_EQ (tape, o.tape);
        EXPECT_DOUBLE_EQ (wonky, o.wonky);
    }
};

/** The preset table row for a flavour, written out: step filters fall from 20000 Hz towards h,
    step s at 20000 x (h / 20000)^(s / 16); reducer step = 44100 / target. */
TextureSnapshot presetRow (double lfoMix, double chorusMix, double levels, double qMix, double qLevels,
                           double gainDb, double h, double target, double preMono, double tape, double wonky)
{
    auto tap = [h] (int s) { return 20000.0 * std::pow (h / 20000.0, s / 16.0); };
    return { { lfoMix, lfoMix }, { chorusMix, chorusMix }, levels, qMix, qLevels, std::pow (10.0, gainDb / 20.0),
             { tap (0), tap (8), tap (15) }, { target, target }, { kRate / target, kRate / target },
             preMono, tape, wonky };
}

TEST_F (AudioDevEffectTest, TexturePresetsWriteEveryRowOfTheirTable)
{
    const double twoTo24 = 16777216.0;
    const TextureSnapshot rows[] = {
        // CLEAN: quantiser mix sqrt 0 = 0, levels 2^((16 - 15 x 0 / 100) / 2) = 256
        presetRow (0.0, 0.0, twoTo24, 0.0, 256.0, 0.0, 6549.83, 44100.0, 0.0, 0.0, 0.0),
        // WONKY TAPE
        presetRow (0.0, 0.0, twoTo24, 0.0, 256.0, -0.15, 199.95, 44100.0, 0.51, 35.0, 17.5),
        // LOFI: mix sqrt 0.04 = 0.2, levels 2^((16 - 15 x 4 / 100) / 2) = 2^7.7
        presetRow (0.0, 0.0, 65536.0, 0.2, std::pow (2.0, 7.7), -0.8, 80.73, 18000.0, 1.0, 20.0, 0.0),
        // HAZY
        presetRow (0.25, 0.65, twoTo24, 0.0, 256.0, -1.0, 1227.52, 44100.0, 0.0, 0.0, 12.25),
    };

    // Every order of changes lands on the row of the last flavour.
    for (int from = 0; from < 4; ++from)
        for (int to = 0; to < 4; ++to)
        {
            SCOPED_TRACE (testing::Message() << from << " -> " << to);
            fx.setEchoFlavor (from);
            fx.setEchoFlavor (to);
            EXPECT_EQ (fx.echoFlavor, to);
            TextureSnapshot::of (fx).expectEq (rows[to]);
        }

    // LOFI back to CLEAN: the host rate again, no coarse steps, texture gain exactly 1.
    fx.setEchoFlavor (2);
    fx.setEchoFlavor (0);
    EXPECT_EQ (fx.sampleHoldLeft.targetRate, 44100.0);
    EXPECT_EQ (fx.sampleHoldRight.step, 1.0);
    EXPECT_EQ (fx.quantizer.mix, 0.0);
    EXPECT_EQ (fx.textureGain.gain, 1.0);

    // A flavour outside the list changes the selector and nothing else.
    for (int outside : { 5, -1, 4 })
    {
        SCOPED_TRACE (outside);
        fx.setEchoFlavor (2);
        fx.setEchoFlavor (outside);
        EXPECT_EQ (fx.echoFlavor, outside);
        TextureSnapshot::of (fx).expectEq (rows[2]);
    }
}

TEST_F (AudioDevEffectTest, GainDuckerBalanceAndDecaySettersFollowTheirFormulas)
{
    // Output gain 10^((12 - (1 - x / 100) x 60) / 20).
    const std::pair<double, double> mainGain[] = {
        { 0.0, std::pow (10.0, -2.4) }, { 50.0, std::pow (10.0, -0.9) }, { 80.0, 1.0 }, { 100.0, std::pow (10.0, 0.6) },
    };
    for (const auto& [x, gain] : mainGain)
    {
        fx.setMainGain (x);
        EXPECT_NEAR (fx.outputGain.gain, gain, 1e-12 * gain) << x;
    }
    EXPECT_TRUE (fx.outputGain.smoothingOn);

    // Ducker: depth d = x / 100, threshold -48 d dB with both knee bounds on it, release d^2 x 10 + 80 ms
    // whose coefficient uses the 63.3 % rule (k = -1.00239343).
    struct Ducker { double x, depth, threshold, releaseMs; };
    const Ducker ducker[] = { { 100.0, 1.0, -48.0, 90.0 }, { 50.0, 0.5, -24.0, 82.5 }, { 0.0, 0.0, 0.0, 80.0 } };
    for (const auto& c : ducker)
    {
        SCOPED_TRACE (c.x);
        fx.setMainDucker (c.x);
        EXPECT_DOUBLE_EQ (fx.duckerDepth, c.depth);
        EXPECT_DOUBLE_EQ (fx.ducker.thresholdDb, c.threshold);
        EXPECT_EQ (fx.ducker.kneeWidthDb, 0.0);
        EXPECT_DOUBLE_EQ (fx.ducker.kneeLowDb, c.threshold);
        EXPECT_DOUBLE_EQ (fx.ducker.kneeHighDb, c.threshold);
        EXPECT_DOUBLE_EQ (fx.ducker.holdSmoother.releaseMs, c.releaseMs);
        EXPECT_DOUBLE_EQ (fx.ducker.holdSmoother.releaseCoefficient,
                          1.0 - std::exp (-1.00239343 / (c.releaseMs * 0.001 * kRate)));
        EXPECT_EQ (fx.ducker.ratio, 10.0);
    }

    // Space / echo balance: below 50 the space fades in as (2x / 100)^2; from 50 the echo fades out
    // as ((100 - 2(x - 50)) / 100)^2.
    struct Balance { double x, space, echo; };
    const Balance balance[] = {
        { 0.0, 0.0, 1.0 }, { 25.0, 0.25, 1.0 }, { 40.0, 0.64, 1.0 }, { 50.0, 1.0, 1.0 },
        { 75.0, 1.0, 0.25 }, { 100.0, 1.0, 0.0 },
    };
    for (const auto& c : balance)
    {
        SCOPED_TRACE (c.x);
        fx.setSpaceEchoEmphasis (c.x);
        EXPECT_DOUBLE_EQ (fx.space.spaceGain, c.space);
        EXPECT_DOUBLE_EQ (fx.echo.echoGain, c.echo);
    }
    fx.setSpaceEchoEmphasis (50.0);
    EXPECT_EQ (fx.space.spaceGain, 1.0);
    EXPECT_EQ (fx.echo.echoGain, 1.0);

    // Volume decay: x / 100 x 37 - 42 dB for a seventeenth step; step s gains 10^(dB s / 320).
    const std::pair<double, double> decay[] = { { 0.0, -42.0 }, { 50.0, -23.5 }, { 100.0, -5.0 } };
    for (const auto& [x, dB] : decay)
    {
        SCOPED_TRACE (x);
        fx.setEchoVolumeDecay (x);
        EXPECT_EQ (fx.echo.network.tapGains[0], 1.0);
        EXPECT_NEAR (fx.echo.network.tapGains[8], std::pow (10.0, dB * 8.0 / 320.0), 1e-12);
        EXPECT_NEAR (fx.echo.network.tapGains[15], std::pow (10.0, dB * 15.0 / 320.0), 1e-12);
    }
}

TEST_F (AudioDevEffectTest, SpaceAndEchoSettersReachTheirSections)
{
    // Shimmer: stardust = x x 9 / 100 + 1, then the decay is recomputed, so the second reverb
    // rings longer than the first once stardust is above 1.
    const std::pair<double, double> shimmer[] = { { 0.0, 1.0 }, { 50.0, 5.5 }, { 100.0, 10.0 } };
    for (const auto& [x, stardust] : shimmer)
    {
        SCOPED_TRACE (x);
        fx.setSpaceShimmer (x);
        EXPECT_DOUBLE_EQ (fx.space.stardust, stardust);
        if (stardust == 1.0)
            EXPECT_DOUBLE_EQ (fx.space.reverbB.feedback, fx.space.reverbA.feedback);
        else
            EXPECT_GT (fx.space.reverbB.feedback, fx.space.reverbA.feedback);
    }

    // Damping on both reverbs.
    fx.setSpaceDampHi (3500.0);
    fx.setSpaceDampLo (180.0);
    for (const auto* reverb : { &fx.space.reverbA, &fx.space.reverbB })
        for (const auto& line : reverb->lines)
        {
            EXPECT_EQ (line.lowPass.cutoff, 3500.0);
            EXPECT_EQ (line.highPass.cutoff, 180.0);
        }

    // Echo mode: step 1 at 125 ms x 1, 0.5, 1.5, 2/3 (120 BPM, a sixteenth apart).
    const std::pair<int, double> modes[] = { { 1, 62.5 }, { 2, 187.5 }, { 3, 250.0 / 3.0 }, { 0, 125.0 } };
    for (const auto& [mode, ms] : modes)
    {
        fx.setEchoMode (mode);
        EXPECT_EQ (fx.echo.mode, mode);
        EXPECT_DOUBLE_EQ (fx.echo.network.delayTimes[1], ms) << mode;
    }

    // Echo filters: frequency written and coefficients recomputed.
    const auto hp = fx.echo.network.highPass.left.coefficients;
    const auto lp = fx.echo.network.lowPass.left.coefficients;
    fx.setEchoFilterLo (400.0);
    fx.setEchoFilterHi (3000.0);
    EXPECT_EQ (fx.echo.network.highPass.frequency, 400.0);
    EXPECT_EQ (fx.echo.network.lowPass.frequency, 3000.0);
    EXPECT_NE (fx.echo.network.highPass.left.coefficients.b0, hp.b0);
    EXPECT_NE (fx.echo.network.lowPass.right.coefficients.b0, lp.b0);

    fx.configureSpace();
    EXPECT_TRUE (fx.space.selectedOnly);
}

TEST_F (AudioDevEffectTest, EchoRestartAndResetLeaveNothingOfTheOldSound)
{
    // Every sound memory filled: all steps HARD with feedback, reverse, ULTRA-WIDE, a texture with
    // memory (HAZY, or LOFI's sample-and-hold), and for reset the space as well. Afterwards silence
    // in must give silence out. The space shelf keeps its memory by design, which leaves only a
    // rounding-level remainder (about 1e-17) on the first sample; any tail of the old sound would be
    // many orders of magnitude above the bound.
    enum Action { echoOnAgain, echoOffThenOn, resetAll };
    struct Case { Action action; int flavor; };
    const Case cases[] = {
        { echoOnAgain, 3 }, { echoOnAgain, 2 },   // the value it already has still restarts
        { echoOffThenOn, 3 },
        { resetAll, 3 }, { resetAll, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "action " << c.action << " flavor " << c.flavor);
        fx.spacePower = c.action == resetAll;
        fx.configureSpace();
        fx.space.splitBands = false;
        fx.space.length = 80.0;
        fx.space.updateDecay();
        fx.mix = 1.0;
        fx.mainSync = true;
        fx.setEchoVolumeDecay (100.0);
        for (int s = 0; s < EchoNetwork::kNumSteps; ++s)
            fx.echo.network.tapStates[s] = EchoNetwork::kHard;
        fx.echo.network.feedback = 0.5;
        fx.echo.reverse = true;
        fx.echoWidthMode = 1;
        fx.setEchoFlavor (c.flavor);
        for (int i = 0; i < 30000; ++i)
            step (noise.next(), noise.next());

        switch (c.action)
        {
            case echoOnAgain: fx.setEchoPower (true); break;
            case echoOffThenOn: fx.setEchoPower (false); fx.setEchoPower (true); break;
            case resetAll: fx.reset(); break;
        }
        EXPECT_TRUE (fx.echoPower);

        double peak = 0.0;
        for (int i = 0; i < 30000; ++i)
        {
            const auto out = step (0.0, 0.0);
            peak = std::max ({ peak, std::abs (out.first), std::abs (out.second) });
        }
        EXPECT_LT (peak, 1e-12);
    }

    fx.setEchoPower (false);
    EXPECT_FALSE (fx.echoPower);
}

// ---------------------------------------------------------------------------------------------
// Robustness

/** The heaviest patch: every section and stage on. */
void applyHeavyPatch (AudioDevEffect& fx, PhaseSource& a, PhaseSource& b, double rate)
{
    fx.configureSpace();
    fx.space.splitBands = false;
    fx.space.length = 100.0;
    fx.setSpaceShimmer (100.0);
    fx.space.postEffect = SpaceEngine::kPostTrippy;
    fx.space.postEffectIntensity = 100.0;
    fx.space.updatePostEffects();
    fx.setSpaceEchoEmphasis (50.0);

    fx.setEchoFlavor (3);
    fx.echoWidthMode = 2;
    fx.echo.reverse = true;
    fx.echo.setBpm (960.0);   // a 62.5 ms reverse block: the bad sample comes back within the run
    for (int s = 0; s < EchoNetwork::kNumSteps; ++s)
        fx.echo.network.tapStates[s] = EchoNetwork::kHard;
    fx.echo.network.feedback = 0.5;
    fx.setEchoVolumeDecay (100.0);

    fx.glueCompressor = true;
    fx.mainSync = false;
    fx.setMainDucker (100.0);
    fx.mix = 1.0;
    fx.setMainGain (100.0);

    // MOTION switches sides every 25 ms; the synchronised phase runs too.
    b.increment = 1.0 / (0.05 * rate);
    a.increment = 1.0 / (0.2 * rate);
}

struct BadSampleCase
{
    double rate;
    float bad;
};

class AudioDevEffectRobustness : public ::testing::TestWithParam<BadSampleCase> {};

TEST_P (AudioDevEffectRobustness, HeavyPatchStaysFiniteAfterABadInputSample)
{
    const auto [rate, bad] = GetParam();
    PhaseSource a, b;
    auto fx = std::make_unique<AudioDevEffect> (&a, &b);
    fx->prepare (rate);
    applyHeavyPatch (*fx, a, b, rate);

    const int blockSize = 256;
    const int before = (int) (0.05 * rate) / blockSize;
    const int after = (int) (0.15 * rate) / blockSize;
    Noise noise;
    juce::AudioBuffer<float> buffer (2, blockSize);

    auto fill = [&]
    {
        for (int i = 0; i < blockSize; ++i)
        {
            buffer.setSample (0, i, (float) noise.next());
            buffer.setSample (1, i, (float) noise.next());
        }
    };

    for (int k = 0; k < before; ++k)
    {
        fill();
        fx->process (buffer);
    }

    // The bad value on the left of the last sample of a block, an ordinary one on the right.
    fill();
    buffer.setSample (0, blockSize - 1, bad);
    fx->process (buffer);

    double energy = 0.0;
    for (int k = 0; k < after; ++k)
    {
        fill();
        fx->process (buffer);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const float y = buffer.getSample (c, i);
                ASSERT_TRUE (std::isfinite (y)) << "block " << k << " channel " << c << " sample " << i;
                energy += (double) y * y;
            }
    }
    EXPECT_GT (energy, 0.0);
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P (AudioDevEffectBadSamples, AudioDevEffectRobustness,
                          ::testing::Values (BadSampleCase { 44100.0, kNaN }, BadSampleCase { 44100.0, kInf },
                                             BadSampleCase { 44100.0, -kInf }, BadSampleCase { 44100.0, 1.0e30f },
                                             BadSampleCase { 8000.0, kNaN }, BadSampleCase { 8000.0, kInf },
                                             BadSampleCase { 8000.0, 1.0e30f },
                                             BadSampleCase { 192000.0, kNaN }, BadSampleCase { 192000.0, -kInf },
                                             BadSampleCase { 192000.0, 1.0e30f }));

} // namespace
