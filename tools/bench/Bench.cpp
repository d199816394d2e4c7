// Measures the processor's cost on stereo noise for the default patch, a heavy one and the
// patch of one dice seed.
//
//   tarvolin-bench               60 s of audio per pass, median of 5 passes, realtime factor
//   tarvolin-bench --callgrind   one 10 s pass per patch, instrumented only while processing:
//       valgrind --tool=callgrind --instr-atstart=no out/tools/bench/tarvolin-bench --callgrind
//   then divide each patch's instruction count (callgrind_annotate, or the "Collected" line per
//   dump) by 10 to get instructions per audio second.

#include "processor/TemplateEffectAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
 #include <valgrind/callgrind.h>
#else
 #define CALLGRIND_START_INSTRUMENTATION
 #define CALLGRIND_STOP_INSTRUMENTATION
 #define CALLGRIND_DUMP_STATS_AT(name)
#endif

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

juce::AudioBuffer<float> makeNoise (double seconds)
{
    const int n = (int) (seconds * sampleRate);
    juce::AudioBuffer<float> noise (2, n);
    juce::Random random (20261217);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            noise.setSample (c, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
    return noise;
}

/** Space with the TRIPPY post effect, HAZY texture, MOTION, reverse, all 16 steps HARD,
    Lift-Off and sidechain ducking, applied through the parameter handlers. */
void applyHeavyPatch (TemplateEffectAudioProcessor& p)
{
    p.spaceProgram.onChange (3.0f);
    p.spaceLength.onChange (100.0f);
    p.spacePostEffectIntensity.onChange (3.0f);   // selects TRIPPY
    p.spacePostEffectSelected.onChange (3.0f);    // its intensity
    p.spacePreDelay.onChange (40.0f);
    p.spaceTighten.onChange (50.0f);
    p.echoFlavor.onChange (3.0f);
    p.echoWidthMode.onChange (2.0f);
    p.echoReverse.onChange (1.0f);
    for (auto& step : p.echoTab)
        step.onChange (1.0f);
    p.echoFeedback.onChange (60.0f);
    p.glueCompressor.onChange (1.0f);
    p.mainSync.onChange (0.0f);
    p.mainDucker.onChange (60.0f);
}

/** The patch the dice draws from seed 63273 (MEDIUM SPACE with TRIPPY, WONKY TAPE, DOTTED
    echoes with reverse, Lift-Off), regenerated and faded in before measuring. */
void applySeedPatch (TemplateEffectAudioProcessor& p)
{
    p.setStateProperty (gambleIdProperty, 63273.0);

    juce::AudioBuffer<float> silence (2, blockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block < (int) (0.5 * sampleRate) / blockSize; ++block)
    {
        silence.clear();
        p.processBlock (silence, midi);
    }
}

struct Patch
{
    const char* name;
    void (*apply) (TemplateEffectAudioProcessor&);
};

std::unique_ptr<TemplateEffectAudioProcessor> makeProcessor (const Patch& patch)
{
    auto p = std::make_unique<TemplateEffectAudioProcessor>();
    p->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    p->prepareToPlay (sampleRate, blockSize);
    if (patch.apply != nullptr)
        patch.apply (*p);
    return p;
}

void runPass (TemplateEffectAudioProcessor& p, juce::AudioBuffer<float>& audio)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const int length = std::min (blockSize, audio.getNumSamples() - start);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, length);
        p.processBlock (block, midi);
    }
}
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    const bool callgrind = argc > 1 && juce::String (argv[1]) == "--callgrind";

    const Patch patches[] = { { "default", nullptr }, { "heavy", applyHeavyPatch }, { "seed", applySeedPatch } };

    if (callgrind)
    {
        const auto noise = makeNoise (10.0);
        for (const auto& patch : patches)
        {
            auto p = makeProcessor (patch);
            auto audio = noise;
            CALLGRIND_START_INSTRUMENTATION;
            runPass (*p, audio);
            CALLGRIND_STOP_INSTRUMENTATION;
            CALLGRIND_DUMP_STATS_AT (patch.name);
            std::cout << "callgrind pass done: " << patch.name << " (10 s of audio)\n";
        }
        return 0;
    }

    constexpr double seconds = 60.0;
    constexpr int passes = 5;
    const auto noise = makeNoise (seconds);

    std::cout << "60 s of stereo noise at 48 kHz in blocks of 512, median of " << passes << " passes\n";

    for (const auto& patch : patches)
    {
        auto p = makeProcessor (patch);
        std::vector<double> factors;

        for (int pass = 0; pass < passes; ++pass)
        {
            auto audio = noise;
            const double started = threadCpuSeconds();
            runPass (*p, audio);
            const double used = threadCpuSeconds() - started;
            factors.push_back (used > 0.0 ? seconds / used : 0.0);
        }

        std::sort (factors.begin(), factors.end());
        std::cout << std::left << std::setw (8) << patch.name << " realtime factor " << std::fixed
                  << std::setprecision (1) << factors[passes / 2] << " (audio seconds per CPU second)\n";
    }
    return 0;
}
