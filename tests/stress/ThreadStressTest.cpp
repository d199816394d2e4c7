// Everything a host and the editor do to the plug-in at once: the audio thread processes while
// an automation thread moves both host parameters, a host thread saves and loads state, and the
// message thread rolls the dice, reads the meters and runs JUCE's timers. Built with
// ThreadSanitizer (scripts/sanitize.sh) this shows the threads share nothing unguarded.
//
// TARVOLIN_STRESS_ITERATIONS sets how many rounds the other threads run (default 2000).

#include "processor/TemplateEffectAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int maxBlockSize = 512;

/** Between rounds a thread lets the others have the core. A short sleep does that on any machine;
    a yield on a core shared with busy programs can give it away for a whole time slice, which
    made the test take seconds per thousand rounds. */
void letOthersRun()
{
    std::this_thread::sleep_for (std::chrono::microseconds (20));
}

int iterations()
{
    if (const char* text = std::getenv ("TARVOLIN_STRESS_ITERATIONS"))
        return juce::jmax (1, std::atoi (text));

    return 2000;
}

juce::MemoryBlock save (TemplateEffectAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void load (TemplateEffectAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

/** A state a host would restore: a seed, both host parameters and the editor's scale. */
juce::MemoryBlock projectWithSeed (int seed)
{
    juce::XmlElement xml ("SpaceProgram_1d");
    xml.setAttribute ("gamble_id", seed);
    xml.setAttribute ("scale_fac_id", 1.5);
    xml.setAttribute ("PRESET_NAME", "PROJECT");
    for (auto [id, value] : { std::pair { "pluginPower", 1.0 }, std::pair { "spaceEchoMix", 55.0 } })
    {
        auto* param = xml.createNewChildElement ("PARAM");
        param->setAttribute ("id", id);
        param->setAttribute ("value", value);
    }

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}
}

TEST (ThreadStress, AudioAutomationDiceStateAndMetersAtOnce)
{
    const int rounds = iterations();
    TemplateEffectAudioProcessor p;
    p.setPlayConfigDetails (2, 2, sampleRate, maxBlockSize);
    p.prepareToPlay (sampleRate, maxBlockSize);

    std::atomic<bool> othersDone { false };
    std::atomic<int> blocksProcessed { 0 };
    std::atomic<int> nonFiniteBlocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, maxBlockSize);
        juce::MidiBuffer midi;
        juce::Random random (1);

        while (! othersDone.load())
        {
            const int n = 1 + random.nextInt (maxBlockSize);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, 0, n);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    block.setSample (c, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));

            p.processBlock (block, midi);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    if (! std::isfinite (block.getSample (c, i)))
                    {
                        ++nonFiniteBlocks;
                        c = 2;
                        break;
                    }

            ++blocksProcessed;
        }
    });

    // Host automation: both ways a host reaches a parameter.
    std::thread automation ([&]
    {
        auto* mix = p.parameterManager.getValueTreeState()->getParameter ("spaceEchoMix");

        for (int i = 0; i < rounds; ++i)
        {
            if (i % 3 == 0)
                mix->setValueNotifyingHost ((float) (i % 11) / 10.0f);
            else
                p.parameterManager.setParameterValue ("spaceEchoMix", (float) (i % 101));

            if (i % 5 == 0)
                p.parameterManager.setParameterValue ("pluginPower", (float) ((i / 5) % 2));

            letOthersRun();
        }
    });

    // The host saves the project and restores it, or restores another one.
    std::thread host ([&]
    {
        const auto project = projectWithSeed (63273);

        for (int i = 0; i < rounds / 4; ++i)
        {
            if (i % 4 == 3)
                load (p, project);
            else
                load (p, save (p));

            letOthersRun();
        }
    });

    // The message thread: the editor's dice and meters, and JUCE's timers between them.
    float level = 0.0f;
    for (int i = 0; i < rounds / 4; ++i)
    {
        p.setStateProperty (gambleIdProperty, (double) (1000 + i));
        level += p.effect.getLevel (0) + p.effect.getLevel (1);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    automation.join();
    host.join();
    othersDone = true;
    audio.join();

    EXPECT_GT (blocksProcessed.load(), 0);
    EXPECT_EQ (nonFiniteBlocks.load(), 0);
    EXPECT_TRUE (std::isfinite (level));

    // Once the threads are done, the last roll or load is drawn, and what is saved loads again.
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    for (int block = 0; block < 400 && (p.getPendingGamble().state != Done || p.getNumWaitingGambles() > 0); ++block)
    {
        buffer.clear();
        p.processBlock (buffer, midi);
    }
    EXPECT_EQ (p.getPendingGamble().state, Done);

    TemplateEffectAudioProcessor reloaded;
    load (reloaded, save (p));
    EXPECT_EQ (reloaded.getStateProperty (gambleIdProperty, {}), p.getStateProperty (gambleIdProperty, {}));
    EXPECT_EQ (reloaded.parameterManager.getRawValue ("spaceEchoMix"), p.parameterManager.getRawValue ("spaceEchoMix"));
    EXPECT_EQ (reloaded.parameterManager.getRawValue ("pluginPower"), p.parameterManager.getRawValue ("pluginPower"));
}
