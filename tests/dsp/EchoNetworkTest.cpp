#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "dsp/EchoNetwork.h"

namespace
{
constexpr double kRate = 44100.0;

/** A network prepared at 44.1 kHz with all steps off, feedback 0 and tap gains for -20 dB. */
class EchoNetworkFixture : public ::testing::Test
{
protected:
    EchoNetwork net;

    void SetUp() override
    {
        net.prepare (kRate);
        net.setTapGains (-20.0);
    }

    /** Turns the tap filters and both echo filters into 0 dB peaking sections, which pass
        isolated samples unchanged, so that only the network's own arithmetic is heard. */
    void makeFiltersTransparent()
    {
        auto flat = [] (BiquadStereo& f)
        {
            f.type = BiquadCoefficients::kPeak;
            f.gainDb = 0.0;
            f.update();
        };

        for (auto& f : net.tapFilters)
            flat (f);
        flat (net.highPass);
        flat (net.lowPass);
    }

    void setDelay (int step, double ms)
    {
        net.delayTimes[step] = ms;
        net.updateReadPosition (step);
    }

    /** Feeds a left-only impulse and returns numSamples of the left output. */
    std::vector<double> impulseResponse (int numSamples)
    {
        std::vector<double> out ((size_t) numSamples);
        for (int n = 0; n < numSamples; ++n)
        {
            double l = n == 0 ? 1.0 : 0.0, r = 0.0;
            net.process (l, r);
            out[(size_t) n] = l;
        }
        return out;
    }

    int distanceBack (int step) const
    {
        return (net.writePosition - net.readPositions[step] + net.lineLength) % net.lineLength;
    }
};

/** Expects out to hold exactly the given nonzero samples (index -> value) and zeros elsewhere. */
void expectSparse (const std::vector<double>& out, const std::map<int, double>& expected, double tolerance)
{
    for (int n = 0; n < (int) out.size(); ++n)
    {
        const auto it = expected.find (n);
        const double want = it == expected.end() ? 0.0 : it->second;
        ASSERT_NEAR (out[(size_t) n], want, tolerance) << "sample " << n;
    }
}

double toneRms (EchoNetwork& net, double frequency)
{
    // 0.1 s to let the filters and the soft gain settle, then 0.1 s measured.
    const int settle = 4410, measure = 4410;
    double sum = 0.0;
    for (int n = 0; n < settle + measure; ++n)
    {
        double l = std::sin (6.28318530718 * frequency * n / kRate), r = l;
        net.process (l, r);
        if (n >= settle)
            sum += l * l;
    }
    return std::sqrt (sum / measure);
}
} // namespace

TEST (EchoNetworkSetup, LinesHoldFiveSecondsAtEveryPreparedRate)
{
    EchoNetwork net;
    EXPECT_EQ (net.lineLength, 220500);
    EXPECT_EQ ((int) net.lineLeft.size(), 220500);

    for (double rate : { 48000.0, 96000.0, 22050.0 })
    {
        net.prepare (rate);
        EXPECT_EQ (net.lineLength, (int) (rate * 5.0));
        EXPECT_EQ (net.lineLeft.size(), net.lineRight.size());
    }
}

TEST_F (EchoNetworkFixture, AllStepsOffGiveSilenceWhileTheLinesRecordTheInput)
{
    for (int n = 0; n < 2000; ++n)
    {
        const double inL = 0.5 * std::sin (0.01 * n), inR = -0.25 * std::cos (0.03 * n);
        double l = inL, r = inR;
        net.process (l, r);
        ASSERT_EQ (l, 0.0);
        ASSERT_EQ (r, 0.0);
        // Below 0 dBFS the limiter's gain is exactly 10^0 = 1.
        ASSERT_EQ (net.lineLeft[(size_t) n], inL);
        ASSERT_EQ (net.lineRight[(size_t) n], inR);
    }
}

TEST_F (EchoNetworkFixture, HardStepZeroIsTheCurrentInputThroughTheThreeFilters)
{
    // Step 0 has no delay, fraction 0 and gain a^0 = 1, so its output is the input run
    // through its own 20 kHz low-pass, the 20 Hz high-pass and the 20 kHz low-pass.
    net.tapStates[0] = EchoNetwork::kHard;

    BiquadStereo tap, hp, lp;
    auto setUp = [] (BiquadStereo& f, int type, double frequency)
    {
        f.type = type;
        f.frequency = frequency;
        f.q = 0.71;
        f.gainDb = 0.0;
        f.prepare (kRate);
    };
    setUp (tap, BiquadCoefficients::kLowPass, 20000.0);
    setUp (hp, BiquadCoefficients::kHighPass, 20.0);
    setUp (lp, BiquadCoefficients::kLowPass, 20000.0);

    for (int n = 0; n < 3000; ++n)
    {
        const double inL = n == 0 ? 1.0 : 0.3 * std::sin (0.05 * n);
        const double inR = n == 7 ? -1.0 : 0.0;
        double l = inL, r = inR, refL = inL, refR = inR;
        net.process (l, r);
        tap.process (refL, refR);
        hp.process (refL, refR);
        lp.process (refL, refR);
        ASSERT_DOUBLE_EQ (l, refL) << n;
        ASSERT_DOUBLE_EQ (r, refR) << n;
    }
}

TEST_F (EchoNetworkFixture, SingleHardStepReturnsOnceAtItsDelayScaledByItsGain)
{
    // Tap gains for -20 dB: g(i) = 0.1^(i / 16). Delay samples = ms * 0.001 * 44100;
    // a fractional delay splits the impulse linearly between the two neighbours.
    struct Case { int step; double ms; std::map<int, double> expected; };
    const double g4 = std::pow (0.1, 4.0 / 16.0), g3 = std::pow (0.1, 3.0 / 16.0), g15 = std::pow (0.1, 15.0 / 16.0);
    const double f15 = 4.999 * 44100.0 - 220455.0; // 220455.9 samples

    const Case cases[] = {
        { 4, 500.0, { { 22050, g4 } } },
        { 3, 125.0, { { 5512, 0.5 * g3 }, { 5513, 0.5 * g3 } } },      // 5512.5 samples
        { 15, 4999.0, { { 220455, (1.0 - f15) * g15 }, { 220456, f15 * g15 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.step);
        net.prepare (kRate);
        makeFiltersTransparent();
        for (int i = 0; i < EchoNetwork::kNumSteps; ++i)
            net.tapStates[i] = i == c.step ? EchoNetwork::kHard : EchoNetwork::kOff;
        setDelay (c.step, c.ms);

        expectSparse (impulseResponse (c.expected.rbegin()->first + 50), c.expected, 1e-9);
    }
}

TEST_F (EchoNetworkFixture, FeedbackRepeatsTheEchoAtEveryMultipleOfTheDelay)
{
    // One HARD step at d = 250 ms = 11025 samples with gain g and feedback f: what the lines
    // get back at k*d is f * (k-th return), so return k = f^(k-1) * g^k.
    makeFiltersTransparent();
    net.tapStates[4] = EchoNetwork::kHard;
    setDelay (4, 250.0);
    net.feedback = 0.4;

    const double g = std::pow (0.1, 4.0 / 16.0), f = 0.4;
    std::map<int, double> expected;
    for (int k = 1; k <= 4; ++k)
        expected[k * 11025] = std::pow (f, k - 1) * std::pow (g, k);

    expectSparse (impulseResponse (4 * 11025 + 10), expected, 1e-12);
}

TEST_F (EchoNetworkFixture, EachRepeatPassesTheStepFilterAndBothEchoFiltersAgain)
{
    // What recirculates is the echo output c, after the step's own low-pass and the echo
    // high- and low-pass, so every repeat is filtered once more. The step is switched on
    // halfway through the first burst's return; while it was OFF its filter must not have
    // run. Reference: a plain line of d = 11025 samples (250 ms), y(n) = g x line(n - d)
    // through filters that start at the switch.
    const int d = 11025, switchOn = d + 1500, total = 5 * d + 500;
    const double g = std::pow (0.1, 4.0 / 16.0), f = 0.45;

    net.setTapFilters (80.73);
    net.highPass.frequency = 400.0;
    net.highPass.update();
    net.lowPass.frequency = 2500.0;
    net.lowPass.update();
    net.feedback = f;
    setDelay (4, 250.0);

    BiquadStereo tap, hp, lp;
    auto setUp = [] (BiquadStereo& filter, int type, double frequency)
    {
        filter.type = type;
        filter.frequency = frequency;
        filter.q = 0.71;
        filter.gainDb = 0.0;
        filter.prepare (kRate);
    };
    setUp (tap, BiquadCoefficients::kLowPass, 20000.0 * std::pow (80.73 / 20000.0, 4.0 / 16.0));
    setUp (hp, BiquadCoefficients::kHighPass, 400.0);
    setUp (lp, BiquadCoefficients::kLowPass, 2500.0);

    std::vector<double> line ((size_t) total, 0.0);
    unsigned long long seed = 99;
    double largest = 0.0;

    for (int n = 0; n < total; ++n)
    {
        net.tapStates[4] = n < switchOn ? EchoNetwork::kOff : EchoNetwork::kHard;

        // Noise bursts below 0 dBFS, so the limiter keeps a gain of exactly 1.
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        const double noise = (double) (seed >> 11) / 9007199254740992.0 - 0.5;
        const double x = n < 3 * d && n % d < 3000 ? 0.6 * noise : 0.0;

        double refL = 0.0, refR = 0.0;
        if (n >= switchOn)
        {
            refL = g * (n >= d ? line[(size_t) (n - d)] : 0.0);
            refR = -refL;
            tap.process (refL, refR);
        }
        hp.process (refL, refR);
        lp.process (refL, refR);
        line[(size_t) n] = x + f * refL;

        double l = x, r = -x;
        net.process (l, r);
        ASSERT_NEAR (l, refL, 1e-12) << n;
        ASSERT_NEAR (r, refR, 1e-12) << n;
        largest = std::max (largest, std::abs (refL));
    }

    EXPECT_GT (largest, 0.01);   // the echo was actually heard
}

TEST_F (EchoNetworkFixture, SoftStepIsAbout6dBQuieterAndDarkerThanHard)
{
    // SOFT adds the gain 10^-0.3 (0.501) and a 2500 Hz low-pass: about 1 at 100 Hz,
    // roughly (2500 / 10000)^2 = 1/16 at 10 kHz.
    struct Case { double hz; double minRatio; double maxRatio; };
    const Case cases[] = { { 100.0, 0.495, 0.51 }, { 10000.0, 0.0, 0.06 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hz);
        net.prepare (kRate);
        net.tapStates[0] = EchoNetwork::kHard;
        const double hard = toneRms (net, c.hz);

        EchoNetwork soft;
        soft.prepare (kRate);
        soft.setTapGains (-20.0);
        soft.tapStates[0] = EchoNetwork::kSoft;
        const double ratio = toneRms (soft, c.hz) / hard;

        EXPECT_GT (ratio, c.minRatio);
        EXPECT_LT (ratio, c.maxRatio);
    }
}

TEST (EchoNetworkTapGains, FallGeometricallyTowardsTheDecay)
{
    // Gain of step i in dB = decay * i / 16.
    struct Case { double decayDb; int step; double expectedDb; };
    const Case cases[] = {
        { -42.0, 0, 0.0 }, { -42.0, 8, -21.0 }, { -42.0, 15, -39.375 },
        { -5.0, 15, -4.6875 }, { -27.94, 1, -1.74625 },
    };

    EchoNetwork net;
    for (const auto& c : cases)
    {
        net.setTapGains (c.decayDb);
        EXPECT_NEAR (20.0 * std::log10 (net.tapGains[c.step]), c.expectedDb, 1e-9) << c.decayDb << " step " << c.step;
    }
    net.setTapGains (-42.0);
    EXPECT_EQ (net.tapGains[0], 1.0);
}

TEST (EchoNetworkTapFilters, CutOffsFallFrom20kHzTowardsTheTextureTarget)
{
    // Cut-off of step i = 20000 * (h / 20000)^(i / 16), rounded values from the texture table.
    struct Case { double h; double step1; double step8; double step15; };
    const Case cases[] = {
        { 6549.83, 18652.0, 11445.0, 7023.0 },
        { 199.95, 14998.0, 2000.0, 267.0 },
        { 80.73, 14171.0, 1271.0, 114.0 },
        { 1227.52, 16799.0, 4955.0, 1461.0 },
    };

    EchoNetwork net;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.h);
        net.setTapFilters (c.h);
        EXPECT_EQ (net.tapFilters[0].frequency, 20000.0);
        EXPECT_NEAR (net.tapFilters[1].frequency, c.step1, 1.0);
        EXPECT_NEAR (net.tapFilters[8].frequency, c.step8, 1.0);
        EXPECT_NEAR (net.tapFilters[15].frequency, c.step15, 1.0);
        EXPECT_EQ (net.tapFilters[15].type, BiquadCoefficients::kLowPass);
        EXPECT_DOUBLE_EQ (net.tapFilters[15].q, 0.71);
    }
}

TEST (EchoNetworkLimiter, HoldsThePeakOfBothChannelsAtFullScale)
{
    struct Case { double l, r, outL, outR; };
    const Case cases[] = {
        { 0.5, 2.0, 0.25, 1.0 },      // +6.02 dB on the right pulls both channels down 6.02 dB
        { -4.0, 1.0, -1.0, 0.25 },
        { 0.5, -0.25, 0.5, -0.25 },   // below 0 dBFS: gain 1
        { 0.0, 0.0, 0.0, 0.0 },       // below the -96 dB floor
    };

    for (const auto& c : cases)
    {
        FeedbackLimiter limiter;
        double l = c.l, r = c.r;
        limiter.process (l, r);
        EXPECT_NEAR (l, c.outL, 1e-12) << c.l << ", " << c.r;
        EXPECT_NEAR (r, c.outR, 1e-12) << c.l << ", " << c.r;
    }
}

TEST_F (EchoNetworkFixture, LineInputAtPlus6dBIsWrittenAtFullScaleAndReleasesOver100ms)
{
    // +6 dB input: overshoot 6 dB at once, so 10^(6/20) is written as 1. Then -20 dBFS: the
    // overshoot falls by (1 - c) per sample with c = 1 - exp(-4.605 / 4410), so after 4410
    // samples it is 6 * exp(-4.605) dB and the gain 10^(-6 * exp(-4.605) / 20) = 0.99312.
    const double loud = std::pow (10.0, 6.0 / 20.0);
    for (int n = 0; n <= 4410; ++n)
    {
        double l = n == 0 ? loud : 0.1, r = 0.0;
        net.process (l, r);
    }
    EXPECT_NEAR (net.lineLeft[0], 1.0, 1e-12);
    EXPECT_NEAR (net.lineLeft[4410], 0.1 * std::pow (10.0, -6.0 * std::exp (-4.605) / 20.0), 1e-9);
    EXPECT_LT (net.lineLeft[1], net.lineLeft[4410]);
}

TEST_F (EchoNetworkFixture, ResetSilencesLinesAndFiltersButKeepsTiming)
{
    net.feedback = 0.5;
    for (int i : { 0, 3, 6, 9 })
        net.tapStates[i] = i == 6 ? EchoNetwork::kSoft : EchoNetwork::kHard;
    for (int i = 0; i < EchoNetwork::kNumSteps; ++i)
        setDelay (i, 20.0 * i);

    for (int n = 0; n < 5000; ++n)
    {
        double l = std::sin (0.02 * n), r = std::cos (0.02 * n);
        net.process (l, r);
    }

    const int write = net.writePosition;
    int distances[EchoNetwork::kNumSteps];
    for (int i = 0; i < EchoNetwork::kNumSteps; ++i)
        distances[i] = distanceBack (i);

    net.reset();
    EXPECT_EQ (net.writePosition, write);

    for (int n = 0; n < 3000; ++n)
    {
        double l = 0.0, r = 0.0;
        net.process (l, r);
        ASSERT_EQ (l, 0.0) << n;
        ASSERT_EQ (r, 0.0) << n;
    }
    for (int i = 0; i < EchoNetwork::kNumSteps; ++i)
        EXPECT_EQ (distanceBack (i), distances[i]) << i;
}

TEST_F (EchoNetworkFixture, PrepareAtALowerRateBringsThePositionsBackInsideTheLines)
{
    for (int i = 0; i < EchoNetwork::kNumSteps; ++i)
    {
        net.tapStates[i] = EchoNetwork::kHard;
        net.delayTimes[i] = 312.5 * i;
    }
    net.prepare (96000.0);
    net.writePosition = 470000;   // where 4.9 s of running at 96 kHz leaves it
    net.updateReadPositions();

    net.prepare (kRate);
    ASSERT_GE (net.writePosition, 0);
    ASSERT_LT (net.writePosition, net.lineLength);
    for (int i = 0; i < EchoNetwork::kNumSteps; ++i)
    {
        ASSERT_GE (net.readPositions[i], 0);
        ASSERT_LT (net.readPositions[i], net.lineLength);
        EXPECT_EQ (distanceBack (i), (int) (net.delayTimes[i] * 0.001 * kRate)) << i;
    }

    // And at a rate that keeps the old write position, it stays where it was.
    net.writePosition = 1234;
    net.prepare (48000.0);
    EXPECT_EQ (net.writePosition, 1234);
    EXPECT_EQ (distanceBack (15), (int) (4687.5 * 0.001 * 48000.0));
}

TEST_F (EchoNetworkFixture, BadDelaysRatesAndSamplesStayInsideTheLinesAndFinite)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    for (double rate : { 0.0, -48000.0, nan, 1.0, 100.0, 1.0e9 })
    {
        SCOPED_TRACE (rate);
        net.prepare (rate);
        net.feedback = 0.5;
        const double delays[] = { 0.0, 1.0e9, -5.0, nan, inf, -inf, 4999.0, 2.5 };
        for (int i = 0; i < EchoNetwork::kNumSteps; ++i)
        {
            net.tapStates[i] = 1 + i % 2;
            setDelay (i, delays[i % 8]);
            ASSERT_GE (net.readPositions[i], 0);
            ASSERT_LT (net.readPositions[i], net.lineLength);
        }

        const double inputs[] = { nan, inf, -inf, 1.0e300, 1.0, 0.0, 0.0, 0.0 };
        for (int n = 0; n < 400; ++n)
        {
            double l = inputs[n % 8], r = -inputs[(n + 3) % 8];
            net.process (l, r);
            ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << n;
        }
    }
}

TEST_F (EchoNetworkFixture, NonFiniteInputDoesNotSilenceTheEchoForGood)
{
    makeFiltersTransparent();
    net.tapStates[4] = EchoNetwork::kHard;
    setDelay (4, 10.0);   // 441 samples
    net.feedback = 0.3;

    const double bad[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() };
    for (double x : bad)
    {
        double l = x, r = -x;
        net.process (l, r);
    }
    for (int n = 0; n < 3000; ++n)
    {
        double l = 0.0, r = 0.0;
        net.process (l, r);
        ASSERT_TRUE (std::isfinite (l) && std::isfinite (r));
    }

    // A later impulse still comes back with the step's gain.
    std::vector<double> out = impulseResponse (500);
    const int delay = (int) (10.0 * 0.001 * kRate);
    EXPECT_NEAR (out[(size_t) delay], std::pow (0.1, 4.0 / 16.0), 1e-9);
}
