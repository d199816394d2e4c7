#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#include "dsp/Maths.h"
#include "dsp/Smoothers.h"

/** Static gain curve shared by the compressor and the ducker: turns a detector
    amplitude into a gain reduction in dB (0 or more) from a threshold, a ratio
    and a soft knee whose width is a fraction of -threshold. */
class DynamicsGainComputer
{
public:
    double ratio = 1.0;
    double thresholdDb = 0.0;
    double kneeFactor = 0.0;   // knee width as a fraction of -thresholdDb
    double kneeWidthDb = 0.0;
    double kneeLowDb = 0.0;
    double kneeHighDb = 0.0;
    double floorDb = -96.0;
    double floorAmplitude = maths::pow (10.0, -4.8);
    /** Detector amplitudes below this lie under both the threshold and the knee, where a
        ratio of 1 or more reduces nothing; derived with the knee bounds. */
    double quietAmplitude = 0.0;

    void setThreshold (double newThresholdDb) noexcept
    {
        thresholdDb = newThresholdDb;
        updateKnee();
    }

    void setKnee (double newKneeFactor) noexcept
    {
        kneeFactor = newKneeFactor;
        updateKnee();
    }

    /** Gain reduction in dB for a detector amplitude; a NaN amplitude gives 0. */
    double reductionDb (double amplitude) const noexcept
    {
        // Below the threshold and the knee g is 0 or more, so the result is -0 (see the end);
        // the level in dB need not be computed for such quiet amplitudes.
        if (amplitude < quietAmplitude && ratio >= 1.0)
            return -0.0;

        // An infinite detector would leave an infinite reduction in the followers
        // downstream, which turns into NaN on the next finite sample.
        if (amplitude > std::numeric_limits<double>::max())
            amplitude = std::numeric_limits<double>::max();

        const double levelDb = amplitude < floorAmplitude ? floorDb : 20.0 * maths::log10 (amplitude);
        const double slope = 1.0 - 1.0 / ratio;

        double g;
        if (kneeWidthDb > 0.0 && kneeLowDb < levelDb && levelDb < kneeHighDb)
            g = (levelDb - kneeLowDb) / kneeWidthDb * 0.5 * slope * (kneeLowDb - levelDb);
        else
            g = (thresholdDb - levelDb) * slope;

        // Written so that a NaN g yields no reduction.
        g = g < 0.0 ? g : 0.0;
        return -g;
    }

private:
    void updateKnee() noexcept
    {
        kneeWidthDb = thresholdDb * kneeFactor * -1.0;
        kneeLowDb = thresholdDb - kneeWidthDb * 0.5;
        kneeHighDb = thresholdDb + kneeWidthDb * 0.5;

        // A millionth below the amplitude of the lower bound: the level in dB is then at least
        // 8.7e-6 dB under it, far beyond the rounding of 20 x log10.
        const double lowerDb = std::min (thresholdDb, kneeLowDb);
        quietAmplitude = floorDb <= lowerDb ? maths::pow (10.0, lowerDb / 20.0) * (1.0 - 1.0e-6) : 0.0;
    }
};

/** The linear gain of a reduction of r dB, 10^(-r / 20); exactly 1 for no reduction, which
    needs no power. */
inline double unityOrGainOf (double reductionDb) noexcept
{
    return reductionDb == 0.0 ? 1.0 : maths::pow (10.0, -reductionDb / 20.0);
}

/** Stereo-linked feed-forward compressor: one smoothed gain reduction (dB,
    attack/release through `follower`) applied to both channels, blended with
    the input by a smoothed `mix` (0 dry .. 1 fully compressed). */
class CompressorStereo : public DynamicsGainComputer
{
public:
    double mix = 1.0;
    EnvelopeFollower follower;              // smooths the reduction in dB
    SmootherGeneric<double> mixSmoother;    // 20 ms

    CompressorStereo() noexcept
    {
        mixSmoother.timeMs = 20.0;
        mixSmoother.current = 1.0;
        mixSmoother.update();
    }

    virtual void prepare (double sampleRate)
    {
        follower.setSampleRate (sampleRate);
        mixSmoother.setSampleRate (sampleRate);
    }

    /** Clears the held reduction; the effect chain never calls this. */
    void reset() noexcept { follower.envelope = 0.0; }

    void process (double& left, double& right) noexcept
    {
        const double a = (std::abs (left) + std::abs (right)) * 0.5;
        const double r = follower.process (reductionDb (a));
        const double gain = unityOrGainOf (r);
        const double w = mixSmoother.smooth (mix);

        left = (1.0 - w) * left + w * (gain * left);
        right = (1.0 - w) * right + w * (gain * right);
    }
};

/** Attack/release one-pole smoother for a gain reduction that holds each peak
    for `holdMs` after the reduction starts to fall, then releases from the peak. */
class HoldSmoother
{
public:
    double sampleRate = 44100.0;
    double attackMs = 0.0;    // time while the value rises
    double releaseMs = 0.0;   // time while the value falls
    double holdMs = 0.0;      // hold time at a peak
    double attackCoefficient = 1.0;
    double releaseCoefficient = 1.0;
    int holdSamples = 0;
    double value = 0.0;
    double k = kResidualLog99;   // residual logarithm of the coefficient rule
    int holdCounter = 0;
    double heldValue = 0.0;
    int direction = 0;        // 0 none yet, 1 rising, 2 falling
    bool holding = false;

    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        attackCoefficient = coefficientFor (attackMs);
        releaseCoefficient = coefficientFor (releaseMs);
        updateHoldSamples();
        direction = 0;
        holdCounter = 0;
        heldValue = 0.0;
        holding = false;
    }

    void setAttack (double ms) noexcept
    {
        attackMs = ms;
        attackCoefficient = coefficientFor (attackMs);
    }

    void setRelease (double ms) noexcept
    {
        releaseMs = ms;
        releaseCoefficient = coefficientFor (releaseMs);
    }

    void setHold (double ms) noexcept
    {
        holdMs = ms;
        updateHoldSamples();
    }

    /** Clears the smoothed value and any running hold; settings stay. */
    void reset() noexcept
    {
        value = 0.0;
        heldValue = 0.0;
        holdCounter = 0;
        direction = 0;
        holding = false;
    }

    /** Replaces the target by the smoothed and held value. */
    void step (double& v) noexcept
    {
        const int previousDirection = direction;
        const double old = value;

        if (v > old)
        {
            direction = 1;
            value = (v - old) * attackCoefficient + old;
        }
        else if (v < old)
        {
            direction = 2;
            value = (v - old) * releaseCoefficient + old;
        }

        if (value != 0.0 && std::abs (value) < 2.22507e-308)
            value = 0.0;

        if (! holding && previousDirection == 1 && direction == 2)
        {
            heldValue = old;
            holding = true;
            holdCounter = 0;
        }
        else if (holding && previousDirection == 2 && direction == 1)
        {
            holdCounter = 0;
        }

        if (holding)
        {
            if (value > heldValue)
                heldValue = value;

            v = heldValue;
            ++holdCounter;

            if (holdCounter >= holdSamples)
            {
                value = heldValue;
                heldValue = 0.0;
                holdCounter = 0;
                holding = false;
            }
            return;
        }

        v = value;
    }

private:
    double coefficientFor (double ms) const noexcept
    {
        if (ms == 0.0 || sampleRate == 0.0)
            return 1.0;

        return 1.0 - maths::exp (k / (ms * 0.001 * sampleRate));
    }

    void updateHoldSamples() noexcept
    {
        const double samples = holdMs * 0.001 * sampleRate;
        // Clamped so that odd times or rates never overflow the int.
        if (samples >= (double) INT_MAX)
            holdSamples = INT_MAX;
        else if (samples > 0.0)
            holdSamples = (int) samples;
        else
            holdSamples = 0;
    }
};

/** Ducker: reduces the stereo pair by the level of a key signal (the dry input),
    with unsmoothed settings and a held, attack/release-smoothed reduction. */
class DuckerStereo : public DynamicsGainComputer
{
public:
    double mix = 1.0;
    HoldSmoother holdSmoother;

    virtual void prepare (double sampleRate) { holdSmoother.prepare (sampleRate); }

    /** Clears the held reduction; the effect chain never calls this. */
    void reset() noexcept { holdSmoother.reset(); }

    void process (double& left, double& right, double key) noexcept
    {
        const double a = (std::abs (key) + std::abs (key)) * 0.5;
        double r = reductionDb (a);
        holdSmoother.step (r);
        const double gain = unityOrGainOf (r);

        left = (1.0 - mix) * left + mix * (gain * left);
        right = (1.0 - mix) * right + mix * (gain * right);
    }
};

/** Transient shaper: applies (fast envelope dB - slow envelope dB) x `amount`
    as gain to both channels; positive amounts lift attacks, negative ones tame them. */
class TransientShaper
{
public:
    double amount = 1.0;
    EnvelopeFollower fast;
    EnvelopeFollower slow;
    double floorDb = -96.0;
    double floorAmplitude = maths::pow (10.0, -4.8);

    TransientShaper() noexcept
    {
        fast.residualLog = kResidualLog63;
        fast.setAttack (0.5);
        fast.setRelease (100.0);

        slow.residualLog = kResidualLog63;
        slow.setAttack (10.0);
        slow.setRelease (100.0);
    }

    /** Passes the rate to both followers; their envelopes stay. */
    void prepare (double sampleRate) noexcept
    {
        fast.setSampleRate (sampleRate);
        slow.setSampleRate (sampleRate);
    }

    void reset() noexcept
    {
        fast.envelope = 0.0;
        slow.envelope = 0.0;
    }

    void process (double& left, double& right) noexcept
    {
        double a = (std::abs (left) + std::abs (right)) * 0.5;
        // An infinite level would stick the followers at NaN.
        if (a > std::numeric_limits<double>::max())
            a = std::numeric_limits<double>::max();

        const double fastLevel = fast.process (a);
        const double slowLevel = slow.process (a);

        // Both levels in dB are finite, so with amount 0 the exponent is ±0 and the gain exactly 1.
        const double gain = amount == 0.0 ? 1.0
                                          : maths::pow (10.0, (toDb (fastLevel) - toDb (slowLevel)) * amount / 20.0);

        left = left * gain;
        right = right * gain;
    }

private:
    double toDb (double amplitude) const noexcept
    {
        return amplitude < floorAmplitude ? floorDb : 20.0 * maths::log10 (amplitude);
    }
};

/** The two 20 ms gain smoothers of the echo's left/right alternation
    (`first` for the left channel, `second` for the right), both starting at 0. */
class SmootherPair
{
public:
    SmootherGeneric<double> first;
    SmootherGeneric<double> second;

    SmootherPair() noexcept
    {
        configure (first);
        configure (second);
    }

    /** Passes the rate to both smoothers; their values stay. */
    void prepare (double sampleRate)
    {
        first.setSampleRate (sampleRate);
        second.setSampleRate (sampleRate);
    }

private:
    static void configure (SmootherGeneric<double>& s) noexcept
    {
        s.timeMs = 20.0;
        s.residualLog = kResidualLog99;
        s.current = 0.0;
        s.update();
    }
};
