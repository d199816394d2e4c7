#pragma once

#include "dsp/Lanes.h"
#include "dsp/Maths.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

/** Index and range guards shared by the delay lines and oscillators. They only
    act on values the owners never produce in normal use (delays beyond the
    memory, non-finite samples or phases), so normal output is untouched. */
struct DelayLineSupport
{
    /** Highest sample rate the line memory is sized for; faster rates get
        this much memory and have their delays clamped to it. */
    static constexpr double maxMemorySampleRate = 1536000.0;

    /** Number of samples that hold `seconds` of sound at sampleRate, truncated. */
    static int memoryLength (double sampleRate, double seconds) noexcept
    {
        const double rate = std::min (sampleRate, maxMemorySampleRate);
        const double n = rate * seconds;
        return n >= 1.0 ? (int) n : 0;
    }

    /** Keeps a delay in samples inside 0 <= d < size; NaN becomes 0. */
    static double clampDelaySamples (double d, int size) noexcept
    {
        if (! (d >= 0.0))
            return 0.0;

        if (d >= (double) size)
            return size > 0 ? std::nextafter ((double) size, 0.0) : 0.0;

        return d;
    }

    /** Puts the read position `delaySamples` (clamped) behind writeIndex, split into the
        whole-sample position and the fraction between it and the sample before. */
    static void placeRead (double delaySamples, int size, int writeIndex, int& readIndex, double& frac) noexcept
    {
        const double d = clampDelaySamples (delaySamples, size);
        const int whole = (int) d;
        readIndex = writeIndex - whole;

        if (readIndex < 0)
            readIndex += size;

        frac = d - whole;
    }

    /** Brings a phase back into [0, period]; non-finite phases restart at 0. */
    static double wrapPhase (double phase, double period) noexcept
    {
        if (! std::isfinite (phase))
            return 0.0;

        phase = std::fmod (phase, period);
        return phase < 0.0 ? phase + period : phase;
    }

    /** True when a and b are the same double bit for bit (so 0 and -0 differ, and a NaN
        equals itself). */
    static bool sameBits (double a, double b) noexcept
    {
        std::uint64_t x, y;
        std::memcpy (&x, &a, sizeof x);
        std::memcpy (&y, &b, sizeof y);
        return x == y;
    }

    /** A sample fit to be stored in double memory: non-finite values become silence. */
    static double storable (double x) noexcept
    {
        return std::isfinite (x) ? x : 0.0;
    }

    /** A sample fit to be stored in float memory: values a float cannot hold become silence. */
    static float storableFloat (double x) noexcept
    {
        return std::fabs (x) <= (double) std::numeric_limits<float>::max() ? (float) x : 0.0f;
    }
};

/** Circular delay line of up to N ms with linear fractional read and feedback.
    It has no memory until prepared; until then it passes its input through. */
template <int N>
class Delay
{
public:
    static_assert (N > 0, "a delay line needs a positive length");

    /** Capacity of the line in seconds. */
    static constexpr double lengthSeconds = N / 1000.0;

    std::vector<double> buffer;
    int size = 0;             // samples in buffer
    int writeIndex = 0;       // where the next input is stored
    int readIndex = 0;        // where the current delayed sample is read
    double sampleRate = 44100.0;
    double delayMs = 0.0;     // current delay in ms
    double frac = 0.0;        // fractional part of the delay in samples
    double feedback = 0.0;    // share of the output written back with the input

    Delay() = default;
    Delay (const Delay&) = default;
    Delay (Delay&&) noexcept = default;
    Delay& operator= (const Delay&) = default;
    Delay& operator= (Delay&&) noexcept = default;
    virtual ~Delay() = default;

    /** Allocates cleared memory for N ms at the new rate and restarts both positions. */
    virtual void prepare (double newSampleRate)
    {
        sampleRate = newSampleRate;
        writeIndex = 0;
        readIndex = 0;
        size = DelayLineSupport::memoryLength (sampleRate, lengthSeconds);
        buffer.assign ((size_t) size, 0.0);
        placeRead();
    }

    /** Sets the delay in ms; delays outside the memory are clamped to it. The same delay again
        changes nothing: the read position keeps its distance behind the write position. */
    void setDelay (double ms) noexcept
    {
        if (DelayLineSupport::sameBits (ms, delayMs))
            return;

        delayMs = ms;
        placeRead();
    }

    /** Replaces x with the delayed sample and stores x plus the fed-back output. */
    virtual void process (double& x) noexcept
    {
        if (size <= 0)
            return;

        const int r = readIndex;
        const int p = (r == 0) ? size - 1 : r - 1;
        const double a = (r == writeIndex) ? x : buffer[(size_t) r];
        const double y = frac * buffer[(size_t) p] + (1.0 - frac) * a;
        buffer[(size_t) writeIndex] = DelayLineSupport::storable (y * feedback + x);
        x = y;
        advance();
    }

    /** Silences the memory; positions, delay and feedback stay. */
    void reset() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), 0.0);
    }

    /** setDelay on the two lines of a stereo pair. When both take the same delay with the same
        memory length, write position and rate (as a pair's lines always have), the right line
        takes the read position the left one has just worked out: exactly its own. */
    static void setDelayTwins (Delay& left, Delay& right, double leftMs, double rightMs) noexcept
    {
        left.setDelay (leftMs);

        if (DelayLineSupport::sameBits (leftMs, rightMs) && left.size == right.size
            && left.writeIndex == right.writeIndex && DelayLineSupport::sameBits (left.sampleRate, right.sampleRate))
        {
            right.delayMs = rightMs;
            right.readIndex = left.readIndex;
            right.frac = left.frac;
        }
        else
        {
            right.setDelay (rightMs);
        }
    }

    /** process on the two lines of a stereo pair at once. When they are twins (the same
        memory length, positions, fraction and feedback) both run two-wide, each lane computing
        exactly what process computes for its line; otherwise each runs on its own. */
    static void processTwins (Delay& left, Delay& right, double& leftSample, double& rightSample) noexcept
    {
        if (! (left.size > 0 && left.size == right.size && left.writeIndex == right.writeIndex
               && left.readIndex == right.readIndex && DelayLineSupport::sameBits (left.frac, right.frac)
               && DelayLineSupport::sameBits (left.feedback, right.feedback)))
        {
            left.process (leftSample);
            right.process (rightSample);
            return;
        }

        const int r = left.readIndex;
        const int w = left.writeIndex;
        const int p = (r == 0) ? left.size - 1 : r - 1;
        const Lanes x { leftSample, rightSample };
        const Lanes a = r == w ? x : Lanes { left.buffer[(size_t) r], right.buffer[(size_t) r] };
        const Lanes frac { left.frac, left.frac };
        const Lanes y = frac * Lanes { left.buffer[(size_t) p], right.buffer[(size_t) p] } + (Lanes { 1.0, 1.0 } - frac) * a;
        const Lanes stored = y * Lanes { left.feedback, left.feedback } + x;
        left.buffer[(size_t) w] = DelayLineSupport::storable (stored[0]);
        right.buffer[(size_t) w] = DelayLineSupport::storable (stored[1]);
        leftSample = y[0];
        rightSample = y[1];
        left.advance();
        right.advance();
    }

private:
    void placeRead() noexcept
    {
        DelayLineSupport::placeRead (delayMs * 0.001 * sampleRate, size, writeIndex, readIndex, frac);
    }

    void advance() noexcept
    {
        if (++readIndex >= size)
            readIndex = 0;

        if (++writeIndex >= size)
            writeIndex = 0;
    }
};

/** One-second single-precision delay line without feedback (the fixed delay of a reverb line). */
class FloatDelay
{
public:
    std::vector<float> buffer;
    int size = 0;
    int writeIndex = 0;
    int readIndex = 0;
    double sampleRate = 44100.0;
    double delayMs = 0.0;
    double frac = 0.0;

    /** Allocates one cleared second at the new rate and restarts both positions. */
    void prepare (double newSampleRate)
    {
        prepare (newSampleRate, DelayLineSupport::memoryLength (newSampleRate, 1.0));
    }

    /** As prepare, with memory for `length` samples (at most one second): for an owner that
        knows its delays stay below that. */
    void prepare (double newSampleRate, int length)
    {
        sampleRate = newSampleRate;
        writeIndex = 0;
        readIndex = 0;
        size = std::min (length, DelayLineSupport::memoryLength (sampleRate, 1.0));
        buffer.assign ((size_t) size, 0.0f);
        setDelay (delayMs);
    }

    /** Sets the delay in ms; delays outside the memory are clamped to it. */
    void setDelay (double ms) noexcept
    {
        delayMs = ms;
        DelayLineSupport::placeRead (ms * 0.001 * sampleRate, size, writeIndex, readIndex, frac);
    }

    /** Replaces x with the delayed sample and stores x in single precision. */
    void process (double& x) noexcept
    {
        if (size <= 0)
            return;

        const int r = readIndex;
        const int p = (r == 0) ? size - 1 : r - 1;
        const double a = (r == writeIndex) ? x : (double) buffer[(size_t) r];
        const double b = buffer[(size_t) p];
        const double y = (b - a) * frac + a;
        buffer[(size_t) writeIndex] = DelayLineSupport::storableFloat (x);
        x = y;

        if (++readIndex >= size)
            readIndex = 0;

        if (++writeIndex >= size)
            writeIndex = 0;
    }

    /** Silences the memory; positions and delay stay. */
    void reset() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
    }
};

/** One period of sine in 256 segments with stored slopes, for table oscillators. Every
    oscillator reads the one shared table (TableLfo::table). */
class SineTable
{
public:
    static constexpr int64_t pointCount = 256;

    double start = 0.0;
    double end = 6.283185307179586;                  // 2π at full double precision
    double scale = (double) pointCount * (1.0 / (end - start)); // table points per radian
    double values[pointCount + 1] {};
    double slopes[pointCount + 1] {};                // values[i + 1] - values[i]; 0 past the end

    SineTable() noexcept
    {
        for (int64_t i = 0; i <= pointCount; ++i)
            values[i] = maths::sin ((double) i / (double) pointCount * (end - start) + start);

        for (int64_t i = 0; i < pointCount; ++i)
            slopes[i] = values[i + 1] - values[i];

        slopes[pointCount] = 0.0;
    }
};

/** Sine oscillator read by linear interpolation from a SineTable; phases in radians. */
class TableLfo
{
public:
    double sampleRate = 44100.0;
    double rate = 1.0;          // Hz
    double phaseOffset = 0.0;   // radians, 0 up to period
    double phase = 0.0;         // radians
    double increment = 0.0;     // radians per sample
    static inline const SineTable table {};   // shared by every oscillator: it never changes
    static constexpr double period = 6.28318530718;

    /** Takes the rate and recomputes the increment for it. */
    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        increment = rate / sampleRate * period;
    }

    /** Sets the frequency in Hz and recomputes the increment. */
    void setRate (double hz) noexcept
    {
        rate = hz;
        increment = rate / sampleRate * period;
    }

    /** Returns the sine at the current phase (plus offset), then advances the phase. */
    double next() noexcept
    {
        const double c = wrap (phase + phaseOffset);
        phase = wrap (phase + increment);
        return read (c);
    }

    /** A phase brought into [0, period]: within [0, 2 x period] by taking off whole periods,
        anything else through DelayLineSupport::wrapPhase. */
    double wrap (double c) const noexcept
    {
        if (c >= 0.0 && c <= 2.0 * period)
        {
            while (c > period)
                c -= period;
        }
        else
        {
            c = DelayLineSupport::wrapPhase (c, period);
        }

        return c;
    }

    /** The table's sine at a phase in [0, period]. */
    static double read (double c) noexcept
    {
        const double t = (c - table.start) * table.scale;
        const int i = std::min ((int) t, (int) SineTable::pointCount);
        return (t - i) * table.slopes[i] + table.values[i];
    }
};

/** Schroeder all-pass around a fractional delay of up to N ms that a table
    sine sweeps by ±depthMs / 2; it smears phase while keeping the spectrum flat. */
template <int N>
class AllPass3Detuned
{
public:
    static_assert (N > 0, "an all-pass needs a positive length");

    /** Capacity of the inner delay in seconds. */
    static constexpr double lengthSeconds = N / 1000.0;

    std::vector<float> buffer;       // the all-pass's inner signal
    int size = 0;
    int writeIndex = 0;
    int readIndex = 0;
    double gain = 0.6;               // all-pass coefficient g
    double sampleRate = 44100.0;
    double samplesPerMs = 44100.0 * 0.001;
    double delayMs = 0.0;            // centre delay in ms
    double frac = 0.0;
    double depthMs = 0.0;            // peak-to-peak sweep in ms
    bool modulationOn = true;
    TableLfo lfo;

    AllPass3Detuned() = default;
    AllPass3Detuned (const AllPass3Detuned&) = default;
    AllPass3Detuned (AllPass3Detuned&&) noexcept = default;
    AllPass3Detuned& operator= (const AllPass3Detuned&) = default;
    AllPass3Detuned& operator= (AllPass3Detuned&&) noexcept = default;
    virtual ~AllPass3Detuned() = default;

    /** Allocates cleared memory at the new rate, restarts both positions and retunes the oscillator. */
    virtual void prepare (double newSampleRate)
    {
        prepareForLength (newSampleRate, DelayLineSupport::memoryLength (newSampleRate, lengthSeconds));
    }

    /** As prepare, with memory for `length` samples (at most N ms): for an owner that knows
        its delays, swept, stay below that. */
    void prepareForLength (double newSampleRate, int length)
    {
        sampleRate = newSampleRate;
        samplesPerMs = sampleRate * 0.001;
        size = std::min (length, DelayLineSupport::memoryLength (sampleRate, lengthSeconds));
        buffer.assign ((size_t) size, 0.0f);
        writeIndex = 0;
        readIndex = 0;
        lfo.prepare (newSampleRate);
    }

    /** Passes x through the all-pass in place. */
    void process (double& x) noexcept
    {
        if (size <= 0)
            return;

        double d = delayMs;

        if (modulationOn)
        {
            const double m = lfo.next();
            d = std::max (0.0, m * depthMs * 0.5 + delayMs);
        }

        DelayLineSupport::placeRead (d * samplesPerMs, size, writeIndex, readIndex, frac);

        const int p = (readIndex == 0) ? size - 1 : readIndex - 1;
        const double a = (readIndex == writeIndex) ? x : (double) buffer[(size_t) readIndex];
        const double v = ((double) buffer[(size_t) p] - a) * frac + a;
        const double u = x - gain * v;
        buffer[(size_t) writeIndex] = DelayLineSupport::storableFloat (u);
        const double y = gain * u + v;

        if (++readIndex >= size)
            readIndex = 0;

        if (++writeIndex >= size)
            writeIndex = 0;

        x = y;
    }

    /** Silences the memory; positions, settings and the oscillator phase stay. */
    void reset() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
    }
};

/** Sine low-frequency oscillator computed by a rational approximation; phases in radians.
    It stands still until prepare or setRate computes its increment. */
class Lfo
{
public:
    static constexpr double twoPi = 6.28318530718;
    static constexpr double pi = 3.14159265359;

    double sampleRate = 44100.0;
    double rate = 1.0;          // Hz
    double phase = 0.0;         // radians, 0 up to 2π
    double increment = 0.0;     // radians per sample
    double phaseOffset = 0.0;   // radians, added by nextBipolar only

    /** Takes the rate and recomputes the increment for it. */
    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        increment = rate / sampleRate * twoPi;
    }

    /** Sets the frequency in Hz and recomputes the increment. */
    void setRate (double hz) noexcept
    {
        rate = hz;
        increment = rate / sampleRate * twoPi;
    }

    /** Sine of (phase + phaseOffset), from -1 to 1, then advances the phase. */
    double nextBipolar() noexcept
    {
        const double b = centred (phase + phaseOffset);
        advance();
        return sine (b);
    }

    /** Sine of the phase alone (the offset is ignored) mapped onto 0 to 1, then advances the phase. */
    double nextUnipolar() noexcept
    {
        const double b = centred (phase);
        advance();
        return 0.5 * sine (b) + 0.5;
    }

    /** Advances the phase as nextBipolar does, for an owner that does not need the value. */
    void advance() noexcept
    {
        phase += increment;

        if (phase >= twoPi)
            phase -= twoPi;

        if (! (phase >= 0.0 && phase < twoPi))
            phase = DelayLineSupport::wrapPhase (phase, twoPi);
    }

    /** True when `other` runs in step with this oscillator: the same phase, increment and
        offset, bit for bit, so that its next values and phases are this one's. */
    bool inStepWith (const Lfo& other) const noexcept
    {
        return DelayLineSupport::sameBits (phase, other.phase)
            && DelayLineSupport::sameBits (increment, other.increment)
            && DelayLineSupport::sameBits (phaseOffset, other.phaseOffset);
    }

private:
    /** A phase brought into (-π, π]. */
    static double centred (double b) noexcept
    {
        if (! (b >= 0.0 && b < 2.0 * twoPi))
            b = DelayLineSupport::wrapPhase (b, twoPi);

        if (b >= twoPi)
            b -= twoPi;

        if (b > pi)
            b -= twoPi;

        return b;
    }

    /** The rational approximation of sin(b) on (-π, π]. */
    static double sine (double b) noexcept
    {
        const double c = b * b;
        const double c2 = c * c;
        const double c3 = c2 * c;
        return b * (11511339840.0 - 1640635920.0 * c + 52785432.0 * c2 - 479249.0 * c3)
                 / (11511339840.0 + 277920720.0 * c + 3177720.0 * c2 + 18361.0 * c3);
    }
};
