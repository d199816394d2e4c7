#include "dsp/Butterworth.h"

#include "helpers/Signals.h"

#include <gtest/gtest.h>

#include <complex>
#include <limits>
#include <random>
#include <vector>

namespace
{
using signals::noise;

using Complex = std::complex<double>;

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPiRounded = 6.28318530718;

/** H(e^jw) of the used sections of the first channel, in series. */
Complex cascadeResponse (const ButterworthCascade& c, double w)
{
    const Complex z1 = std::polar (1.0, -w);
    const Complex z2 = z1 * z1;
    Complex h = 1.0;
    for (int i = 0; i < c.sectionsPerChannel(); ++i)
    {
        const auto& s = c.sections[(size_t) i];
        h *= (s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2);
    }
    return h;
}

ButterworthCascade makeCascade (int type, int orderIndex, double frequency, double sampleRate)
{
    ButterworthCascade c;
    c.type = type;
    c.orderIndex = orderIndex;
    c.frequency = frequency;
    c.prepare (sampleRate);
    return c;
}

struct CrossoverCase
{
    int orderIndex;
    double frequency, sampleRate;
};

const CrossoverCase kCrossoverCases[] = {
    { 0, 1000.0, 44100.0 },
    { 1, 1000.0, 44100.0 },
    { 2, 2477.42, 48000.0 },
    { 3, 1630.045, 44100.0 },
    { 3, 200.0, 96000.0 },
    { 2, 12000.0, 44100.0 },
};
} // namespace

TEST (ButterworthCascadeTest, MagnitudeIsSquaredButterworth)
{
    // A Butterworth of order N applied twice: |H_low|  = 1 / (1 + W^(2N)),
    // |H_high| = W^(2N) / (1 + W^(2N)), with the bilinear-warped W = tan(w/2) / tan(w0/2)
    // and N = 1, 2, 4, 8 for orderIndex 0..3. At the cut-off (W = 1) both are 0.5 (-6 dB).
    for (const auto& c : kCrossoverCases)
    {
        SCOPED_TRACE (testing::Message() << "order index " << c.orderIndex << ", " << c.frequency << " Hz");
        const auto low = makeCascade (0, c.orderIndex, c.frequency, c.sampleRate);
        const auto high = makeCascade (1, c.orderIndex, c.frequency, c.sampleRate);
        const double w0 = c.frequency * kTwoPiRounded / c.sampleRate;
        const int n = 1 << c.orderIndex;

        EXPECT_NEAR (std::abs (cascadeResponse (low, w0)), 0.5, 1e-9);
        EXPECT_NEAR (std::abs (cascadeResponse (high, w0)), 0.5, 1e-9);

        for (double w : { 0.0, 0.2 * w0, 0.7 * w0, 1.3 * w0, 0.5 * (w0 + kPi), 0.99 * kPi })
        {
            const double p = std::pow (std::tan (w / 2.0) / std::tan (w0 / 2.0), 2 * n);
            EXPECT_NEAR (std::abs (cascadeResponse (low, w)), 1.0 / (1.0 + p), 1e-8) << "w " << w;
            EXPECT_NEAR (std::abs (cascadeResponse (high, w)), p / (1.0 + p), 1e-8) << "w " << w;
        }
    }
}

TEST (ButterworthCascadeTest, ImpulseResponseFollowsTheSections)
{
    // The DFT of each channel's processed impulse response equals the product of its sections'
    // H(e^jw) (the second channel read from sections 8 onwards, which carry the same coefficients).
    for (int type : { 0, 1 })
    {
        for (int orderIndex : { 0, 3 })
        {
            SCOPED_TRACE (testing::Message() << "type " << type << ", order index " << orderIndex);
            auto c = makeCascade (type, orderIndex, 1500.0, 44100.0);
            std::vector<double> first (4096), second (4096);
            for (size_t n = 0; n < first.size(); ++n)
            {
                first[n] = n == 0 ? 1.0 : 0.0;
                second[n] = n == 0 ? -2.0 : 0.0;
                c.process (first[n], second[n]);
            }

            for (double w : { 0.02, 1500.0 * kTwoPiRounded / 44100.0, 0.7, 2.5 })
            {
                Complex dftFirst = 0.0, dftSecond = 0.0;
                for (size_t n = 0; n < first.size(); ++n)
                {
                    dftFirst += first[n] * std::polar (1.0, -w * (double) n);
                    dftSecond += second[n] * std::polar (1.0, -w * (double) n);
                }
                const Complex expected = cascadeResponse (c, w);
                EXPECT_LT (std::abs (dftFirst - expected), 1e-9) << "w " << w;
                EXPECT_LT (std::abs (dftSecond + 2.0 * expected), 2e-9) << "w " << w;
            }
        }
    }
}

TEST (ButterworthCascadeTest, DefaultIsSecondOrderLowPassAt1000Hz)
{
    // One section with Q 0.5 at w0: H = -j Q = -0.5j (the cookbook low-pass at its corner).
    ButterworthCascade c;
    EXPECT_EQ (c.sectionsPerChannel(), 1);
    const Complex h = cascadeResponse (c, 1000.0 * kTwoPiRounded / 44100.0);
    EXPECT_NEAR (h.real(), 0.0, 1e-9);
    EXPECT_NEAR (h.imag(), -0.5, 1e-9);
    EXPECT_EQ (c.sections[8].b0, c.sections[0].b0);
    EXPECT_EQ (c.sections[8].a2, c.sections[0].a2);
}

TEST (ButterworthCascadeTest, OrderChangeRunsOnlyTheNewSectionsAndKeepsMemory)
{
    auto c = makeCascade (1, 3, 800.0, 44100.0);
    const auto input = noise (300, 1);
    for (double x : input)
    {
        double a = x, b = -x;
        c.process (a, b);
    }
    const auto before = c.sections;

    c.orderIndex = 1;
    c.update();
    ASSERT_EQ (c.sectionsPerChannel(), 2);

    // Memory is untouched by the retune; the unused sections keep their stale coefficients.
    for (size_t i = 0; i < 16; ++i)
    {
        EXPECT_EQ (c.sections[i].x1, before[i].x1);
        EXPECT_EQ (c.sections[i].y2, before[i].y2);
        if (i % 8 >= 2)
        {
            EXPECT_EQ (c.sections[i].b0, before[i].b0);
        }
    }
    // The order-4 sections use Q = sqrt(0.5), not the order-16 Q(pi/16).
    EXPECT_NE (c.sections[0].a2, before[0].a2);

    for (int n = 0; n < 10; ++n)
    {
        double a = input[(size_t) n], b = input[(size_t) n];
        c.process (a, b);
    }
    for (size_t i = 0; i < 16; ++i)
    {
        const bool used = i % 8 < 2;
        EXPECT_EQ (c.sections[i].x1 == before[i].x1, ! used) << "section " << i;
    }
}

TEST (ButterworthCascadeTest, ChannelsAreIndependent)
{
    auto c = makeCascade (0, 2, 3000.0, 44100.0);
    for (double x : noise (500, 2))
    {
        double a = x, b = 0.0;
        c.process (a, b);
        EXPECT_EQ (b, 0.0);
    }

    c.reset();
    for (const auto& s : c.sections)
        EXPECT_TRUE (s.x1 == 0.0 && s.x2 == 0.0 && s.y1 == 0.0 && s.y2 == 0.0);
}

TEST (ButterworthCascadeTest, OutOfRangeOrderAndBadInputStaySafe)
{
    const auto input = noise (400, 3);

    // An index above 3 runs as order 16; a negative one runs no section (signal unchanged).
    auto big = makeCascade (0, 6, 1000.0, 44100.0);
    auto sixteen = makeCascade (0, 3, 1000.0, 44100.0);
    auto none = makeCascade (0, -1, 1000.0, 44100.0);
    for (double x : input)
    {
        double a = x, b = x, c = x, d = x, e = x, f = x;
        big.process (a, b);
        sixteen.process (c, d);
        none.process (e, f);
        ASSERT_EQ (a, c);
        ASSERT_EQ (b, d);
        ASSERT_EQ (e, x);
    }

    // Frequencies past Nyquist, zero or negative rates, NaN samples: finite, bounded output.
    const CrossoverCase bad[] = { { 3, 30000.0, 44100.0 }, { 1, 1000.0, 0.0 }, { 2, 1000.0, -1.0 },
                                  { 1, std::numeric_limits<double>::quiet_NaN(), 44100.0 }, { 3, -50.0, 44100.0 } };
    for (const auto& s : bad)
    {
        for (int type : { 0, 1 })
        {
            auto c = makeCascade (type, s.orderIndex, s.frequency, s.sampleRate);
            for (size_t n = 0; n < input.size(); ++n)
            {
                double a = n == 5 ? std::numeric_limits<double>::quiet_NaN() : input[n], b = input[n];
                c.process (a, b);
                ASSERT_TRUE (std::isfinite (a) && std::isfinite (b));
                ASSERT_LT (std::abs (a) + std::abs (b), 100.0);
            }
        }
    }
}

TEST (CrossoverPairTest, BandsSumToFlatMagnitude)
{
    // Squared Butterworth of order N: H_low + (-1)^N H_high = (1 + (-1)^N s^(2N)) / B(s)^2 whose
    // magnitude on the unit circle is (1 + W^(2N)) / |B|^2 = 1. N = 1 (orderIndex 0) needs the
    // high band inverted; in phase it cancels at the crossover (+0.5j - 0.5j = 0).
    for (const auto& c : kCrossoverCases)
    {
        SCOPED_TRACE (testing::Message() << "order index " << c.orderIndex << ", " << c.frequency << " Hz");
        CrossoverPair pair;
        for (auto* band : { &pair.lowBand, &pair.highBand })
        {
            band->orderIndex = c.orderIndex;
            band->update();
            band->frequency = c.frequency;
            band->update();
        }
        pair.prepare (c.sampleRate);
        const double polarity = c.orderIndex == 0 ? -1.0 : 1.0;
        const double w0 = c.frequency * kTwoPiRounded / c.sampleRate;

        for (double w : { 0.0, 0.1 * w0, 0.6 * w0, w0, 1.7 * w0, 0.5 * (w0 + kPi), 0.98 * kPi })
        {
            const Complex sum = cascadeResponse (pair.lowBand, w) + polarity * cascadeResponse (pair.highBand, w);
            EXPECT_NEAR (std::abs (sum), 1.0, 1e-8) << "w " << w;
        }
        if (c.orderIndex == 0)
        {
            EXPECT_NEAR (std::abs (cascadeResponse (pair.lowBand, w0) + cascadeResponse (pair.highBand, w0)), 0.0, 1e-9);
        }
    }
}

TEST (CrossoverPairTest, SplitImpulseSumsToAllPass)
{
    // An all-pass sum keeps the energy of an impulse (Parseval): sum of h^2 = 1.
    // The order-2 pair in phase has a notch and loses energy; inverted it keeps it.
    struct SplitCase { int orderIndex, highInPhase; bool allPass; };
    const SplitCase cases[] = { { 1, 1, true }, { 2, 1, true }, { 3, 1, true }, { 0, 0, true }, { 0, 1, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "order index " << c.orderIndex << ", in phase " << c.highInPhase);
        CrossoverPair pair;
        pair.highInPhase = c.highInPhase;
        pair.lowBand.orderIndex = pair.highBand.orderIndex = c.orderIndex;
        pair.prepare (48000.0);

        double energyLeft = 0.0, energyRight = 0.0;
        for (int n = 0; n < 8192; ++n)
        {
            const double x = n == 0 ? 1.0 : 0.0;
            const auto bands = pair.split (x, 0.5 * x);
            energyLeft += std::pow (bands.lowLeft + bands.highLeft, 2.0);
            energyRight += std::pow (bands.lowRight + bands.highRight, 2.0);
        }

        if (c.allPass)
        {
            EXPECT_NEAR (energyLeft, 1.0, 1e-9);
        }
        else
        {
            EXPECT_LT (energyLeft, 0.9);
        }
        EXPECT_NEAR (energyRight, 0.25 * energyLeft, 1e-12);
    }
}

TEST (CrossoverPairTest, ConstructionAndReset)
{
    CrossoverPair pair;
    EXPECT_EQ (pair.highInPhase, 1);
    for (const auto* band : { &pair.lowBand, &pair.highBand })
    {
        EXPECT_EQ (band->orderIndex, 1);
        EXPECT_EQ (band->frequency, 1000.0);
        EXPECT_NEAR (std::abs (cascadeResponse (*band, 1000.0 * kTwoPiRounded / 44100.0)), 0.5, 1e-9);
    }
    EXPECT_EQ (pair.lowBand.type, ButterworthCascade::kLowPass);
    EXPECT_EQ (pair.highBand.type, ButterworthCascade::kHighPass);

    for (double x : noise (100, 4))
        pair.split (x, x);
    pair.reset();
    for (const auto* band : { &pair.lowBand, &pair.highBand })
        for (const auto& s : band->sections)
            EXPECT_TRUE (s.x1 == 0.0 && s.x2 == 0.0 && s.y1 == 0.0 && s.y2 == 0.0);
}
