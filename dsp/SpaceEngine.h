#pragma once

#include "dsp/Biquad.h"
#include "dsp/Butterworth.h"
#include "dsp/Delay.h"
#include "dsp/Dynamics.h"
#include "dsp/Maths.h"
#include "dsp/ModulationEffects.h"
#include "dsp/Reverb.h"
#include "dsp/Smoothers.h"
#include "dsp/SpacePrograms.h"

#include <algorithm>
#include <array>
#include <cmath>

/** Short modulated doubling: each channel gets a copy delayed by 10 up to 10 + 30 x depth ms,
    swept by a sine, added at `mix`. Both channels are swept in step. */
class DimensionStage
{
public:
    static constexpr double kBaseMs = 10.0;
    static constexpr double kSweepMs = 30.0;

    double depth = 0.0;   // 0 to 1
    double mix = 1.0;     // level of the delayed copy
    Delay<80> delayLeft;
    Delay<80> delayRight;
    Lfo lfoLeft;
    Lfo lfoRight;

    void prepare (double sampleRate)
    {
        delayLeft.prepare (sampleRate);
        delayRight.prepare (sampleRate);
        lfoLeft.prepare (sampleRate);
        lfoRight.prepare (sampleRate);
    }

    /** Sweep rate of both channels in Hz. */
    void setRate (double hz) noexcept
    {
        lfoLeft.setRate (hz);
        lfoRight.setRate (hz);
    }

    void reset() noexcept
    {
        delayLeft.reset();
        delayRight.reset();
    }

    void process (double& left, double& right) noexcept
    {
        double vLeft = 0.0, vRight = 0.0;

        if (depth == 0.0)
        {
            // The delay is 10 ms whatever the oscillators give: they only move on.
            lfoLeft.advance();
            lfoRight.advance();
        }
        else if (lfoLeft.inStepWith (lfoRight))
        {
            // The two oscillators run in step: one value, and the same new phase, for both.
            vLeft = vRight = lfoLeft.nextBipolar();
            lfoRight.phase = lfoLeft.phase;
        }
        else
        {
            vLeft = lfoLeft.nextBipolar();
            vRight = lfoRight.nextBipolar();
        }

        double dL = left;
        double dR = right;
        Delay<80>::setDelayTwins (delayLeft, delayRight, delayMsFor (vLeft), delayMsFor (vRight));
        Delay<80>::processTwins (delayLeft, delayRight, dL, dR);

        left = left + mix * dL;
        right = right + mix * dR;
    }

private:
    double delayMsFor (double v) const noexcept
    {
        return kBaseMs + kSweepMs * depth * (v + 1.0) / 2.0;
    }
};

/** The space: input conditioning, an optional low/high band split into two ring reverbs,
    a modulation post effect, then program level and equaliser, dimension, width, pre-delay
    and final gain. Dry stereo in, the space's wet signal out. */
class SpaceEngine
{
public:
    static constexpr int kPostCosmic = 0;
    static constexpr int kPostLush = 1;
    static constexpr int kPostAlien = 2;
    static constexpr int kPostTrippy = 3;

    static constexpr int kNumInputFilters = 4;
    static constexpr int kNumEqBands = 5;
    /** Ring period (ms) over which the decay time T gives a 60 dB fall. */
    static constexpr double kRingPeriodMs = 150.0;
    static constexpr double kMaxDecayMs = 20000.0;   // T at length 100 before the program factor

    /** Memory of the pre-delay lines, ms: room for the longest pre-delay the parameter table
        sets (250 ms at "spacePreDelay" 100 %). */
    static constexpr int kPreDelayMemoryMs = 260;

    /** COSMIC's reverb modulation depth at intensity 0, and what full intensity adds, in ms. */
    static constexpr double kCosmicDepthMs = 4.0;
    static constexpr double kCosmicExtraDepthMs = 3.0;

    bool selectedOnly = false;     // true: only the selected post effect runs; false: all three
    /** true: low band into reverbA, high band into reverbB; false: full band into reverbA.
        reverbB gets its memory only if this is true when the engine is prepared. */
    bool splitBands = true;
    CrossoverPair crossover;
    double stardust = 1.0;         // decay-time factor of reverbB
    SmootherGeneric<double> spaceGainSmoother;
    SmootherGeneric<double> preDelaySmoother;
    Delay<kPreDelayMemoryMs> preDelayLeft;
    Delay<kPreDelayMemoryMs> preDelayRight;
    double spaceGain = 1.0;        // final gain, factor
    double preDelayMs = 0.0;
    int program = SpaceProgramIndex::vacuum;
    double length = 50.0;          // decay length, percent
    ReverbAPL reverbA;             // full band, or the low band when split
    ReverbAPL reverbB;             // high band, runs only when split
    FilteredChorusPair lush;
    LfoDelayPair alien;
    Phaser trippy;
    int postEffect = kPostCosmic;  // 0 COSMIC, 1 LUSH, 2 ALIEN, 3 TRIPPY; others select none
    double postEffectIntensity = 0.0;   // percent
    TransientShaper cleanUp;
    double width = 0.0;            // 0 stereo as is, 1 both channels equal
    SmootherGeneric<double> widthSmoother;
    std::array<BiquadStereo, kNumEqBands> programEq;
    std::array<BiquadStereo, kNumInputFilters> inputFilters;
    DimensionStage dimension;
    SmoothedGain programGain;
    double baseGainDb = -4.5;      // level from which every program's gain is derived
    double crossoverDivisor = 2.0; // every program's crossover frequency is divided by it

    SpaceEngine()
    {
        initialiseSmoother (spaceGainSmoother, 20.0);
        initialiseSmoother (preDelaySmoother, 100.0);

        preDelayLeft.feedback = 0.0;
        preDelayRight.feedback = 0.0;

        cleanUp.fast.setAttack (0.0);
        cleanUp.fast.setRelease (2625.0);
        cleanUp.slow.setAttack (0.0);
        cleanUp.slow.setRelease (131.25);

        setFilter (inputFilters[0], BiquadCoefficients::kHighPass, 60.0, 0.0, 0.71);
        setFilter (inputFilters[1], BiquadCoefficients::kHighPass, 60.0, 0.0, 0.71);
        setFilter (inputFilters[2], BiquadCoefficients::kLowShelf, 755.0, -2.0, 1.0);
        setFilter (inputFilters[3], BiquadCoefficients::kHighShelf, 7500.0, 2.0, 1.0);

        for (auto& band : programEq)
            setFilter (band, BiquadCoefficients::kPeak, 1000.0, 0.0, 1.0);

        setProgram (SpaceProgramIndex::vacuum);

        reverbA.activePairs = ReverbAPL::kNumPairs;
        reverbB.activePairs = ReverbAPL::kNumPairs;

        // The reverbs only ever take the programs' sizes and COSMIC's modulation, so their
        // lines need memory for no more than that.
        for (auto* reverb : { &reverbA, &reverbB })
        {
            reverb->largestSizePercent = largestProgramSize();
            reverb->deepestModulationMs = kCosmicDepthMs + kCosmicExtraDepthMs;
        }
    }

    /** The largest reverb size of any program, percent. */
    static constexpr double largestProgramSize() noexcept
    {
        double largest = 0.0;

        for (const auto& settings : kSpacePrograms)
            largest = std::max (largest, settings.sizePercent);

        return largest;
    }

    /** Allocates every line for the rate and retunes every rate-dependent value; settings stay.
        A rate that is not a positive finite number is ignored (it would make the smoothers
        diverge). */
    void prepare (double sampleRate)
    {
        if (! (sampleRate > 0.0 && std::isfinite (sampleRate)))
            return;

        spaceGainSmoother.setSampleRate (sampleRate);
        preDelaySmoother.setSampleRate (sampleRate);
        preDelayLeft.prepare (sampleRate);
        preDelayRight.prepare (sampleRate);
        reverbA.prepare (sampleRate);

        if (splitBands)
            reverbB.prepare (sampleRate);

        cleanUp.prepare (sampleRate);

        widthSmoother.timeMs = 20.0;
        widthSmoother.current = 0.0;
        widthSmoother.update();
        widthSmoother.setSampleRate (sampleRate);

        for (auto& filter : inputFilters)
            filter.prepare (sampleRate);

        for (auto& band : programEq)
            band.prepare (sampleRate);

        dimension.prepare (sampleRate);
        programGain.smoother.setSampleRate (sampleRate);
        crossover.prepare (sampleRate);
        lush.prepare (sampleRate);
        alien.prepare (sampleRate);
        trippy.prepare (sampleRate);
    }

    /** Silences every buffer and filter memory; smoothers, LFO phases, positions and settings stay. */
    void reset() noexcept
    {
        for (auto& filter : inputFilters)
            filter.reset();

        cleanUp.reset();
        crossover.reset();
        reverbA.reset();
        reverbB.reset();
        lush.reset();
        alien.reset();
        trippy.reset();

        for (auto& band : programEq)
            band.reset();

        dimension.reset();
        preDelayLeft.reset();
        preDelayRight.reset();
    }

    /** One stereo sample in place: dry in, the space's wet signal out. */
    void process (double& left, double& right) noexcept
    {
        Lanes sample { left, right };
        processBlock (&sample, 1);
        left = sample[0];
        right = sample[1];
    }

    /** n stereo samples in place (left in the first lane of each), stage by stage: each stage
        runs over the whole block before the next one. No stage feeds an earlier one, so every
        sample comes out exactly as process gives it; the filters run two-wide. */
    void processBlock (Lanes* samples, int n) noexcept
    {
        for (auto& filter : inputFilters)
            filter.processBlock (samples, n);

        lanes::eachSample (samples, n, [this] (double& l, double& r) { cleanUp.process (l, r); });
        lanes::eachSample (samples, n, [this] (double& l, double& r) { runReverbs (l, r); });
        lanes::eachSample (samples, n, [this] (double& l, double& r) { runPostEffects (l, r); });

        for (int i = 0; i < n; ++i)
            samples[i] *= programGain.read();

        for (auto& band : programEq)
            band.processBlock (samples, n);

        lanes::eachSample (samples, n, [this] (double& l, double& r) { dimension.process (l, r); });
        lanes::eachSample (samples, n, [this] (double& l, double& r) { applyWidth (l, r); });
        lanes::eachSample (samples, n, [this] (double& l, double& r) { runPreDelay (l, r); });

        for (int i = 0; i < n; ++i)
            samples[i] *= spaceGainSmoother.smooth (spaceGain);
    }

    /** Stores the program, recomputes the decay and, for programs 0 to 3, applies their settings. */
    void setProgram (int p) noexcept
    {
        program = p;
        updateDecay();

        if (p >= 0 && p < SpaceProgramIndex::count)
            applyProgram (kSpacePrograms[(size_t) p]);
    }

    /** An upper bound, in seconds, on how long the space sounds after its input stops
        before it has fallen by fallDb: the pre-delay plus the ring (or the longer of the two
        rings when the bands are split). */
    double tailSeconds (double fallDb) const noexcept
    {
        const double ring = splitBands ? std::max (reverbA.tailSeconds (fallDb), reverbB.tailSeconds (fallDb))
                                       : reverbA.tailSeconds (fallDb);
        return std::max (0.0, preDelayMs) * 0.001 + ring;
    }

    /** Ring feedback of both reverbs from `length`, `stardust` and `program`: T is the 60 dB
        decay time at a 150 ms ring period; T = 0 gives no feedback. */
    void updateDecay() noexcept
    {
        const double l = length / 100.0;
        const double factor = (program >= 0 && program < SpaceProgramIndex::count)
                                  ? kSpacePrograms[(size_t) program].decayFactor
                                  : 1.0;
        const double t = l * l * kMaxDecayMs * factor;
        const double tB = l * l * kMaxDecayMs * stardust * factor;

        reverbA.setFeedback (100.0 * maths::pow (0.001, kRingPeriodMs / t));
        reverbB.setFeedback (100.0 * maths::pow (0.001, kRingPeriodMs / tB));
    }

    /** Applies `postEffect` at `postEffectIntensity`; every other post effect is silenced. */
    void updatePostEffects() noexcept
    {
        applyCosmic (0.0);
        lush.left.mix = 0.0;
        lush.right.mix = 0.0;
        alien.left.mix = 0.0;
        alien.right.mix = 0.0;
        trippy.mix = 0.0;

        const double i = postEffectIntensity;

        switch (postEffect)
        {
            case kPostCosmic:
                applyCosmic (i);
                break;
            case kPostLush:
                lush.left.mix = i / 100.0;
                lush.right.mix = i / 100.0;
                break;
            case kPostAlien:
                alien.left.mix = i / 100.0;
                alien.right.mix = i / 100.0;
                break;
            case kPostTrippy:
                trippy.mix = i * 0.53 / 100.0;
                break;
            default:
                break;
        }
    }

    /** COSMIC: reverb modulation from 4 ms at 0.1 Hz (intensity 0 %) up to 7 ms at 0.7 Hz (100 %). */
    void applyCosmic (double intensityPercent) noexcept
    {
        const double b = intensityPercent / 100.0;
        const double depthMs = kCosmicDepthMs + kCosmicExtraDepthMs * maths::pow (b, 3.0);
        const double rateHz = 0.1 + 0.6 * maths::pow (b, 4.0);

        reverbA.setModDepth (depthMs);
        reverbA.setModRate (rateHz);
        reverbB.setModDepth (depthMs);
        reverbB.setModRate (rateHz);
    }

private:
    void runReverbs (double& left, double& right) noexcept
    {
        if (splitBands)
        {
            CrossoverBands bands = crossover.split (left, right);
            reverbA.process (bands.lowLeft, bands.lowRight);
            reverbB.process (bands.highLeft, bands.highRight);
            left = bands.highLeft + bands.lowLeft;
            right = bands.highRight + bands.lowRight;
        }
        else
        {
            reverbA.process (left, right);
        }
    }

    void runPostEffects (double& left, double& right) noexcept
    {
        if (selectedOnly)
        {
            switch (postEffect)
            {
                case kPostLush:   lush.process (left, right); break;
                case kPostAlien:  alien.process (left, right); break;
                case kPostTrippy: trippy.process (left, right); break;
                default: break;   // COSMIC acts through the reverbs' modulation
            }
        }
        else
        {
            lush.process (left, right);
            alien.process (left, right);
            trippy.process (left, right);
        }
    }

    void applyWidth (double& left, double& right) noexcept
    {
        const double w = widthSmoother.smooth (width);
        const double m = (left + right) / 2.0 * w;
        left = (1.0 - w) * left + m;
        right = (1.0 - w) * right + m;
    }

    void runPreDelay (double& left, double& right) noexcept
    {
        const double t = preDelaySmoother.smooth (preDelayMs);
        Delay<kPreDelayMemoryMs>::setDelayTwins (preDelayLeft, preDelayRight, t, t);
        Delay<kPreDelayMemoryMs>::processTwins (preDelayLeft, preDelayRight, left, right);
    }

    static void initialiseSmoother (SmootherGeneric<double>& smoother, double timeMs) noexcept
    {
        smoother.timeMs = timeMs;
        smoother.current = 0.0;
        smoother.update();
    }

    static void setFilter (BiquadStereo& filter, int type, double frequency, double gainDb, double q) noexcept
    {
        filter.type = type;
        filter.frequency = frequency;
        filter.gainDb = gainDb;
        filter.q = q;
        filter.update();
    }

    void applyProgram (const SpaceProgram& settings) noexcept
    {
        double levelDb = baseGainDb;

        for (double term : settings.gainOffsetDb)
            levelDb += term;

        programGain.gain = maths::pow (10.0, levelDb / 20.0);

        const double crossoverHz = settings.crossoverBaseHz / crossoverDivisor;
        crossover.lowBand.frequency = crossoverHz;
        crossover.lowBand.update();
        crossover.highBand.frequency = crossoverHz;
        crossover.highBand.update();
        crossover.lowBand.orderIndex = 0;
        crossover.lowBand.update();
        crossover.highBand.orderIndex = 0;
        crossover.highBand.update();
        crossover.highInPhase = 0;

        reverbA.setSize (settings.sizePercent);
        reverbB.setSize (settings.sizePercent);

        for (int i = 0; i < ReverbAPL::kNumPairs; ++i)
        {
            const bool enabled = settings.allPairsOut || i % 4 == 0;
            reverbA.outputEnabled[(size_t) i] = enabled;
            reverbB.outputEnabled[(size_t) i] = enabled;
        }

        dimension.setRate (settings.dimensionRateHz);
        dimension.depth = settings.dimensionDepth;
        dimension.mix = settings.dimensionMix;
        dimension.delayLeft.feedback = 0.0;
        dimension.delayRight.feedback = 0.0;

        for (size_t i = 0; i < programEq.size(); ++i)
        {
            const SpaceEqBand& band = settings.eq[i];
            setFilter (programEq[i], band.type, band.frequency, band.gainDb, band.q);
        }
    }
};
