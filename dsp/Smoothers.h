#pragma once

#include "dsp/Maths.h"

#include <cmath>

/** The one-pole coefficient rule shared by every smoother and follower.
    timeMs is the time to cover (1 - e^residualLog) of a step: 99 % with the
    standard residual log -4.605. A time of 0 gives a coefficient of 1. */
inline double onePoleCoefficient (double timeMs, double sampleRate, double residualLog) noexcept
{
    if (timeMs == 0.0)
        return 1.0;

    return 1.0 - maths::exp (residualLog / (timeMs * 0.001 * sampleRate));
}

/** Residual logarithm that makes a smoothing time the 99 % settling time. */
constexpr double kResidualLog99 = -4.605;
/** Residual logarithm that makes a smoothing time the 63.3 % time constant. */
constexpr double kResidualLog63 = -1.00239343;

/** One-pole parameter smoother that lands exactly on its target once it stalls. */
template <typename T>
class SmootherGeneric
{
public:
    T sampleRate = 44100;
    T timeMs = 500;      // smoothing time in ms
    T coefficient = 1;   // fraction of the remaining distance covered per sample
    T current = 0;
    T previous = -1;
    T residualLog = (T) kResidualLog99;

    virtual void setSampleRate (T newSampleRate)
    {
        sampleRate = newSampleRate;
        update();
    }

    void update() noexcept
    {
        coefficient = (T) onePoleCoefficient (timeMs, sampleRate, residualLog);
        previous = (current == 0) ? (T) 1 : -current;
    }

    T smooth (T target) noexcept
    {
        const T v = (target - current) * coefficient + current;

        if (v == previous)
        {
            current = target;
            previous = target;
            return target;
        }

        previous = current;
        current = v;
        return v;
    }
};

/** A gain that can be read through a 20 ms smoother or raw. */
class SmoothedGain
{
public:
    double gain = 1.0;
    bool smoothingOn = true;
    SmootherGeneric<double> smoother;

    SmoothedGain() noexcept
    {
        smoother.timeMs = 20.0;
        smoother.current = 1.0;
        smoother.update();
    }

    double read() noexcept { return smoothingOn ? smoother.smooth (gain) : gain; }
};

/** A target always read through a 20 ms smoother that rises from 0 when first used. */
class SmoothedValue
{
public:
    double value = 1.0;
    SmootherGeneric<double> smoother;

    SmoothedValue() noexcept
    {
        smoother.timeMs = 20.0;
        smoother.current = 0.0;
        smoother.update();
    }

    double read() noexcept { return smoother.smooth (value); }
};

/** One-pole follower with separate rise (attack) and fall (release) times in ms. */
class EnvelopeFollower
{
public:
    double sampleRate = 44100.0;
    double attackMs = 0.0;
    double releaseMs = 0.0;
    double attackCoefficient = 1.0;
    double releaseCoefficient = 1.0;
    double envelope = 0.0;
    double residualLog = kResidualLog99;

    void setSampleRate (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        attackCoefficient = onePoleCoefficient (attackMs, sampleRate, residualLog);
        releaseCoefficient = onePoleCoefficient (releaseMs, sampleRate, residualLog);
    }

    void setAttack (double ms) noexcept
    {
        attackMs = ms;
        attackCoefficient = onePoleCoefficient (attackMs, sampleRate, residualLog);
    }

    void setRelease (double ms) noexcept
    {
        releaseMs = ms;
        releaseCoefficient = onePoleCoefficient (releaseMs, sampleRate, residualLog);
    }

    double process (double x) noexcept
    {
        if (x == envelope)
            return envelope;

        if (x > envelope)
            envelope += (x - envelope) * attackCoefficient;
        else if (x < envelope)
            envelope += (x - envelope) * releaseCoefficient;

        return envelope;
    }
};

/** Peak level of one output channel in dB: instant rise, 2.5 s fall, floored at -72 dB. */
class LevelMeterTracker
{
public:
    double levelDb = -72.0;
    EnvelopeFollower follower;
    double floorDb = -72.0;
    double threshold = maths::pow (10.0, -72.0 / 20.0);

    LevelMeterTracker() noexcept
    {
        follower.envelope = -72.0;
        follower.setAttack (0.0);
        follower.setRelease (2500.0);
    }

    void update (double x) noexcept
    {
        const double magnitude = std::abs (x);

        // An infinite sample would leave the level at +inf and then NaN for good.
        if (! std::isfinite (magnitude))
            return;

        const double target = magnitude < threshold ? floorDb : 20.0 * maths::log10 (magnitude);
        levelDb = follower.process (target);
    }
};
