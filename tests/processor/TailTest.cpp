#include "processor/TemplateEffectAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
const double minus90dB = std::pow (10.0, -90.0 / 20.0);

void prepare (TemplateEffectAudioProcessor& p)
{
    p.setPlayConfigDetails (2, 2, rate, blockSize);
    p.parameterManager.setParameterValue ("spaceEchoMix", 100.0f);   // all wet: the longest tail
    p.prepareToPlay (rate, blockSize);
}

/** Plays half a second of full-scale noise, then silence; returns how long after the input
    stopped the output was last above -90 dBFS, rendering until `listenSeconds`. */
double lastAudibleAfterInput (TemplateEffectAudioProcessor& p, double listenSeconds)
{
    const juce::int64 burst = (juce::int64) (0.5 * rate);
    const juce::int64 total = burst + (juce::int64) (listenSeconds * rate);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random noise (7);
    juce::int64 last = 0;

    for (juce::int64 pos = 0; pos < total; pos += blockSize)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (c, i, pos + i < burst ? noise.nextFloat() * 2.0f - 1.0f : 0.0f);

        p.processBlock (block, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                if (std::abs (block.getSample (c, i)) > minus90dB)
                    last = juce::jmax (last, pos + i);
    }

    return (double) (last - burst) / rate;
}

void regenerate (TemplateEffectAudioProcessor& p, float seed)
{
    p.setStateProperty (gambleIdProperty, (double) seed);
    juce::AudioBuffer<float> silence (2, blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < 20; ++i)   // ~0.2 s: drawn behind the fade
    {
        silence.clear();
        p.processBlock (silence, midi);
    }
    ASSERT_EQ (p.getPendingGamble().state, Done);
}
}

TEST (Tail, NothingAudibleIsLeftAfterTheReportedTail)
{
    // Seeds with short and long spaces, reverse and dense echo steps.
    for (float seed : { 82649.0f, 63273.0f, 7636624384.0f })
    {
        TemplateEffectAudioProcessor p;
        prepare (p);
        regenerate (p, seed);
        const double tail = p.getTailLengthSeconds();
        ASSERT_TRUE (std::isfinite (tail)) << seed;

        const double heard = lastAudibleAfterInput (p, tail + 1.0);
        EXPECT_GT (heard, 0.5) << seed;     // it does ring...
        EXPECT_LT (heard, tail) << seed;    // ...but not past what it reports
    }
}

TEST (Tail, FollowsThePatchAndTheTempo)
{
    TemplateEffectAudioProcessor p;
    prepare (p);
    const double defaults = p.getTailLengthSeconds();

    // Seed 0 draws VACUUM at a short length: shorter than the default MEDIUM SPACE at 59 %.
    regenerate (p, 0.0f);
    const double vacuum = p.getTailLengthSeconds();
    EXPECT_LT (vacuum, defaults);

    // The echo's repeats stretch when the tempo halves.
    struct SlowHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (60.0);
            return info;
        }
    } slow;
    p.setPlayHead (&slow);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    block.clear();
    p.processBlock (block, midi);
    EXPECT_GT (p.getTailLengthSeconds(), vacuum);
    p.setPlayHead (nullptr);
}

TEST (Tail, SelfSustainingEchoIsEndless)
{
    // Every step HARD at the highest sustain and feedback: the repeats add up to more than
    // they lose, so only the limiter holds them and they never die away.
    TemplateEffectAudioProcessor p;
    for (auto& step : p.echoTab)
        step.onChange (1.0f);
    p.echoVolumeDecay.onChange (100.0f);
    p.echoFeedback.onChange (100.0f);
    prepare (p);
    EXPECT_EQ (p.getTailLengthSeconds(), std::numeric_limits<double>::infinity());
}

TEST (Tail, TheTwoFourClientCountsTheSameSamplesAsTheVst3Client)
{
    // How JUCE's clients turn the tail into samples: the 2.4 client drops the fraction, the
    // VST3 client rounds to the nearest.
    const auto twoFourCount = [] (double seconds, double sr) { return (juce::int32) (seconds * sr); };
    const auto vst3Count = [] (double seconds, double sr) { return juce::roundToIntAccurate (seconds * sr); };

    struct Case { double sampleRate; double samples; int expected; };
    const Case cases[] = {
        { 48000.0, 552000.0, 552000 },     // a whole number of samples
        { 48000.0, 552000.49, 552000 },
        { 48000.0, 552000.51, 552001 },    // where dropping and rounding differ
        { 48000.0, 552138.76, 552139 },
        { 48000.0, 552000.99, 552001 },
        { 44100.0, 1.5e5 + 0.7, 150001 },
        { 96000.0, 1.0e6 + 0.3, 1000000 },
        { 192000.0, 0.6, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.samples) + " samples at " + std::to_string (c.sampleRate) + " Hz");
        const double tail = c.samples / c.sampleRate;
        const double given = TemplateEffectAudioProcessor::tailForTwoFourClient (tail, c.sampleRate);
        EXPECT_EQ (vst3Count (tail, c.sampleRate), c.expected);
        EXPECT_EQ (twoFourCount (given, c.sampleRate), c.expected);
    }

    // Passed unchanged: no tail, an endless one, and one asked for before any rate is known.
    constexpr double endless = std::numeric_limits<double>::infinity();
    EXPECT_EQ (TemplateEffectAudioProcessor::tailForTwoFourClient (0.0, 48000.0), 0.0);
    EXPECT_EQ (TemplateEffectAudioProcessor::tailForTwoFourClient (endless, 48000.0), endless);
    EXPECT_EQ (TemplateEffectAudioProcessor::tailForTwoFourClient (11.5, 0.0), 11.5);
    // An hour at 768 kHz is more samples than 32 bits count: endless rather than a wrapped number.
    EXPECT_EQ (TemplateEffectAudioProcessor::tailForTwoFourClient (3600.0, 768000.0), endless);
}
