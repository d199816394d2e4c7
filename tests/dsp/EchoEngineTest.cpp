#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dsp/EchoEngine.h"

namespace
{
constexpr double kRate = 44100.0;

/** An engine prepared at 44.1 kHz and 120 BPM: one beat is 22050 samples. */
class EchoEngineFixture : public ::testing::Test
{
protected:
    EchoEngine echo;

    void SetUp() override { echo.prepare (kRate); }

    /** Runs the reverse block on a left/right pair and returns the outputs. */
    std::pair<double, double> reverseStep (double l, double r)
    {
        echo.processReverse (l, r);
        return { l, r };
    }

    /** Feeds n samples of a deterministic noise and returns the left outputs. */
    std::vector<double> feedNoise (int n)
    {
        std::vector<double> out ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            noiseState = noiseState * 6364136223846793005ULL + 1442695040888963407ULL;
            const double x = (double) (noiseState >> 11) / 9007199254740992.0 - 0.5;
            out[(size_t) i] = reverseStep (x, -x).first;
        }
        return out;
    }

    unsigned long long noiseState = 1;
};

/** Hann window point i of n, worked out from its definition. */
double hann (int i, int n)
{
    return (1.0 - std::cos (i * 6.283185307179586 / (n - 1))) * 0.5;
}
} // namespace

TEST_F (EchoEngineFixture, StepTimesFollowTempoAndModeUpToThe4999msCap)
{
    // Spacing = 60000 / bpm / 4 * factor (STRAIGHT 1, 2X 0.5, DOTTED 1.5, TRIPLET 2/3); step i sits at
    // min(i * spacing, 4999) ms and its read position trunc(ms * 44.1) samples behind the write position.
    struct Case { double bpm; int mode; double spacingMs; };
    const Case cases[] = {
        { 120.0, 0, 125.0 }, { 120.0, 1, 62.5 }, { 120.0, 2, 187.5 }, { 120.0, 3, 250.0 / 3.0 },
        { 120.0, 7, 125.0 },   // outside the list: straight
        { 40.0, 0, 375.0 }, { 40.0, 1, 187.5 }, { 40.0, 2, 562.5 }, { 40.0, 3, 250.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.bpm << " BPM, mode " << c.mode);
        echo.mode = c.mode;
        echo.setBpm (c.bpm);
        echo.updateTapTimes();

        const EchoNetwork& net = echo.network;
        for (int i = 0; i < EchoNetwork::kNumSteps; ++i)
        {
            const double expected = std::min (i * c.spacingMs, 4999.0);
            EXPECT_NEAR (net.delayTimes[i], expected, 1e-9) << "step " << i;
            const int back = (net.writePosition - net.readPositions[i] + net.lineLength) % net.lineLength;
            EXPECT_EQ (back, (int) (net.delayTimes[i] * 0.001 * kRate)) << "step " << i;
        }
    }

    // 40 BPM DOTTED: 9 * 562.5 = 5062.5 > 4999, so steps 9 to 15 all sit at exactly 4999 ms.
    echo.mode = EchoEngine::kDotted;
    echo.setBpm (40.0);
    echo.updateTapTimes();
    EXPECT_EQ (echo.network.delayTimes[8], 4500.0);
    for (int i = 9; i < EchoNetwork::kNumSteps; ++i)
        EXPECT_EQ (echo.network.delayTimes[i], 4999.0) << i;
}

TEST_F (EchoEngineFixture, BlockLengthIsOneBeatWithinTheSupportedTempoRange)
{
    // Beat = trunc(60 / bpm * 44100); tempos are clamped to 20..999 BPM, NaN reads as 120.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { double requested; double bpm; int blockLength; };
    const Case cases[] = {
        { 40.0, 40.0, 66150 }, { 120.0, 120.0, 22050 }, { 137.0, 137.0, 19313 },
        { 20.0, 20.0, 132300 }, { 5.0, 20.0, 132300 }, { 0.0, 20.0, 132300 }, { -60.0, 20.0, 132300 },
        { 999.0, 999.0, 2648 }, { 5000.0, 999.0, 2648 }, { inf, 999.0, 2648 }, { nan, 120.0, 22050 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.requested);
        echo.setBpm (c.requested);
        EXPECT_EQ (echo.bpm, c.bpm);
        ASSERT_EQ (echo.blockLength, c.blockLength);
        for (const auto* buffer : { &echo.blockLeft, &echo.blockRight, &echo.window })
            ASSERT_EQ ((int) buffer->size(), c.blockLength);

        // The window is complete once the first beat after the change has played.
        const int n = c.blockLength;
        for (int i = 0; i < n; ++i)
            reverseStep (0.0, 0.0);
        EXPECT_EQ (echo.window[0], 0.0);
        EXPECT_NEAR (echo.window[(size_t) n - 1], 0.0, 1e-15);
        EXPECT_NEAR (echo.window[(size_t) n / 2], hann (n / 2, n), 1e-15);
        EXPECT_NEAR (echo.window[(size_t) n / 3], echo.window[(size_t) (n - 1 - n / 3)], 1e-12);
    }
}

TEST_F (EchoEngineFixture, AnImpulseComesBackReversedAndWindowedInTheNextBeat)
{
    // Sample k of a beat is played at n - 1 - k of the next beat, times window[n - 1 - k].
    // Half the cases come after a beat at another tempo was cut short, whose window must not linger.
    const int n = 22050;
    for (int k : { 0, 1, 100, 11024, 11025, n - 2, n - 1 })
    {
        SCOPED_TRACE (k);
        echo.prepare (kRate);
        if (k % 2 == 1)
        {
            echo.setBpm (60.0);
            feedNoise (30000);
            echo.setBpm (120.0);
        }
        for (int i = 0; i < 2 * n; ++i)
        {
            const auto [l, r] = i == k ? reverseStep (1.0, -2.0) : reverseStep (0.0, 0.0);
            const int j = n + n - 1 - k;
            const double w = i == j ? hann (n - 1 - k, n) : 0.0;
            ASSERT_NEAR (l, w, 1e-15) << i;
            ASSERT_NEAR (r, -2.0 * w, 1e-15) << i;
        }
    }
}

TEST_F (EchoEngineFixture, ATempoChangeRestartsTheBlockSilentForOneBeat)
{
    feedNoise (22050 + 7000);
    echo.setBpm (100.0);   // beat of 26460 samples
    EXPECT_EQ (echo.position, 0.0);

    for (double out : feedNoise (26460))
        ASSERT_EQ (out, 0.0);

    const auto next = feedNoise (26460);
    EXPECT_NE (next[100], 0.0);
    EXPECT_NE (next[20000], 0.0);
}

TEST_F (EchoEngineFixture, AnUnchangedTempoLeavesTheBlockAlone)
{
    feedNoise (30000);
    const double position = echo.position;
    const double* data = echo.blockLeft.data();
    const std::vector<double> before = echo.blockLeft;

    echo.setBpm (120.0);
    EXPECT_EQ (echo.position, position);
    EXPECT_EQ (echo.blockLeft.data(), data);
    EXPECT_EQ (echo.blockLeft, before);
}

TEST_F (EchoEngineFixture, ResetSilencesTheRestOfTheBeatAndWhatWasWrittenBeforeIt)
{
    // Reset at p: the rest of this beat is silent, and in the next beat the reversed
    // samples from before p, which are its last p samples, are silent too.
    const int n = 22050, p = 5000;
    feedNoise (n + p);
    echo.reset();
    EXPECT_EQ (echo.position, (double) p);

    for (double out : feedNoise (n - p))
        ASSERT_EQ (out, 0.0);

    const auto next = feedNoise (n);
    for (int i = n - p; i < n; ++i)
        ASSERT_EQ (next[(size_t) i], 0.0) << i;
    int nonzero = 0;
    for (int i = 1; i < n - p; ++i)
        nonzero += next[(size_t) i] != 0.0;
    EXPECT_EQ (nonzero, n - p - 1);
}

TEST_F (EchoEngineFixture, AModeChangeRetimesTheStepsWithoutTouchingTheReverseBlock)
{
    feedNoise (12345);
    const std::vector<double> block = echo.blockRight;

    echo.mode = EchoEngine::kTriplet;
    echo.updateTapTimes();

    EXPECT_EQ (echo.position, 12345.0);
    EXPECT_EQ (echo.blockRight, block);
    EXPECT_NEAR (echo.network.delayTimes[3], 250.0, 1e-9);
}

TEST (EchoEngineGain, FadesInFromSilenceOver20ms)
{
    // Current 0, previous 1; coefficient 1 - exp(-4.605 / (20 * 0.001 * rate)).
    for (double rate : { 44100.0, 48000.0 })
    {
        EchoEngine echo;
        echo.prepare (rate);
        EXPECT_EQ (echo.echoGainSmoother.previous, 1.0);
        EXPECT_DOUBLE_EQ (echo.echoGainSmoother.smooth (echo.echoGain), 1.0 - std::exp (-4.605 / (0.02 * rate)));
    }
}

TEST (EchoEngineLifecycle, AnUnpreparedEngineIsSilentAndSafe)
{
    EchoEngine echo;
    EXPECT_EQ (echo.blockLength, 0);
    echo.setBpm (90.0);
    echo.reset();
    double l = 1.0, r = 1.0;
    echo.processReverse (l, r);
    EXPECT_EQ (l, 0.0);
    EXPECT_EQ (r, 0.0);

    echo.prepare (kRate);
    EXPECT_EQ (echo.blockLength, (int) (60.0 / 90.0 * kRate));
}

TEST (EchoEngineLifecycle, TempoRampsAtOddRatesKeepEverythingFiniteAndInRange)
{
    // A host ramping the tempo every 64-sample block, full echo path as the chain runs it.
    for (double rate : { 1.0, 8000.0, 44100.0, 192000.0, std::numeric_limits<double>::quiet_NaN() })
    {
        SCOPED_TRACE (rate);
        EchoEngine echo;
        echo.prepare (rate);
        echo.reverse = true;
        echo.network.feedback = 0.5;
        echo.network.setTapGains (-5.0);
        for (int i = 0; i < EchoNetwork::kNumSteps; ++i)
            echo.network.tapStates[i] = i % 3;

        const double* data = echo.window.data();
        for (int block = 0; block < 120; ++block)
        {
            echo.setBpm (block % 10 == 9 ? 1.0e6 : 15.0 + 9.0 * block);
            ASSERT_GE (echo.blockLength, 2);
            ASSERT_EQ ((int) echo.window.size(), echo.blockLength);
            for (int s = 0; s < 64; ++s)
            {
                double l = std::sin (0.1 * s) * 1.5, r = std::cos (0.07 * s);
                double revL = l, revR = r;
                echo.processReverse (revL, revR);
                if (echo.reverse) { l = revL; r = revR; }
                echo.network.process (l, r);
                const double g = echo.echoGainSmoother.smooth (echo.echoGain);
                ASSERT_TRUE (std::isfinite (l * g) && std::isfinite (r * g));
                ASSERT_LT (echo.position, echo.blockLength);
            }
        }
        EXPECT_EQ (echo.window.data(), data);   // nothing was re-allocated
    }
}
