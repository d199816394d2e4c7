#pragma once

#include "dsp/Biquad.h"

#include <array>

/** One band of a space program's equaliser: filter type, frequency (Hz), gain (dB) and
    quality (the shelf slope value for the shelves). */
struct SpaceEqBand
{
    int type;
    double frequency;
    double gainDb;
    double q;
};

/** The settings that give one space program its character. */
struct SpaceProgram
{
    const char* name;
    /** Factor on the 60 dB decay time of both reverbs. */
    double decayFactor;
    /** dB terms added one after another to the engine's base gain (unused terms are 0). */
    std::array<double, 4> gainOffsetDb;
    /** Band-split frequency in Hz before the engine's crossover divisor. */
    double crossoverBaseHz;
    /** Reverb size in percent (0 = line times x0.2, 100 = x5). */
    double sizePercent;
    /** true: all eight reverb pairs reach the output; false: only pairs 0 and 4. */
    bool allPairsOut;
    double dimensionRateHz;
    double dimensionDepth;   // 0 to 1
    double dimensionMix;     // level of the doubled copy
    std::array<SpaceEqBand, 5> eq;   // in processing order
};

namespace SpaceProgramIndex
{
    constexpr int vacuum = 0;
    constexpr int smallSpace = 1;
    constexpr int mediumSpace = 2;
    constexpr int outerSpace = 3;
    constexpr int count = 4;
}

/** The four space programs, indexed by program number. */
inline constexpr std::array<SpaceProgram, SpaceProgramIndex::count> kSpacePrograms { {
    { "VACUUM", 0.2, { { -9.0, 0.0, 0.0, 0.0 } }, 3260.09, 13.0, true, 0.64, 0.1, 0.09,
      { { { BiquadCoefficients::kLowShelf, 20.0, 0.0, 1.0 },
          { BiquadCoefficients::kPeak, 143.0, 1.6, 0.5 },
          { BiquadCoefficients::kPeak, 914.0, -2.0, 1.0 },
          { BiquadCoefficients::kPeak, 5000.0, 0.0, 1.0 },
          { BiquadCoefficients::kHighShelf, 10800.0, -5.0, 0.4 } } } },
    { "SMALL SPACE", 0.7, { { -9.0, 0.0, 0.0, 0.0 } }, 4954.84, 31.0, true, 0.1, 0.46, 0.2,
      { { { BiquadCoefficients::kLowShelf, 62.0, -3.5, 0.5 },
          { BiquadCoefficients::kPeak, 95.0, 1.2, 1.3 },
          { BiquadCoefficients::kPeak, 215.0, 1.2, 0.7 },
          { BiquadCoefficients::kPeak, 1290.0, 1.5, 1.0 },
          { BiquadCoefficients::kHighShelf, 17345.0, -10.0, 0.7 } } } },
    { "MEDIUM SPACE", 1.0, { { -2.5, -1.0, 0.0, 0.0 } }, 4019.0, 40.0, false, 0.1, 0.0, 0.0,
      { { { BiquadCoefficients::kLowShelf, 29.0, -5.8, 1.0 },
          { BiquadCoefficients::kPeak, 197.0, 2.67, 0.38 },
          { BiquadCoefficients::kPeak, 341.0, -2.2, 1.2 },
          { BiquadCoefficients::kPeak, 1255.0, 0.6, 1.1 },
          { BiquadCoefficients::kHighShelf, 10145.0, -11.0, 0.8 } } } },
    { "OUTER SPACE", 1.5, { { 1.0, -0.75, -0.5, -0.5 } }, 2000.0, 60.0, false, 0.1, 0.46, 0.2,
      { { { BiquadCoefficients::kLowShelf, 50.0, -6.0, 1.0 },
          { BiquadCoefficients::kPeak, 242.0, 1.7, 1.0 },
          { BiquadCoefficients::kPeak, 477.0, -2.1, 1.0 },
          { BiquadCoefficients::kPeak, 4824.0, 2.4, 1.0 },
          { BiquadCoefficients::kHighShelf, 4472.0, -13.0, 0.5 } } } },
} };
