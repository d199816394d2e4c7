#pragma once

#include "dsp/Delay.h"
#include "dsp/Lanes.h"
#include "dsp/Maths.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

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

/** One reverb line: two modulated all-passes, a plain delay, then high-pass and low-pass damping.
    The ring (ReverbAPL) runs the line together with the other line of its pair, two-wide, and
    keeps the memory of both: the line holds the settings of its blocks and its oscillator.
    Both all-passes sweep with allPass1's oscillator: the two oscillators have the same rate,
    offset and phase, so the second would only repeat the first one's values. The blocks are
    prepared without memory of their own, so their buffers, positions and filter memories, and
    allPass2's oscillator phase, stay unused in the ring. */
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

    /** Takes the rate in every block (oscillator increments, filter coefficients); the blocks
        get no memory of their own. */
    void prepare (double sampleRate)
    {
        allPass1.prepareForLength (sampleRate, 0);
        allPass2.prepareForLength (sampleRate, 0);
        delay.prepare (sampleRate, 0);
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

private:
    void updateTimes() noexcept
    {
        allPass1.delayMs = scale * baseTimes[0];
        allPass2.delayMs = scale * baseTimes[1];
        delay.setDelay (scale * baseTimes[2]);
    }
};

/** Memory and running state of the two lines of one ring pair, two-wide. Each buffer holds the
    left line's sample and the right line's side by side at every position, and holds every
    position twice (at p and at p + length), so that a read up to `length` positions behind
    the write position never wraps. */
struct ReverbPairMemory
{
    std::vector<float> allPass1, allPass2, delay;
    Lanes highPassIn {}, highPassOut {};   // x1 and y1 of both lines' high-pass
    Lanes lowPassIn {}, lowPassOut {};     // x1 and y1 of both lines' low-pass
    int delayWhole[2] {};                  // each line delay in whole samples (FloatDelay::setDelay)
    Lanes delayFrac {};                    // and its fraction

    void allocate (int allPassLength, int delayLength)
    {
        allPass1.assign ((size_t) (4 * allPassLength), 0.0f);
        allPass2.assign ((size_t) (4 * allPassLength), 0.0f);
        delay.assign ((size_t) (4 * delayLength), 0.0f);
        clearFilters();
    }

    void clear() noexcept
    {
        std::fill (allPass1.begin(), allPass1.end(), 0.0f);
        std::fill (allPass2.begin(), allPass2.end(), 0.0f);
        std::fill (delay.begin(), delay.end(), 0.0f);
        clearFilters();
    }

    void clearFilters() noexcept
    {
        highPassIn = highPassOut = lowPassIn = lowPassOut = Lanes {};
    }
};

/** The space's reverb: a ring of sixteen modulated all-pass lines in eight left/right pairs.
    Within one sample the signal runs serially through every pair, scaled by the ring
    feedback at each link and changing sides at pairs 0, 2, 4 and 6; the last pair feeds
    the first one on the next sample. The output is the plain sum of the enabled pairs.
    The two lines of a pair are independent of each other, so they run side by side, two-wide
    (Lanes: the left line in the first lane, the right line in the second), each lane computing
    exactly what its line computes alone. Every line writes its memory at the same position,
    and the line times reach the ring through setSize. (A pair that activePairs leaves out keeps
    its memory but not its place in it; this engine always runs all eight.) */
class ReverbAPL final : public ReverbApi
{
public:
    static constexpr int kNumPairs = 8;
    static constexpr int kNumLines = 2 * kNumPairs;
    /** Dry samples are limited to this magnitude (infinities included; NaN becomes 0) so
        that a corrupt input cannot poison the ring. */
    static constexpr double kInputLimit = 1.0e6;
    /** Room the line memory keeps beyond the longest delay it must hold, in ms. */
    static constexpr double kMemoryMarginMs = 2.0;

    std::array<ReverbLine, kNumLines> lines;   // 0-7 left line of pairs 0-7, 8-15 right line
    int activePairs = kNumPairs;               // 1 to 8
    double lastLeft = 0.0;                     // left output of the last active pair, one sample old
    double lastRight = 0.0;
    double feedback = 0.0;                     // plain factor
    std::array<bool, kNumPairs> inputEnabled { { true, true, true, true, true, true, true, true } };
    std::array<bool, kNumPairs> outputEnabled { { true, true, true, true, true, true, true, true } };
    /** The largest size (percent, as setSize takes it) and the deepest modulation (ms, as
        setModDepth takes it) the lines must have memory for; prepare sizes the memory from
        them. By default the whole range of setSize and 7 ms; an owner that never asks for more
        may lower them before prepare. Longer delays are held at the end of the memory. */
    double largestSizePercent = 100.0;
    double deepestModulationMs = 7.0;
    std::array<ReverbPairMemory, kNumPairs> pairs;
    int allPassLength = 0;     // positions in each all-pass buffer; 0 until prepared
    int delayLength = 0;       // positions in each line delay buffer
    int allPassWrite = 0;      // where the all-passes write this sample
    int delayWrite = 0;        // where the line delays write this sample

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

    /** Line-time scale for a size in percent: 0.2 x 25^(percent / 100). */
    static double scaleForSize (double percent) noexcept
    {
        return 0.2 * maths::pow (25.0, percent / 100.0);
    }

    /** The longest all-pass delay the memory must hold, in ms: the longest all-pass time at the
        largest size plus half the deepest modulation. */
    double longestAllPassMs() const noexcept
    {
        const double scale = scaleForSize (largestSizePercent);
        double longest = 0.0;

        for (const auto& line : lines)
            longest = std::max ({ longest, scale * line.baseTimes[0], scale * line.baseTimes[1] });

        return longest + 0.5 * deepestModulationMs;
    }

    /** The longest line delay the memory must hold, in ms (at the largest size). */
    double longestDelayMs() const noexcept
    {
        const double scale = scaleForSize (largestSizePercent);
        double longest = 0.0;

        for (const auto& line : lines)
            longest = std::max (longest, scale * line.baseTimes[2]);

        return longest;
    }

    /** Memory positions that hold `ms` plus the margin at `sampleRate`; never more than the
        one second the lines are specified with. */
    static int memoryLength (double sampleRate, double ms) noexcept
    {
        const double needed = std::ceil ((ms + kMemoryMarginMs) * 0.001 * sampleRate);
        const int oneSecond = DelayLineSupport::memoryLength (sampleRate, 1.0);

        if (! (needed < (double) oneSecond))
            return oneSecond;

        return needed > 0.0 ? (int) needed : 0;
    }

    void prepare (double sampleRate) override
    {
        const int newAllPassLength = memoryLength (sampleRate, longestAllPassMs());
        const int newDelayLength = memoryLength (sampleRate, longestDelayMs());

        for (auto& pair : pairs)
            pair.allocate (newAllPassLength, newDelayLength);

        for (int k = 0; k < kNumPairs; ++k)
        {
            leftLine (k).prepare (sampleRate);
            rightLine (k).prepare (sampleRate);
        }

        allPassLength = newAllPassLength;
        delayLength = newDelayLength;
        allPassWrite = 0;
        delayWrite = 0;
        ringRate = sampleRate;
        samplesPerMs = sampleRate * 0.001;
        longestAllPassDelay = allPassLength > 0 ? std::nextafter ((double) allPassLength, 0.0) : 0.0;
        placeLineDelays();
    }

    void process (double& left, double& right) noexcept override
    {
        const int n = std::clamp (activePairs, 1, kNumPairs);
        const Lanes in { limitInput (left), limitInput (right) };
        const Lanes ringGain { feedback, feedback };
        const Positions at = positions();
        Lanes out { lastLeft, lastRight };   // outputs of the pair before, left line first
        Lanes sum {};

        for (int i = 0; i < n; ++i)
        {
            const Lanes dry = inputEnabled[(size_t) i] ? in : Lanes {};

            // Ring input: crossed into pair 0 (from the last pair, one sample old) and into the
            // other even pairs, straight into the odd ones.
            const Lanes ring = (i & 1) == 0 ? lanes::swapped (out) : out;

            out = processPair (i, ring * ringGain + dry, at);

            if (outputEnabled[(size_t) i])
                sum += out;
        }

        lastLeft = out[0];
        lastRight = out[1];
        left = sum[0];
        right = sum[1];

        if (at.hasMemory)
        {
            if (++allPassWrite >= allPassLength)
                allPassWrite = 0;

            if (++delayWrite >= delayLength)
                delayWrite = 0;
        }
    }

    void setFeedback (double percent) noexcept override
    {
        feedback = percent / 100.0;
    }

    void setSize (double percent) noexcept override
    {
        const double scale = scaleForSize (percent);

        for (auto& line : lines)
            line.setScale (scale);

        placeLineDelays();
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
        for (auto& pair : pairs)
            pair.clear();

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
    /** This sample's places in the memory, taken once for all pairs. A read `whole` samples
        behind the write position is at `newest - whole` (newest = write + length). */
    struct Positions
    {
        bool hasMemory;
        std::ptrdiff_t allPassWrite, allPassNewest, delayWrite, delayNewest;
        Lanes samplesPerMs, longestAllPassDelay;
    };

    Positions positions() const noexcept
    {
        return { allPassLength > 0 && delayLength > 0,
                 allPassWrite, allPassWrite + allPassLength, delayWrite, delayWrite + delayLength,
                 Lanes { samplesPerMs, samplesPerMs }, Lanes { longestAllPassDelay, longestAllPassDelay } };
    }

    double ringRate = 44100.0;            // the prepared sample rate
    double samplesPerMs = 44.1;           // of every all-pass, from the prepared rate
    double longestAllPassDelay = 0.0;     // in samples, just below allPassLength

    static double limitInput (double x) noexcept
    {
        if (! (std::abs (x) <= kInputLimit))
            return std::isnan (x) ? 0.0 : std::copysign (kInputLimit, x);

        return x;
    }

    /** Each line delay's time in whole samples and fraction, placed in the ring's memory as
        FloatDelay::setDelay places it in its own. */
    void placeLineDelays() noexcept
    {
        for (int k = 0; k < kNumPairs; ++k)
        {
            auto& pair = pairs[(size_t) k];
            const ReverbLine* sides[2] = { &leftLine (k), &rightLine (k) };

            for (int lane = 0; lane < 2; ++lane)
            {
                const double d = DelayLineSupport::clampDelaySamples (sides[lane]->delay.delayMs * 0.001 * ringRate, delayLength);
                pair.delayWhole[lane] = (int) d;
                pair.delayFrac[lane] = d - pair.delayWhole[lane];
            }
        }
    }

    /** The line process of pair `k`, two-wide: x holds the left line's input in the first lane
        and the right line's in the second; each lane goes through all-pass 1, all-pass 2, the
        delay, the high-pass and the low-pass of its line. Before prepare the ring has no
        memory and its all-passes and delays pass the signal through. */
    Lanes processPair (int k, Lanes x, const Positions& at) noexcept
    {
        ReverbLine& left = leftLine (k);
        ReverbLine& right = rightLine (k);
        ReverbPairMemory& pair = pairs[(size_t) k];

        if (at.hasMemory)
        {
            const Lanes m = nextModulation (left.allPass1.lfo, right.allPass1.lfo);
            x = allPassStep (pair.allPass1.data(), left.allPass1, right.allPass1, x, m, at);
            x = allPassStep (pair.allPass2.data(), left.allPass2, right.allPass2, x, m, at);
            x = delayStep (pair, x, at);
        }

        x = onePoleStep (left.highPass, right.highPass, pair.highPassIn, pair.highPassOut, x);
        x = onePoleStep (left.lowPass, right.lowPass, pair.lowPassIn, pair.lowPassOut, x);
        return x;
    }

    /** TableLfo::next of two oscillators at once. Phases that stay within [0, 2 x period] (as
        the ring's always do) lose at most one period, as in TableLfo::wrap (a lane that keeps
        its phase has 0 taken off, which leaves it unchanged); others take TableLfo::wrap itself. */
    static Lanes nextModulation (TableLfo& left, TableLfo& right) noexcept
    {
        const Lanes period { TableLfo::period, TableLfo::period };
        const Lanes twoPeriods { 2.0 * TableLfo::period, 2.0 * TableLfo::period };
        const Lanes phase { left.phase, right.phase };
        Lanes c = phase + Lanes { left.phaseOffset, right.phaseOffset };
        Lanes next = phase + Lanes { left.increment, right.increment };

        if (lanes::within (c, Lanes {}, twoPeriods) && lanes::within (next, Lanes {}, twoPeriods))
        {
            c -= lanes::where (c > period, period);
            next -= lanes::where (next > period, period);
        }
        else
        {
            c = Lanes { left.wrap (c[0]), right.wrap (c[1]) };
            next = Lanes { left.wrap (next[0]), right.wrap (next[1]) };
        }

        left.phase = next[0];
        right.phase = next[1];

        // TableLfo::read, where the table starts at 0 (c - 0 is c) and c lies in [0, period],
        // so that t stays below 257 and needs no clamp.
        const SineTable& table = TableLfo::table;
        const Lanes t = c * Lanes { table.scale, table.scale };
        int i0, i1;
        const Lanes whole = lanes::truncate (t, i0, i1);
        return (t - whole) * Lanes { table.slopes[i0], table.slopes[i1] } + Lanes { table.values[i0], table.values[i1] };
    }

    /** AllPass3Detuned::process of both lines' all-pass at once, swept by the oscillator
        values m, in the pair's memory `memory`. */
    static Lanes allPassStep (float* memory, const AllPass3Detuned<1000>& left, const AllPass3Detuned<1000>& right,
                              Lanes x, Lanes m, const Positions& at) noexcept
    {
        const Lanes centre { left.delayMs, right.delayMs };
        const Lanes depth { left.depthMs, right.depthMs };
        const Lanes d = lanes::max (m * depth * Lanes { 0.5, 0.5 } + centre, Lanes {});

        // In samples, held below the memory length (DelayLineSupport::clampDelaySamples); d is
        // 0 or more and samplesPerMs positive, so the lower bound needs no test.
        const Lanes ds = lanes::min (d * at.samplesPerMs, at.longestAllPassDelay);
        int whole0, whole1;
        const Lanes frac = ds - lanes::truncate (ds, whole0, whole1);

        // The sample `whole` positions back and the one before it; under one sample of delay
        // the newest sample is the input itself.
        const float* newer0 = memory + 2 * (at.allPassNewest - whole0);
        const float* newer1 = memory + 2 * (at.allPassNewest - whole1) + 1;
        const Lanes a = ds < Lanes { 1.0, 1.0 } ? x : Lanes { newer0[0], newer1[0] };
        const Lanes b { newer0[-2], newer1[-2] };
        const Lanes v = (b - a) * frac + a;

        const Lanes g { left.gain, right.gain };
        const Lanes u = x - g * v;
        lanes::storeFloatPair (u, memory + 2 * at.allPassWrite, memory + 2 * at.allPassNewest);
        return g * u + v;
    }

    /** FloatDelay::process of both line delays at once, in the pair's memory. */
    static Lanes delayStep (ReverbPairMemory& pair, Lanes x, const Positions& at) noexcept
    {
        float* memory = pair.delay.data();
        const float* newer0 = memory + 2 * (at.delayNewest - pair.delayWhole[0]);
        const float* newer1 = memory + 2 * (at.delayNewest - pair.delayWhole[1]) + 1;
        const Lanes a { pair.delayWhole[0] == 0 ? x[0] : (double) newer0[0],
                        pair.delayWhole[1] == 0 ? x[1] : (double) newer1[0] };
        const Lanes b { newer0[-2], newer1[-2] };
        const Lanes y = (b - a) * pair.delayFrac + a;
        lanes::storeFloatPair (x, memory + 2 * at.delayWrite, memory + 2 * at.delayNewest);
        return y;
    }

    /** ReverbOnePole::process of both lines' filter at once, with its memory x1 and y1. */
    static Lanes onePoleStep (const ReverbOnePole& left, const ReverbOnePole& right, Lanes& x1, Lanes& y1, Lanes x) noexcept
    {
        const Lanes y = Lanes { left.a0, right.a0 } * x + Lanes { left.a1, right.a1 } * x1 - Lanes { left.b1, right.b1 } * y1;
        x1 = x;
        y1 = y;
        return y;
    }
};
