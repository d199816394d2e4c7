#pragma once

#include "dsp/Maths.h"

#include <array>
#include <cmath>

/** One normalised second-order low- or high-pass stage of a Butterworth cascade, direct form I. */
struct CascadeSection
{
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    /** Sets the coefficients of a low-pass (or high-pass) at frequency Hz with quality q.
        Frequencies above 0.49 x sampleRate are pulled down to it (above the Nyquist
        frequency the stage turns unstable); settings that give no finite stage (a bad sample
        rate, q <= 0, NaN) give all-zero coefficients, a stage that outputs silence. */
    void setCoefficients (bool highPass, double frequency, double q, double sampleRate) noexcept
    {
        constexpr double kTwoPi = 6.28318530718;
        constexpr double kMaxFrequencyRatio = 0.49;

        b0 = b1 = b2 = a1 = a2 = 0.0;

        if (! (sampleRate > 0.0) || ! (q > 0.0))
            return;

        if (frequency > sampleRate * kMaxFrequencyRatio)
            frequency = sampleRate * kMaxFrequencyRatio;
        if (frequency < 0.0)
            frequency = 0.0;

        const double w = frequency * kTwoPi / sampleRate;
        const double alpha = maths::sin (w) / (2.0 * q);
        const double beta = 0.5 * (1.0 - alpha) / (1.0 + alpha);
        const double gamma = (0.5 + beta) * maths::cos (w);
        const double e = highPass ? 0.5 + beta + gamma : 0.5 + beta - gamma;

        const double nb0 = e * 0.5;
        const double nb1 = highPass ? -e : e;
        const double na1 = -2.0 * gamma;
        const double na2 = 2.0 * beta;

        if (! (std::isfinite (nb0) && std::isfinite (nb1) && std::isfinite (na1) && std::isfinite (na2)))
            return;

        b0 = nb0;
        b1 = nb1;
        b2 = nb0;
        a1 = na1;
        a2 = na2;
    }

    /** Filters one sample in place. A non-finite result clears the memory and gives 0. */
    void process (double& sample) noexcept
    {
        const double x = sample;
        const double y = ((b1 * x1 + b0 * x) + b2 * x2) - a1 * y1 - a2 * y2;

        if (! std::isfinite (y))
        {
            reset();
            sample = 0.0;
            return;
        }

        y2 = y1;
        y1 = y;
        x2 = x1;
        x1 = x;
        sample = y;
    }

    void reset() noexcept
    {
        x1 = x2 = y1 = y2 = 0.0;
    }
};

/** Two-channel Linkwitz-Riley low- or high-pass of order 2, 4, 8 or 16: each Butterworth
    stage runs twice, so the slope is doubled and the corner sits 6 dB down. */
class ButterworthCascade
{
public:
    static constexpr int kLowPass = 0;
    static constexpr int kHighPass = 1;
    static constexpr int kMaxOrderIndex = 3;
    static constexpr int kSectionsPerChannel = 8;

    double sampleRate = 44100.0;  // Hz
    double frequency = 1000.0;    // cut-off in Hz
    int type = kLowPass;
    int orderIndex = 0;           // 0..3: response order 2, 4, 8, 16
    /** Sections 0..7 filter the first channel, 8..15 the second. */
    std::array<CascadeSection, 2 * kSectionsPerChannel> sections {};

    ButterworthCascade() noexcept
    {
        update();
    }

    /** Stores the rate, clears the memory and recomputes the coefficients. */
    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        reset();
        update();
    }

    /** Recomputes the used sections of both channels from frequency, type, orderIndex and
        sampleRate; the memory keeps running. A negative orderIndex computes nothing and an
        index above 3 acts as 3. */
    void update() noexcept
    {
        constexpr double kPi = 3.14159265359;

        if (orderIndex < 0)
            return;

        const int index = orderIndex > kMaxOrderIndex ? kMaxOrderIndex : orderIndex;
        std::array<double, kSectionsPerChannel> qs {};

        switch (index)
        {
            case 0:
                qs[0] = 0.5;
                break;
            case 1:
                qs[0] = qs[1] = std::sqrt (0.5);
                break;
            case 2:
                qs[0] = qs[1] = butterworthQ (kPi / 8.0);
                qs[2] = qs[3] = butterworthQ (3.0 * kPi / 8.0);
                break;
            default:
                for (int k = 0; k < 4; ++k)
                    qs[(size_t) (2 * k)] = qs[(size_t) (2 * k + 1)] = butterworthQ ((2 * k + 1) * kPi / 16.0);
                break;
        }

        const int n = 1 << index;

        for (int i = 0; i < n; ++i)
        {
            sections[(size_t) i].setCoefficients (type == kHighPass, frequency, qs[(size_t) i], sampleRate);
            sections[(size_t) (kSectionsPerChannel + i)].setCoefficients (type == kHighPass, frequency, qs[(size_t) i], sampleRate);
        }
    }

    /** Clears the memory of all sixteen sections. */
    void reset() noexcept
    {
        for (auto& s : sections)
            s.reset();
    }

    /** Filters the two channels in place through the sections of the current order. */
    void process (double& first, double& second) noexcept
    {
        const int n = sectionsPerChannel();

        for (int i = 0; i < n; ++i)
            sections[(size_t) i].process (first);

        for (int i = 0; i < n; ++i)
            sections[(size_t) (kSectionsPerChannel + i)].process (second);
    }

    /** 2^orderIndex sections per channel; 0 for a negative index, 8 at most. */
    int sectionsPerChannel() const noexcept
    {
        if (orderIndex < 0)
            return 0;
        return 1 << (orderIndex > kMaxOrderIndex ? kMaxOrderIndex : orderIndex);
    }

private:
    /** Quality of the Butterworth pole pair at angle theta from the negative real axis. */
    static double butterworthQ (double theta) noexcept
    {
        return 1.0 / (2.0 * maths::cos (theta));
    }
};

/** The four outputs of a band split: low and high band, left and right. */
struct CrossoverBands
{
    double lowLeft = 0, lowRight = 0, highLeft = 0, highRight = 0;
};

/** Splits a stereo signal into a low and a high band with matched Linkwitz-Riley cascades;
    with the right polarity of the high band the two add back to a flat magnitude. */
class CrossoverPair
{
public:
    int highInPhase = 1;  // nonzero: high band keeps its polarity; 0: high band inverted
    ButterworthCascade lowBand;
    ButterworthCascade highBand;

    CrossoverPair() noexcept
    {
        configure (lowBand, ButterworthCascade::kLowPass);
        configure (highBand, ButterworthCascade::kHighPass);
    }

    /** Stores the rate in both bands, clears them and recomputes their coefficients. */
    void prepare (double sampleRate) noexcept
    {
        lowBand.prepare (sampleRate);
        highBand.prepare (sampleRate);
    }

    void reset() noexcept
    {
        lowBand.reset();
        highBand.reset();
    }

    /** Low band and (polarity-adjusted) high band of one stereo sample. */
    CrossoverBands split (double left, double right) noexcept
    {
        CrossoverBands bands;
        bands.lowLeft = left;
        bands.lowRight = right;
        lowBand.process (bands.lowLeft, bands.lowRight);

        bands.highLeft = left;
        bands.highRight = right;
        highBand.process (bands.highLeft, bands.highRight);

        const double polarity = highInPhase != 0 ? 1.0 : -1.0;
        bands.highLeft *= polarity;
        bands.highRight *= polarity;
        return bands;
    }

private:
    static void configure (ButterworthCascade& band, int bandType) noexcept
    {
        band.type = bandType;
        band.update();
        band.orderIndex = 1;
        band.update();
        band.frequency = 1000.0;
        band.update();
    }
};
