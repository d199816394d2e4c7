// Output fingerprints of fixed seeds: the promise that a saved project keeps its sound. A
// project stores only its seed, so any change to the engine, the generator or the parameter
// table that alters what a stored seed plays fails here. Such a change breaks users' projects:
// do not update these values to make the test pass. The engine's maths (dsp/Maths.h) make the
// values the same on every x86-64 CPU; CTest runs these tests a second time ("noFMA.") with the
// C library's non-FMA routines selected, which proves the output does not depend on them.

#include "processor/TemplateEffectAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <set>
#include <sstream>

namespace
{
/** Two seconds of clicks on the beat at 120 BPM, a buzzy chord and a noise burst, computed
    with integer and float arithmetic only so the input never depends on a maths library. */
juce::AudioBuffer<float> fingerprintInput (double sampleRate)
{
    const int length = (int) (2.0 * sampleRate);
    const int beat = (int) (0.5 * sampleRate);
    juce::AudioBuffer<float> audio (2, length);
    audio.clear();
    std::uint32_t noise = 12345u;

    for (int i = 0; i < length; ++i)
    {
        for (int c = 0; c < 2; ++c)
        {
            float x = 0.0f;
            const int sinceBeat = i % beat;
            if (sinceBeat < 48)
                x += (sinceBeat % 2 == 0 ? 0.7f : -0.7f) * (1.0f - (float) sinceBeat / 48.0f);

            const double t = i / sampleRate;
            if (t >= 0.25 && t < 0.75)
            {
                for (double hz : { 220.0, 277.0, 330.0 })
                {
                    const double cycles = t * (hz + c);
                    x += (float) (0.08 * (2.0 * (cycles - std::floor (cycles)) - 1.0));
                }
            }

            noise = noise * 1664525u + 1013904223u;
            if (t >= 1.0 && t < 1.1)
                x += 0.3f * ((float) (noise >> 8) / 8388608.0f - 1.0f);

            audio.setSample (c, i, x);
        }
    }
    return audio;
}

/** FNV-1a over the output's float bit patterns, channels interleaved. */
std::uint64_t fingerprint (const juce::AudioBuffer<float>& audio)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int c = 0; c < audio.getNumChannels(); ++c)
        {
            const float v = audio.getSample (c, i);
            std::uint32_t bits;
            std::memcpy (&bits, &v, sizeof bits);
            for (int b = 0; b < 4; ++b)
            {
                hash ^= (bits >> (8 * b)) & 0xffu;
                hash *= 1099511628211ull;
            }
        }
    return hash;
}

juce::AudioBuffer<float> renderSeed (float seed, double sampleRate)
{
    constexpr int blockSize = 512;
    TemplateEffectAudioProcessor p;
    p.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    p.prepareToPlay (sampleRate, blockSize);
    p.setStateProperty (gambleIdProperty, (double) seed);

    auto audio = fingerprintInput (sampleRate);
    juce::MidiBuffer midi;
    for (int pos = 0; pos < audio.getNumSamples(); pos += blockSize)
    {
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, pos,
                                        juce::jmin (blockSize, audio.getNumSamples() - pos));
        p.processBlock (block, midi);
    }
    return audio;
}

std::string hex (std::uint64_t v)
{
    std::ostringstream s;
    s << "0x" << std::hex << std::setw (16) << std::setfill ('0') << v;
    return s.str();
}

struct Fingerprint
{
    float seed;
    const char* covers;
    std::uint64_t at44100;
    std::uint64_t at48000;
};

// What each seed draws (program; post effect; texture; echo mode; reverse; dimension; ducking).
const Fingerprint fingerprints[] = {
    { 0.0f,          "VACUUM; none; LOFI; 2X; reverse; sidechain",                       0xeaa66dbe35b8f823ull, 0x56a006537df5cafdull },
    { 73710.0f,      "SMALL; COSMIC; LOFI; TRIPLET; synchronised",                       0x2e0e15cdaf99d995ull, 0x40e6e3c54219b455ull },
    { 43183.0f,      "MEDIUM; LUSH; LOFI; STRAIGHT; synchronised",                       0x09b04b1991c0524cull, 0xaed5eb75c829e481ull },
    { 82649.0f,      "SMALL; ALIEN; CLEAN; TRIPLET; reverse; ULTRA-WIDE; sidechain",     0xa985537398af4dccull, 0x8603155293b7cb47ull },
    { 63273.0f,      "MEDIUM; TRIPPY; WONKY TAPE; DOTTED; reverse; Lift-Off",            0x53a52e72992ac707ull, 0x5f035317696bdf9dull },
    { 6985948.0f,    "MEDIUM; HAZY; STRAIGHT; ULTRA-WIDE",                               0x1581eba2994121d4ull, 0x8da645a2f2af4275ull },
    { 7636624384.0f, "OUTER SPACE; WONKY TAPE; DOTTED; reverse; Lift-Off",               0xc5dd92b283d0b47aull, 0x9b54f67f5761f714ull },
    { 758762368.0f,  "MEDIUM; CLEAN; reverse; MOTION; Lift-Off; synchronised",           0xd8b6abf420589f63ull, 0x0501ff8fa8e85274ull },
};
}

class Fingerprints : public ::testing::TestWithParam<Fingerprint>
{
};

TEST_P (Fingerprints, StoredSeedKeepsItsSound)
{
    const auto& f = GetParam();

    for (double sampleRate : { 44100.0, 48000.0 })
    {
        const auto out = renderSeed (f.seed, sampleRate);

        double sumSquares = 0.0;
        bool finite = true;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < out.getNumSamples(); ++i)
            {
                finite = finite && std::isfinite (out.getSample (c, i));
                sumSquares += (double) out.getSample (c, i) * out.getSample (c, i);
            }
        ASSERT_TRUE (finite);
        EXPECT_GT (sumSquares, 0.0);

        const auto expected = sampleRate == 44100.0 ? f.at44100 : f.at48000;
        EXPECT_EQ (hex (fingerprint (out)), hex (expected))
            << "seed " << std::fixed << std::setprecision (1) << f.seed << " (" << f.covers << ") at "
            << sampleRate << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (Seeds, Fingerprints, ::testing::ValuesIn (fingerprints),
                          [] (const auto& info) { return "seed" + std::to_string ((long long) info.param.seed); });

TEST (FingerprintSeeds, CoverEveryProgramTextureEchoModeAndDucker)
{
    // What the table claims to cover, read back from the drawn patches.
    TemplateEffectAudioProcessor p;
    std::set<int> programs, textures, modes, dimensions, postEffects;
    std::set<bool> reverse, synchronised;

    for (const auto& f : fingerprints)
    {
        const auto v = p.drawPatch (f.seed);
        programs.insert (wholeNumber (v[0].value));
        postEffects.insert (wholeNumber (v[3].value));
        textures.insert (wholeNumber (v[26].value));
        modes.insert (wholeNumber (v[29].value));
        reverse.insert (isOn (v[30].value));
        dimensions.insert (wholeNumber (v[31].value));
        synchronised.insert (isOn (v[37].value));
    }

    EXPECT_EQ (programs, (std::set<int> { 0, 1, 2, 3 }));
    EXPECT_EQ (textures, (std::set<int> { 0, 1, 2, 3 }));
    EXPECT_EQ (modes, (std::set<int> { 0, 1, 2, 3 }));
    EXPECT_EQ (dimensions, (std::set<int> { 0, 1, 2 }));
    for (int postEffect : { 0, 1, 2, 3 })
        EXPECT_EQ (postEffects.count (postEffect), 1u) << postEffect;
    EXPECT_EQ (reverse.size(), 2u);
    EXPECT_EQ (synchronised.size(), 2u);
}
