// Both built formats as a host meets them: process calls that never touch the heap, and a
// project's state that plays the same audio in a fresh instance.

#include "HeapCounter.h"
#include "HostedPlugin.h"
#include "PublishedNumbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586;
const std::string diceSeed = "63273.0";

using Channels = std::vector<std::vector<float>>;

/** Host input: two tones and a click every 0.1 s; sample i is the same however the stream is cut. */
float inputSample (int channel, long i)
{
    const double tone = 0.3 * std::sin (twoPi * (channel == 0 ? 220.0 : 330.0) * (double) i / hostSampleRate);
    return (float) (tone + (i % 4800 == 0 ? 0.8 : 0.0));
}

struct Render
{
    Channels input;           // what the host fed in
    Channels output;
    HeapCounts heap;          // the plug-in's heap calls inside its process calls
    long processCalls = 0;
    bool processOk = true;
};

/** Feeds one instance a continuous stream, block after block, as a host's audio thread does. */
class HostStream
{
public:
    HostStream (HostedPlugin& p, int channels) : plugin (p), numChannels (channels) {}

    /** From this sample on the input is silent. */
    void stopInputAt (long sample) { silentFrom = sample; }

    /** Moves on by `seconds` of input without processing it, so that what follows is the input
        another stream gets after processing that stretch. */
    void skip (double seconds) { position += std::lround (seconds * hostSampleRate); }

    /** Processes `seconds` of the stream in blocks cycling through `blockSizes`. */
    Render run (const std::vector<int>& blockSizes, double seconds)
    {
        long total = std::lround (seconds * hostSampleRate);
        const auto largest = (size_t) *std::max_element (blockSizes.begin(), blockSizes.end());
        Channels in ((size_t) numChannels, std::vector<float> (largest));
        Channels out = in;
        std::vector<float*> inPtrs, outPtrs;
        for (int c = 0; c < numChannels; ++c)
        {
            inPtrs.push_back (in[(size_t) c].data());
            outPtrs.push_back (out[(size_t) c].data());
        }

        Render render;
        render.input.assign ((size_t) numChannels, {});
        render.output.assign ((size_t) numChannels, {});
        for (auto& channel : render.input)
            channel.reserve ((size_t) total);
        for (auto& channel : render.output)
            channel.reserve ((size_t) total);

        for (size_t block = 0; total > 0; ++block)
        {
            const int n = (int) std::min<long> (blockSizes[block % blockSizes.size()], total);
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < n; ++i)
                    in[(size_t) c][(size_t) i] = position + i < silentFrom ? inputSample (c, position + i) : 0.0f;

            bool ok = false;
            {
                ThreadHeapCounter counter;
                ok = plugin.process (inPtrs.data(), outPtrs.data(), n);
                render.heap += counter.counts();
            }
            render.processOk = render.processOk && ok;
            ++render.processCalls;

            for (int c = 0; c < numChannels; ++c)
            {
                render.input[(size_t) c].insert (render.input[(size_t) c].end(), in[(size_t) c].begin(),
                                                 in[(size_t) c].begin() + n);
                render.output[(size_t) c].insert (render.output[(size_t) c].end(), out[(size_t) c].begin(),
                                                  out[(size_t) c].begin() + n);
            }
            position += n;
            total -= n;
        }

        return render;
    }

private:
    HostedPlugin& plugin;
    const int numChannels;
    long position = 0;
    long silentFrom = std::numeric_limits<long>::max();
};

class AudioThread : public ::testing::TestWithParam<PluginFormat> {};
class SavedState : public ::testing::TestWithParam<PluginFormat> {};
class Tail : public ::testing::TestWithParam<PluginFormat> {};

std::string testName (const ::testing::TestParamInfo<PluginFormat>& info) { return formatName (info.param); }

INSTANTIATE_TEST_SUITE_P (BothFormats, AudioThread,
                          ::testing::Values (PluginFormat::vst3, PluginFormat::twoFour), testName);
INSTANTIATE_TEST_SUITE_P (BothFormats, Tail,
                          ::testing::Values (PluginFormat::vst3, PluginFormat::twoFour), testName);
INSTANTIATE_TEST_SUITE_P (BothFormats, SavedState,
                          ::testing::Values (PluginFormat::vst3, PluginFormat::twoFour), testName);

//==============================================================================
// Every zero below means something only if the plug-in's own heap calls reach the counter.
TEST_P (AudioThread, CounterSeesThePluginsOwnHeapCalls)
{
    auto library = PluginLibrary::load (GetParam());
    auto plugin = library->createInstance();
    plugin->start (2, 512);

    // Saving builds XML and a memory block inside the plug-in; the host's part uses no heap here.
    std::vector<char> state;
    state.reserve (1 << 16);
    HeapCounts heap;
    {
        ThreadHeapCounter counter;
        plugin->writeState (state);
        heap = counter.counts();
    }

    EXPECT_GT (heap.newCalls, 0) << "the plug-in's operator new does not reach the counter";
    EXPECT_GT (heap.deleteCalls, 0) << "the plug-in's operator delete does not reach the counter";
    EXPECT_GT (heap.mallocCalls, 0) << "the plug-in's malloc does not reach the counter";
    EXPECT_GT (heap.freeCalls, 0) << "the plug-in's free does not reach the counter";
}

TEST_P (AudioThread, ProcessCallsNeverTouchTheHeap)
{
    // Single samples, odd sizes and the announced maximum, in a host-like jumble.
    constexpr int maxBlockSize = 512;
    const std::vector<int> blockSizes { 1, 512, 17, 333, 64, 1, 255, 512, 97 };

    auto library = PluginLibrary::load (GetParam());

    for (const int channels : { 2, 1 })
    {
        auto plugin = library->createInstance();
        plugin->start (channels, maxBlockSize);
        HostStream stream (*plugin, channels);

        struct Phase
        {
            const char* name;
            Render render;
        };
        std::vector<Phase> phases;
        phases.push_back ({ "from the start", stream.run (blockSizes, 0.25) });

        plugin->loadState (plugin->saveState());
        phases.push_back ({ "after a state load", stream.run (blockSizes, 0.1) });

        // The seed is drawn behind a ~30 ms fade on the audio thread, well inside 0.2 s.
        plugin->loadState (withDiceSeed (plugin->saveState(), diceSeed));
        phases.push_back ({ "through a dice regeneration", stream.run (blockSizes, 0.2) });

        for (const auto& phase : phases)
        {
            const auto& heap = phase.render.heap;
            SCOPED_TRACE (std::to_string (channels) + " channel(s), " + phase.name + ", "
                          + std::to_string (phase.render.processCalls) + " process calls");
            EXPECT_TRUE (phase.render.processOk);
            EXPECT_EQ (heap.allocations(), 0) << heap.newCalls << " by operator new, " << heap.mallocCalls << " by malloc";
            EXPECT_EQ (heap.releases(), 0) << heap.deleteCalls << " by operator delete, " << heap.freeCalls << " by free";
        }
    }
}

//==============================================================================
/** The first sample index at which two renders differ, or -1. */
long firstDifference (const Channels& a, const Channels& b)
{
    long first = -1;
    for (size_t c = 0; c < a.size(); ++c)
    {
        const auto diff = std::mismatch (a[c].begin(), a[c].end(), b[c].begin());
        if (diff.first != a[c].end())
        {
            const auto at = (long) (diff.first - a[c].begin());
            first = first < 0 ? at : std::min (first, at);
        }
    }
    return first;
}

double largestDifferenceFrom (const Channels& a, const Channels& b, long start)
{
    double largest = 0.0;
    for (size_t c = 0; c < a.size(); ++c)
        for (size_t i = (size_t) start; i < a[c].size(); ++i)
            largest = std::max (largest, (double) std::abs (a[c][i] - b[c][i]));
    return largest;
}

TEST_P (SavedState, SeededStateRestoredInAFreshInstancePlaysTheSameAudio)
{
    constexpr int maxBlockSize = 256;
    constexpr double seconds = 0.5;
    auto library = PluginLibrary::load (GetParam());

    // A project saved after a dice roll, restored by the host; the instance plays and is saved.
    auto first = library->createInstance();
    first->start (2, maxBlockSize);
    first->loadState (withDiceSeed (first->saveState(), diceSeed));
    const auto firstRender = HostStream (*first, 2).run ({ 256 }, seconds);
    const auto saved = first->saveState();

    // The project reopened: a fresh instance restores that state, under other block sizes.
    auto second = library->createInstance();
    second->start (2, maxBlockSize);
    second->loadState (saved);
    const auto secondRender = HostStream (*second, 2).run ({ 100, 256, 7 }, seconds);

    ASSERT_TRUE (firstRender.processOk && secondRender.processOk);
    const auto differs = firstDifference (firstRender.output, secondRender.output);
    EXPECT_EQ (differs, -1) << "the restored instance plays differently from sample " << differs;

    // And the seed took effect: once the fade is over, the drawn patch is not the default one.
    auto plain = library->createInstance();
    plain->start (2, maxBlockSize);
    const auto plainRender = HostStream (*plain, 2).run ({ 256 }, seconds);
    EXPECT_GT (largestDifferenceFrom (firstRender.output, plainRender.output, (long) (0.1 * hostSampleRate)), 1.0e-3);
}
//==============================================================================
TEST_P (Tail, ARenderStoppedAfterTheReportedTailLosesNothingAudible)
{
    constexpr int maxBlockSize = 512;
    auto library = PluginLibrary::load (GetParam());
    auto plugin = library->createInstance();
    plugin->start (2, maxBlockSize);
    plugin->loadState (withDiceSeed (plugin->saveState(), diceSeed));

    // Play for a second (the patch is drawn in the first 30 ms), then the input stops; a host
    // asks for the tail and renders that much more.
    HostStream stream (*plugin, 2);
    const long inputEnd = (long) hostSampleRate;
    stream.stopInputAt (inputEnd);
    const auto played = stream.run ({ maxBlockSize }, 1.0);
    const double tail = plugin->tailSeconds();
    ASSERT_TRUE (std::isfinite (tail));
    ASSERT_GT (tail, 1.0) << "this patch rings for seconds";

    // Render past the tail and look for anything above -90 dBFS after it.
    const auto after = stream.run ({ maxBlockSize }, tail + 1.0);
    const double minus90dB = std::pow (10.0, -90.0 / 20.0);
    long lastAudible = -1;
    for (const auto& channel : after.output)
        for (size_t i = 0; i < channel.size(); ++i)
            if (std::abs (channel[i]) > minus90dB)
                lastAudible = std::max (lastAudible, (long) i);

    EXPECT_TRUE (played.processOk && after.processOk);
    EXPECT_GT (lastAudible, (long) (0.5 * hostSampleRate)) << "the patch should still ring after the input stops";
    EXPECT_LT ((double) lastAudible / hostSampleRate, tail)
        << "audible output " << (double) lastAudible / hostSampleRate << " s after the input stopped, tail " << tail << " s";
}

TEST (Tail, BothFormatsReportTheSameTailForTheSamePatch)
{
    // The default patch and a drawn one. Both tails at 48 kHz end in the second half of a sample,
    // where dropping the fraction and rounding to the nearest give different counts.
    for (const std::string& seed : { std::string(), diceSeed })
    {
        SCOPED_TRACE (seed.empty() ? "the default patch" : "seed " + seed);
        std::vector<std::int64_t> tails;

        for (const auto format : { PluginFormat::vst3, PluginFormat::twoFour })
        {
            auto plugin = PluginLibrary::load (format)->createInstance();
            plugin->start (2, 512);
            if (! seed.empty())
                plugin->loadState (withDiceSeed (plugin->saveState(), seed));
            HostStream (*plugin, 2).run ({ 512 }, 0.1);   // the patch is drawn in the first 30 ms
            tails.push_back (plugin->tailSamples());
        }

        ASSERT_NE (tails[0], HostedPlugin::endlessTail);
        EXPECT_GT (tails[0], (std::int64_t) hostSampleRate) << "the patch rings for seconds";
        EXPECT_EQ (tails[1], tails[0]) << "the 2.4 tail (" << tails[1] << " samples) is not the VST3 one";
    }
}

//==============================================================================
// The 2.4 host's own bypass (effSetBypass): the plug-in then passes its input through, sample for
// sample, and sets nothing in motion; what arrived meanwhile takes effect once it processes again.
TEST (TwoFourBypass, PassesTheInputThroughAndHoldsAPatchUntilTheBypassEnds)
{
    constexpr int maxBlockSize = 512;
    constexpr double before = 0.5, bypassed = 0.3, after = 0.5;
    auto library = PluginLibrary::load (PluginFormat::twoFour);

    auto plugin = library->createInstance();
    char bypass[] = "bypass";
    EXPECT_EQ (plugin->request (published::effCanDo, 0, 0, bypass), 1) << "a host may leave bypassing to the plug-in";
    plugin->start (2, maxBlockSize);
    HostStream stream (*plugin, 2);
    stream.run ({ maxBlockSize }, before);

    // A project's seed arrives half way through the bypass.
    plugin->request (published::effSetBypass, 0, 1);
    std::vector<Render> bypassedRenders;
    bypassedRenders.push_back (stream.run ({ maxBlockSize, 100, 1 }, bypassed / 2));
    plugin->loadState (withDiceSeed (plugin->saveState(), diceSeed));
    bypassedRenders.push_back (stream.run ({ maxBlockSize, 100, 1 }, bypassed / 2));
    plugin->request (published::effSetBypass, 0, 0);
    const auto resumed = stream.run ({ maxBlockSize }, after);

    // The same stream with the bypassed stretch cut out and the seed arriving where the bypass
    // ended; and once more without the seed.
    const auto withoutTheBypass = [&] (bool seeded)
    {
        auto other = library->createInstance();
        other->start (2, maxBlockSize);
        HostStream otherStream (*other, 2);
        otherStream.run ({ maxBlockSize }, before);
        otherStream.skip (bypassed);
        if (seeded)
            other->loadState (withDiceSeed (other->saveState(), diceSeed));
        return otherStream.run ({ maxBlockSize }, after);
    };
    const auto reference = withoutTheBypass (true);
    const auto unseeded = withoutTheBypass (false);

    for (const auto& render : bypassedRenders)
    {
        const auto differs = firstDifference (render.input, render.output);
        EXPECT_EQ (differs, -1) << "the bypassed output is not the input from sample " << differs;
    }

    ASSERT_TRUE (resumed.processOk && reference.processOk && unseeded.processOk);
    EXPECT_GT (largestDifferenceFrom (resumed.output, resumed.input, 0), 0.01) << "not processing after the bypass";
    const auto differs = firstDifference (resumed.output, reference.output);
    EXPECT_EQ (differs, -1) << "after the bypass the plug-in plays differently from one that never had it, from sample "
                            << differs;
    EXPECT_GT (largestDifferenceFrom (resumed.output, unseeded.output, (long) (0.1 * hostSampleRate)), 1.0e-3)
        << "the seed was never drawn";
}
} // namespace
