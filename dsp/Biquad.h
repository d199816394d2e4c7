#pragma once

#include "dsp/Lanes.h"
#include "dsp/Maths.h"

#include <cmath>

/** Normalised second-order filter coefficients: peaking, low/high shelf, low-pass and
    high-pass responses, all from one calculation. b0..b2, a1, a2 are divided by a0;
    a0 keeps its raw value and is never read while filtering. */
struct BiquadCoefficients
{
    static constexpr int kPeak = 0;
    static constexpr int kLowShelf = 1;
    static constexpr int kHighShelf = 2;
    static constexpr int kLowPass = 3;
    static constexpr int kHighPass = 4;

    static constexpr double kTwoPi = 6.28318530718;
    /** Natural log of 2 rounded to single precision, as the bandwidth mapping uses it. */
    static constexpr double kLn2 = static_cast<double> (0.693147180559945309f);
    /** Highest usable frequency as a fraction of the sample rate; higher requests are
        pulled down to it, because above the Nyquist frequency every response turns unstable. */
    static constexpr double kMaxFrequencyRatio = 0.49;

    double a0 = 0, a1 = 0, a2 = 0, b0 = 0, b1 = 0, b2 = 0;

    /** Coefficients for a filter type (0..4), frequency in Hz, q (bandwidth reciprocal in
        octaves for peak/low-pass/high-pass, shelf slope 0.2..12 for the shelves), gain in dB
        (shelves and peak only) and sample rate in Hz. A type outside 0..4 or settings that
        give no finite filter (q <= 0 for peak/pass types, a bad sample rate, NaN) return all
        zeros, a filter that outputs silence. */
    static BiquadCoefficients compute (int type, double frequency, double q, double gainDb, double sampleRate) noexcept
    {
        BiquadCoefficients k;

        if (type < kPeak || type > kHighPass || ! (sampleRate > 0.0))
            return k;

        if (frequency > sampleRate * kMaxFrequencyRatio)
            frequency = sampleRate * kMaxFrequencyRatio;
        if (frequency < 0.0)
            frequency = 0.0;

        const double w0 = frequency * kTwoPi / sampleRate;
        const double c = maths::cos (w0);
        const double sn = maths::sin (w0);

        if (type == kPeak || type == kLowPass || type == kHighPass)
        {
            if (! (q > 0.0))
                return BiquadCoefficients {};

            const double qe = 1.0 / (2.0 * maths::sinh (kLn2 * 0.5 * (1.0 / q)));
            const double alpha = sn / (2.0 * qe);

            if (type == kPeak)
            {
                const double A = maths::pow (10.0, gainDb / 40.0);
                k.b0 = 1.0 + alpha * A;
                k.b1 = -2.0 * c;
                k.b2 = 1.0 - alpha * A;
                k.a0 = 1.0 + alpha / A;
                k.a1 = -2.0 * c;
                k.a2 = 1.0 - alpha / A;
            }
            else
            {
                if (type == kLowPass)
                {
                    k.b0 = (1.0 - c) * 0.5;
                    k.b1 = 1.0 - c;
                    k.b2 = (1.0 - c) * 0.5;
                }
                else
                {
                    k.b0 = (1.0 + c) * 0.5;
                    k.b1 = -(1.0 + c);
                    k.b2 = (1.0 + c) * 0.5;
                }

                k.a0 = 1.0 + alpha;
                k.a1 = -2.0 * c;
                k.a2 = 1.0 - alpha;
            }
        }
        else
        {
            const double A = maths::pow (10.0, gainDb / 40.0);
            // The shelf slope runs linearly from 0.3 to 1.5 octaves as q goes from 0.2 to 12.
            const double s = (q - 0.2) / 11.8 * 1.2 + 0.3;
            const double qs = 1.0 / (2.0 * maths::sinh (kLn2 * 0.5 * (1.0 / s)));
            const double aSum = A + 1.0 / A;
            const double invS = ((1.0 / qs) * (1.0 / qs) - 2.0) / aSum + 1.0;
            const double alpha = std::sqrt (aSum * (invS - 1.0) + 2.0) * (sn * 0.5);
            const double r = alpha * 2.0 * std::sqrt (A);

            if (type == kLowShelf)
            {
                k.b0 = A * ((A + 1.0) - (A - 1.0) * c + r);
                k.b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * c);
                k.b2 = A * ((A + 1.0) - (A - 1.0) * c - r);
                k.a0 = (A + 1.0) + (A - 1.0) * c + r;
                k.a1 = -2.0 * ((A - 1.0) + (A + 1.0) * c);
                k.a2 = (A + 1.0) + (A - 1.0) * c - r;
            }
            else
            {
                k.b0 = A * ((A + 1.0) + (A - 1.0) * c + r);
                k.b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c);
                k.b2 = A * ((A + 1.0) + (A - 1.0) * c - r);
                k.a0 = (A + 1.0) - (A - 1.0) * c + r;
                k.a1 = 2.0 * ((A - 1.0) - (A + 1.0) * c);
                k.a2 = (A + 1.0) - (A - 1.0) * c - r;
            }
        }

        k.b0 /= k.a0;
        k.b1 /= k.a0;
        k.b2 /= k.a0;
        k.a1 /= k.a0;
        k.a2 /= k.a0;

        if (! (std::isfinite (k.b0) && std::isfinite (k.b1) && std::isfinite (k.b2)
               && std::isfinite (k.a1) && std::isfinite (k.a2)))
            return BiquadCoefficients {};

        return k;
    }
};

/** One channel of a second-order filter in direct form I: coefficients plus the last two
    inputs and outputs. */
struct BiquadSection
{
    BiquadCoefficients coefficients;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    /** Filters one sample in place. A non-finite result clears the memory and gives 0,
        so one bad sample cannot silence the filter for good. */
    void process (double& sample) noexcept
    {
        const BiquadCoefficients& k = coefficients;
        const double x = sample;
        double y = k.b1 * x1 + k.b0 * x;
        y += k.b2 * x2;
        y -= k.a1 * y1;
        y -= k.a2 * y2;
        store (x, y, sample);
    }

    /** Takes the input x and the result y into the memory and gives y, or clears the memory
        and gives 0 if y is not finite. */
    void store (double x, double y, double& sample) noexcept
    {
        if (! std::isfinite (y))
        {
            reset();
            sample = 0.0;
            return;
        }

        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        sample = y;
    }

    /** Clears the filter memory; the coefficients stay. */
    void reset() noexcept
    {
        x1 = x2 = y1 = y2 = 0.0;
    }
};

/** The settings a filter's owner writes before calling update(). */
struct BiquadSettings
{
    double sampleRate = 44100.0;  // Hz
    double frequency = 1000.0;    // centre, corner or shelf frequency in Hz
    double q = 0.5;               // bandwidth reciprocal in octaves, or shelf slope for the shelves
    double gainDb = 0.0;          // peak and shelf gain in dB
    int type = BiquadCoefficients::kLowPass;

    BiquadCoefficients computeCoefficients() const noexcept
    {
        return BiquadCoefficients::compute (type, frequency, q, gainDb, sampleRate);
    }
};

/** Single-channel second-order filter (peak, shelves, low-pass, high-pass). */
class BiquadMono : public BiquadSettings
{
public:
    BiquadSection section;

    /** Stores the rate, clears the memory and recomputes the coefficients. */
    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        section.reset();
        update();
    }

    /** Recomputes the coefficients from the parameters; the memory keeps running. */
    void update() noexcept
    {
        section.coefficients = computeCoefficients();
    }

    void setType (int newType) noexcept            { type = newType; update(); }
    void setFrequency (double newFrequency) noexcept { frequency = newFrequency; update(); }
    void setQ (double newQ) noexcept                { q = newQ; update(); }
    void setGainDb (double newGainDb) noexcept      { gainDb = newGainDb; update(); }

    void reset() noexcept { section.reset(); }

    void process (double& sample) noexcept { section.process (sample); }
};

/** Left/right pair of second-order filters sharing one set of parameters; each channel
    keeps its own memory. */
class BiquadStereo : public BiquadSettings
{
public:
    BiquadSection left;
    BiquadSection right;

    /** Stores the rate, clears both channels' memory and recomputes the coefficients. */
    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        reset();
        update();
    }

    /** Recomputes the coefficients from the public parameters into both channels; the memory
        keeps running. Call after writing frequency, q, gainDb or type. */
    void update() noexcept
    {
        const BiquadCoefficients k = computeCoefficients();
        left.coefficients = k;
        right.coefficients = k;
    }

    void reset() noexcept
    {
        left.reset();
        right.reset();
    }

    void process (double& leftSample, double& rightSample) noexcept
    {
        left.process (leftSample);
        right.process (rightSample);
    }

    /** process on n stereo samples in place (left in the first lane of each), two-wide: each
        lane computes exactly what its channel's section computes, and the memory of both stays
        in registers through the block. */
    void processBlock (Lanes* samples, int n) noexcept
    {
        const BiquadCoefficients& l = left.coefficients;
        const BiquadCoefficients& r = right.coefficients;
        const Lanes b0 { l.b0, r.b0 }, b1 { l.b1, r.b1 }, b2 { l.b2, r.b2 }, a1 { l.a1, r.a1 }, a2 { l.a2, r.a2 };
        Lanes x1 { left.x1, right.x1 }, x2 { left.x2, right.x2 }, y1 { left.y1, right.y1 }, y2 { left.y2, right.y2 };

        for (int i = 0; i < n; ++i)
        {
            const Lanes x = samples[i];
            Lanes y = b1 * x1 + b0 * x;
            y += b2 * x2;
            y -= a1 * y1;
            y -= a2 * y2;

            if (! lanes::finite (y))
            {
                // A non-finite result clears its channel's memory, as BiquadSection::store does.
                storeMemory (x1, x2, y1, y2);
                double outLeft, outRight;
                left.store (x[0], y[0], outLeft);
                right.store (x[1], y[1], outRight);
                samples[i] = Lanes { outLeft, outRight };
                x1 = Lanes { left.x1, right.x1 };
                x2 = Lanes { left.x2, right.x2 };
                y1 = Lanes { left.y1, right.y1 };
                y2 = Lanes { left.y2, right.y2 };
                continue;
            }

            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            samples[i] = y;
        }

        storeMemory (x1, x2, y1, y2);
    }

private:
    void storeMemory (Lanes x1, Lanes x2, Lanes y1, Lanes y2) noexcept
    {
        left.x1 = x1[0];
        right.x1 = x1[1];
        left.x2 = x2[0];
        right.x2 = x2[1];
        left.y1 = y1[0];
        right.y1 = y1[1];
        left.y2 = y2[0];
        right.y2 = y2[1];
    }
};
