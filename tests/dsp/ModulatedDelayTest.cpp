#include "dsp/ModulatedDelay.h"

#include "helpers/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
using signals::noise;
using signals::idealDelay;

constexpr double kHalfPi = 3.14159265359 / 2.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

/** Oscillator settings shared by the element cases. */
struct Sweep
{
    double amount;
    double phase;
    double offset;
    double rate;
};

/** Prepares an element with the given sweep and feeds it x; the rate is set before
    prepare so that prepare has to recompute the increment. */
template <typename Element>
std::vector<double> runElement (Element& e, const Sweep& s, double sampleRate, const std::vector<double>& x)
{
    e.amount = s.amount;
    e.lfo.phase = s.phase;
    e.lfo.phaseOffset = s.offset;
    e.lfo.setRate (s.rate);
    e.prepare (sampleRate);

    std::vector<double> y (x);

    for (auto& v : y)
    {
        e.process (v);
        EXPECT_GE (e.line.readIndex, 0);
        EXPECT_LT (e.line.readIndex, e.line.size);
    }

    return y;
}

/** Runs one kind of element on x; LfoDelay and FilteredChorus get the given mix. */
using ElementRun = std::function<std::vector<double> (const Sweep&, double sampleRate, double mix, const std::vector<double>&)>;

template <typename Element>
ElementRun wetOnly()
{
    return [] (const Sweep& s, double rate, double, const std::vector<double>& x)
    {
        Element e;
        return runElement (e, s, rate, x);
    };
}

template <typename Element>
ElementRun withMix()
{
    return [] (const Sweep& s, double rate, double mix, const std::vector<double>& x)
    {
        Element e;
        e.mix = mix;
        return runElement (e, s, rate, x);
    };
}
} // namespace

TEST (SweptDelayElements, HeldOscillatorGivesTheDelayOfTheSweepLaw)
{
    // Rate 0 holds the oscillator at sin(phase + offset): m = 1 at π/2, -1 at 3π/2 (within 5e-10).
    // delay = (m + 1) x 0.5 x sweep x amount + base ms; at 1000 Hz one ms is one sample.
    // ModulatedDelay<N> outputs only the delayed signal; LfoDelay adds it at mix (0.7) to x.
    struct Case { const char* name; ElementRun run; bool addsDry; Sweep sweep; double expectedDelay; };
    const Case cases[] {
        { "ModulatedDelay<54> amount 0", wetOnly<ModulatedDelay<54>>(), false, { 0.0, 0.0, 0.0, 0.0 }, 0.0 },
        { "ModulatedDelay<30> peak", wetOnly<ModulatedDelay<30>>(), false, { 1.0, 0.0, kHalfPi, 0.0 }, 15.0 },
        { "ModulatedDelay<30> trough", wetOnly<ModulatedDelay<30>>(), false, { 1.0, 3.0 * kHalfPi, 0.0, 0.0 }, 0.0 },
        { "ModulatedDelay<40> half amount, m = 0", wetOnly<ModulatedDelay<40>>(), false, { 0.5, 0.0, 0.0, 0.0 }, 5.0 },
        { "ModulatedDelay<40> peak", wetOnly<ModulatedDelay<40>>(), false, { 1.0, kHalfPi, 0.0, 0.0 }, 20.0 },
        { "ModulatedDelay<54> peak", wetOnly<ModulatedDelay<54>>(), false, { 1.0, 1.0, kHalfPi - 1.0, 0.0 }, 27.0 },
        { "ModulatedDelay<30> amount beyond the line", wetOnly<ModulatedDelay<30>>(), false, { 10.0, kHalfPi, 0.0, 0.0 }, 30.0 },
        { "LfoDelay amount 0", withMix<LfoDelay>(), true, { 0.0, 0.0, 0.0, 0.0 }, 1.0 },
        { "LfoDelay peak", withMix<LfoDelay>(), true, { 1.0, 0.0, kHalfPi, 0.0 }, 10.0 },
        { "LfoDelay trough", withMix<LfoDelay>(), true, { 1.0, 3.0 * kHalfPi, 0.0, 0.0 }, 1.0 },
        { "LfoDelay negative amount", withMix<LfoDelay>(), true, { -1.0, kHalfPi, 0.0, 0.0 }, 0.0 },
    };
    const auto x = noise (200, 1);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto y = c.run (c.sweep, 1000.0, 0.7, x);
        const auto wet = idealDelay (x, c.expectedDelay);

        for (size_t n = 0; n < x.size(); ++n)
        {
            const double expected = c.addsDry ? x[n] + 0.7 * wet[n] : wet[n];
            ASSERT_NEAR (y[n], expected, 1e-7) << "n = " << n;
        }
    }
}

TEST (SweptDelayElements, DelayFollowsTheOscillatorSampleBySample)
{
    // A ramp x[n] = n read through a linear-interpolated delay d gives n - d exactly, so the
    // output traces the sweep: d(n) = (sin(2π f n / fs) + 1) x 0.5 x sweep x amount + base.
    // The oscillator's rational sine is within 1.2e-5 of sin.
    struct Case { const char* name; ElementRun run; double mix; double amount; double sweepMs; double baseMs; };
    const Case cases[] {
        { "ModulatedDelay<30>", wetOnly<ModulatedDelay<30>>(), 0.0, 1.0, 15.0, 0.0 },
        { "ModulatedDelay<40>", wetOnly<ModulatedDelay<40>>(), 0.0, 0.8, 20.0, 0.0 },
        { "ModulatedDelay<54>", wetOnly<ModulatedDelay<54>>(), 0.0, 1.0, 27.0, 0.0 },
        { "LfoDelay", withMix<LfoDelay>(), 1.0, 1.0, 9.0, 1.0 },
    };
    constexpr double rate = 1000.0;
    constexpr double hz = 2.0;
    std::vector<double> ramp (1500);

    for (size_t n = 0; n < ramp.size(); ++n)
        ramp[n] = (double) n;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto y = c.run ({ c.amount, 0.0, 0.0, hz }, rate, c.mix, ramp);

        for (size_t n = 60; n < ramp.size(); ++n)
        {
            const double m = std::sin (6.283185307179586 * hz * (double) n / rate);
            const double d = (m + 1.0) * 0.5 * c.sweepMs * c.amount + c.baseMs;
            const double wet = (double) n - d;
            const double expected = c.mix > 0.0 ? ramp[n] + c.mix * wet : wet;
            ASSERT_NEAR (y[n], expected, 1e-3) << "n = " << n;
        }
    }
}

TEST (SweptDelayElements, FastDeepSweepsStayInsideTheLinesAndFinite)
{
    // Amounts beyond 0..1 and a non-finite sample must neither leave the memory nor stick in it.
    struct Case { const char* name; ElementRun run; double amount; };
    const Case cases[] {
        { "ModulatedDelay<30>", wetOnly<ModulatedDelay<30>>(), 4.0 },
        { "ModulatedDelay<54>", wetOnly<ModulatedDelay<54>>(), -3.0 },
        { "LfoDelay", withMix<LfoDelay>(), 5.0 },
        { "FilteredChorus", withMix<FilteredChorus>(), 3.0 },
    };
    auto x = noise (8000, 2);
    x[100] = kNaN;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto y = c.run ({ c.amount, 0.0, 0.0, 37.0 }, 44100.0, 1.0, x);

        for (size_t n = 4000; n < y.size(); ++n)
            ASSERT_TRUE (std::isfinite (y[n])) << "n = " << n;
    }
}

TEST (LfoDelayElement, FeedbackRepeatsTheDelayedSignal)
{
    // 1 ms at 1000 Hz = 1 sample, feedback 0.25, mix 0.5. Line outputs 0, 1, 0.25, 0.0625 for an
    // impulse, so y = 1, 0.5 x 1, 0.5 x 0.25, 0.5 x 0.0625.
    LfoDelay e;
    e.mix = 0.5;
    e.line.feedback = 0.25;
    e.prepare (1000.0);
    const double expected[] { 1.0, 0.5, 0.125, 0.03125 };

    for (int n = 0; n < 4; ++n)
    {
        double x = n == 0 ? 1.0 : 0.0;
        e.process (x);
        EXPECT_NEAR (x, expected[n], 1e-15) << "n = " << n;
    }
}

TEST (FilteredChorusElement, DelayedCopyArrivesAtTheSweptDelay)
{
    // At 44100 Hz: amount 0 -> 10 ms = 441 samples; amount 1 at m = 1 -> 40 ms = 1764,
    // at m = -1 -> 10 ms. Before the copy arrives the output is exactly the dry input;
    // the filtered copy then peaks within a few samples of its delay.
    struct Case { Sweep sweep; int delay; };
    const Case cases[] {
        { { 0.0, 0.0, 0.0, 0.0 }, 441 },
        { { 1.0, 0.0, kHalfPi, 0.0 }, 1764 },
        { { 1.0, 3.0 * kHalfPi, 0.0, 0.0 }, 441 },
    };
    std::vector<double> x (2000, 0.0);
    x[0] = 1.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.delay);
        FilteredChorus e;
        const auto y = runElement (e, c.sweep, 44100.0, x);

        for (int n = 0; n + 1 < c.delay; ++n)
            ASSERT_EQ (y[(size_t) n], x[(size_t) n]) << "n = " << n;

        size_t peak = 0;
        for (size_t n = 1; n < y.size(); ++n)
            if (std::fabs (y[n]) > std::fabs (y[peak]) || peak == 0)
                peak = n;

        EXPECT_GE ((int) peak, c.delay - 1);
        EXPECT_LE ((int) peak, c.delay + 4);
        EXPECT_GT (std::fabs (y[peak]), 0.1);
    }
}

TEST (FilteredChorusElement, FiltersShapeOnlyTheDelayedPath)
{
    // amount 0, mix 1: a 441-sample delay, so a 5 kHz sine (50 cycles per delay) meets its copy
    // in phase. DC: the high-pass removes it from the copy, the dry 1 stays -> peak 1.
    // 5 kHz with the default 20 kHz low-pass: copy passes -> peak about 2.
    // 5 kHz with a 1 kHz low-pass (12 dB/octave, about 1/25 at 5 kHz) -> peak within 1 +- 0.04.
    struct Case { double hz; double lowpassHz; double lo; double hi; };
    const Case cases[] {
        { 0.0, 20000.0, 0.999, 1.001 },
        { 5000.0, 20000.0, 1.8, 2.2 },
        { 5000.0, 1000.0, 0.9, 1.1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.hz << " Hz, low-pass " << c.lowpassHz);
        std::vector<double> x (44100);

        for (size_t n = 0; n < x.size(); ++n)
            x[n] = std::cos (6.283185307179586 * c.hz * (double) n / 44100.0);

        FilteredChorus e;
        e.setLowpassFrequency (c.lowpassHz);
        const auto y = runElement (e, { 0.0, 0.0, 0.0, 0.0 }, 44100.0, x);

        for (size_t n = 0; n < 441; ++n)
            ASSERT_EQ (y[n], x[n]) << "n = " << n;

        double peak = 0.0;
        for (size_t n = y.size() - 4410; n < y.size(); ++n)
            peak = std::max (peak, std::fabs (y[n]));

        EXPECT_GE (peak, c.lo);
        EXPECT_LE (peak, c.hi);
    }
}

TEST (FilteredChorusElement, MixZeroAndResetLeaveOnlyTheDrySignal)
{
    FilteredChorus e;
    const auto loud = noise (3000, 3);
    runElement (e, { 0.7, 0.0, 0.0, 3.0 }, 44100.0, loud);

    // mix 0: the line and filters are full, yet the output is the input.
    e.mix = 0.0;
    for (double s : noise (500, 4))
    {
        double x = s;
        e.process (x);
        ASSERT_EQ (x, s);
    }

    // reset: line and filter memories cleared, positions and oscillator phase kept,
    // so silence in gives silence out.
    e.mix = 1.0;
    const int writeIndex = e.line.writeIndex;
    const double phase = e.lfo.phase;
    e.reset();
    EXPECT_EQ (e.line.writeIndex, writeIndex);
    EXPECT_EQ (e.lfo.phase, phase);

    for (int n = 0; n < 4000; ++n)
    {
        double x = 0.0;
        e.process (x);
        ASSERT_EQ (x, 0.0) << "n = " << n;
    }
}
