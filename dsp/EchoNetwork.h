#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "dsp/Biquad.h"
#include "dsp/Maths.h"
#include "dsp/Smoothers.h"

/** Peak limiter on the echo's line input: holds the recirculating signal at or
    below 0 dBFS, reacting within the same sample and letting go over 100 ms. */
class FeedbackLimiter
{
public:
    double floorDb = -96.0;                        // level reported below floorLevel, dB
    double floorLevel = maths::pow (10.0, -4.8);     // linear level of -96 dB
    EnvelopeFollower follower;                     // smoothed overshoot above 0 dBFS, dB

    FeedbackLimiter() noexcept
    {
        follower.setAttack (0.0);
        follower.setRelease (100.0);
    }

    void prepare (double newSampleRate) noexcept { follower.setSampleRate (newSampleRate); }

    void process (double& left, double& right) noexcept
    {
        const double peak = std::max (std::abs (left), std::abs (right));
        double overshootDb = 0.0;

        // At or below full scale the level is at most 0 dB (log10 of 1 is 0, of less negative):
        // no overshoot, and the level in dB need not be computed.
        if (! (peak <= 1.0 && floorDb <= 0.0))
        {
            const double levelDb = floorLevel > peak ? floorDb : 20.0 * maths::log10 (peak);
            overshootDb = std::max (levelDb, 0.0);

            if (std::isnan (overshootDb))
                overshootDb = 0.0;
        }

        const double held = follower.process (overshootDb);
        const double gain = held == 0.0 ? 1.0 : maths::pow (10.0, held / -20.0);   // 10^(±0) is 1
        left *= gain;
        right *= gain;
    }
};

/** The 16-step echo: a stereo pair of 5-second lines read by sixteen taps, each
    OFF, HARD or SOFT. HARD taps are summed directly, SOFT taps about 6 dB lower
    and darkened; the sum passes the echo high- and low-pass, is the output, and
    a share of it is fed back, through a peak limiter, into the lines. */
class EchoNetwork
{
public:
    static constexpr int kNumSteps = 16;
    static constexpr int kOff = 0;
    static constexpr int kHard = 1;
    static constexpr int kSoft = 2;

    static constexpr double kLineSeconds = 5.0;
    static constexpr double kDefaultSampleRate = 44100.0;
    /** Rates outside this range (in Hz) are clamped; they only keep line lengths in range. */
    static constexpr double kMinSampleRate = 1.0;
    static constexpr double kMaxSampleRate = 768000.0;

    static constexpr double kFilterQ = 0.71;
    static constexpr double kTopFrequency = 20000.0;     // Hz, step 0's tone filter and the open low-pass
    static constexpr double kBottomFrequency = 20.0;     // Hz, the open high-pass
    static constexpr double kSoftLowPassFrequency = 2500.0;

    double tapGains[kNumSteps] = {};           // linear gain per step
    BiquadStereo tapFilters[kNumSteps];        // per-step tone low-pass
    double sampleRate = kDefaultSampleRate;    // Hz
    int writePosition = 0;                     // next write index in both lines
    double feedback = 0.0;                     // share of the output fed back, 0 to 0.5
    int readPositions[kNumSteps] = {};
    double delayTimes[kNumSteps] = {};         // ms
    double fractions[kNumSteps] = {};          // fractional delay in samples
    int tapStates[kNumSteps] = {};             // kOff, kHard or kSoft
    BiquadStereo softLowPass;                  // darkens the SOFT sum
    SmoothedGain softGain;                     // level of the SOFT sum, about -6 dB
    std::vector<double> lineLeft, lineRight;
    int lineLength = 0;                        // samples in each line; 0 only if allocation failed
    BiquadStereo highPass;                     // user echo high-pass
    BiquadStereo lowPass;                      // user echo low-pass
    FeedbackLimiter limiter;

    EchoNetwork()
    {
        for (auto& filter : tapFilters)
            setUpFilter (filter, BiquadCoefficients::kLowPass, kTopFrequency);

        setUpFilter (softLowPass, BiquadCoefficients::kLowPass, kSoftLowPassFrequency);
        setUpFilter (highPass, BiquadCoefficients::kHighPass, kBottomFrequency);
        setUpFilter (lowPass, BiquadCoefficients::kLowPass, kTopFrequency);

        softGain.gain = maths::pow (10.0, -0.3);

        allocateLines();
    }

    /** Clamps a requested sample rate into the supported range; NaN gives the default rate. */
    static double supportedSampleRate (double rate) noexcept
    {
        if (std::isnan (rate))
            return kDefaultSampleRate;

        return std::clamp (rate, kMinSampleRate, kMaxSampleRate);
    }

    void prepare (double newSampleRate)
    {
        sampleRate = supportedSampleRate (newSampleRate);
        allocateLines();

        if (writePosition >= lineLength || writePosition < 0)
            writePosition = 0;

        updateReadPositions();

        softLowPass.prepare (sampleRate);
        highPass.prepare (sampleRate);
        lowPass.prepare (sampleRate);
        for (auto& filter : tapFilters)
            filter.prepare (sampleRate);

        softGain.smoother.setSampleRate (sampleRate);
        limiter.prepare (sampleRate);
    }

    /** Frees both lines and allocates them again, zeroed, for 5 s at the current rate.
        If the memory cannot be had the lines stay empty and the network is silent. */
    void allocateLines()
    {
        const int length = (int) (sampleRate * kLineSeconds);

        std::vector<double>().swap (lineLeft);
        std::vector<double>().swap (lineRight);
        lineLength = 0;

        try
        {
            lineLeft.assign ((size_t) length, 0.0);
            lineRight.assign ((size_t) length, 0.0);
            lineLength = length;
        }
        catch (const std::bad_alloc&)
        {
            std::vector<double>().swap (lineLeft);
            std::vector<double>().swap (lineRight);
        }
    }

    /** Places step's read position delayTimes[step] ms behind the write position.
        Delays that are negative, not a number or longer than the line are clamped. */
    void updateReadPosition (int step) noexcept
    {
        if (lineLength <= 0)
        {
            readPositions[step] = 0;
            fractions[step] = 0.0;
            return;
        }

        double samples = delayTimes[step] * 0.001 * sampleRate;

        if (! (samples > 0.0))
            samples = 0.0;
        else if (samples > (double) (lineLength - 1))
            samples = (double) (lineLength - 1);

        const int whole = (int) samples;
        int read = writePosition - whole;
        if (read < 0)
            read += lineLength;

        readPositions[step] = read;
        fractions[step] = samples - (double) whole;
    }

    void updateReadPositions() noexcept
    {
        for (int step = 0; step < kNumSteps; ++step)
            updateReadPosition (step);
    }

    /** Silences the lines and the filter memories; timing, gains and the limiter stay. */
    void reset() noexcept
    {
        std::fill (lineLeft.begin(), lineLeft.end(), 0.0);
        std::fill (lineRight.begin(), lineRight.end(), 0.0);

        softLowPass.reset();
        highPass.reset();
        lowPass.reset();
        for (auto& filter : tapFilters)
            filter.reset();
    }

    /** An upper bound, in seconds, on how long the echo repeats after its input stops before
        it has fallen by fallDb. The repeats are a recursion through the sounding steps: with
        each step's loop gain a (feedback x step gain, the filters lifting no frequency by more
        than a hair) and delay d, their envelope falls as e^(s t) where s < 0 solves
        sum a e^(-s d) = 1, reached at the frequencies where all steps line up. When the gains
        add up to 1 or more the repeats are held up only by the limiter: infinite. */
    double tailSeconds (double fallDb) const noexcept
    {
        constexpr double filterMargin = 1.001;   // the 0.71 filters peak about 0.0002 dB
        double gains[kNumSteps] = {};
        double delays[kNumSteps] = {};
        int count = 0;
        double loopGain = 0.0;
        double shortest = kLineSeconds;
        double longest = 0.0;

        for (int step = 1; step < kNumSteps; ++step)   // step 0 plays the input itself
        {
            if (tapStates[step] != kHard && tapStates[step] != kSoft)
                continue;

            const double level = tapStates[step] == kSoft ? softGain.gain * filterMargin : 1.0;
            const double d = std::clamp (delayTimes[step], 0.0, kLineSeconds * 1000.0) * 0.001;
            gains[count] = std::abs (tapGains[step] * feedback) * level * filterMargin * filterMargin * filterMargin;
            delays[count] = d;
            loopGain += gains[count];
            shortest = std::min (shortest, d);
            longest = std::max (longest, d);
            ++count;
        }

        if (count == 0 || longest <= 0.0 || loopGain <= 0.0)
            return longest;

        if (! (loopGain < 1.0) || ! (shortest > 0.0))
            return std::numeric_limits<double>::infinity();

        // sum a e^(-s d) falls as s rises and is 1 between ln(G) / shortest and ln(G) / longest.
        double low = maths::log (loopGain) / shortest;
        double high = maths::log (loopGain) / longest;

        for (int i = 0; i < 60; ++i)
        {
            const double s = 0.5 * (low + high);
            double sum = 0.0;
            for (int k = 0; k < count; ++k)
                sum += gains[k] * maths::exp (-s * delays[k]);
            (sum > 1.0 ? low : high) = s;
        }

        const double decayDbPerSecond = -high * 20.0 / maths::log (10.0);
        return longest + fallDb / decayDbPerSecond;
    }

    /** Step gains fall geometrically from 1 at step 0 so that a seventeenth step would
        sit at decayDb (dB, -42 to -5 from the sustain setting). */
    void setTapGains (double decayDb) noexcept
    {
        const double a = maths::pow (10.0, decayDb / 20.0);

        for (int step = 0; step < kNumSteps; ++step)
            tapGains[step] = maths::pow (a, step / 16.0);
    }

    /** Cut-offs fall geometrically from 20000 Hz at step 0 towards h Hz, which a
        seventeenth step would reach. Filter memories are kept. */
    void setTapFilters (double h)
    {
        for (int step = 0; step < kNumSteps; ++step)
        {
            tapFilters[step].frequency = kTopFrequency * maths::pow (h / kTopFrequency, step / 16.0);
            tapFilters[step].update();
        }
    }

    /** Consumes one input pair and replaces it with the echo output pair. */
    void process (double& left, double& right) noexcept
    {
        Lanes sample { left, right };
        processBlock (&sample, 1);
        left = sample[0];
        right = sample[1];
    }

    /** process on n input pairs in place (left in the first lane of each), in turn. */
    void processBlock (Lanes* samples, int n) noexcept
    {
        if (lineLength <= 0)
        {
            for (int i = 0; i < n; ++i)
                samples[i] = Lanes {};
            return;
        }

        for (int start = 0; start < n; start += kMaxPiece)
            processPiece (samples + start, std::min (kMaxPiece, n - start));
    }

private:
    /** Most samples processPiece takes at once. */
    static constexpr int kMaxPiece = 256;

    /** Taps of the steps that run ahead of the sample loop, two-wide (left in the first lane). */
    Lanes tapsAhead[kNumSteps][kMaxPiece];

    /** The network on n <= kMaxPiece samples. A step whose tap lies at least n samples back
        reads only what was written before these samples: its taps run first, over all n
        samples, two-wide (tone filter included), and wait in tapsAhead until the sample loop
        adds them in step order. The other steps run in the sample loop, as one sample alone. */
    void processPiece (Lanes* samples, int n) noexcept
    {
        // The ON steps in step order: a tap that runs ahead, or one read in the sample loop.
        struct OnStep { int step; int state; bool ahead; };
        OnStep on[kNumSteps];
        int onCount = 0;

        for (int step = 0; step < kNumSteps; ++step)
        {
            // An OFF step's tap would be read and then dropped: it is not read at all.
            if (tapStates[step] == kOff)
                continue;

            const int read = readPositions[step];
            const int distance = read <= writePosition ? writePosition - read : writePosition - read + lineLength;
            const bool ahead = distance >= n;

            if (ahead)
                runTapAhead (step, n);

            on[onCount++] = { step, tapStates[step], ahead };
        }

        for (int k = 0; k < n; ++k)
        {
            // A sample that is not finite would circulate in the lines for good.
            const double inL = std::isfinite (samples[k][0]) ? samples[k][0] : 0.0;
            const double inR = std::isfinite (samples[k][1]) ? samples[k][1] : 0.0;

            Lanes hard {}, soft {};

            for (int j = 0; j < onCount; ++j)
            {
                const OnStep& s = on[j];
                const Lanes y = s.ahead ? tapsAhead[s.step][k] : tapNow (s.step, k, inL, inR);

                if (s.state == kHard)
                    hard += y;
                else if (s.state == kSoft)
                    soft += y;
            }

            const double g = softGain.read();
            double outL = g * soft[0];
            double outR = g * soft[1];
            softLowPass.process (outL, outR);
            outL += hard[0];
            outR += hard[1];

            highPass.process (outL, outR);
            lowPass.process (outL, outR);

            double lineInL = inL + feedback * outL;
            double lineInR = inR + feedback * outR;
            if (! std::isfinite (lineInL)) lineInL = 0.0;
            if (! std::isfinite (lineInR)) lineInR = 0.0;
            limiter.process (lineInL, lineInR);

            lineLeft[(size_t) writePosition] = lineInL;
            lineRight[(size_t) writePosition] = lineInR;

            samples[k] = Lanes { outL, outR };

            if (++writePosition >= lineLength)
                writePosition = 0;
        }

        // Every tap moves on, heard or not.
        for (int step = 0; step < kNumSteps; ++step)
            readPositions[step] = (int) (((long long) readPositions[step] + n) % lineLength);
    }

    /** The tap of an ON step at sample k of the piece, gained and filtered. */
    Lanes tapNow (int step, int k, double inL, double inR) noexcept
    {
        int read = readPositions[step] + k;
        while (read >= lineLength)
            read -= lineLength;

        const int older = read == 0 ? lineLength - 1 : read - 1;
        const bool current = read == writePosition;
        const double f = fractions[step];

        double yL = (1.0 - f) * (current ? inL : lineLeft[(size_t) read]) + f * lineLeft[(size_t) older];
        double yR = (1.0 - f) * (current ? inR : lineRight[(size_t) read]) + f * lineRight[(size_t) older];

        yL *= tapGains[step];
        yR *= tapGains[step];
        tapFilters[step].process (yL, yR);
        return Lanes { yL, yR };
    }

    /** The taps of an ON step over n samples, read from memory written before them: gained
        and filtered two-wide into tapsAhead[step]. */
    void runTapAhead (int step, int n) noexcept
    {
        Lanes* taps = tapsAhead[step];
        const double f = fractions[step];
        const Lanes newerShare { 1.0 - f, 1.0 - f };
        const Lanes olderShare { f, f };
        const Lanes gain { tapGains[step], tapGains[step] };
        int read = readPositions[step];

        for (int k = 0; k < n; ++k)
        {
            const int older = read == 0 ? lineLength - 1 : read - 1;
            const Lanes newer { lineLeft[(size_t) read], lineRight[(size_t) read] };
            const Lanes old { lineLeft[(size_t) older], lineRight[(size_t) older] };
            taps[k] = (newerShare * newer + olderShare * old) * gain;

            if (++read >= lineLength)
                read = 0;
        }

        tapFilters[step].processBlock (taps, n);
    }

    static void setUpFilter (BiquadStereo& filter, int type, double frequency) noexcept
    {
        filter.type = type;
        filter.frequency = frequency;
        filter.q = kFilterQ;
        filter.gainDb = 0.0;
        filter.update();
    }
};
