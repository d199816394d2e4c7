#include "processor/TemplateEffectAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;
constexpr int grid = TemplateEffectAudioProcessor::regenerationGrid;

/** A click every 4800 samples plus a quiet repeating ramp: the same signal at any block split. */
float testInput (int channel, juce::int64 i)
{
    const float click = (i % 4800 == 0) ? 0.8f : 0.0f;
    const float ramp = (float) ((i * (channel + 3)) % 977) / 977.0f * 0.1f - 0.05f;
    return click + ramp;
}

/** Runs `numSamples` of the test signal in blocks of `blockSize`, from stream position `start`. */
juce::AudioBuffer<float> render (TemplateEffectAudioProcessor& p, int numSamples, int blockSize, juce::int64 start = 0)
{
    juce::AudioBuffer<float> out (2, numSamples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            out.setSample (c, i, testInput (c, start + i));

    juce::MidiBuffer midi;
    for (int pos = 0; pos < numSamples; pos += blockSize)
    {
        juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), 2, pos, juce::jmin (blockSize, numSamples - pos));
        p.processBlock (block, midi);
    }
    return out;
}

void prepare (TemplateEffectAudioProcessor& p, int blockSize)
{
    p.setPlayConfigDetails (2, 2, rate, blockSize);
    p.prepareToPlay (rate, blockSize);
}

void roll (TemplateEffectAudioProcessor& p, float seed)
{
    p.setStateProperty (gambleIdProperty, (double) seed);   // as the dice writes it
}

juce::MemoryBlock blobWithSeed (const juce::String& seedAttribute)
{
    const juce::String xml = "<SpaceProgram_1d " + seedAttribute
                           + "><PARAM id=\"pluginPower\" value=\"1\"/><PARAM id=\"spaceEchoMix\" value=\"40\"/></SpaceProgram_1d>";
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), block);
    return block;
}

/** True when every step state in the engine is what the seed's patch hands its handler. */
bool enginePlaysStepsOf (TemplateEffectAudioProcessor& p, float seed)
{
    const auto values = p.drawPatch (seed);
    for (int step = 0; step < 16; ++step)
        if (p.effect.echo.network.tapStates[step] != wholeNumber (values[10 + (size_t) step].value))
            return false;
    return true;
}

/** Blocks of one grid cell until the regeneration in progress ends; returns how many it took. */
int blocksUntilDone (TemplateEffectAudioProcessor& p, juce::int64& position, int limit = 1000)
{
    for (int blocks = 1; blocks <= limit; ++blocks)
    {
        render (p, grid, grid, position);
        position += grid;
        if (p.getPendingGamble().state == Done)
            return blocks;
    }
    return -1;
}
}

TEST (SeedListener, QueuesOneRequestPerNewSeedOnly)
{
    struct Case { const char* what; std::function<void (TemplateEffectAudioProcessor&)> change; int queued; };
    const Case cases[] = {
        { "a dice roll", [] (auto& p) { roll (p, 123456.0f); }, 1 },
        { "the same seed again", [] (auto& p) { roll (p, 7.0f); roll (p, 7.0f); }, 1 },
        { "two different seeds", [] (auto& p) { roll (p, 7.0f); roll (p, 8.0f); }, 2 },
        { "seed 0 is a seed", [] (auto& p) { roll (p, 0.0f); }, 1 },
        { "-1 means no seed", [] (auto& p) { roll (p, -1.0f); }, 0 },
        { "the editor's scale", [] (auto& p) { p.setStateProperty ("scale_fac_id", 2.0); }, 0 },
        { "a host parameter", [] (auto& p) { p.parameterManager.setParameterValue ("spaceEchoMix", 12.0f);
                                             juce::MemoryBlock b; p.getStateInformation (b); }, 0 },
        { "a loaded seed", [] (auto& p) { auto b = blobWithSeed ("gamble_id=\"123456.0\"");
                                          p.setStateInformation (b.getData(), (int) b.getSize()); }, 1 },
        { "a loaded -1", [] (auto& p) { auto b = blobWithSeed ("gamble_id=\"-1.0\"");
                                        p.setStateInformation (b.getData(), (int) b.getSize()); }, 0 },
        { "a loaded double that rounds to -1", [] (auto& p) { auto b = blobWithSeed ("gamble_id=\"-1.00000001\"");
                                                              p.setStateInformation (b.getData(), (int) b.getSize()); }, 0 },
        { "a blob without seed", [] (auto& p) { auto b = blobWithSeed ("");
                                                p.setStateInformation (b.getData(), (int) b.getSize()); }, 0 },
        { "reloading the current seed", [] (auto& p) { roll (p, 5.0f); auto b = blobWithSeed ("gamble_id=\"5.0\"");
                                                       p.setStateInformation (b.getData(), (int) b.getSize()); }, 2 },
        { "a foreign blob", [] (auto& p) { juce::MemoryBlock b;
                                           juce::AudioProcessor::copyXmlToBinary (*juce::parseXML ("<Other gamble_id=\"9\"/>"), b);
                                           p.setStateInformation (b.getData(), (int) b.getSize()); }, 0 },
    };

    for (const auto& c : cases)
    {
        TemplateEffectAudioProcessor p;
        c.change (p);
        EXPECT_EQ (p.getNumWaitingGambles(), c.queued) << c.what;
    }
}

TEST (SeedListener, RequestCarriesTheSeedAsAFloat)
{
    struct Case { const char* stored; float seed; };
    const Case cases[] = {
        { "123456.0", 123456.0f },
        { "0.5", 0.5f },                // a seed in its own right; the generator truncates it to 0
        { "not a number", 0.0f },       // text that does not begin with a number reads as 0
        { "16777217.0", 16777216.0f },  // rounded to the nearest float
    };

    for (const auto& c : cases)
    {
        TemplateEffectAudioProcessor p;
        const auto blob = blobWithSeed (juce::String ("gamble_id=\"") + c.stored + "\"");
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        prepare (p, grid);
        render (p, grid, grid);   // the first grid cell takes the request
        EXPECT_EQ (p.getPendingGamble().seed, c.seed) << c.stored;
        EXPECT_EQ (p.getPendingGamble().state, FadingOut) << c.stored;
    }
}

TEST (SeedListener, FullQueueDropsFurtherRolls)
{
    TemplateEffectAudioProcessor p;
    for (int i = 0; i < 30; ++i)
        roll (p, (float) i);
    EXPECT_EQ (p.getNumWaitingGambles(), 24);
}

TEST (Regeneration, FadesOutGeneratesOnSilenceAndFadesBackIn)
{
    TemplateEffectAudioProcessor p;
    prepare (p, grid);
    juce::int64 position = 0;
    render (p, 20000, grid, position);   // both fades settle at exactly 1
    position += 20000;
    ASSERT_FALSE (enginePlaysStepsOf (p, 42.0f));

    roll (p, 42.0f);
    render (p, grid, grid, position);
    position += grid;

    // The block that takes the request only starts the fade.
    EXPECT_EQ (p.getPendingGamble().state, FadingOut);
    EXPECT_TRUE (p.isFadeRequested());
    EXPECT_FALSE (p.isFadedOut());
    EXPECT_FALSE (p.effect.pluginPower);
    EXPECT_FALSE (enginePlaysStepsOf (p, 42.0f));
    EXPECT_EQ (p.getNumWaitingGambles(), 0);

    // Both 20 ms fades fall as (1 - c)^n with c = 1 - exp(-4.605 / 960): below 0.001 first at
    // n = 1441 (1440.05 by the logarithm), so in the 46th block of 32 after the taking block.
    for (int block = 1; block <= 45; ++block)
    {
        render (p, grid, grid, position);
        position += grid;
        ASSERT_EQ (p.getPendingGamble().state, FadingOut) << block;
        ASSERT_FALSE (enginePlaysStepsOf (p, 42.0f)) << block;
    }

    const auto last = render (p, grid, grid, position);
    EXPECT_EQ (p.getPendingGamble().state, Done);
    EXPECT_FALSE (p.isFadeRequested());
    EXPECT_TRUE (enginePlaysStepsOf (p, 42.0f));
    EXPECT_TRUE (p.effect.pluginPower);   // restored from the host parameter

    // At the bottom of the fade the listener hears a quarter of the dry input.
    for (int i = 0; i < grid; ++i)
        EXPECT_NEAR (last.getSample (0, i), 0.25 * testInput (0, position + i), 0.002);
    position += grid;

    // Then the effect fades back in: the first block is still mostly the quarter-level dry.
    const auto next = render (p, grid, grid, position);
    EXPECT_NEAR (next.getSample (1, 0), 0.25 * testInput (1, position), 0.01);
    EXPECT_EQ (p.getPendingGamble().state, Done);
}

TEST (Regeneration, RollsDuringARegenerationAreServedOnceWithTheNewestSeed)
{
    TemplateEffectAudioProcessor p;
    prepare (p, grid);
    juce::int64 position = 0;

    roll (p, 1.0f);
    render (p, grid, grid, position);
    position += grid;
    ASSERT_EQ (p.getPendingGamble().seed, 1.0f);

    for (float seed : { 2.0f, 3.0f, 4.0f })
    {
        roll (p, seed);
        render (p, grid * 3, grid, position);
        position += grid * 3;
    }
    EXPECT_EQ (p.getNumWaitingGambles(), 3);

    ASSERT_GT (blocksUntilDone (p, position), 0);
    EXPECT_TRUE (enginePlaysStepsOf (p, 1.0f));

    // The next block takes all three and keeps the newest.
    render (p, grid, grid, position);
    position += grid;
    EXPECT_EQ (p.getPendingGamble().seed, 4.0f);
    EXPECT_EQ (p.getPendingGamble().state, FadingOut);
    EXPECT_EQ (p.getNumWaitingGambles(), 0);

    // The fades rose for one block only, from below 0.001 to 1 - 0.999 x (1 - c)^32 = 0.143, so
    // they are silent again after 1035 samples (ln 143.1 / 0.0047969): in the 33rd block.
    EXPECT_EQ (blocksUntilDone (p, position), 33);
    EXPECT_TRUE (enginePlaysStepsOf (p, 4.0f));

    // Nothing further is served.
    render (p, grid * 10, grid, position);
    EXPECT_EQ (p.getPendingGamble().state, Done);
    EXPECT_FALSE (p.isFadeRequested());
}

TEST (Regeneration, SwitchedOffThePatchIsDrawnBehindTheInputFadeAndTheEngineStaysBypassed)
{
    TemplateEffectAudioProcessor p;
    p.parameterManager.setParameterValue ("pluginPower", 0.0f);
    prepare (p, grid);
    juce::int64 position = 0;
    render (p, 4800, grid, position);
    position += 4800;
    ASSERT_TRUE (p.effect.fullyBypassed);
    ASSERT_FALSE (enginePlaysStepsOf (p, 42.0f));

    roll (p, 42.0f);
    render (p, grid, grid, position);
    position += grid;
    ASSERT_EQ (p.getPendingGamble().state, FadingOut);

    // The engine is bypassed already, so the input fade alone is waited for. It falls as with
    // the plug-in on (below 0.001 first at n = 1441: the 46th block). Meanwhile the listener hears
    // the input through the bypassed engine at the fade's gain g, plus the quarter-level dry
    // add-back of (1 - g): x (g + (1 - g) / 4), going from the input down to a quarter of it.
    const double c = 1.0 - std::exp (-4.605 / (20.0 * 0.001 * rate));
    double g = 1.0;
    for (int block = 1; block <= 46; ++block)
    {
        const auto out = render (p, grid, grid, position);
        for (int i = 0; i < grid; ++i)
        {
            g = (0.0 - g) * c + g;
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_NEAR (out.getSample (ch, i), testInput (ch, position + i) * (g + 0.25 * (1.0 - g)), 1.0e-6)
                    << "block " << block << ", sample " << i;
        }
        position += grid;

        if (block < 46)
        {
            ASSERT_EQ (p.getPendingGamble().state, FadingOut) << block;
            ASSERT_FALSE (enginePlaysStepsOf (p, 42.0f)) << "drawn before the input was silent, block " << block;
        }
    }

    EXPECT_EQ (p.getPendingGamble().state, Done);
    EXPECT_TRUE (enginePlaysStepsOf (p, 42.0f));
    EXPECT_FALSE (p.effect.pluginPower);

    render (p, 4800, grid, position);
    position += 4800;
    EXPECT_TRUE (p.effect.fullyBypassed);

    // Switching on afterwards plays the new patch.
    p.parameterManager.setParameterValue ("pluginPower", 1.0f);
    render (p, grid, grid, position);
    EXPECT_TRUE (p.effect.pluginPower);
    EXPECT_TRUE (enginePlaysStepsOf (p, 42.0f));
}

TEST (Regeneration, ASeedSoundsTheSameAtEveryBlockSize)
{
    constexpr int length = 24000;   // the fade, the new patch and its first echoes
    TemplateEffectAudioProcessor reference;
    prepare (reference, 512);
    roll (reference, 73710.0f);
    const auto expected = render (reference, length, 512);

    for (int blockSize : { 1, 31, 32, 100, 4096, 24000 })
    {
        TemplateEffectAudioProcessor p;
        prepare (p, blockSize);
        roll (p, 73710.0f);
        const auto out = render (p, length, blockSize);

        int firstDifference = -1;
        for (int c = 0; c < 2 && firstDifference < 0; ++c)
            for (int i = 0; i < length; ++i)
                if (out.getSample (c, i) != expected.getSample (c, i))
                {
                    firstDifference = i;
                    break;
                }
        EXPECT_EQ (firstDifference, -1) << "block size " << blockSize;
    }
}

TEST (Regeneration, AReopenedProjectPlaysWhatWasSaved)
{
    constexpr int length = 24000;
    TemplateEffectAudioProcessor first;
    prepare (first, 256);
    roll (first, 63273.0f);
    first.parameterManager.setParameterValue ("spaceEchoMix", 70.0f);
    const auto heard = render (first, length, 256);

    juce::MemoryBlock project;
    first.getStateInformation (project);

    TemplateEffectAudioProcessor reopened;
    reopened.setStateInformation (project.getData(), (int) project.getSize());
    prepare (reopened, 256);
    const auto played = render (reopened, length, 256);

    EXPECT_TRUE (enginePlaysStepsOf (reopened, 63273.0f));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            ASSERT_EQ (played.getSample (c, i), heard.getSample (c, i)) << c << ":" << i;
}
