#pragma once

#include <cmath>

/** A copy of the host transport plus a phase that cycles once per musical division
    (1/32 bar to 32 bars, straight, triplet or dotted). */
class PhaseSource
{
public:
    double sampleRate = 44100.0;
    double ppqPosition = 0.0;       // host position in quarter notes, never negative
    double timeSigNumerator = 4.0;
    double timeSigDenominator = 4.0;
    double bpm = 120.0;             // quarter notes per minute
    bool isPlaying = false;
    int divisionIndex = 5;          // index into the division table (5 = one bar)
    int divisionType = 0;           // 0 straight, 1 triplet, 2 dotted
    double startPhase = 0.0;        // phase at the first sample of the block
    double phase = 0.0;
    double increment = 0.0;         // phase advance per sample
    double divisionBars = 1.0;      // length of one cycle in bars

    static double barsForDivision (int index) noexcept
    {
        constexpr double table[] = { 1.0 / 32.0, 1.0 / 16.0, 1.0 / 8.0, 1.0 / 4.0, 1.0 / 2.0,
                                     1.0, 2.0, 4.0, 8.0, 16.0, 32.0 };
        return (index >= 0 && index < 11) ? table[index] : 1.0;
    }

    static double factorForType (int type) noexcept
    {
        switch (type)
        {
            case 1:  return 0.6666666666666666;
            case 2:  return 1.5;
            default: return 1.0;
        }
    }

    void updateDivision() noexcept
    {
        divisionBars = barsForDivision (divisionIndex) * factorForType (divisionType);
    }

    /** Re-derives the block's start phase and the per-sample increment from the transport. */
    void syncToHost() noexcept
    {
        if (! (timeSigNumerator > 0.0) || ! (divisionBars > 0.0) || ! (sampleRate > 0.0) || ! (bpm > 0.0))
            return;

        const double bars = timeSigDenominator / timeSigNumerator * ppqPosition * 0.25;
        const double newStart = std::fmod (bars, divisionBars) / divisionBars;
        const double newIncrement = 0.25 / (sampleRate * 60.0 / bpm) / divisionBars;

        // A non-finite transport (an absurd position from a host) keeps the last good values.
        if (! std::isfinite (newStart) || ! std::isfinite (newIncrement))
            return;

        startPhase = newStart;
        increment = newIncrement;
    }

    /** One step for sample i of the current block; returns the new phase in [0, 1). */
    double advance (int i) noexcept
    {
        if (isPlaying)
            phase = startPhase + i * increment;
        else
            phase = phase + increment;

        if (phase >= 2.0)
            phase -= std::floor (phase) - 1.0;   // same result as subtracting 1 repeatedly, in one step

        while (phase >= 1.0)
            phase -= 1.0;

        return phase;
    }
};
