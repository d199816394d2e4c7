#pragma once

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "dsp/EchoNetwork.h"
#include "dsp/Maths.h"
#include "dsp/Smoothers.h"

/** Slowest tempo the echo follows, in BPM; slower tempos are clamped to it.
    The reverse block is reserved for one beat at this tempo. */
constexpr double kEchoMinBpm = 20.0;
/** Fastest tempo the echo follows, in BPM; faster tempos are clamped to it. */
constexpr double kEchoMaxBpm = 999.0;

/** The tempo-synchronised echo: turns the tempo and the echo mode into the sixteen
    step delays of its network, and runs the reverse block, which plays each beat
    of the echo input backwards through a Hann window during the next beat. */
class EchoEngine
{
public:
    static constexpr int kStraight = 0;
    static constexpr int kDouble = 1;
    static constexpr int kDotted = 2;
    static constexpr int kTriplet = 3;

    static constexpr double kMaxStepMs = 4999.0;   // keeps every step inside the 5 s lines
    static constexpr double kTwoPi = 6.283185307179586;

    double sampleRate = EchoNetwork::kDefaultSampleRate;   // Hz
    double bpm = 120.0;                                    // quarter notes per minute
    int blockLength = 0;                                   // samples in one beat
    std::vector<double> blockLeft, blockRight;             // beat being written, previous beat (reversed) being played
    std::vector<double> window;                            // Hann window of blockLength points
    double position = 0.0;                                 // play/write index in the block, whole samples
    /** True from a prepare or tempo change until one whole beat has been written. That beat
        has nothing yet to play, so it is silent; it is also when the window points are computed,
        one per sample, so that a change costs no burst of work on the audio thread. */
    bool firstBeat = true;
    double echoGain = 1.0;                                 // target gain of the echo output
    int mode = kStraight;
    bool reverse = false;
    SmootherGeneric<double> echoGainSmoother;              // 20 ms, fades the echo in from 0
    EchoNetwork network;

    EchoEngine()
    {
        echoGainSmoother.timeMs = 20.0;
        echoGainSmoother.current = 0.0;
        echoGainSmoother.update();
    }

    void prepare (double newSampleRate)
    {
        const double rate = EchoNetwork::supportedSampleRate (newSampleRate);
        network.prepare (rate);
        echoGainSmoother.setSampleRate (rate);
        updateTapTimes();
        sampleRate = rate;
        allocateReverseBuffers();
        blockLength = beatLength (bpm);
        resizeReverseBuffers();
        position = 0.0;
    }

    /** Follows a tempo in BPM, clamped to kEchoMinBpm..kEchoMaxBpm (NaN reads as 120).
        A change restarts the reverse block silent; nothing is allocated. */
    void setBpm (double newBpm) noexcept
    {
        const double clamped = std::isnan (newBpm) ? 120.0 : std::clamp (newBpm, kEchoMinBpm, kEchoMaxBpm);

        if (clamped == bpm)
            return;

        bpm = clamped;
        updateTapTimes();

        position = 0.0;
        blockLength = beatLength (bpm);
        resizeReverseBuffers();
    }

    /** An upper bound, in seconds, on how long the echo sounds after its input stops before
        it has fallen by fallDb; with reverse on, a beat is heard up to two beats late. */
    double tailSeconds (double fallDb) const noexcept
    {
        const double reverseDelay = reverse ? 2.0 * 60.0 / std::clamp (bpm, kEchoMinBpm, kEchoMaxBpm) : 0.0;
        return network.tailSeconds (fallDb) + reverseDelay;
    }

    /** Writes the sixteen step delays (ms) for bpm and mode into the network. */
    void updateTapTimes() noexcept
    {
        double step = (60000.0 / bpm) * 0.25;

        switch (mode)
        {
            case kDouble:  step *= 0.5; break;
            case kDotted:  step *= 1.5; break;
            case kTriplet: step *= 2.0 / 3.0; break;
            default:       break;
        }

        for (int i = 0; i < EchoNetwork::kNumSteps; ++i)
        {
            network.delayTimes[i] = std::min (i * step, kMaxStepMs);
            network.updateReadPosition (i);
        }
    }

    /** Frees the three buffers and reserves each for one beat at the slowest tempo, so
        that tempo changes never allocate. Runs only from prepare. If the memory cannot
        be had nothing is reserved and the reverse block stays silent. */
    void allocateReverseBuffers()
    {
        std::vector<double>* const buffers[] = { &blockLeft, &blockRight, &window };
        const int capacity = std::max (beatLengthUnlimited (kEchoMinBpm), kMinBlockLength);

        for (auto* buffer : buffers)
            std::vector<double>().swap (*buffer);

        try
        {
            for (auto* buffer : buffers)
                buffer->reserve ((size_t) capacity);
        }
        catch (const std::bad_alloc&)
        {
            for (auto* buffer : buffers)
                std::vector<double>().swap (*buffer);
        }
    }

    /** Sets all three buffers to blockLength elements within the reserved memory and starts a
        silent first beat, during which the blocks are refilled and the window recomputed. */
    void resizeReverseBuffers() noexcept
    {
        const auto n = (size_t) blockLength;

        blockLeft.resize (n);
        blockRight.resize (n);
        window.resize (n);
        firstBeat = true;
    }

    /** Stores one echo input pair in the block and replaces it with the windowed,
        reversed sample of the previous beat. Silent until prepared. */
    void processReverse (double& left, double& right) noexcept
    {
        if (blockLength < kMinBlockLength)
        {
            left = 0.0;
            right = 0.0;
            return;
        }

        const auto p = (size_t) position;
        double outL = 0.0, outR = 0.0;

        if (firstBeat)
        {
            window[p] = (1.0 - maths::cos ((double) p * kTwoPi / (blockLength - 1))) * 0.5;
        }
        else
        {
            outL = blockLeft[p] * window[p];
            outR = blockRight[p] * window[p];
        }

        blockLeft[p] = left;
        blockRight[p] = right;
        left = outL;
        right = outR;

        position += 1.0;

        if (position >= blockLength)
        {
            position = 0.0;
            firstBeat = false;
            // The finished beat turned round in place: block[i] takes block[n - 1 - i].
            std::reverse (blockLeft.begin(), blockLeft.end());
            std::reverse (blockRight.begin(), blockRight.end());
        }
    }

    /** Empties the reverse block; the window, position and network are left alone. */
    void reset() noexcept
    {
        std::fill (blockLeft.begin(), blockLeft.end(), 0.0);
        std::fill (blockRight.begin(), blockRight.end(), 0.0);
    }

private:
    static constexpr int kMinBlockLength = 2;   // the window needs two points

    /** One beat in samples at the current rate, unclamped. */
    int beatLengthUnlimited (double tempo) const noexcept
    {
        return (int) (((60000.0 / tempo) / 1000.0) * sampleRate);
    }

    /** One beat in samples, kept to what the reserved buffers hold; 0 when nothing is reserved. */
    int beatLength (double tempo) const noexcept
    {
        const size_t reserved = std::min ({ blockLeft.capacity(), blockRight.capacity(), window.capacity() });
        const int capacity = (int) reserved;

        if (capacity < kMinBlockLength)
            return 0;

        return std::clamp (beatLengthUnlimited (tempo), kMinBlockLength, capacity);
    }
};
