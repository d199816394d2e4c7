#include "processor/TemplateEffectAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** A play head that reports whatever position the test sets, or none. */
struct TestPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return reports ? juce::Optional<PositionInfo> (info) : juce::nullopt; }
    PositionInfo info;
    bool reports = true;
};

/** The fade gain the frame must apply: a 20 ms one-pole from 0 toward 1 (99 % in 20 ms). */
std::vector<double> expectedFadeIn (double sampleRate, int n)
{
    const double c = 1.0 - std::exp (-4.605 / (20.0 * 0.001 * sampleRate));
    std::vector<double> g;
    double v = 0.0;
    for (int i = 0; i < n; ++i)
        g.push_back (v = v + (1.0 - v) * c);
    return g;
}

float ramp (int channel, int i) { return 0.5f * std::sin (0.01f * (float) i + (float) channel); }

/** A processor whose engine is switched off, so the engine hands back what it is given and
    the frame (fade and dry add-back) is all that shapes the output. */
class ProcessorFrameTest : public ::testing::Test
{
protected:
    void prepare (double sampleRate, int blockSize, int channels = 2)
    {
        processor.setPlayConfigDetails (channels, channels, sampleRate, blockSize);
        processor.parameterManager.setParameterValue ("pluginPower", 0.0f);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    juce::AudioBuffer<float> run (int channels, int numSamples, int offset = 0)
    {
        juce::AudioBuffer<float> buffer (channels, numSamples);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (c, i, ramp (c, offset + i));
        processor.processBlock (buffer, midi);
        return buffer;
    }

    TemplateEffectAudioProcessor processor;
    juce::MidiBuffer midi;
};
}

TEST (Processor, FixedAnswers)
{
    TemplateEffectAudioProcessor p;
    EXPECT_EQ (p.getName(), "Tarvolin");
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "");
    EXPECT_GT (p.getTailLengthSeconds(), 1.0);   // the default patch rings: space and echo
    EXPECT_TRUE (std::isfinite (p.getTailLengthSeconds()));
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);

    // Only the two host parameters are published, in table order.
    const auto& params = p.getParameters();
    ASSERT_EQ (params.size(), 2);
    EXPECT_EQ (params[0]->getName (100), "Plugin Active");
    EXPECT_EQ (params[0]->getCurrentValueAsText(), "ON");
    EXPECT_EQ (params[1]->getName (100), "Dry/Wet Mix");
    EXPECT_EQ (params[1]->getCurrentValueAsText(), "40.0%");
}

TEST (Processor, HostParametersReachTheEngineAtTheFirstDrain)
{
    TemplateEffectAudioProcessor p;
    EXPECT_EQ (p.effect.mix, 0.0);   // untouched until the first drain
    EXPECT_FALSE (p.effect.space.splitBands);
    EXPECT_TRUE (p.effect.space.selectedOnly);

    p.prepareToPlay (48000.0, 256);
    EXPECT_TRUE (p.effect.pluginPower);
    EXPECT_DOUBLE_EQ (p.effect.mix, 0.4);

    EXPECT_EQ (p.phaseA.divisionBars, 0.25);
    EXPECT_EQ (p.phaseB.divisionBars, 0.25);
    EXPECT_EQ (p.phaseA.sampleRate, 48000.0);
}

TEST_F (ProcessorFrameTest, NewInstanceFadesInWithQuarterDryUnderneath)
{
    prepare (44100.0, 512);
    const auto out = run (2, 512);
    const auto g = expectedFadeIn (44100.0, 512);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
        {
            const double x = ramp (c, i);
            EXPECT_NEAR (out.getSample (c, i), x * g[(size_t) i] + x * (1.0 - g[(size_t) i]) * 0.25, 1.0e-6)
                << "channel " << c << " sample " << i;
        }
}

TEST_F (ProcessorFrameTest, SteadyStateIsTheEngineOutputAlone)
{
    prepare (44100.0, 512);
    int offset = 0;
    for (int b = 0; b < 40; ++b, offset += 512)   // ~0.46 s: the fade has long snapped to 1
        run (2, 512, offset);

    const auto out = run (2, 512, offset);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (out.getSample (c, i), ramp (c, offset + i));
}

TEST_F (ProcessorFrameTest, MonoBlocksRunTheSameFrame)
{
    prepare (44100.0, 128, 1);
    const auto out = run (1, 128);
    const auto g = expectedFadeIn (44100.0, 128);
    for (int i = 0; i < 128; ++i)
    {
        const double x = ramp (0, i);
        EXPECT_NEAR (out.getSample (0, i), x * g[(size_t) i] + x * (1.0 - g[(size_t) i]) * 0.25, 1.0e-6);
    }
}

TEST_F (ProcessorFrameTest, BlockLargerThanAnnouncedIsSeamless)
{
    // The host announced 64 samples, then sends far more than the dry copy has room for.
    prepare (44100.0, 64);
    const int n = processor.getReservedBlockSize() * 3 + 17;
    const auto out = run (2, n);
    const auto g = expectedFadeIn (44100.0, n);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
        {
            const double gi = g[(size_t) i] > 0.9999999 ? 1.0 : g[(size_t) i];
            const double x = ramp (c, i);
            ASSERT_NEAR (out.getSample (c, i), x * gi + x * (1.0 - gi) * 0.25, 1.0e-6) << c << ":" << i;
        }
}

TEST_F (ProcessorFrameTest, LargeBlockKeepsTransportPhaseContinuous)
{
    TestPlayHead head;
    head.info.setPpqPosition (2.5);
    head.info.setBpm (120.0);
    head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
    head.info.setIsPlaying (true);
    processor.setPlayHead (&head);

    prepare (44100.0, 64);
    const int n = processor.getReservedBlockSize() * 2 + 1000;
    run (2, n);

    // Phase at the last sample: start 0.5 plus (n - 1) samples at one cycle per 22050.
    const double expected = std::fmod (0.5 + (n - 1) / 22050.0, 1.0);
    EXPECT_NEAR (processor.phaseA.phase, expected, 1.0e-9);
    EXPECT_NEAR (processor.phaseB.phase, expected, 1.0e-9);
}

TEST_F (ProcessorFrameTest, TransportRules)
{
    TestPlayHead head;
    processor.setPlayHead (&head);
    prepare (44100.0, 256);

    struct Case
    {
        bool reports;
        double ppq, bpm;
        double expectedRecordPpq, expectedRecordBpm, expectedEchoBpm;
    };
    const Case cases[] = {
        { true, 8.0, 90.0, 8.0, 90.0, 90.0 },
        { true, -4.0, 100.0, 0.0, 100.0, 100.0 },      // before the song start: stored as 0
        { true, 3.0, 0.0, 3.0, 0.0, 120.0 },           // non-positive tempo: echo at 120
        { true, 3.0, -50.0, 3.0, -50.0, 120.0 },
        { false, 99.0, 99.0, 3.0, -50.0, 120.0 },      // no position: records keep the last values
    };

    for (const auto& c : cases)
    {
        head.reports = c.reports;
        head.info.setPpqPosition (c.ppq);
        head.info.setBpm (c.bpm);
        head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 3, 8 });
        run (2, 0);   // a zero-sample block still copies the transport

        for (const auto* record : { &processor.phaseA, &processor.phaseB })
        {
            EXPECT_EQ (record->ppqPosition, c.expectedRecordPpq) << c.ppq;
            EXPECT_EQ (record->bpm, c.expectedRecordBpm) << c.bpm;
            EXPECT_EQ (record->timeSigNumerator, 3.0);
            EXPECT_EQ (record->timeSigDenominator, 8.0);
        }
        EXPECT_EQ (processor.effect.echo.bpm, c.expectedEchoBpm) << c.bpm;
    }

    processor.setPlayHead (nullptr);
    processor.effect.echo.setBpm (90.0);
    run (2, 16);
    EXPECT_EQ (processor.effect.echo.bpm, 120.0);
}

TEST_F (ProcessorFrameTest, ZeroSampleBlockStillAppliesParameterChanges)
{
    prepare (44100.0, 256);
    processor.parameterManager.setParameterValue ("spaceEchoMix", 75.0f);
    run (2, 0);
    EXPECT_DOUBLE_EQ (processor.effect.mix, 0.75);

    // And the fade did not step: the next block still starts at the first fade step.
    const auto out = run (2, 1);
    const auto g = expectedFadeIn (44100.0, 1);
    const double x = ramp (0, 0);
    EXPECT_NEAR (out.getSample (0, 0), x * g[0] + x * (1.0 - g[0]) * 0.25, 1.0e-7);
}

TEST_F (ProcessorFrameTest, BadSamplesDoNotCrashTheFrame)
{
    prepare (44100.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    buffer.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 5, 1.0e30f);
    processor.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getSample (0, 0), 0.0f);
    EXPECT_EQ (buffer.getSample (1, 63), 0.0f);
}
