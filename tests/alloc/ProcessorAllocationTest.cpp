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
    juce::MidiBuffer midi;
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
        {
            AllocationScope scope;
            p.processBlock (view, midi);
            allocations += scope.count();
        }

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
    juce::MidiBuffer midi;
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

            AllocationScope scope;
            p.processBlock (audio, midi);
            allocations += scope.count();
        }

        regenerations += p.getPendingGamble().state == Done ? 1 : 0;
    }

    EXPECT_EQ (regenerations, 8);
    EXPECT_EQ (allocations, 0);
}
