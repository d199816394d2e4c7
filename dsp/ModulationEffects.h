#pragma once

#include "dsp/Delay.h"
#include "dsp/Lanes.h"
#include "dsp/Maths.h"
#include "dsp/ModulatedDelay.h"
#include "dsp/Smoothers.h"

#include <algorithm>
#include <cmath>

/** Coarse amplitude steps with a dead zone: each sample's magnitude moves up to the
    next multiple of 1 / levels strictly above it, magnitudes below threshold become 0. */
class SampleQuantizer
{
public:
    double mix = 1.0;                 // share of the quantised signal in the output, 0..1
    double bits = 16.0;               // nominal resolution the owner derives levels from
    double levels = 256.0;            // steps per unit amplitude; step size 1 / levels
    double threshold = 1.0 / 256.0;   // magnitudes below it become exactly 0

    void process (double& left, double& right) const noexcept
    {
        left = processChannel (left);
        right = processChannel (right);
    }

private:
    double processChannel (double x) const noexcept
    {
        const double magnitude = std::abs (x);
        double q = 0.0;

        if (! (threshold > magnitude))
        {
            const double s = 1.0 / levels;
            const double r = std::fmod (magnitude, s);
            q = x >= 0.0 ? x - r + s : x + r - s;
        }

        return (1.0 - mix) * x + mix * q;
    }
};

/** Sample-rate reduction for one channel: holds a value for sampleRate / targetRate input
    samples; each new value leans on the previous input by the fractional part of that ratio. */
class SampleHoldDownsampler
{
public:
    double sampleRate = 44100.0;   // host rate, Hz
    double targetRate = 44100.0;   // reduced rate, Hz
    double held = 0.0;             // current output value
    double step = 1.0;             // input samples per held value
    double counter = 0.0;          // samples since the last new value, in units of step
    double previous = 0.0;         // previous input sample

    void prepare (double newSampleRate) noexcept { setSampleRate (newSampleRate); }

    void setSampleRate (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        step = sampleRate / targetRate;
    }

    void setTargetRate (double newTargetRate) noexcept
    {
        targetRate = newTargetRate;
        step = sampleRate / targetRate;
    }

    void reset() noexcept
    {
        held = 0.0;
        counter = 0.0;
        previous = 0.0;
    }

    void process (double& x) noexcept
    {
        const double k = std::trunc (step);

        if (counter > k)
        {
            if (step > 0.0)
            {
                if (counter > step)
                    wrapCounter();

                const double f = step - k;
                held = (1.0 - f) * x + f * previous;
            }
            else
            {
                // A step of zero or below cannot hold anything: pass the input through.
                counter = 0.0;
                held = x;
            }
        }

        counter += 1.0;
        previous = x;
        x = held;
    }

private:
    /** Most subtractions done one by one; beyond this the remainder is taken at once so a
        tiny step cannot stall the audio thread. */
    static constexpr double maxSubtractions = 64.0;

    void wrapCounter() noexcept
    {
        if (counter <= step * maxSubtractions)
        {
            while (counter > step)
                counter -= step;
        }
        else
        {
            counter = std::fmod (counter, step);
            if (counter <= 0.0 || ! std::isfinite (counter))
                counter = step;
        }
    }
};

/** Slow pitch wobble: three swept delays in series per channel, their depth set by amount. */
class WonkyModulator
{
public:
    /** One stage of the wobble: the same swept delay for the left and the right channel. */
    template <int N>
    struct Stage
    {
        ModulatedDelay<N> left;
        ModulatedDelay<N> right;
    };

    /** Oscillator rates of the three stages in Hz (0.47, 0.73 and 1.09 divided by 2.25). */
    static constexpr double stage1Rate = 0.20888888888888887;
    static constexpr double stage2Rate = 0.3244444444444444;
    static constexpr double stage3Rate = 0.48444444444444446;
    /** Time for amountSmoother to cover 99 % of a change, ms. */
    static constexpr double amountSmoothingMs = 50.0;

    double amount = 0.0;       // modulation depth in percent, 0..100
    bool smoothingOn = true;   // read amount through amountSmoother
    Stage<30> stage1;          // sweeps up to 15 ms
    Stage<40> stage2;          // sweeps up to 20 ms
    Stage<54> stage3;          // sweeps up to 27 ms
    SmootherGeneric<double> amountSmoother;

    WonkyModulator() noexcept
    {
        configure (stage1, stage1Rate);
        configure (stage2, stage2Rate);
        configure (stage3, stage3Rate);

        amountSmoother.timeMs = amountSmoothingMs;
        amountSmoother.current = 0.0;
        amountSmoother.update();
    }

    void prepare (double sampleRate)
    {
        amountSmoother.setSampleRate (sampleRate);
        stage1.left.prepare (sampleRate);
        stage1.right.prepare (sampleRate);
        stage2.left.prepare (sampleRate);
        stage2.right.prepare (sampleRate);
        stage3.left.prepare (sampleRate);
        stage3.right.prepare (sampleRate);
    }

    /** Zeroes the six lines; positions, oscillator phases and settings stay. */
    void reset() noexcept
    {
        stage1.left.reset();
        stage1.right.reset();
        stage2.left.reset();
        stage2.right.reset();
        stage3.left.reset();
        stage3.right.reset();
    }

    void process (double& left, double& right) noexcept
    {
        const double a = (smoothingOn ? amountSmoother.smooth (amount) : amount) / 100.0;

        stage1.left.amount = a;
        stage1.right.amount = a;
        stage2.left.amount = a;
        stage2.right.amount = a;
        stage3.left.amount = a;
        stage3.right.amount = a;

        // Each channel runs through the three stages in turn; the channels never meet, so the
        // stages take them side by side, with one oscillator value per stage for both.
        processInStep (stage1.left, stage1.right, left, right);
        processInStep (stage2.left, stage2.right, left, right);
        processInStep (stage3.left, stage3.right, left, right);
    }

private:
    template <int N>
    static void configure (Stage<N>& stage, double rate) noexcept
    {
        for (ModulatedDelay<N>* element : { &stage.left, &stage.right })
        {
            element->line.feedback = 0.0;
            element->lfo.phaseOffset = 0.0;
            element->lfo.setRate (rate);
        }
    }
};

/** Two copies of a one-channel element, the first on the left channel, the second on the right. */
template <typename Element>
class StereoPair
{
public:
    Element left;
    Element right;

    void prepare (double sampleRate)
    {
        left.prepare (sampleRate);
        right.prepare (sampleRate);
    }

    /** Silences both elements; their settings and positions stay. */
    void reset() noexcept
    {
        left.reset();
        right.reset();
    }

    void process (double& l, double& r) noexcept
    {
        left.process (l);
        right.process (r);
    }
};

/** Band-limited stereo chorus: a 100 Hz to 5 kHz band swept between 10 and 17.5 ms, the
    right channel's sweep slightly ahead of the left. */
class FilteredChorusPair : public StereoPair<FilteredChorus>
{
public:
    static constexpr double defaultAmount = 0.25;
    static constexpr double lfoRateHz = 0.5;
    static constexpr double highPassHz = 100.0;
    static constexpr double lowPassHz = 5000.0;
    /** Phase lead of the right channel's sweep, radians. */
    static constexpr double rightPhaseOffset = 0.09869604401090658;

    FilteredChorusPair()
    {
        configure (left, 0.0);
        configure (right, rightPhaseOffset);
    }

private:
    static void configure (FilteredChorus& element, double phaseOffset)
    {
        element.amount = defaultAmount;
        element.line.feedback = 0.0;
        element.lfo.setRate (lfoRateHz);
        element.lfo.phaseOffset = phaseOffset;
        element.highPass.setFrequency (highPassHz);
        element.setLowpassFrequency (lowPassHz);
    }
};

/** Short swept delay with feedback per channel, sweeping between 1 and 5.5 ms. */
class LfoDelayPair : public StereoPair<LfoDelay>
{
public:
    static constexpr double defaultAmount = 0.5;
    static constexpr double defaultFeedback = 0.25;
    static constexpr double lfoRateHz = 0.25;

    LfoDelayPair() noexcept
    {
        configure (left);
        configure (right);
    }

    /** The left element on l, the right element on r; their oscillators run in step. */
    void process (double& l, double& r) noexcept
    {
        processInStep (left, right, l, r);
    }

private:
    static void configure (LfoDelay& element) noexcept
    {
        element.amount = defaultAmount;
        element.line.feedback = defaultFeedback;
        element.lfo.setRate (lfoRateHz);
        element.lfo.phaseOffset = 0.0;
    }
};

/** Six-stage first-order all-pass phaser whose break frequency sweeps logarithmically from
    250 to 2500 Hz at 0.2 Hz, with a little feedback; mix sets how much of the swept chain
    is added to the dry signal. */
class Phaser
{
public:
    static constexpr int maxStages = 6;
    /** Highest break frequency as a share of the sample rate; keeps every stage stable at
        very low sample rates. */
    static constexpr double maxFrequencyShare = 0.49;
    static constexpr double defaultSampleRate = 44100.0;

    /** One first-order all-pass section: coefficients and per-channel memory (0 left, 1 right). */
    struct Stage
    {
        double c0 = 0.0;
        double c1 = 0.0;
        double c2 = 0.0;
        double x1[2] = { 0.0, 0.0 };   // previous input
        double y1[2] = { 0.0, 0.0 };   // previous output
    };

    double sampleRate = defaultSampleRate;   // Hz
    double minFrequency = 250.0;             // lowest break frequency of the sweep, Hz
    double maxFrequency = 2500.0;            // highest break frequency of the sweep, Hz
    double lastLeft = 0.0;                   // feedback memory, last chain output
    double lastRight = 0.0;
    double feedback = 0.00625;               // share of the last chain output added to the input
    double mix = 0.0;                        // share of the chain output added to the dry signal
    int stageCount = 6;                      // stages used, at most maxStages
    Stage stages[maxStages];
    Lfo lfo;                                 // sweep oscillator, read unipolar (0..1)

    Phaser() noexcept
    {
        lfo.setRate (0.2);
    }

    void prepare (double newSampleRate) noexcept
    {
        // A rate that is not a positive number would make the sweep meaningless; keep the last one.
        if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
            sampleRate = newSampleRate;

        for (Stage& s : stages)
            clearMemory (s);

        lfo.prepare (sampleRate);
        lastLeft = 0.0;
        lastRight = 0.0;
    }

    /** Clears the stages (coefficients and memory), the feedback and the sweep phase; the
        sweep rate stays, so the sweep goes on. */
    void reset() noexcept
    {
        for (Stage& s : stages)
            s = Stage();

        lastLeft = 0.0;
        lastRight = 0.0;
        lfo.phase = 0.0;
    }

    void process (double& left, double& right) noexcept
    {
        Lanes y { left + feedback * lastLeft, right + feedback * lastRight };

        const double span = sweepSpan();
        const double u = lfo.nextUnipolar();
        const double f = std::min (maths::pow (2.0, u * span) * minFrequency, sampleRate * maxFrequencyShare);
        const double t = maths::tan (f * 3.141592653589793 / sampleRate);
        const double r = (t - 1.0) / (t + 1.0);

        // Both channels through each stage at once, two-wide: c0 x + c1 x1 - c2 y1 in each lane.
        const int count = std::min (stageCount, maxStages);
        for (int i = 0; i < count; ++i)
        {
            Stage& s = stages[i];
            s.c0 = r;
            s.c1 = 1.0;
            s.c2 = r;
            const Lanes x1 { s.x1[0], s.x1[1] };
            const Lanes y1 { s.y1[0], s.y1[1] };
            const Lanes out = Lanes { s.c0, s.c0 } * y + Lanes { s.c1, s.c1 } * x1 - Lanes { s.c2, s.c2 } * y1;
            s.x1[0] = y[0];
            s.x1[1] = y[1];
            s.y1[0] = out[0];
            s.y1[1] = out[1];
            y = out;
        }

        const double yL = keepFinite (y[0], 0);
        const double yR = keepFinite (y[1], 1);

        lastLeft = yL;
        lastRight = yR;

        left = left + mix * yL;
        right = right + mix * yR;
    }

private:
    double spanMin = 0.0;      // the sweep range sweepSpan last worked out its span for
    double spanMax = 0.0;
    double span = 1.0;

    /** Octaves from minFrequency to maxFrequency (1 without a positive minimum), worked out
        again only when either changes. */
    double sweepSpan() noexcept
    {
        if (! DelayLineSupport::sameBits (minFrequency, spanMin) || ! DelayLineSupport::sameBits (maxFrequency, spanMax))
        {
            spanMin = minFrequency;
            spanMax = maxFrequency;
            span = minFrequency > 0.0 ? maths::log2 (maxFrequency / minFrequency) : 1.0;
        }

        return span;
    }

    static void clearMemory (Stage& s) noexcept
    {
        for (int c = 0; c < 2; ++c)
        {
            s.x1[c] = 0.0;
            s.y1[c] = 0.0;
        }
    }

    /** A non-finite chain output (from a non-finite or out-of-range input) would stay in the
        stage memory for good: that channel's memory is cleared and the chain adds nothing. */
    double keepFinite (double y, int channel) noexcept
    {
        if (std::isfinite (y))
            return y;

        for (Stage& s : stages)
        {
            s.x1[channel] = 0.0;
            s.y1[channel] = 0.0;
        }
        return 0.0;
    }
};

/** Widens the echo by delaying the left channel by width / 100 x 7.5 ms and the right by
    width / 100 x 15 ms. Its lines hold 20 ms, room for every width up to 100 %. */
class HaasWidener : public StereoPair<Delay<20>>
{
public:
    /** Right-channel delay at width 100, ms; the left channel gets half of it. */
    static constexpr double fullWidthDelayMs = 15.0;

    double width = 0.0;   // percent

    void setWidth (double newWidth) noexcept
    {
        width = newWidth;
        const double d = width / 100.0 * fullWidthDelayMs;
        left.setDelay (d * 0.5);
        right.setDelay (d);
    }
};
