// Renders a fixed set of patches through the whole processor and prints one exact hash of the
// output per case, so that a change meant to keep the sound can be checked bit for bit.
//
//   tarvolin-equivalence --write FILE   render every case and store the hashes
//   tarvolin-equivalence --check FILE   render every case and compare with FILE
//
// Write the file with the engine before the change, check with the engine after it. The
// hashes hold for one compiler and C library; they are not meant to travel between machines.

#include "processor/TemplateEffectAudioProcessor.h"
#include "tools/common/HeavyPatch.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
/** Small deterministic generator, so the cases do not depend on a library's distributions. */
class Dice
{
public:
    explicit Dice (uint64_t seed) noexcept : state (seed * 0x9E3779B97F4A7C15ull + 1) {}

    uint64_t next() noexcept
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545F4914F6CDD1Dull;
    }

    /** Uniform in [0, 1). */
    double unit() noexcept { return (double) (next() >> 11) * (1.0 / 9007199254740992.0); }
    float between (double lo, double hi) noexcept { return (float) (lo + (hi - lo) * unit()); }
    bool chance (double p) noexcept { return unit() < p; }

private:
    uint64_t state;
};

/** FNV-1a over the bits of every value it is given. */
struct Hash
{
    uint64_t value = 0xcbf29ce484222325ull;

    void add (float x) noexcept
    {
        uint32_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        for (int i = 0; i < 4; ++i)
        {
            value ^= (bits >> (8 * i)) & 0xffu;
            value *= 0x100000001b3ull;
        }
    }
};

/** Host transport: none, playing at a steady tempo, playing through a tempo ramp, or stopped. */
enum class Transport { none, steady, ramp, stopped };

struct PlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    PositionInfo info;
};

/** Clicks, a chord, noise and a silent tail, at the given rate; the same every run. */
juce::AudioBuffer<float> makeSignal (double rate, double seconds)
{
    const int total = (int) (rate * seconds);
    juce::AudioBuffer<float> audio (2, total);
    audio.clear();
    Dice dice (77);

    const int clickEnd = total / 4, chordEnd = total / 2, noiseEnd = (total * 3) / 4;
    const int beat = (int) (rate * 0.25);

    for (int i = 0; i < total; ++i)
    {
        float l = 0.0f, r = 0.0f;

        if (i < clickEnd)
        {
            const int k = i % beat;
            if (k < 48)
            {
                l = 0.9f * (1.0f - (float) k / 48.0f) * (k % 2 == 0 ? 1.0f : -1.0f);
                r = (i / beat) % 2 == 0 ? l : -0.5f * l;
            }
        }
        else if (i < chordEnd)
        {
            const double t = (double) (i - clickEnd) / rate;
            l = (float) (0.3 * std::sin (6.283185307179586 * 220.0 * t) + 0.2 * std::sin (6.283185307179586 * 329.63 * t));
            r = (float) (0.3 * std::sin (6.283185307179586 * 277.18 * t) + 0.2 * std::sin (6.283185307179586 * 440.0 * t));
        }
        else if (i < noiseEnd)
        {
            l = dice.between (-0.7, 0.7);
            r = dice.between (-0.7, 0.7);
        }

        audio.setSample (0, i, l);
        audio.setSample (1, i, r);
    }

    return audio;
}

/** Draws a value for every entry with a handler: anywhere in its range (stepped entries get
    fractions too), with the selectors, switches and levels spread so that every post effect,
    texture, echo mode, width mode and ducking mode is reached. */
void applyRandomPatch (TemplateEffectAudioProcessor& p, Dice& dice)
{
    auto inRange = [&dice] (ParameterSpec& e) { e.onChange (dice.between (e.range.start, e.range.end)); };
    auto on = [&dice] (ParameterSpec& e, double p) { e.onChange (dice.chance (p) ? dice.between (0.5, 1.0) : dice.between (0.0, 0.49)); };

    on (p.spacePower, 0.9);
    p.spaceProgram.onChange (dice.between (0.0, 3.99));
    inRange (p.spaceLength);
    // The selector entry, then the intensity; now and then an intensity beyond the entry's
    // range, up to the full 100 % the post effects are defined for.
    p.spacePostEffectIntensity.onChange (dice.chance (0.1) ? dice.between (-100.0, 100.0) : dice.between (-0.9, 3.99));
    p.spacePostEffectSelected.onChange (dice.chance (0.25) ? dice.between (0.0, 100.0) : dice.between (0.0, 3.0));
    inRange (p.spaceDampHi);
    inRange (p.spaceDampLo);
    inRange (p.spacePreDelay);
    inRange (p.spaceShimmer);
    inRange (p.spaceTighten);
    inRange (p.spaceWidth);
    inRange (p.spaceHsShimGain);
    on (p.echoPower, 0.9);
    for (auto& step : p.echoTab)
        step.onChange (dice.between (0.0, 2.99));
    inRange (p.echoFeedback);
    inRange (p.echoVolumeDecay);
    p.echoMode.onChange (dice.between (0.0, 3.99));
    p.echoFlavor.onChange (dice.between (0.0, 3.99));
    on (p.echoReverse, 0.5);
    p.echoWidthMode.onChange (dice.between (0.0, 2.99));
    inRange (p.echoFilterLo);
    inRange (p.echoFilterHi);
    inRange (p.spaceEchoMix);
    inRange (p.spaceEchoEmphasis);
    on (p.pluginPower, 0.93);
    on (p.glueCompressor, 0.5);
    p.mainDucker.onChange (dice.chance (0.15) ? 0.0f : dice.between (0.0, 100.0));
    on (p.mainSync, 0.5);
    inRange (p.mainGain);
}

struct Case
{
    std::string name;
    double rate = 48000.0;
    int block = 512;
    Transport transport = Transport::none;
    int patch = 0;          // 0 default, 1 heavy, 2 and up: random patch drawn from this seed
    int secondPatch = -1;   // random patch applied halfway through, or -1
    bool resetAfterPatch = false;
    double preparedFirstAt = 0.0;   // an earlier prepare at another rate, or 0
    double seconds = 3.0;
    bool corrupt = false;           // a burst of NaN, infinite and huge samples in the noise
};

uint64_t render (const Case& c)
{
    TemplateEffectAudioProcessor p;
    PlayHead head;

    if (c.transport != Transport::none)
    {
        head.info.setIsPlaying (c.transport != Transport::stopped);
        head.info.setBpm (c.transport == Transport::ramp ? 40.0 : 97.0);
        head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 3, 4 });
        head.info.setPpqPosition (1.25);
        p.setPlayHead (&head);
    }

    if (c.preparedFirstAt > 0.0)
    {
        p.setPlayConfigDetails (2, 2, c.preparedFirstAt, c.block);
        p.prepareToPlay (c.preparedFirstAt, c.block);
        juce::AudioBuffer<float> warm (2, 1000);
        warm.clear();
        warm.setSample (0, 3, 0.5f);
        juce::MidiBuffer midi;
        p.processBlock (warm, midi);
    }

    p.setPlayConfigDetails (2, 2, c.rate, c.block);
    p.prepareToPlay (c.rate, c.block);

    auto apply = [&p] (int patch)
    {
        if (patch == 1)
            applyHeavyPatch (p);
        else if (patch >= 2)
        {
            Dice dice ((uint64_t) patch);
            applyRandomPatch (p, dice);
        }
    };

    apply (c.patch);
    if (c.resetAfterPatch)
        p.effect.reset();

    auto audio = makeSignal (c.rate, c.seconds);

    if (c.corrupt)
    {
        const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 3.0e38f, -1.0e30f, 1.0e-41f, -0.0f };
        const int at = (audio.getNumSamples() * 5) / 8;
        for (int i = 0; i < 40; ++i)
            audio.setSample (i % 2, at + 3 * i, bad[i % 7]);
    }
    const int total = audio.getNumSamples();
    juce::MidiBuffer midi;
    Hash hash;
    double ppq = 1.25;
    double bpm = c.transport == Transport::ramp ? 40.0 : 97.0;
    bool secondApplied = false;

    for (int start = 0; start < total; start += c.block)
    {
        const int n = std::min (c.block, total - start);

        if (c.secondPatch >= 0 && ! secondApplied && start >= total / 2)
        {
            apply (c.secondPatch);
            secondApplied = true;
        }

        if (c.transport != Transport::none)
        {
            head.info.setBpm (bpm);
            head.info.setPpqPosition (ppq);
            if (c.transport != Transport::stopped)
                ppq += n / c.rate * bpm / 60.0;
            if (c.transport == Transport::ramp)
                bpm = bpm < 400.0 ? bpm * 1.01 : 20.0;
        }

        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, start, n);
        p.processBlock (view, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                hash.add (view.getSample (ch, i));

        hash.add (p.effect.getLevel (0));
        hash.add (p.effect.getLevel (1));
    }

    p.setPlayHead (nullptr);
    return hash.value;
}

std::vector<Case> makeCases()
{
    std::vector<Case> cases;
    const double rates[] = { 44100.0, 48000.0, 96000.0 };
    const int blocks[] = { 512, 333, 1031, 64, 4097, 7, 5000 };
    const Transport transports[] = { Transport::none, Transport::steady, Transport::ramp, Transport::stopped };
    const char* transportNames[] = { "none", "steady", "ramp", "stopped" };

    auto describe = [&] (Case& c)
    {
        std::ostringstream s;
        s << "patch" << c.patch;
        if (c.secondPatch >= 0)
            s << "+" << c.secondPatch;
        s << (c.resetAfterPatch ? "r" : "") << "@" << (int) c.rate << "/b" << c.block << "/"
          << transportNames[(int) c.transport];
        if (c.preparedFirstAt > 0.0)
            s << "/after" << (int) c.preparedFirstAt;
        if (c.corrupt)
            s << "/corrupt";
        c.name = s.str();
    };

    // The default and the heavy patch at every rate under every transport.
    for (int patch = 0; patch < 2; ++patch)
        for (double rate : rates)
            for (int t = 0; t < 4; ++t)
            {
                Case c;
                c.patch = patch;
                c.rate = rate;
                c.block = t == 0 ? 512 : blocks[(t + patch) % 4 + 1];
                c.transport = transports[t];
                describe (c);
                cases.push_back (c);
            }

    // Random patches, each at a rate, block size and transport of its own.
    Dice dice (2024);
    for (int k = 0; k < 60; ++k)
    {
        Case c;
        c.patch = 2 + k;
        c.rate = rates[k % 3];
        c.block = blocks[dice.next() % 7];
        c.transport = transports[dice.next() % 4];
        c.resetAfterPatch = dice.chance (0.5);
        if (k % 4 == 3)
            c.secondPatch = 1000 + k;
        describe (c);
        cases.push_back (c);
    }

    // Rates outside the usual three, and a second prepare at a new rate.
    const double otherRates[] = { 22050.0, 32000.0, 88200.0, 192000.0 };
    for (int k = 0; k < 4; ++k)
    {
        Case c;
        c.patch = 500 + k;
        c.rate = otherRates[k];
        c.block = 512;
        c.transport = transports[(k + 1) % 4];
        c.seconds = 2.0;
        describe (c);
        cases.push_back (c);
    }

    for (int k = 0; k < 4; ++k)
    {
        Case c;
        c.patch = k == 0 ? 1 : 600 + k;
        c.rate = k % 2 == 0 ? 44100.0 : 96000.0;
        c.preparedFirstAt = k % 2 == 0 ? 96000.0 : 44100.0;
        c.block = 256;
        c.transport = Transport::steady;
        describe (c);
        cases.push_back (c);
    }

    // Non-finite and huge samples in the input.
    for (int k = 0; k < 6; ++k)
    {
        Case c;
        c.patch = k < 2 ? k : 700 + k;
        c.rate = rates[k % 3];
        c.block = blocks[k % 7];
        c.transport = transports[k % 4];
        c.corrupt = true;
        describe (c);
        cases.push_back (c);
    }

    return cases;
}
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    if (argc != 3 || (std::string (argv[1]) != "--write" && std::string (argv[1]) != "--check"))
    {
        std::cout << "usage: tarvolin-equivalence --write FILE | --check FILE\n";
        return 2;
    }

    const bool write = std::string (argv[1]) == "--write";
    std::map<std::string, std::string> expected;

    if (! write)
    {
        std::ifstream in (argv[2]);
        std::string name, value;
        while (in >> name >> value)
            expected[name] = value;

        if (expected.empty())
        {
            std::cout << "no hashes in " << argv[2] << "\n";
            return 2;
        }
    }

    const auto cases = makeCases();
    std::ofstream out;
    if (write)
        out.open (argv[2]);

    int mismatches = 0;

    for (const auto& c : cases)
    {
        std::ostringstream hex;
        hex << std::hex << std::setw (16) << std::setfill ('0') << render (c);

        if (write)
        {
            out << c.name << " " << hex.str() << "\n";
        }
        else
        {
            const auto found = expected.find (c.name);
            const bool same = found != expected.end() && found->second == hex.str();
            if (! same)
            {
                ++mismatches;
                std::cout << "MISMATCH " << c.name << " " << hex.str() << "\n";
            }
        }
    }

    std::cout << cases.size() << " cases, " << (write ? "written" : std::to_string (mismatches) + " mismatches") << "\n";
    return mismatches == 0 ? 0 : 1;
}
