#pragma once

#include "dsp/Delay.h"
#include "dsp/Maths.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

/** Settings interface shared by the space's reverbs. Instances are held by value,
    never deleted through this interface. */
class ReverbApi
{
public:
    virtual void prepare (double sampleRate) = 0;
    /** One stereo sample in place: dry in, reverb out. */
    virtual void process (double& left, double& right) noexcept = 0;
    /** Ring gain between consecutive pairs, in percent. */
    virtual void setFeedback (double percent) noexcept = 0;
    /** Line-time scale: 0 % = x0.2, 50 % = x1, 100 % = x5. */
    virtual void setSize (double percent) noexcept = 0;
    /** Damping of highs, cutoff in Hz. */
    virtual void setLowpass (double cutoffHz) noexcept = 0;
    /** Damping of lows, cutoff in Hz. */
    virtual void setHighpass (double cutoffHz) noexcept = 0;
    /** Peak-to-peak swing of every all-pass delay, in ms. */
    virtual void setModDepth (double depthMs) noexcept = 0;
    /** All-pass modulation rate in Hz. */
    virtual void setModRate (double rateHz) noexcept = 0;

protected:
    ~ReverbApi() = default;
};

/** First-order low-pass or high-pass that damps the signal circulating in a reverb line. */
class ReverbOnePole
{
public:
    /** Keeps the filter stable when a cutoff lies at or above the Nyquist frequency
        (a sample rate below twice the cutoff): cutoffs are held at 0.49 x sample rate. */
    static constexpr double kMaxCutoffRatio = 0.49;

    double sampleRate = 44100.0;
    double cutoff = 1000.0;   // Hz
    double a0 = 0.0;
    double a1 = 0.0;
    double b1 = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;

    explicit ReverbOnePole (bool isHighPass, double cutoffHz = 1000.0) noexcept
        : highPass (isHighPass)
    {
        setCutoff (cutoffHz);
    }

    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        reset();
        updateCoefficients();
    }

    void setCutoff (double cutoffHz) noexcept
    {
        cutoff = cutoffHz;
        updateCoefficients();
    }

    void reset() noexcept
    {
        x1 = 0.0;
        y1 = 0.0;
    }

    void process (double& x) noexcept
    {
        const double y = a0 * x + a1 * x1 - b1 * y1;
        x1 = x;
        y1 = y;
        x = y;
    }

    bool isHighPass() const noexcept { return highPass; }

private:
    bool highPass;

    void updateCoefficients() noexcept
    {
        if (! (sampleRate > 0.0))
        {
            a0 = a1 = b1 = 0.0;   // no usable rate: silence rather than NaN
            return;
        }

        // NaN and negative cutoffs fall to 0 Hz.
        const double f = cutoff > 0.0 ? std::min (cutoff, kMaxCutoffRatio * sampleRate) : 0.0;
        const double w = f * 6.28318530718 / sampleRate;
        const double c = maths::cos (w) / (1.0 + maths::sin (w));
        b1 = -c;

        if (highPass)
        {
            a0 = (1.0 + c) / 2.0;
            a1 = -(1.0 + c) / 2.0;
        }
        else
        {
            a0 = (1.0 - c) / 2.0;
            a1 = a0;
        }
    }
};

/** One reverb line: two modulated all-passes, a plain delay, then high-pass and low-pass damping. */
class ReverbLine
{
public:
    static constexpr double kAllPassGain = -0.71;

    AllPass3Detuned<1000> allPass1;
    AllPass3Detuned<1000> allPass2;
    FloatDelay delay;
    ReverbOnePole lowPass { false, 20000.0 };
    ReverbOnePole highPass { true, 20.0 };
    std::array<double, 3> baseTimes { { 10.0, 15.0, 7.0 } };   // ms: allPass1, allPass2, delay
    double scale = 1.0;

    ReverbLine() noexcept
    {
        allPass1.gain = kAllPassGain;
        allPass2.gain = kAllPassGain;
    }

    void prepare (double sampleRate)
    {
        allPass1.prepare (sampleRate);
        allPass2.prepare (sampleRate);
        delay.prepare (sampleRate);
        lowPass.prepare (sampleRate);
        highPass.prepare (sampleRate);
    }

    /** Sets the LFO phase of both all-passes as a fraction of the LFO period. */
    void setPhaseFraction (double fraction) noexcept
    {
        allPass1.lfo.phaseOffset = fraction * allPass1.lfo.period;
        allPass2.lfo.phaseOffset = fraction * allPass2.lfo.period;
    }

    void setBaseTimes (double allPass1Ms, double allPass2Ms, double delayMs) noexcept
    {
        baseTimes = { { allPass1Ms, allPass2Ms, delayMs } };
        updateTimes();
    }

    void setScale (double newScale) noexcept
    {
        scale = newScale;
        updateTimes();
    }

    void process (double& x) noexcept
    {
        allPass1.process (x);
        allPass2.process (x);
        delay.process (x);
        highPass.process (x);
        lowPass.process (x);
    }

    void reset() noexcept
    {
        allPass1.reset();
        allPass2.reset();
        delay.reset();
        lowPass.reset();
        highPass.reset();
    }

private:
    void updateTimes() noexcept
    {
        allPass1.delayMs = scale * baseTimes[0];
        allPass2.delayMs = scale * baseTimes[1];
        delay.setDelay (scale * baseTimes[2]);
    }
};

/** The space's reverb: a ring of sixteen modulated all-pass lines in eight left/right pairs.
    Within one sample the signal runs serially through every pair, scaled by the ring
    feedback at each link and changing sides at pairs 0, 2, 4 and 6; the last pair feeds
    the first one on the next sample. The output is the plain sum of the enabled pairs. */
class ReverbAPL final : public ReverbApi
{
public:
    static constexpr int kNumPairs = 8;
    static constexpr int kNumLines = 2 * kNumPairs;
    /** Dry samples are limited to this magnitude (infinities included; NaN becomes 0) so
        that a corrupt input cannot poison the ring. */
    static constexpr double kInputLimit = 1.0e6;

    std::array<ReverbLine, kNumLines> lines;   // 0-7 left line of pairs 0-7, 8-15 right line
    int activePairs = kNumPairs;               // 1 to 8
    double lastLeft = 0.0;                     // left output of the last active pair, one sample old
    double lastRight = 0.0;
    double feedback = 0.0;                     // plain factor
    std::array<bool, kNumPairs> inputEnabled { { true, true, true, true, true, true, true, true } };
    std::array<bool, kNumPairs> outputEnabled { { true, true, true, true, true, true, true, true } };

    ReverbAPL() noexcept
    {
        // All-pass 1 / all-pass 2 / line delay base times in ms, per pair.
        static constexpr double leftTimes[kNumPairs][3] = {
            { 13.309, 23.117, 49.711 }, { 15.193, 27.103, 51.109 },
            { 17.707, 31.307, 53.309 }, { 19.709, 31.907, 59.333 },
            { 21.997, 33.107, 63.311 }, { 25.903, 35.107, 69.313 },
            { 27.241, 37.307, 71.387 }, { 33.203, 39.301, 75.307 } };
        static constexpr double rightTimes[kNumPairs][3] = {
            { 15.101, 21.911, 51.307 }, { 17.107, 25.903, 55.313 },
            { 19.913, 29.101, 57.301 }, { 21.961, 31.121, 63.311 },
            { 23.719, 31.721, 67.307 }, { 27.701, 31.907, 71.317 },
            { 29.917, 33.703, 73.709 }, { 32.051, 35.729, 71.707 } };

        for (int k = 0; k < kNumPairs; ++k)
        {
            // Interleaved, evenly spaced LFO phases: left k at 2k/16, right k at (2k+1)/16.
            leftLine (k).setPhaseFraction ((2.0 * k) / 16.0);
            rightLine (k).setPhaseFraction ((2.0 * k + 1.0) / 16.0);
            leftLine (k).setBaseTimes (leftTimes[k][0], leftTimes[k][1], leftTimes[k][2]);
            rightLine (k).setBaseTimes (rightTimes[k][0], rightTimes[k][1], rightTimes[k][2]);
        }

        for (auto& line : lines)
            line.setScale (1.0);
    }

    ReverbLine& leftLine (int pair) noexcept { return lines[(size_t) pair]; }
    ReverbLine& rightLine (int pair) noexcept { return lines[(size_t) (pair + kNumPairs)]; }

    void prepare (double sampleRate) override
    {
        for (int k = 0; k < kNumPairs; ++k)
        {
            leftLine (k).prepare (sampleRate);
            rightLine (k).prepare (sampleRate);
        }
    }

    void process (double& left, double& right) noexcept override
    {
        const int n = std::clamp (activePairs, 1, kNumPairs);
        const double inL = limitInput (left);
        const double inR = limitInput (right);

        double outL[kNumPairs] = {};
        double outR[kNumPairs] = {};
        double sumL = 0.0;
        double sumR = 0.0;

        for (int i = 0; i < n; ++i)
        {
            const double dL = inputEnabled[(size_t) i] ? inL : 0.0;
            const double dR = inputEnabled[(size_t) i] ? inR : 0.0;

            double rL, rR;

            if (i == 0)
            {
                rL = lastRight;
                rR = lastLeft;
            }
            else if ((i & 1) == 0)
            {
                rL = outR[i - 1];
                rR = outL[i - 1];
            }
            else
            {
                rL = outL[i - 1];
                rR = outR[i - 1];
            }

            outL[i] = rL * feedback + dL;
            leftLine (i).process (outL[i]);
            outR[i] = rR * feedback + dR;
            rightLine (i).process (outR[i]);

            if (outputEnabled[(size_t) i])
            {
                sumL += outL[i];
                sumR += outR[i];
            }
        }

        lastLeft = outL[n - 1];
        lastRight = outR[n - 1];
        left = sumL;
        right = sumR;
    }

    void setFeedback (double percent) noexcept override
    {
        feedback = percent / 100.0;
    }

    void setSize (double percent) noexcept override
    {
        const double scale = 0.2 * maths::pow (25.0, percent / 100.0);

        for (auto& line : lines)
            line.setScale (scale);
    }

    void setLowpass (double cutoffHz) noexcept override
    {
        for (auto& line : lines)
            line.lowPass.setCutoff (cutoffHz);
    }

    void setHighpass (double cutoffHz) noexcept override
    {
        for (auto& line : lines)
            line.highPass.setCutoff (cutoffHz);
    }

    void setModDepth (double depthMs) noexcept override
    {
        for (auto& line : lines)
        {
            line.allPass1.depthMs = depthMs;
            line.allPass2.depthMs = depthMs;
        }
    }

    void setModRate (double rateHz) noexcept override
    {
        for (auto& line : lines)
        {
            line.allPass1.lfo.setRate (rateHz);
            line.allPass2.lfo.setRate (rateHz);
        }
    }

    /** Clears every line's memory and the ring; settings, positions and LFO phases stay. */
    void reset() noexcept
    {
        for (auto& line : lines)
            line.reset();

        lastLeft = 0.0;
        lastRight = 0.0;
    }

    /** An upper bound, in seconds, on how long the ring goes on sounding after its input
        stops before it has fallen by fallDb. The signal loses the feedback once per link, and
        a trip round the ring passes one line of every active pair, so a link takes on average
        no longer than the mean of the longer line of each pair (all-passes at the top of their
        swing); on top of that the all-passes ring down on their own at their gain. Infinite
        when the ring cannot decay. */
    double tailSeconds (double fallDb) const noexcept
    {
        const int n = std::clamp (activePairs, 1, kNumPairs);
        double ringMs = 0.0;
        double longestAllPassesMs = 0.0;

        for (int k = 0; k < n; ++k)
        {
            double longerLineMs = 0.0;

            for (const auto* line : { &lines[(size_t) k], &lines[(size_t) (k + kNumPairs)] })
            {
                const double allPassesMs = line->allPass1.delayMs + line->allPass2.delayMs
                                         + line->allPass1.depthMs + line->allPass2.depthMs;
                longestAllPassesMs = std::max (longestAllPassesMs, allPassesMs);
                longerLineMs = std::max (longerLineMs, allPassesMs + line->scale * line->baseTimes[2]);
            }

            ringMs += longerLineMs;
        }

        const double g = std::abs (feedback);
        if (! (g < 1.0))
            return std::numeric_limits<double>::infinity();

        const double links = g > 0.0 ? fallDb / (-20.0 * maths::log10 (g)) : 0.0;
        const double allPassRingDowns = fallDb / (-20.0 * maths::log10 (-ReverbLine::kAllPassGain));
        return (ringMs / n * (links + 1.0) + longestAllPassesMs * allPassRingDowns) * 0.001;
    }

private:
    static double limitInput (double x) noexcept
    {
        if (! (std::abs (x) <= kInputLimit))
            return std::isnan (x) ? 0.0 : std::copysign (kInputLimit, x);

        return x;
    }
};
