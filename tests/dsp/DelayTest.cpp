#include "dsp/Delay.h"

#include "helpers/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace
{
using signals::floatExactNoise;
using signals::idealDelay;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kHalfPi = 3.14159265359 / 2.0;

template <typename Line>
std::vector<double> runLine (Line& line, const std::vector<double>& x)
{
    std::vector<double> y (x);

    for (auto& s : y)
    {
        line.process (s);
        EXPECT_GE (line.readIndex, 0);
        EXPECT_LT (line.readIndex, line.size);
    }

    return y;
}

std::vector<double> impulse (int length)
{
    std::vector<double> x ((size_t) length, 0.0);
    x[0] = 1.0;
    return x;
}

template <int N>
int delaySizeAt (double rate)
{
    Delay<N> line;
    line.prepare (rate);
    EXPECT_EQ ((int) line.buffer.size(), line.size);
    return line.size;
}
} // namespace

TEST (DelayLineMemory, SizesFollowTheTruncatedCapacity)
{
    // size = (int) (rate x N / 1000): e.g. 44100 x 0.054 = 2381.4 -> 2381.
    struct Case { const char* name; std::function<int (double)> size; int at44100; int at48000; };
    const std::vector<Case> cases {
        { "Delay<20>", delaySizeAt<20>, 882, 960 },
        { "Delay<30>", delaySizeAt<30>, 1323, 1440 },
        { "Delay<40>", delaySizeAt<40>, 1764, 1920 },
        { "Delay<54>", delaySizeAt<54>, 2381, 2592 },
        { "Delay<80>", delaySizeAt<80>, 3528, 3840 },
        { "Delay<1000>", delaySizeAt<1000>, 44100, 48000 },
        { "FloatDelay", [] (double r) { FloatDelay l; l.prepare (r); return l.size; }, 44100, 48000 },
        { "AllPass3Detuned<1000>", [] (double r) { AllPass3Detuned<1000> l; l.prepare (r); return l.size; }, 44100, 48000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.size (44100.0), c.at44100);
        EXPECT_EQ (c.size (48000.0), c.at48000);
    }
}

TEST (DelayLineMemory, PreparingAgainAtALowerRateRestartsPositionsAndClearsMemory)
{
    // After prepare the write position is 0 and the read position lies (int) d behind it:
    // 2 ms at 44100 Hz is 88.2 samples -> read index 44100 - 88.
    const auto noise = floatExactNoise (3000, 1);

    Delay<1000> d;
    FloatDelay f;
    AllPass3Detuned<1000> a;
    d.setDelay (2.0);
    f.setDelay (2.0);
    a.delayMs = 2.0;
    d.prepare (48000.0);
    f.prepare (48000.0);
    a.prepare (48000.0);

    for (double s : noise)
    {
        double x = s, y = s, z = s;
        d.process (x);
        f.process (y);
        a.process (z);
    }

    d.prepare (44100.0);
    f.prepare (44100.0);
    a.prepare (44100.0);

    EXPECT_EQ (d.writeIndex, 0);
    EXPECT_EQ (d.readIndex, 44100 - 88);
    EXPECT_EQ (f.writeIndex, 0);
    EXPECT_EQ (f.readIndex, 44100 - 88);
    EXPECT_EQ (a.writeIndex, 0);
    EXPECT_EQ (a.readIndex, 0);
    EXPECT_DOUBLE_EQ (a.samplesPerMs, 44.1);

    for (double v : d.buffer) ASSERT_EQ (v, 0.0);
    for (float v : f.buffer) ASSERT_EQ (v, 0.0f);
    for (float v : a.buffer) ASSERT_EQ (v, 0.0f);
}

TEST (DelayLineRead, FractionalDelaysMatchTheLinearInterpolationOfTheInput)
{
    // At 1000 Hz one ms is one sample, so the table gives the delay in samples directly.
    // 1.5 samples -> 0.5 x[n-1] + 0.5 x[n-2]; 999.5 uses the oldest sample in memory.
    const auto x = floatExactNoise (2400, 2);

    for (double d : { 0.0, 0.25, 1.0, 1.5, 7.75, 100.0, 999.0, 999.5 })
    {
        SCOPED_TRACE (d);
        const auto expected = idealDelay (x, d);

        Delay<1000> line;
        line.prepare (1000.0);
        line.setDelay (d);
        const auto y = runLine (line, x);

        FloatDelay floatLine;
        floatLine.prepare (1000.0);
        floatLine.setDelay (d);
        const auto yf = runLine (floatLine, x);

        for (size_t n = 0; n < x.size(); ++n)
        {
            ASSERT_NEAR (y[n], expected[n], 1e-12) << "Delay, n = " << n;
            ASSERT_NEAR (yf[n], expected[n], 1e-12) << "FloatDelay, n = " << n;
        }
    }
}

TEST (DelayLineRead, DelaysOutsideTheMemoryAreClamped)
{
    // A 1000-sample line: delays below 0 (or NaN) act as 0, delays of the capacity or
    // more act as the longest one the memory holds, x[n - 1000].
    struct Case { double ms; double effectiveSamples; };
    const Case cases[] {
        { -3.0, 0.0 }, { -kInf, 0.0 }, { kNaN, 0.0 },
        { 1000.0, 1000.0 }, { 1.0e12, 1000.0 }, { kInf, 1000.0 },
    };
    const auto x = floatExactNoise (2500, 3);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ms);
        const auto expected = idealDelay (x, c.effectiveSamples);

        Delay<1000> line;
        line.prepare (1000.0);
        line.setDelay (c.ms);
        const auto y = runLine (line, x);

        FloatDelay floatLine;
        floatLine.prepare (1000.0);
        floatLine.setDelay (c.ms);
        const auto yf = runLine (floatLine, x);

        for (size_t n = 0; n < x.size(); ++n)
        {
            ASSERT_NEAR (y[n], expected[n], 1e-9) << "Delay, n = " << n;
            ASSERT_NEAR (yf[n], expected[n], 1e-9) << "FloatDelay, n = " << n;
        }
    }
}

TEST (DelayLineFeedback, ZeroDelayPassesInputAndStoresItWithFeedback)
{
    // d = 0: y = x, and the memory holds y x feedback + x = x (1 + feedback).
    Delay<20> line;
    line.prepare (44100.0);
    line.feedback = 0.5;
    line.setDelay (0.0);

    double x = 0.8;
    line.process (x);

    EXPECT_EQ (x, 0.8);
    EXPECT_DOUBLE_EQ (line.buffer[0], 0.8 * 1.5);
}

TEST (DelayLineFeedback, ImpulseRepeatsEveryDelayHalvedEachTime)
{
    // d = 5 samples, feedback 0.5: y[5k] = 0.5^(k-1) for k >= 1, 0 elsewhere.
    Delay<1000> line;
    line.prepare (1000.0);
    line.feedback = 0.5;
    line.setDelay (5.0);
    const auto y = runLine (line, impulse (40));

    for (int n = 0; n < 40; ++n)
    {
        const double expected = (n > 0 && n % 5 == 0) ? std::pow (0.5, n / 5 - 1) : 0.0;
        EXPECT_NEAR (y[(size_t) n], expected, 1e-15) << "n = " << n;
    }
}

TEST (DelayLineRobustness, BadInputAndOddRatesKeepTheLinesSafe)
{
    // A NaN input must not stay in a feedback loop; an unprepared line or one prepared at a
    // rate too low for a single sample passes its input through.
    Delay<1000> line;
    line.prepare (1000.0);
    line.feedback = 0.9;
    line.setDelay (3.0);
    std::vector<double> x (30, 0.0);
    x[0] = kNaN;
    x[1] = kInf;
    const auto y = runLine (line, x);

    for (size_t n = 3; n < y.size(); ++n)
        EXPECT_TRUE (std::isfinite (y[n])) << "n = " << n;

    FloatDelay floatLine;
    floatLine.prepare (1000.0);
    floatLine.setDelay (2.0);
    const auto yf = runLine (floatLine, std::vector<double> { 1.0e300, -1.0e300, kNaN, 0.0, 0.0, 0.0 });

    for (size_t n = 2; n < yf.size(); ++n)
        EXPECT_TRUE (std::isfinite (yf[n])) << "n = " << n;

    for (double rate : { 0.0, -44100.0, kNaN, 0.5 })
    {
        SCOPED_TRACE (rate);
        Delay<20> tiny;
        FloatDelay tinyFloat;
        AllPass3Detuned<1000> tinyAllPass;
        tiny.prepare (rate);
        tinyFloat.prepare (rate);
        tinyAllPass.prepare (rate);
        tiny.setDelay (5.0);
        tinyFloat.setDelay (5.0);
        tinyAllPass.delayMs = 5.0;

        double a = 0.3, b = 0.3, c = 0.3;
        tiny.process (a);
        tinyFloat.process (b);
        tinyAllPass.process (c);
        EXPECT_EQ (a, 0.3);
        EXPECT_EQ (b, 0.3);
        EXPECT_EQ (c, 0.3);
    }

    Delay<20> unprepared;
    unprepared.setDelay (10.0);
    double u = 0.25;
    unprepared.process (u);
    EXPECT_EQ (u, 0.25);
}

TEST (TableOscillator, ReturnsTheSineOfTheCurrentPhaseBeforeAdvancing)
{
    // The table interpolates sin linearly in 256 segments: error below (2π/256)^2 / 8 ≈ 7.5e-5.
    constexpr double period = 6.28318530718;
    struct Case { double phase; double offset; double expected; };
    const Case cases[] {
        { 0.0, 0.0, 0.0 },
        { 0.0, period / 4.0, 1.0 },
        { period / 4.0, period / 4.0, 0.0 },
        { 0.0, period * 0.75, -1.0 },
        { period * 0.75, period * 0.5, std::sin (period * 0.25) },   // wraps once
        { 0.3, 0.0, std::sin (0.3) },
        { period, 0.0, 0.0 },   // reaches the table's last point
        { period, period, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "phase " << c.phase << " offset " << c.offset);
        TableLfo lfo;
        lfo.phase = c.phase;
        lfo.phaseOffset = c.offset;
        lfo.setRate (5.0);
        EXPECT_NEAR (lfo.next(), c.expected, 7.6e-5);
        EXPECT_GE (lfo.phase, 0.0);
        EXPECT_LE (lfo.phase, period);
    }
}

TEST (TableOscillator, StandsStillWithoutIncrementAndCyclesAtItsRate)
{
    TableLfo still;
    still.phaseOffset = 1.0;
    const double first = still.next();

    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (still.next(), first);

    // 2 Hz at 800 Hz: a quarter cycle every 100 samples, so call 101 reads sin(π/2).
    TableLfo lfo;
    lfo.setRate (2.0);
    lfo.prepare (800.0);
    std::vector<double> v;

    for (int i = 0; i < 401; ++i)
        v.push_back (lfo.next());

    EXPECT_NEAR (v[0], 0.0, 1e-12);
    EXPECT_NEAR (v[100], 1.0, 7.6e-5);
    EXPECT_NEAR (v[200], 0.0, 7.6e-5);
    EXPECT_NEAR (v[300], -1.0, 7.6e-5);
    EXPECT_NEAR (v[400], 0.0, 7.6e-5);
}

TEST (TableOscillator, OutOfRangePhasesStayInsideTheTable)
{
    for (double offset : { -1.0, -100.0, 1.0e300, kNaN, kInf })
    {
        SCOPED_TRACE (offset);
        TableLfo lfo;
        lfo.phaseOffset = offset;
        lfo.setRate (-3.0);

        for (int i = 0; i < 50; ++i)
        {
            const double v = lfo.next();
            ASSERT_TRUE (std::isfinite (v));
            ASSERT_LE (std::fabs (v), 1.0);
        }
    }
}

TEST (SineOscillator, BipolarValuesAtKnownPhases)
{
    // Rational approximation of sin on (-π, π]: within 1.2e-5 of the sine everywhere.
    struct Case { double phase; double offset; double expected; };
    const Case cases[] {
        { 0.0, 0.0, 0.0 },
        { kHalfPi, 0.0, 1.0 },
        { 0.0, kHalfPi, 1.0 },
        { 3.0 * kHalfPi, 0.0, -1.0 },
        { 3.14159265359, 0.0, 0.0 },
        { 0.5, 0.0, std::sin (0.5) },
        { 5.5, 0.0, std::sin (5.5) },
        { 5.0, 5.0, std::sin (10.0) },   // phase + offset beyond 2π wraps once
        { 1.0, 4.0, std::sin (5.0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "phase " << c.phase << " offset " << c.offset);
        Lfo lfo;
        lfo.phase = c.phase;
        lfo.phaseOffset = c.offset;
        EXPECT_NEAR (lfo.nextBipolar(), c.expected, 1.2e-5);
    }

    Lfo peak;
    peak.phase = kHalfPi;
    const double top = peak.nextBipolar();
    EXPECT_LT (top, 1.0);
    EXPECT_GT (top, 0.9999);
}

TEST (SineOscillator, UnipolarIgnoresTheOffset)
{
    // 0.5 sin(phase) + 0.5, whatever the offset.
    struct Case { double phase; double expected; };
    const Case cases[] { { 0.0, 0.5 }, { kHalfPi, 1.0 }, { 3.0 * kHalfPi, 0.0 }, { 1.0, 0.5 * std::sin (1.0) + 0.5 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.phase);
        Lfo lfo;
        lfo.phase = c.phase;
        lfo.phaseOffset = 2.0;
        EXPECT_NEAR (lfo.nextUnipolar(), c.expected, 6e-6);
    }
}

TEST (SineOscillator, AdvancesAtItsRateAndStaysInOnePeriod)
{
    // Constructed: increment 0, so the value stays sin(0) = 0.
    Lfo still;
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ (still.nextBipolar(), 0.0);

    // 1 Hz at 48000 Hz: a quarter cycle takes 12000 samples.
    Lfo lfo;
    lfo.prepare (48000.0);
    double v = 0.0;

    for (int i = 0; i <= 12000; ++i)
        v = lfo.nextBipolar();

    EXPECT_NEAR (v, 1.0, 1.2e-5);

    // A fast oscillator wraps its phase every cycle and stays a sine.
    Lfo fast;
    fast.prepare (44100.0);
    fast.setRate (1000.0);

    for (int i = 0; i < 10000; ++i)
    {
        const double expected = std::sin (std::fmod (i * (1000.0 / 44100.0 * 6.28318530718), 6.28318530718));
        ASSERT_NEAR (fast.nextBipolar(), expected, 1.5e-5) << "i = " << i;
        ASSERT_GE (fast.phase, 0.0);
        ASSERT_LT (fast.phase, 6.28318530718);
    }
}

TEST (SineOscillator, BadRatesAndOffsetsKeepValuesBounded)
{
    struct Case { double rate; double offset; };
    const Case cases[] { { -5.0, 0.0 }, { 1.0e9, 0.0 }, { 1.0, -20.0 }, { 1.0, 1.0e200 }, { kNaN, kNaN }, { kInf, 0.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "rate " << c.rate << " offset " << c.offset);
        Lfo lfo;
        lfo.prepare (44100.0);
        lfo.setRate (c.rate);
        lfo.phaseOffset = c.offset;

        for (int i = 0; i < 50; ++i)
        {
            const double b = lfo.nextBipolar();
            const double u = lfo.nextUnipolar();
            ASSERT_TRUE (std::isfinite (b) && std::isfinite (u));
            ASSERT_LE (std::fabs (b), 1.0 + 1.2e-5);
            ASSERT_GE (u, -1.2e-5);
            ASSERT_LE (u, 1.0 + 1.2e-5);
        }
    }
}

namespace
{
/** Impulse response of an all-pass prepared at 1000 Hz (1 ms = 1 sample). */
std::vector<double> allPassImpulse (AllPass3Detuned<1000>& ap, int length)
{
    ap.prepare (1000.0);
    return runLine (ap, impulse (length));
}
} // namespace

TEST (ModulatedAllPass, FixedDelayIsAFlatAllPass)
{
    // H(z) = (g + z^-d) / (1 + g z^-d): h[0] = g, h[d] = 1 - g², h[2d] = -g (1 - g²),
    // unit energy and |H| = 1 at every frequency.
    struct Case { double gain; double delayMs; bool modulationOn; };
    const Case cases[] {
        { 0.6, 7.0, false },
        { -0.71, 13.0, false },
        { 0.6, 7.0, true },     // depth 0: the oscillator runs but the delay holds
        { 0.0, 3.0, true },
    };
    constexpr int length = 1024;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "g " << c.gain << " d " << c.delayMs << " mod " << c.modulationOn);
        AllPass3Detuned<1000> ap;
        ap.gain = c.gain;
        ap.delayMs = c.delayMs;
        ap.modulationOn = c.modulationOn;
        ap.lfo.setRate (3.0);
        const auto h = allPassImpulse (ap, length);
        const int d = (int) c.delayMs;
        const double g = c.gain;

        EXPECT_NEAR (h[0], g, 1e-12);
        EXPECT_NEAR (h[(size_t) d], 1.0 - g * g, 1e-7);
        EXPECT_NEAR (h[(size_t) (2 * d)], -g * (1.0 - g * g), 1e-7);
        EXPECT_NEAR (h[1], 0.0, 1e-12);

        double energy = 0.0;
        for (double v : h)
            energy += v * v;
        EXPECT_NEAR (energy, 1.0, 1e-6);

        for (double freq : { 0.0, 0.05, 0.13, 0.31, 0.5 })
        {
            double re = 0.0, im = 0.0;
            for (int n = 0; n < length; ++n)
            {
                re += h[(size_t) n] * std::cos (6.283185307179586 * freq * n);
                im -= h[(size_t) n] * std::sin (6.283185307179586 * freq * n);
            }
            EXPECT_NEAR (std::hypot (re, im), 1.0, 1e-5) << "f = " << freq;
        }
    }
}

TEST (ModulatedAllPass, OscillatorMovesTheDelayWithinZeroAndTheMemory)
{
    // Delay = max(0, m x depth / 2 + centre) ms with m read at the oscillator's offset
    // (increment 0): m = 1 at a quarter period, -1 at three quarters, 0 at 0.
    // The first echo of the impulse, 1 - g² = 0.64, lands on that delay.
    constexpr double period = 6.28318530718;
    struct Case { double offset; double centreMs; double depthMs; bool modulationOn; int expectedDelay; };
    const Case cases[] {
        { 0.0, 5.0, 4.0, true, 5 },
        { period * 0.25, 10.0, 4.0, true, 12 },
        { period * 0.75, 10.0, 4.0, true, 8 },
        { period * 0.25, 10.0, 4.0, false, 10 },
        { period * 0.75, 990.0, 60.0, true, 960 },
        { period * 0.25, 990.0, 60.0, true, 1000 },   // 1020 ms is clamped to the one-second memory
        { 0.0, 5000.0, 0.0, false, 1000 },
        { 0.0, -4.0, 0.0, false, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "offset " << c.offset << " centre " << c.centreMs << " depth " << c.depthMs);
        AllPass3Detuned<1000> ap;
        ap.lfo.phaseOffset = c.offset;
        ap.delayMs = c.centreMs;
        ap.depthMs = c.depthMs;
        ap.modulationOn = c.modulationOn;
        ap.lfo.rate = 0.0;
        const auto h = allPassImpulse (ap, 1100);

        if (c.expectedDelay == 0)
        {
            // d = 0: v = x, u = (1 - g) x, y = g (1 - g) x + x = 1.24 for g = 0.6.
            EXPECT_NEAR (h[0], 1.24, 1e-12);
            continue;
        }

        EXPECT_NEAR (h[0], 0.6, 1e-12);
        EXPECT_NEAR (h[(size_t) c.expectedDelay], 0.64, 1e-4);
    }

    // A delay the oscillator pulls below 0 ms is held at 0 (see the d = 0 response above).
    AllPass3Detuned<1000> low;
    low.lfo.phaseOffset = period * 0.75;
    low.delayMs = 1.0;
    low.depthMs = 10.0;
    const auto h = allPassImpulse (low, 4);
    EXPECT_NEAR (h[0], 1.24, 1e-12);
}

TEST (ModulatedAllPass, ModulationOffHoldsTheOscillatorPhase)
{
    AllPass3Detuned<1000> ap;
    ap.prepare (44100.0);
    ap.lfo.setRate (2.0);
    ap.lfo.phase = 1.0;
    ap.delayMs = 20.0;
    ap.depthMs = 5.0;
    ap.modulationOn = false;
    const auto noise = floatExactNoise (500, 4);
    runLine (ap, noise);
    EXPECT_EQ (ap.lfo.phase, 1.0);

    ap.modulationOn = true;
    runLine (ap, noise);
    EXPECT_NE (ap.lfo.phase, 1.0);
}

TEST (ModulatedAllPass, SweptDelayStaysFiniteAndInsideTheMemory)
{
    // A deep fast sweep across the whole memory plus non-finite input.
    AllPass3Detuned<1000> ap;
    ap.prepare (1000.0);
    ap.gain = -0.71;
    ap.delayMs = 600.0;
    ap.depthMs = 1500.0;
    ap.lfo.setRate (7.0);
    auto x = floatExactNoise (3000, 5);
    x[10] = kNaN;
    x[20] = 1.0e300;
    const auto y = runLine (ap, x);

    for (size_t n = 21; n < y.size(); ++n)
        ASSERT_TRUE (std::isfinite (y[n])) << "n = " << n;
}
