#include "processor/PatchGenerator.h"
#include "processor/TemplateEffectAudioProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace
{
bool samePatch (const PatchGenerator::Patch& a, const PatchGenerator::Patch& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].target != b[i].target || a[i].path != b[i].path || a[i].value != b[i].value)
            return false;
    return true;
}

int echoModeOf (float seed) { return (int) PatchGenerator::draw (seed)[29].value; }
}

// The 39 values seed 0 hands on, worked out by hand: s(k) = (s(k-1) x 0x5DEECE66D + 11) mod 2^48
// from s(0) = 0, r = (s >> 16) / 2^32, then each row's mapping, rounded to float.
TEST (PatchGenerator, SeedZeroDrawsTheWorkedOutValues)
{
    const float expected[PatchGenerator::numDraws] = {
        0.0f, 0x1.0250b4p-10f, 0x1.550a8ap-5f, 0x1.69c39ep-3f,     // first draw: s = 11, r = 0
        0x1.7ddedcp-1f, 0x1.2b45acp-5f, 0x1.f81176p-6f, 0x1.f2e912p-2f,
        0x1.0db236p-1f, 0x1.d156fep-2f, 0.0f, 0x1.a99f14p+0f,
        0x1.dd0be8p+0f, 0x1.22d8b6p+0f, 0x1.1cb866p+0f, 0.0f,      // step 4: r = 0.556 > 0.55
        0x1.88baeep+0f, 0.0f, 0.0f, 0.0f,
        0x1.c0809p+0f, 0.0f, 0x1.d72c72p+0f, 0.0f,                 // step 11: r = 0.532, OFF
        0.0f, 0.0f, 0x1.c5cb02p-1f, 0x1.5e95d4p-2f,                 // step 14: r = 0.810 < 0.825
        0x1.795cc2p-5f, 0x1p+0f, 0x1p+0f, 0x1.e4c4c4p-4f,           // mode: r = 0.815, 2X
        0x1.c9ae08p-2f, 0x1.c8d3ecp-1f, 0x1.9d5a62p-4f, 0x1.0363dcp-2f,
        0x1.4515f6p-7f, 0x1.837562p-2f, 0x1.5b95d2p-1f,
    };

    const auto patch = PatchGenerator::draw (0.0f);

    for (int i = 0; i < PatchGenerator::numDraws; ++i)
    {
        EXPECT_EQ ((int) patch[(size_t) i].target, i);
        EXPECT_EQ (patch[(size_t) i].value, expected[i]) << "draw " << i + 1;
        const bool raw = (i >= 10 && i < 26) || i == 29;   // the echo steps and the echo mode
        EXPECT_EQ (patch[(size_t) i].path, raw ? PatchGenerator::Path::Raw : PatchGenerator::Path::Range) << "draw " << i + 1;
    }
}

TEST (PatchGenerator, SeedsAreTruncatedTowardZeroAndUnusableSeedsCountAsZero)
{
    struct Case { float seed; float sameAs; };
    const Case cases[] = {
        { 12345.75f, 12345.0f },
        { 0.5f, 0.0f },
        { -0.9f, 0.0f },
        { -7.5f, -7.0f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f },
        { std::numeric_limits<float>::infinity(), 0.0f },
        { 1.0e30f, 0.0f },
        { -1.0e30f, 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (samePatch (PatchGenerator::draw (c.seed), PatchGenerator::draw (c.sameAs))) << c.seed;

    EXPECT_FALSE (samePatch (PatchGenerator::draw (1.0f), PatchGenerator::draw (0.0f)));
    EXPECT_EQ (PatchGenerator::seedState (-7.5f), -7);
    EXPECT_EQ (PatchGenerator::seedState (7636624384.0f), 7636624384LL);
}

TEST (PatchGenerator, EchoModeSplitsAtItsThresholds)
{
    // Seeds whose 30th draw lies just either side of a threshold (r worked out by hand).
    struct Case { float seed; double r; int mode; };
    const Case cases[] = {
        { 182592.0f, 0.69999954, 0 },
        { 962920.0f, 0.70000064, 1 },
        { 358999.0f, 0.84999953, 1 },
        { 452374.0f, 0.85000095, 2 },
        { 400515.0f, 0.92499882, 2 },
        { 493890.0f, 0.92500024, 3 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (echoModeOf (c.seed), c.mode) << "seed " << c.seed << ", r = " << c.r;
}

TEST (PatchGenerator, DrawsFollowTheirDistributionsOverManySeeds)
{
    constexpr int seeds = 40000;
    int modes[4] = {};
    int reversed = 0;
    int hardSteps[3] = {};

    for (int s = 0; s < seeds; ++s)
    {
        const auto patch = PatchGenerator::draw ((float) (s * 25));

        for (int step = 0; step < 16; ++step)
        {
            const float v = patch[10 + (size_t) step].value;
            ASSERT_TRUE (v == 0.0f || (v > 0.55f && v <= 2.0f)) << v;   // 0, or 2r rounded to float
            if (v >= 1.0f)
                ++hardSteps[step < 4 ? 0 : (step < 8 ? 1 : 2)];
        }

        ++modes[(int) patch[29].value];
        reversed += patch[30].value == 1.0f ? 1 : 0;
    }

    const double n = seeds;
    EXPECT_NEAR (modes[0] / n, 0.70, 0.01);
    EXPECT_NEAR (modes[1] / n, 0.15, 0.01);
    EXPECT_NEAR (modes[2] / n, 0.075, 0.01);
    EXPECT_NEAR (modes[3] / n, 0.075, 0.01);
    EXPECT_NEAR (reversed / n, 0.33, 0.01);

    // HARD exactly when 2r >= 1 and r is above the group's threshold.
    EXPECT_NEAR (hardSteps[0] / (4 * n), 0.5, 0.01);
    EXPECT_NEAR (hardSteps[1] / (4 * n), 0.45, 0.01);
    EXPECT_NEAR (hardSteps[2] / (8 * n), 0.175, 0.01);
}

// A step hands on 0 or 2r rounded to a float, a value in (2t, 2]. It is 2, which the step
// handler reads as SOFT, exactly when 2r lies within half a float step of 2: r >= 1 - 2^-25,
// that is s >> 16 >= 2^32 - 128. Rare, but the dice reaches it, and stored seeds play it.
TEST (PatchGenerator, AStepIsSoftExactlyWhenItsDrawRoundsUpToTwo)
{
    constexpr std::uint64_t roundsUpToTwo = (1ull << 32) - 128;
    constexpr double thresholds[3] = { 0.275, 0.55, 3.0 * 0.275 };

    std::vector<std::pair<int, int>> softSteps, expectedSoftSteps;   // (seed, step)

    for (int seed = 0; seed <= 1000000; ++seed)   // every seed the dice gives
    {
        const auto patch = PatchGenerator::draw ((float) seed);
        std::uint64_t s = (std::uint64_t) seed;

        for (int draw = 0; draw < 26; ++draw)
        {
            s = (s * 0x5DEECE66Dull + 11) & ((1ull << 48) - 1);
            const int step = draw - 10;
            if (step < 0)
                continue;

            const double r = (double) (s >> 16) / 4294967296.0;
            const double t = thresholds[step < 4 ? 0 : (step < 8 ? 1 : 2)];
            const float v = patch[(size_t) draw].value;
            ASSERT_EQ (v, r > t ? (float) (2.0 * r) : 0.0f) << "seed " << seed << ", step " << step;
            ASSERT_TRUE (v == 0.0f || (v > (float) (2.0 * t) && v <= 2.0f)) << v;

            if (wholeNumber (v) == 2)
                softSteps.emplace_back (seed, step);
            if ((s >> 16) >= roundsUpToTwo)
                expectedSoftSteps.emplace_back (seed, step);
        }
    }

    EXPECT_EQ (softSteps, expectedSoftSteps);

    // Seed 204253's 21st draw, echo step 11: s >> 16 = 2^32 - 41, so 2r = 2 - 82 / 2^32.
    EXPECT_NE (std::find (softSteps.begin(), softSteps.end(), std::make_pair (204253, 10)), softSteps.end());
    EXPECT_EQ (PatchGenerator::draw (204253.0f)[20].value, 2.0f);
    TemplateEffectAudioProcessor p;
    EXPECT_EQ (p.describePatch (204253.0f)[20], "Echo Step 11: SOFT");
}

TEST (PatchGenerator, HandlersReceiveRangeMappedValuesUnsnapped)
{
    TemplateEffectAudioProcessor p;
    const auto values = p.drawPatch (0.0f);
    const auto draws = PatchGenerator::draw (0.0f);

    EXPECT_EQ (values[0].entry, &p.spaceProgram);
    EXPECT_EQ (values[0].value, 0.0f);   // the start of the range

    // Linear ranges: start + (end - start) x v in float, not snapped to the range's step.
    EXPECT_EQ (values[1].entry, &p.spaceLength);
    EXPECT_EQ (values[1].value, -100.0f + 200.0f * draws[1].value);
    EXPECT_EQ (values[2].value, 3.0f * draws[2].value);
    EXPECT_NE (values[2].value, std::round (values[2].value));
    EXPECT_EQ (values[38].entry, &p.spaceHsShimGain);
    EXPECT_EQ (values[38].value, 1.0f + 3.0f * draws[38].value);

    // Frequencies on the log range: 20 x 1000^v.
    EXPECT_EQ (values[4].entry, &p.spaceDampHi);
    EXPECT_NEAR (values[4].value, 20.0 * std::pow (1000.0, (double) draws[4].value), 0.01);
    EXPECT_EQ (values[33].entry, &p.echoFilterHi);
    EXPECT_NEAR (values[33].value, 20.0 * std::pow (1000.0, (double) draws[33].value), 0.01);

    // Raw rows reach the handler as drawn.
    for (int step = 0; step < 16; ++step)
    {
        EXPECT_EQ (values[10 + (size_t) step].entry, &p.echoTab[step]);
        EXPECT_EQ (values[10 + (size_t) step].value, draws[10 + (size_t) step].value);
    }
    EXPECT_EQ (values[29].entry, &p.echoMode);
    EXPECT_EQ (values[29].value, 1.0f);
}

TEST (PatchGenerator, DescriptionTellsWhatIsHeard)
{
    TemplateEffectAudioProcessor p;
    const auto lines = p.describePatch (0.0f);
    ASSERT_EQ (lines.size(), PatchGenerator::numDraws);

    EXPECT_EQ (lines[0], "Space Program: VACUUM");
    EXPECT_TRUE (lines[2].startsWith ("Space Modulation FX: NONE")) << lines[2];   // selector -64
    EXPECT_EQ (lines[10], "Echo Step 1: OFF");
    EXPECT_EQ (lines[11], "Echo Step 2: HARD");   // 1.66 selects HARD, not SOFT
    EXPECT_EQ (lines[29], "Echo Mode: 2X");
    EXPECT_EQ (lines[30], "Echo Reverse: ON");
    EXPECT_EQ (lines[26], "Echo Texture: LOFI");  // 3 x 0.886 = 2.66 selects 2
}
