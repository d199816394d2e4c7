#include "alloc/CountingAllocator.h"
#include "processor/TemplateEffectAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** A host transport whose tempo the test ramps. */
struct RampingPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    PositionInfo info;
};

/** Runs one block and returns how many allocations the processor made in it. */
long allocationsIn (TemplateEffectAudioProcessor& p, juce::AudioBuffer<float>& block)
{
    juce::MidiBuffer midi;
    AllocationScope scope;
    p.processBlock (block, midi);
    return scope.count();
}
}

TEST (ProcessorAllocation, BlocksWithAutomationTempoRampsAndOddSizesAllocateNothing)
{
    juce::ScopedJuceInitialiser_GUI juce;
    TemplateEffectAudioProcessor p;
    RampingPlayHead head;
    head.info.setIsPlaying (true);
    p.setPlayHead (&head);
    p.setPlayConfigDetails (2, 2, 48000.0, 256);
    p.prepareToPlay (48000.0, 256);

    // A heavy patch through the handlers, as the patch generator would apply it.
    p.spacePostEffectIntensity.onChange (3.0f);
    p.echoFlavor.onChange (2.0f);
    p.echoWidthMode.onChange (2.0f);
    p.echoReverse.onChange (1.0f);
    for (auto& step : p.echoTab)
        step.onChange (1.0f);
    p.glueCompressor.onChange (1.0f);

    juce::AudioBuffer<float> audio (2, 8192);
    const int sizes[] = { 256, 1, 17, 256, 8192, 64 };   // 8192 is far above the announced size
    double ppq = 0.0;
    bool finite = true;
    long allocations = 0;

    for (int block = 0; block < 300; ++block)
    {
        const int n = sizes[block % 6];
        const double bpm = 60.0 + block;   // a ramp: the echo re-lengths its reverse block every time
        head.info.setBpm (bpm);
        head.info.setPpqPosition (ppq);
        ppq += n / 48000.0 * bpm / 60.0;

        // Host automation arrives between blocks, as it would from another thread.
        p.parameterManager.setParameterValue ("spaceEchoMix", (float) (block % 101));
        if (block % 7 == 0)
            p.parameterManager.setParameterValue ("pluginPower", (float) ((block / 7) % 2));

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                audio.setSample (c, i, 0.5f * std::sin (0.01f * (float) (block * 97 + i + c)));

        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, 0, n);
        allocations += allocationsIn (p, view);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                finite = finite && std::isfinite (view.getSample (c, i));
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_TRUE (finite);
    p.setPlayHead (nullptr);
}

TEST (ProcessorAllocation, RegeneratingPatchesAllocatesNothing)
{
    juce::ScopedJuceInitialiser_GUI juce;
    TemplateEffectAudioProcessor p;
    p.setPlayConfigDetails (2, 2, 44100.0, 128);
    p.prepareToPlay (44100.0, 128);

    juce::AudioBuffer<float> audio (2, 128);
    long allocations = 0;
    int regenerations = 0;

    // Seeds that draw every program, texture, echo mode and width mode, reverse and both duckers.
    for (float seed : { 0.0f, 73710.0f, 43183.0f, 82649.0f, 63273.0f, 6985948.0f, 7636624384.0f, 758762368.0f })
    {
        p.setStateProperty (gambleIdProperty, (double) seed);

        for (int block = 0; block < 80; ++block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 128; ++i)
                    audio.setSample (c, i, (i % 64 == 0) ? 0.5f : 0.0f);

            allocations += allocationsIn (p, audio);
        }

        regenerations += p.getPendingGamble().state == Done ? 1 : 0;
    }

    EXPECT_EQ (regenerations, 8);
    EXPECT_EQ (allocations, 0);
}

TEST (ProcessorAllocation, HostConditionsAllocateNothingAndKeepTheOutputFinite)
{
    // Each row is a stretch of a session as a host might run it: prepared (again) at a rate and
    // an announced block size, then blocks of any size from 0 to 8192, whatever was announced,
    // with the tempo moving every block from 1 to 999 BPM and back, and a dice roll halfway.
    // Rows follow each other on one instance, either prepared again mid-stream or released first.
    struct Row
    {
        double rate;
        int announced;
        bool releaseFirst;
    };

    const Row rows[] = {
        { 44100.0, 512, false },
        { 8000.0, 64, false },      // prepared again mid-stream at another rate
        { 384000.0, 8192, true },
        { 22050.0, 1, false },      // one sample announced, thousands delivered
        { 192000.0, 4096, true },
        { 96000.0, 0, false },      // nothing announced
        { 48000.0, 256, true },
        { 11025.0, 8192, false },
    };

    juce::ScopedJuceInitialiser_GUI juce;
    TemplateEffectAudioProcessor p;
    RampingPlayHead head;
    head.info.setIsPlaying (true);
    head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
    p.setPlayHead (&head);

    constexpr int maxBlock = 8192;
    constexpr int blocksPerRow = 40;
    juce::AudioBuffer<float> audio (2, maxBlock);
    juce::Random random (12);
    double ppq = 0.0;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.rate) + " Hz, " + juce::String (row.announced) + " announced");

        if (row.releaseFirst)
            p.releaseResources();
        p.setPlayConfigDetails (2, 2, row.rate, row.announced);
        p.prepareToPlay (row.rate, row.announced);

        long allocations = 0;
        int nonFinite = 0;

        for (int block = 0; block < blocksPerRow; ++block)
        {
            // Sizes: the edges (0, 1, 8192) often, anything in between otherwise.
            const int pick = random.nextInt (8);
            const int n = pick == 0 ? 0 : pick == 1 ? 1 : pick == 2 ? maxBlock : random.nextInt (maxBlock + 1);

            // 1 -> 999 -> 1 BPM over the row, a new tempo every block.
            const double phase = (double) block / (blocksPerRow - 1);
            const double bpm = 1.0 + 998.0 * (1.0 - std::abs (2.0 * phase - 1.0));
            head.info.setBpm (bpm);
            head.info.setPpqPosition (ppq);
            ppq += n / row.rate * bpm / 60.0;

            if (block == blocksPerRow / 2)
                p.setStateProperty (gambleIdProperty, row.rate + block);   // the dice, as the editor rolls it

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    audio.setSample (c, i, (i % 1000 == 0 ? 0.9f : 0.0f) + 0.3f * (random.nextFloat() - 0.5f));

            juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, 0, n);
            allocations += allocationsIn (p, view);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    nonFinite += std::isfinite (view.getSample (c, i)) ? 0 : 1;
        }

        EXPECT_EQ (allocations, 0);
        EXPECT_EQ (nonFinite, 0);
    }

    p.setPlayHead (nullptr);
}
