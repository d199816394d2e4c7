#pragma once

#include "dsp/Biquad.h"
#include "dsp/Delay.h"

/** The sweep law of the modulated delay elements: the delay in ms for an
    oscillator value m in [-1, 1], moving from baseMs up to baseMs + sweepMs x amount. */
inline double sweptDelayMs (double m, double sweepMs, double amount, double baseMs) noexcept
{
    return (m + 1.0) * 0.5 * sweepMs * amount + baseMs;
}

/** Pitch wobble: the input swept through 0 to N/2 ms of delay; outputs the wet signal only. */
template <int N>
class ModulatedDelay
{
public:
    /** Widest sweep in ms, reached at amount 1. */
    static constexpr double sweepMs = N * 0.5;
    static constexpr double baseMs = 0.0;

    double amount = 0.0;    // modulation depth factor, 0 to 1
    Delay<N> line;
    Lfo lfo;

    /** Allocates the line and retunes the oscillator for the new rate. */
    void prepare (double sampleRate)
    {
        line.prepare (sampleRate);
        lfo.prepare (sampleRate);
    }

    /** Replaces x with its swept-delayed copy. */
    void process (double& x) noexcept
    {
        processAt (x, lfo.nextBipolar());
    }

    /** As process, with the oscillator value m taken by the caller. */
    void processAt (double& x, double m) noexcept
    {
        line.setDelay (sweptDelayMs (m, sweepMs, amount, baseMs));
        line.process (x);
    }

    /** processAt on the left and the right element of a stereo pair, their lines as twins. */
    static void processPairAt (ModulatedDelay& left, ModulatedDelay& right, double& l, double& r, double m) noexcept
    {
        Delay<N>::setDelayTwins (left.line, right.line, sweptDelayMs (m, sweepMs, left.amount, baseMs),
                                 sweptDelayMs (m, sweepMs, right.amount, baseMs));
        Delay<N>::processTwins (left.line, right.line, l, r);
    }

    /** Silences the line; positions, delay and oscillator phase stay. */
    void reset() noexcept
    {
        line.reset();
    }
};

/** Runs the left and the right element of a stereo pair on their channels. When their
    oscillators run in step (a pair whose oscillators share rate, offset and start always does)
    the value is computed once, the right oscillator takes the left one's new phase, which is
    exactly what it would have computed itself, and the two lines run as twins; otherwise each
    element runs on its own. */
template <typename Element>
void processInStep (Element& left, Element& right, double& l, double& r) noexcept
{
    if (left.lfo.inStepWith (right.lfo))
    {
        const double m = left.lfo.nextBipolar();
        right.lfo.phase = left.lfo.phase;
        Element::processPairAt (left, right, l, r, m);
    }
    else
    {
        left.process (l);
        right.process (r);
    }
}

/** A short delay swept between 1 and 10 ms, added to the dry signal at `mix`. */
class LfoDelay
{
public:
    static constexpr double sweepMs = 9.0;
    static constexpr double baseMs = 1.0;

    double amount = 0.0;    // modulation depth factor, 0 to 1
    double mix = 1.0;       // level of the delayed signal added to the dry one
    Delay<20> line;
    Lfo lfo;

    /** Allocates the line and retunes the oscillator for the new rate. */
    void prepare (double sampleRate)
    {
        line.prepare (sampleRate);
        lfo.prepare (sampleRate);
    }

    /** Adds the swept-delayed copy of x at `mix` to x. */
    void process (double& x) noexcept
    {
        processAt (x, lfo.nextBipolar());
    }

    /** As process, with the oscillator value m taken by the caller. */
    void processAt (double& x, double m) noexcept
    {
        const double x0 = x;
        line.setDelay (sweptDelayMs (m, sweepMs, amount, baseMs));
        double y = x0;
        line.process (y);
        x = y * mix + x0;
    }

    /** processAt on the left and the right element of a stereo pair, their lines as twins. */
    static void processPairAt (LfoDelay& left, LfoDelay& right, double& l, double& r, double m) noexcept
    {
        const double l0 = l, r0 = r;
        Delay<20>::setDelayTwins (left.line, right.line, sweptDelayMs (m, sweepMs, left.amount, baseMs),
                                  sweptDelayMs (m, sweepMs, right.amount, baseMs));
        double yl = l0, yr = r0;
        Delay<20>::processTwins (left.line, right.line, yl, yr);
        l = yl * left.mix + l0;
        r = yr * right.mix + r0;
    }

    /** Silences the line; positions, delay and oscillator phase stay. */
    void reset() noexcept
    {
        line.reset();
    }
};

/** Chorus whose swept 10 to 40 ms copy is band-limited before the delay; the dry
    signal is added back unfiltered, the delayed one at `mix`. */
class FilteredChorus
{
public:
    static constexpr double sweepMs = 30.0;
    static constexpr double baseMs = 10.0;

    double amount = 0.0;    // modulation depth factor, 0 to 1
    double mix = 1.0;       // level of the delayed signal added to the dry one
    Delay<80> line;
    Lfo lfo;
    BiquadMono highPass;    // removes rumble from the delayed path
    BiquadMono lowPass;     // darkens the delayed path

    FilteredChorus() noexcept
    {
        highPass.setType (4);
        highPass.setQ (0.5);
        highPass.setFrequency (20.0);
        highPass.setGainDb (0.0);

        lowPass.setType (3);
        lowPass.setQ (0.5);
        lowPass.setFrequency (20000.0);
        lowPass.setGainDb (0.0);
    }

    /** Allocates the line, retunes the oscillator and clears and retunes both filters. */
    void prepare (double sampleRate)
    {
        line.prepare (sampleRate);
        lfo.prepare (sampleRate);
        highPass.prepare (sampleRate);
        lowPass.prepare (sampleRate);
    }

    /** Sets the corner of the delayed path's low-pass in Hz; its memory stays. */
    void setLowpassFrequency (double hz) noexcept
    {
        lowPass.setFrequency (hz);
    }

    /** Adds the filtered, swept-delayed copy of x at `mix` to x. */
    void process (double& x) noexcept
    {
        double f = x;
        highPass.process (f);
        lowPass.process (f);
        line.setDelay (sweptDelayMs (lfo.nextBipolar(), sweepMs, amount, baseMs));
        line.process (f);
        x = f * mix + x;
    }

    /** Silences the line and both filter memories; positions, delay and oscillator phase stay. */
    void reset() noexcept
    {
        line.reset();
        highPass.reset();
        lowPass.reset();
    }
};
