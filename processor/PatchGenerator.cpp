/*
 * Builds a random patch from a float seed: the seed becomes a 64-bit state for juce::Random, and
 * each draw target, in enum order, takes one nextDouble and maps it to that target's value. A
 * given seed always gives the same patch, so reordering Target or inserting a target shifts every
 * later draw for existing seeds.
 */
#include "processor/PatchGenerator.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace PatchGenerator
{
namespace
{
    // Probability thresholds below which an echo step stays OFF, per group of steps.
    constexpr double firstStepsThreshold = 0.275;          // steps 0 to 3
    constexpr double middleStepsThreshold = 0.55;          // steps 4 to 7
    // This is 0.825, so the last eight steps stay OFF most often.
    constexpr double lastStepsThreshold = 3.0 * 0.275;     // steps 8 to 15

    // A step above its threshold gets twice the draw, so a lit step lies between 2 * threshold and
    // 2: r = 0.6 on step 5 gives 1.2, while r = 0.5 gives 0.
    double stepValue (double r, double threshold) noexcept { return r > threshold ? 2.0 * r : 0.0; }

    double echoModeValue (double r) noexcept
    {
        if (r < 0.7)
            return 0.0;

        // For example, r = 0.8 gives d = 0.1 and mode 1, r = 0.9 gives d = 0.2 and mode 2, and r
        // from 0.925 up gives mode 3.
        const double d = r - 0.7;
        return d < 0.15 ? 1.0 : (d < 0.225 ? 2.0 : 3.0);
    }

    double stepThreshold (int step) noexcept
    {
        return step < 4 ? firstStepsThreshold : (step < 8 ? middleStepsThreshold : lastStepsThreshold);
    }

    /** The value a draw hands on, from the generator's r in [0, 1). */
    double mapDraw (Target target, double r) noexcept
    {
        switch (target)
        {
            case Target::spaceDampHi:      return 0.6 + 0.4 * r;
            case Target::spaceDampLo:      return 0.4 * r;
            case Target::spacePreDelay:    return r / 3.0;
            case Target::echoFeedback:     return 0.6 * r;
            case Target::echoVolumeDecay:  return 0.6 * r;
            case Target::echoMode:         return echoModeValue (r);
            case Target::echoReverse:      return r >= 0.67 ? 1.0 : 0.0;
            case Target::echoFilterLo:     return 0.5 * r;
            case Target::echoFilterHi:     return 0.5 + 0.5 * r;
            case Target::mainDucker:       return 0.5 * r;
            default:                       break;
        }

        // The 16 targets from echoTab0 on are the echo steps; any other unlisted target keeps r
        // unchanged.
        const int index = (int) target - (int) Target::echoTab0;

        if (index >= 0 && index < 16)
            return stepValue (r, stepThreshold (index));

        return r;
    }

    bool isRaw (Target target) noexcept
    {
        const int index = (int) target - (int) Target::echoTab0;
        return (index >= 0 && index < 16) || target == Target::echoMode;
    }
}

std::int64_t seedState (float seed) noexcept
{
    constexpr float limit = 9223372036854775808.0f;   // 2^63

    // The negated comparison also rejects NaN, and staying below 2^63 keeps the cast defined.
    if (! (seed >= -limit && seed < limit))
        return 0;   // not a number, or outside the 64-bit range

    // 3.2 and 3.9 give the same state, so seeds that differ only in their fraction draw the same
    // patch.
    return (std::int64_t) seed;   // truncates toward zero
}

Patch draw (float seed) noexcept
{
    juce::Random generator (seedState (seed));
    Patch patch {};

    for (int i = 0; i < numDraws; ++i)
    {
        const auto target = (Target) i;
        const double r = generator.nextDouble();
        patch[(size_t) i] = { target, isRaw (target) ? Path::Raw : Path::Range, (float) mapDraw (target, r) };
    }

    return patch;
}
}
