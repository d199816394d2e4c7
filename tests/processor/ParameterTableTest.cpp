/*
 * Pins the processor's parameter table. It checks which entries reach the host, how the echo step
 * entries are named, and the identifiers, defaults and ranges that shape a default patch. It also
 * checks the engine state a fresh processor holds, what each onChange handler writes into the
 * engine, and the log frequency range. Fixture tests only read one shared processor. Tests that
 * inspect the engine or call handlers build their own, so handler writes never leak into other
 * tests.
 */
#include "processor/TemplateEffectAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
using Processor = TemplateEffectAudioProcessor;

/** One processor for the whole suite: building one prepares no memory, but it is not free. */
class ParameterTable : public ::testing::Test
{
protected:
    // Built once before the first test of the suite and deleted after the last one; every TEST_F
    // here only reads it.
    static void SetUpTestSuite() { processor = new Processor(); }
    static void TearDownTestSuite() { delete processor; processor = nullptr; }
    static Processor* processor;
};

// The static member needs this one definition outside the class; it stays null until
// SetUpTestSuite runs.
Processor* ParameterTable::processor = nullptr;
}

TEST_F (ParameterTable, OnlyTheTwoHostParametersArePublished)
{
    const auto& params = processor->getParameters();
    // Exactly two parameters are published, in this order: plugin power first, then the mix.
    ASSERT_EQ (params.size(), 2);
    // The host list holds base-class pointers, so each one is cast to reach its paramID.
    EXPECT_EQ (dynamic_cast<juce::AudioProcessorParameterWithID*> (params[0])->paramID, "pluginPower");
    EXPECT_EQ (dynamic_cast<juce::AudioProcessorParameterWithID*> (params[1])->paramID, "spaceEchoMix");
    // Entries left out of the host list can still be read by their ID through the parameter
    // manager.
    EXPECT_EQ (processor->parameterManager.getRawValue ("spaceProgram"), 0.0f);
    EXPECT_EQ (processor->parameterManager.getRawValue ("echoTab2"), 0.0f);
}

TEST_F (ParameterTable, EchoStepsAreNumberedFromZeroAndNamedFromOne)
{
    for (int i = 0; i < 16; ++i)
    {
        const auto& step = processor->echoTab[i];
        // IDs use the zero-based index and names use the one-based index, so echoTab0 is named
        // Echo Step 1.
        EXPECT_EQ (step.paramID, "echoTab" + juce::String (i));
        EXPECT_EQ (step.name, "Echo Step " + juce::String (i + 1));
        // Only indices 2, 5 and 8 (Echo Step 3, 6 and 9) start at 1; the rest start at 0. Every
        // step's range ends at 2, the value the text converter reads as SOFT.
        EXPECT_EQ (step.defaultValue, (i == 2 || i == 5 || i == 8) ? 1.0f : 0.0f) << i;
        EXPECT_EQ (step.range.end, 2.0f);
    }
}

TEST_F (ParameterTable, EntriesThatDecideTheSoundOfADefaultPatch)
{
    // Identifier, default and range of the entries the generator draws through, from the table.
    struct Case { const ParameterSpec* entry; const char* id; float def, start, end, interval; };
    const Processor& p = *processor;
    // The frequency rows have interval 0, which makes them continuous. The selector and percent
    // rows step by 1, while mainGain and spaceHsShimGain step by 0.1.
    const Case cases[] = {
        { &p.spaceProgram, "spaceProgram", 2, 0, 3, 1 },
        { &p.spaceLength, "spaceLength", 59, -100, 100, 1 },
        { &p.spacePostEffectSelected, "spacePostEffectSelected", 1, 0, 3, 1 },
        { &p.spacePostEffectIntensity, "spacePostEffectIntensity", 47, -100, 100, 1 },
        { &p.spaceHsShimGain, "spaceHsShimGain", 1, 1, 4, 0.1f },
        { &p.echoFeedback, "echoFeedback", 38, 0, 100, 1 },
        { &p.echoVolumeDecay, "echoVolumeDecay", 38, 0, 100, 1 },
        { &p.echoFilterHi, "echoFilerHi", 20000, 20, 20000, 0 },
        { &p.echoFilterLo, "echoFilterLo", 20, 20, 20000, 0 },
        { &p.spaceDampHi, "spaceDampHi", 20000, 20, 20000, 0 },
        { &p.mainGain, "mainGain", 80, 0, 100, 0.1f },
        { &p.spaceEchoEmphasis, "spaceEchoEmphasis", 50, 0, 100, 1 },
        { &p.spaceWidth, "spaceWidth", 100, 0, 100, 1 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.entry->paramID, c.id);
        EXPECT_EQ (c.entry->defaultValue, c.def) << c.id;
        EXPECT_EQ (c.entry->range.start, c.start) << c.id;
        EXPECT_EQ (c.entry->range.end, c.end) << c.id;
        EXPECT_EQ (c.entry->range.interval, c.interval) << c.id;
    }

    // Neither the wet-lock meta entry nor the theme entry has an onChange handler to drive the
    // engine.
    EXPECT_TRUE (p.spaceEchoWetLock.isMetaParameter);
    EXPECT_FALSE (p.spaceEchoWetLock.onChange);
    EXPECT_FALSE (p.backgroundTheme.onChange);
    // Value 3 names the last entry of each list, matching ranges that end at 3.
    EXPECT_EQ (p.spaceProgram.valueToText (3.0f, 100), "OUTER SPACE");
    EXPECT_EQ (p.spacePostEffectSelected.valueToText (3.0f, 100), "TRIPPY");
}

TEST (ParameterTableConstruction, EngineStateMatchesTheDefaults)
{
    // Reads the engine of a fresh processor before prepareToPlay, so every value checked here was
    // set from the table without any audio having run.
    Processor p;
    const auto& e = p.effect;

    EXPECT_TRUE (e.spacePower);
    EXPECT_EQ (e.space.program, 2);
    EXPECT_EQ (e.space.length, 59.0);
    EXPECT_FALSE (e.space.splitBands);
    EXPECT_TRUE (e.space.selectedOnly);
    EXPECT_EQ (e.space.postEffectIntensity, 1.0);   // crosswise: set by the "selected" entry
    EXPECT_EQ (e.space.postEffect, 47);             // no post effect runs
    EXPECT_EQ (e.space.preDelayMs, 0.0);
    // A width of 0 comes from spaceWidth's default of 100, which the handler inverts (width 0
    // gives 1 in the handler cases).
    EXPECT_EQ (e.space.width, 0.0);
    EXPECT_EQ (e.space.cleanUp.amount, 0.0);
    EXPECT_EQ (e.space.stardust, 1.0);
    // spaceEchoEmphasis defaults to 50, which leaves both the space and echo gains at 1; in the
    // handler cases, 25 or 75 cut one side to 0.25.
    EXPECT_EQ (e.space.spaceGain, 1.0);
    EXPECT_EQ (e.echo.echoGain, 1.0);
    // Different lines of the two reverbs are checked, so a cutoff set on only one reverb or one
    // line would fail here.
    EXPECT_EQ (e.space.reverbA.lines[0].lowPass.cutoff, 20000.0);
    EXPECT_EQ (e.space.reverbB.lines[15].highPass.cutoff, 20.0);
    EXPECT_EQ (e.shimmerShelf.gainDb, 1.0);

    EXPECT_TRUE (e.echoPower);
    // Tap states carry the step defaults as integers: 1 at indices 2, 5 and 8, and 0 elsewhere.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (e.echo.network.tapStates[i], (i == 2 || i == 5 || i == 8) ? 1 : 0) << i;
    // A feedback of 38 % lands as 0.19, half of 0.38. This is consistent with 100 % giving 0.5 in
    // the handler cases.
    EXPECT_DOUBLE_EQ (e.echo.network.feedback, 0.19);
    EXPECT_EQ (e.echo.mode, 0);
    EXPECT_EQ (e.echoFlavor, 0);
    EXPECT_FALSE (e.echo.reverse);
    EXPECT_EQ (e.echoWidthMode, 0);
    EXPECT_EQ (e.echo.network.highPass.frequency, 20.0);
    EXPECT_EQ (e.echo.network.lowPass.frequency, 20000.0);
    // Decay of 38 % is 38 / 100 x 37 - 42 = -27.94 dB over the sixteen steps; step 8 has half of it.
    EXPECT_NEAR (e.echo.network.tapGains[8], std::pow (10.0, -27.94 / 40.0), 1.0e-12);

    EXPECT_FALSE (e.mainSync);
    EXPECT_EQ (e.duckerDepth, 0.0);
    EXPECT_EQ (e.ducker.thresholdDb, 0.0);
    EXPECT_DOUBLE_EQ (e.outputGain.gain, 1.0);
    EXPECT_FALSE (e.glueCompressor);

    // The host parameters reach the engine only at the first drain.
    EXPECT_TRUE (e.pluginPower);
    EXPECT_EQ (e.mix, 0.0);
}

TEST (ParameterTableHandlers, MapValuesToEngineSettings)
{
    // Each test gets a fresh processor here, because every case calls a handler that writes into
    // its engine.
    Processor p;
    auto& e = p.effect;

    struct Case
    {
        const char* what;
        ParameterSpec* entry;
        float value;
        // read returns the engine field as a double, so bool, int and double fields share one
        // comparison.
        std::function<double()> read;
        double expected;
    };

    // Cases run in order on one engine, and each reads only the field its own handler writes.
    // On/off entries switch at 0.5, and stepped values truncate: 1.9 gives program 1, 2.7 gives
    // echo mode 2, and 1.99 gives step state 1. Length -59 reads back as 59. The intensity entry
    // sets postEffect, and the selected entry sets postEffectIntensity. Pre-delay at half travel
    // gives 62.5 ms, a quarter of the 250 at full travel. Main gain fits 0.6 dB per percent around
    // 0 dB at 80: 0 gives -48 dB and 100 gives +12 dB.
    const Case cases[] = {
        { "power on at 0.5", &p.pluginPower, 0.5f, [&] { return (double) e.pluginPower; }, 1.0 },
        { "power off at 0.49", &p.pluginPower, 0.49f, [&] { return (double) e.pluginPower; }, 0.0 },
        { "mix percent", &p.spaceEchoMix, 55.0f, [&] { return e.mix; }, 0.55 },
        { "space off", &p.spacePower, 0.49f, [&] { return (double) e.spacePower; }, 0.0 },
        { "program truncates", &p.spaceProgram, 1.9f, [&] { return (double) e.space.program; }, 1.0 },
        { "negative length", &p.spaceLength, -59.0f, [&] { return e.space.length; }, 59.0 },
        { "selector 2.9", &p.spacePostEffectIntensity, 2.9f, [&] { return (double) e.space.postEffect; }, 2.0 },
        { "selector -0.5", &p.spacePostEffectIntensity, -0.5f, [&] { return (double) e.space.postEffect; }, 0.0 },
        { "selector 47", &p.spacePostEffectIntensity, 47.0f, [&] { return (double) e.space.postEffect; }, 47.0 },
        { "intensity 3", &p.spacePostEffectSelected, 3.0f, [&] { return e.space.postEffectIntensity; }, 3.0 },
        { "pre-delay 50", &p.spacePreDelay, 50.0f, [&] { return e.space.preDelayMs; }, 62.5 },
        { "pre-delay 100", &p.spacePreDelay, 100.0f, [&] { return e.space.preDelayMs; }, 250.0 },
        { "width 0", &p.spaceWidth, 0.0f, [&] { return e.space.width; }, 1.0 },
        { "width 100", &p.spaceWidth, 100.0f, [&] { return e.space.width; }, 0.0 },
        { "clean-up 100", &p.spaceTighten, 100.0f, [&] { return e.space.cleanUp.amount; }, -2.0 },
        { "stardust 100", &p.spaceShimmer, 100.0f, [&] { return e.space.stardust; }, 10.0 },
        { "shimmer shelf", &p.spaceHsShimGain, 2.5f, [&] { return e.shimmerShelf.gainDb; }, 2.5 },
        { "damp hi", &p.spaceDampHi, 5000.0f, [&] { return e.space.reverbB.lines[3].lowPass.cutoff; }, 5000.0 },
        { "damp lo", &p.spaceDampLo, 300.0f, [&] { return e.space.reverbA.lines[3].highPass.cutoff; }, 300.0 },
        { "balance 25", &p.spaceEchoEmphasis, 25.0f, [&] { return e.space.spaceGain; }, 0.25 },
        { "balance 75", &p.spaceEchoEmphasis, 75.0f, [&] { return e.echo.echoGain; }, 0.25 },
        { "echo off", &p.echoPower, 0.0f, [&] { return (double) e.echoPower; }, 0.0 },
        { "step 1.99", &p.echoTab[4], 1.99f, [&] { return (double) e.echo.network.tapStates[4]; }, 1.0 },
        { "step 2", &p.echoTab[15], 2.0f, [&] { return (double) e.echo.network.tapStates[15]; }, 2.0 },
        { "feedback 100", &p.echoFeedback, 100.0f, [&] { return e.echo.network.feedback; }, 0.5 },
        { "mode 2.7", &p.echoMode, 2.7f, [&] { return (double) e.echo.mode; }, 2.0 },
        { "texture", &p.echoFlavor, 2.0f, [&] { return (double) e.echoFlavor; }, 2.0 },
        { "reverse", &p.echoReverse, 1.0f, [&] { return (double) e.echo.reverse; }, 1.0 },
        { "width mode", &p.echoWidthMode, 2.0f, [&] { return (double) e.echoWidthMode; }, 2.0 },
        { "echo high-pass", &p.echoFilterLo, 500.0f, [&] { return e.echo.network.highPass.frequency; }, 500.0 },
        { "echo low-pass", &p.echoFilterHi, 3000.0f, [&] { return e.echo.network.lowPass.frequency; }, 3000.0 },
        { "sustain 0", &p.echoVolumeDecay, 0.0f, [&] { return e.echo.network.tapGains[8]; }, std::pow (10.0, -42.0 / 40.0) },
        { "sustain 100", &p.echoVolumeDecay, 100.0f, [&] { return e.echo.network.tapGains[8]; }, std::pow (10.0, -5.0 / 40.0) },
        { "sync", &p.mainSync, 1.0f, [&] { return (double) e.mainSync; }, 1.0 },
        { "ducker 50", &p.mainDucker, 50.0f, [&] { return e.duckerDepth; }, 0.5 },
        { "gain 0", &p.mainGain, 0.0f, [&] { return e.outputGain.gain; }, std::pow (10.0, -2.4) },
        { "gain 80", &p.mainGain, 80.0f, [&] { return e.outputGain.gain; }, 1.0 },
        { "gain 100", &p.mainGain, 100.0f, [&] { return e.outputGain.gain; }, std::pow (10.0, 0.6) },
        { "lift-off", &p.glueCompressor, 0.5f, [&] { return (double) e.glueCompressor; }, 1.0 },
    };

    for (const auto& c : cases)
    {
        // Calls the handler directly, bypassing the parameter manager, so it receives the value as
        // written, such as -0.5 for the selector.
        c.entry->onChange (c.value);
        // The case label is streamed, so a failure names the handler that broke.
        EXPECT_NEAR (c.read(), c.expected, 1.0e-9) << c.what;
    }
}

TEST (ParameterTableLogRange, MapsTwentyHertzToTwentyKilohertz)
{
    const auto& range = Processor().spaceDampHi.range;
    // The log range runs from 20 Hz at 0 to 20000 Hz at 1, so its midpoint is the geometric mean,
    // 20 x sqrt(1000).
    EXPECT_FLOAT_EQ (range.convertFrom0to1 (0.0f), 20.0f);
    EXPECT_FLOAT_EQ (range.convertFrom0to1 (1.0f), 20000.0f);
    EXPECT_NEAR (range.convertFrom0to1 (0.5f), 20.0 * std::sqrt (1000.0), 0.01);   // about 632.46 Hz
    // Values outside 20 to 20000 clamp to the ends of 0 to 1.
    EXPECT_EQ (range.convertTo0to1 (10.0f), 0.0f);
    EXPECT_EQ (range.convertTo0to1 (30000.0f), 1.0f);
    // This is the inverse of the curve: 1000 Hz is 50 times 20 Hz, so it sits at log 50 / log
    // 1000, about 0.566 of the travel.
    EXPECT_NEAR (range.convertTo0to1 (1000.0f), std::log2 (50.0) / std::log2 (1000.0), 1.0e-6);
    // Snapping clamps 5 Hz up to the range start.
    EXPECT_FLOAT_EQ (range.snapToLegalValue (5.0f), 20.0f);
}
