/*
 * Two processors with the same setup and seed get the same synthetic music, and one of them is
 * disturbed: either one block carries invalid or extreme samples, or its internal state is
 * poisoned directly. Each test then checks that its output stays finite and matches its twin, or
 * comes back to normal playing. Pair sets the channel layout before prepareToPlay and then sets
 * the seed, so both processors begin in the same state.
 */
#include "processor/TemplateEffectAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int hostileBlock = 30;

// Music that depends only on the channel, block and sample index, so both twins can be refilled
// alike each block. The sine's phase differs per channel, and a 0.5 click lasts 40 samples every
// 12000. For example, block 46 at i = 224 gives n = 12000, so n % 12000 = 0 and the click starts.
float music (int channel, int block, int i)
{
    const int n = block * blockSize + i;
    return 0.3f * std::sin (0.013f * (float) n + (float) channel) + ((n % 12000) < 40 ? 0.5f : 0.0f);
}

struct Pair
{
    TemplateEffectAudioProcessor hostile, clean;

    Pair()
    {
        for (auto* p : { &hostile, &clean })
        {
            p->setPlayConfigDetails (2, 2, rate, blockSize);
            p->prepareToPlay (rate, blockSize);
            p->setStateProperty (gambleIdProperty, 63273.0);   // reverse, texture, Lift-Off
        }
    }
};
}

TEST (BadAudio, InvalidSamplesEnterAsSilenceAndLeaveNoTrace)
{
    // Each value arrives at two places of one block; the clean twin gets 0 there instead.
    // Both must then play exactly the same samples, in that block and every block after.
    struct Case { const char* what; float value; };
    const Case cases[] = {
        { "NaN", std::numeric_limits<float>::quiet_NaN() },
        { "+infinity", std::numeric_limits<float>::infinity() },
        { "-infinity", -std::numeric_limits<float>::infinity() },
        { "1e30", 1.0e30f },
        { "-1e30", -1.0e30f },
        { "largest float", std::numeric_limits<float>::max() },
        { "beyond +60 dBFS", 1001.0f },
        { "denormal", 1.0e-40f },
        { "negative denormal", -1.0e-40f },
    };

    for (const auto& c : cases)
    {
        Pair pair;
        juce::AudioBuffer<float> a (2, blockSize), b (2, blockSize);
        juce::MidiBuffer midi;
        bool identical = true, finite = true;

        // The loop stops once the outputs differ, because a single mismatch already fails the
        // case. 200 blocks of 256 samples come to about 1.07 s at 48 kHz.
        for (int block = 0; block < 200 && identical; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    a.setSample (ch, i, music (ch, block, i));
                    b.setSample (ch, i, music (ch, block, i));
                }

            // Block 30 covers samples 7680 to 7935. The bad value goes into both channels at
            // different offsets.
            if (block == hostileBlock)
            {
                a.setSample (0, 17, c.value);
                a.setSample (1, 200, c.value);
                b.setSample (0, 17, 0.0f);
                b.setSample (1, 200, 0.0f);
            }

            pair.hostile.processBlock (a, midi);
            pair.clean.processBlock (b, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    // finite is checked on the disturbed output only. The == comparison also
                    // catches NaN, since NaN never equals itself.
                    finite = finite && std::isfinite (a.getSample (ch, i));
                    identical = identical && a.getSample (ch, i) == b.getSample (ch, i);
                }
        }

        EXPECT_TRUE (finite) << c.what;
        EXPECT_TRUE (identical) << c.what;
    }
}

TEST (BadAudio, LoudButPlausibleInputIsProcessedAsIs)
{
    // +60 dBFS is absurd but still audio: it is not silenced.
    Pair pair;
    juce::AudioBuffer<float> a (2, blockSize), b (2, blockSize);
    juce::MidiBuffer midi;
    a.clear();
    b.clear();
    // 1000 is exactly +60 dBFS. The first test's 1001 case shows that values just above this are
    // treated as invalid, while this one must still change the output compared with the silent
    // twin.
    a.setSample (0, 5, 1000.0f);
    pair.hostile.processBlock (a, midi);
    pair.clean.processBlock (b, midi);
    EXPECT_NE (a.getSample (0, 5), b.getSample (0, 5));
}

TEST (BadAudio, PoisonedMemoriesAreClearedAndTheEffectRecovers)
{
    // Should anything inside the chain still go non-finite, those samples leave as silence
    // and the engine's memories are cleared, so the next blocks play normally again.
    struct Case { const char* what; std::function<void (TemplateEffectAudioProcessor&)> poison; };
    const Case cases[] = {
        { "reverb ring", [] (auto& p) { p.effect.space.reverbA.lastLeft = std::numeric_limits<double>::quiet_NaN(); } },
        { "echo lines", [] (auto& p) { std::fill (p.effect.echo.network.lineLeft.begin(), p.effect.echo.network.lineLeft.end(),
                                                  std::numeric_limits<double>::infinity()); } },
    };

    for (const auto& c : cases)
    {
        Pair pair;
        juce::AudioBuffer<float> a (2, blockSize);
        juce::MidiBuffer midi;
        int nonFiniteBlocks = 0;
        double lastBlockLevel = 0.0;

        for (int block = 0; block < 400; ++block)
        {
            // The poison is applied before block 30 is filled, so the very next processBlock runs
            // on the spoiled state.
            if (block == hostileBlock)
                c.poison (pair.hostile);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    a.setSample (ch, i, music (ch, block, i));

            pair.hostile.processBlock (a, midi);

            bool finite = true;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    finite = finite && std::isfinite (a.getSample (ch, i));
            // A block counts as bad if any one sample in either channel is not finite.
            nonFiniteBlocks += finite ? 0 : 1;
            // Only the last of the 400 blocks sets the level compared below.
            lastBlockLevel = a.getMagnitude (0, blockSize);
        }

        EXPECT_EQ (nonFiniteBlocks, 0) << c.what;
        EXPECT_GT (lastBlockLevel, 0.05) << c.what;   // still playing the music
    }
}
