#pragma once

#include <array>
#include <cstdint>

/** The dice: turns one seed into the 39 values of a patch. The seed, the generator, the order
    of the draws and each mapping decide what a stored project sounds like, so none of them may
    ever change. */
namespace PatchGenerator
{
    /** How a drawn value reaches its entry's handler. */
    enum class Path
    {
        Range,   // a proportion 0..1, mapped through the entry's range
        Raw      // handed to the handler as it is
    };

    /** What each draw sets, in draw order. */
    enum class Target
    {
        spaceProgram, spaceLength, spacePostEffectSelected, spacePostEffectIntensity,
        spaceDampHi, spaceDampLo, spacePreDelay, spaceShimmer, spaceTighten, spaceWidth,
        echoTab0, echoTab1, echoTab2, echoTab3, echoTab4, echoTab5, echoTab6, echoTab7,
        echoTab8, echoTab9, echoTab10, echoTab11, echoTab12, echoTab13, echoTab14, echoTab15,
        echoFlavor, echoFeedback, echoVolumeDecay, echoMode, echoReverse, echoWidthMode,
        echoFilterLo, echoFilterHi, spaceEchoEmphasis, glueCompressor, mainDucker, mainSync,
        spaceHsShimGain
    };

    constexpr int numDraws = 39;

    struct Draw
    {
        Target target;
        Path path;
        float value;   // a proportion for Path::Range, the handler's value for Path::Raw
    };

    using Patch = std::array<Draw, numDraws>;

    /** The generator's starting state for a seed: the seed truncated toward zero; a seed that
        is not a number or lies outside the 64-bit range counts as 0. */
    std::int64_t seedState (float seed) noexcept;

    /** The 39 draws for a seed, in order. Pure and allocation-free. */
    Patch draw (float seed) noexcept;
}
