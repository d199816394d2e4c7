#include "dsp/Reverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double kTwoPi = 6.28318530718;

/** Coefficient a0 of the damping one-poles, worked out from c = cos(w) / (1 + sin(w)). */
double onePoleA0 (bool highPass, double cutoff, double rate)
{
    const double w = cutoff * kTwoPi / rate;
    const double c = std::cos (w) / (1.0 + std::sin (w));
    return highPass ? (1.0 + c) / 2.0 : (1.0 - c) / 2.0;
}

struct StereoResponse
{
    std::vector<double> left, right;
};

/** Impulse response of a prepared reverb: a unit impulse on the chosen channel, then silence. */
StereoResponse impulseResponse (ReverbAPL& reverb, bool leftInput, int length)
{
    StereoResponse r;
    r.left.resize ((size_t) length);
    r.right.resize ((size_t) length);

    for (int n = 0; n < length; ++n)
    {
        double l = (n == 0 && leftInput) ? 1.0 : 0.0;
        double rr = (n == 0 && ! leftInput) ? 1.0 : 0.0;
        reverb.process (l, rr);
        r.left[(size_t) n] = l;
        r.right[(size_t) n] = rr;
    }

    return r;
}

int firstNonZero (const std::vector<double>& v)
{
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] != 0.0)
            return (int) i;

    return -1;
}

bool allZero (const std::vector<double>& v)
{
    return firstNonZero (v) < 0;
}
} // namespace

TEST (ReverbAplTest, ConstructionPlacesLinesAndInterleavedLfoPhases)
{
    ReverbAPL reverb;

    // Left line of pair 7 and right line of pair 0 from the line table; scale 1.
    EXPECT_DOUBLE_EQ (reverb.lines[7].allPass1.delayMs, 33.203);
    EXPECT_DOUBLE_EQ (reverb.lines[7].allPass2.delayMs, 39.301);
    EXPECT_DOUBLE_EQ (reverb.lines[8].allPass1.delayMs, 15.101);
    EXPECT_DOUBLE_EQ (reverb.lines[8].delay.delayMs, 51.307);
    EXPECT_DOUBLE_EQ (reverb.lines[15].delay.delayMs, 71.707);

    for (int k = 0; k < ReverbAPL::kNumPairs; ++k)
    {
        const double period = reverb.lines[0].allPass1.lfo.period;
        EXPECT_DOUBLE_EQ (reverb.leftLine (k).allPass1.lfo.phaseOffset, 2.0 * k / 16.0 * period);
        EXPECT_DOUBLE_EQ (reverb.leftLine (k).allPass2.lfo.phaseOffset, 2.0 * k / 16.0 * period);
        EXPECT_DOUBLE_EQ (reverb.rightLine (k).allPass1.lfo.phaseOffset, (2.0 * k + 1.0) / 16.0 * period);
        EXPECT_DOUBLE_EQ (reverb.rightLine (k).allPass1.gain, -0.71);
    }
}

// With feedback 0 each side is a sum of independent lines. The shortest line of a side is
// the one of pair 0 (left 49.711 ms, right 51.307 ms x scale); its two all-passes pass
// g x g = 0.5041 at once, the line delay of d = ms x 0.001 x rate samples gives
// (1 - frac(d)) of it at sample floor(d), and the damping one-poles add their a0 each.
TEST (ReverbAplTest, FeedbackZeroKeepsSidesApartAndOnsetFollowsLineTime)
{
    struct Case
    {
        double rate;
        double sizePercent;
        bool leftInput;
        double lowpassHz;
        int onset;      // floor(d)
        double frac;    // d - floor(d)
    };

    const Case cases[] = {
        { 44100.0, 50.0, true, 20000.0, 2192, 0.2551 },      // 49.711 x 44.1
        { 44100.0, 0.0, true, 20000.0, 438, 0.45102 },       // 0.2 x 49.711 x 44.1
        { 44100.0, 100.0, true, 5000.0, 10961, 0.2755 },     // 5 x 49.711 x 44.1
        { 48000.0, 50.0, false, 20000.0, 2462, 0.736 },      // 51.307 x 48
        { 96000.0, 100.0, false, 5000.0, 24627, 0.36 },      // 5 x 51.307 x 96
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, size " << c.sizePercent);
        ReverbAPL reverb;
        reverb.setSize (c.sizePercent);
        reverb.setLowpass (c.lowpassHz);
        // A first preparation at another rate must leave times in ms and cutoffs in Hz.
        reverb.prepare (22050.0);
        reverb.prepare (c.rate);

        const auto r = impulseResponse (reverb, c.leftInput, c.onset + 50);
        const auto& driven = c.leftInput ? r.left : r.right;
        const auto& other = c.leftInput ? r.right : r.left;

        EXPECT_TRUE (allZero (other));
        ASSERT_EQ (firstNonZero (driven), c.onset);

        const double expected = 0.5041 * (1.0 - c.frac) * onePoleA0 (true, 20.0, c.rate)
                                * onePoleA0 (false, c.lowpassHz, c.rate);
        EXPECT_NEAR (driven[(size_t) c.onset], expected, 1e-6);
    }
}

// Line delays at 44100 Hz and scale 1, in whole samples (floor of ms x 44.1):
// L0 2192, L1 2253, R2 2526, R3 2792, L4 2792, L5 3056, R6 3250, R7 3162, L7 3321.
TEST (ReverbAplTest, RingRoutesThroughPairsAndWrapsCrossed)
{
    using Mask = std::array<bool, ReverbAPL::kNumPairs>;
    const auto only = [] (int pair) { Mask m {}; m[(size_t) pair] = true; return m; };
    const Mask all { { true, true, true, true, true, true, true, true } };

    struct Case
    {
        const char* what;
        Mask inputs;
        Mask outputs;
        double sizePercent;
        bool watchLeft;
        int onset;
    };

    const Case cases[] = {
        // Dry input reaches pair 1 directly.
        { "direct pair 1", all, only (1), 50.0, true, 2253 },
        // Pair 1 without input still carries pair 0's output (straight link): L0 + L1.
        { "ring into pair 1", only (0), only (1), 50.0, true, 2192 + 2253 },
        // Left reaches the right side at the crossed link into pair 2: L1 + R2.
        { "crossing at pair 2", all, all, 50.0, false, 2253 + 2526 },
        // Pair 1 -> 2 (crossed) -> 3 -> 4 (crossed) -> 5 -> 6 (crossed) -> 7, then the
        // last right output feeds pair 0's left line one sample later.
        { "wrap to pair 0", only (1), only (0), 50.0, true,
          2253 + 2526 + 2792 + 2792 + 3056 + 3250 + 3162 + 2192 + 1 },
        // The longest line at the largest size, 5 x 75.307 ms = 16605.19 samples.
        { "longest line", only (7), only (7), 100.0, true, 16605 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ReverbAPL reverb;
        reverb.prepare (44100.0);
        reverb.setFeedback (50.0);
        reverb.setSize (c.sizePercent);
        reverb.inputEnabled = c.inputs;
        reverb.outputEnabled = c.outputs;

        const auto r = impulseResponse (reverb, true, c.onset + 20);
        EXPECT_EQ (firstNonZero (c.watchLeft ? r.left : r.right), c.onset);
    }
}

TEST (ReverbAplTest, ResetClearsSoundButKeepsSettings)
{
    ReverbAPL reverb;
    reverb.prepare (8000.0);
    reverb.setFeedback (95.0);
    reverb.setModDepth (7.0);
    reverb.setModRate (0.7);

    std::mt19937 rng (3);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);

    for (int n = 0; n < 8000; ++n)
    {
        double l = noise (rng), r = noise (rng);
        reverb.process (l, r);
    }

    // Positions and oscillator phases run on through a reset: only the memory is cleared.
    const ReverbLine& probe = reverb.lines[11];
    const double lfoPhase = probe.allPass1.lfo.phase;
    const int allPassWrite = probe.allPass2.writeIndex;
    const int lineWrite = probe.delay.writeIndex;
    const int lineRead = probe.delay.readIndex;
    ASSERT_NE (lfoPhase, 0.0);

    reverb.reset();
    EXPECT_DOUBLE_EQ (reverb.feedback, 0.95);
    EXPECT_DOUBLE_EQ (reverb.lines[3].allPass2.depthMs, 7.0);
    EXPECT_EQ (probe.allPass1.lfo.phase, lfoPhase);
    EXPECT_EQ (probe.allPass2.writeIndex, allPassWrite);
    EXPECT_EQ (probe.delay.writeIndex, lineWrite);
    EXPECT_EQ (probe.delay.readIndex, lineRead);
    EXPECT_EQ (reverb.lastLeft, 0.0);
    EXPECT_EQ (reverb.lastRight, 0.0);

    for (int n = 0; n < 16000; ++n)
    {
        double l = 0.0, r = 0.0;
        reverb.process (l, r);
        ASSERT_EQ (l, 0.0) << n;
        ASSERT_EQ (r, 0.0) << n;
    }
}

TEST (ReverbAplTest, CorruptInputLeavesTheRingFinite)
{
    ReverbAPL reverb;
    reverb.prepare (8000.0);
    reverb.setFeedback (99.0);
    reverb.setSize (100.0);

    const double bad[] = { std::nan (""), INFINITY, -INFINITY, 1e300, -1e300 };

    for (double x : bad)
    {
        double l = x, r = x;
        reverb.process (l, r);
    }

    for (int n = 0; n < 16000; ++n)
    {
        double l = n == 0 ? 1.0 : 0.0, r = 0.0;
        reverb.process (l, r);
        ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << n;
    }
}

// The damping filters are bilinear one-poles (c = (1 - tan(w/2)) / (1 + tan(w/2))):
// unit gain at DC (low-pass) or at the Nyquist frequency (high-pass), 1/sqrt(2) at the cutoff.
TEST (ReverbOnePoleTest, GainsAtDcNyquistAndCutoff)
{
    struct Case
    {
        bool highPass;
        double frequency;   // Hz of the test tone; 0 = DC, 22050 = Nyquist
        double expectedGain;
    };

    const Case cases[] = {
        { false, 0.0, 1.0 },
        { true, 0.0, 0.0 },
        { true, 22050.0, 1.0 },
        { false, 22050.0, 0.0 },
        { false, 1000.0, std::sqrt (0.5) },
        { true, 1000.0, std::sqrt (0.5) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.highPass ? "high-pass " : "low-pass ") << c.frequency);
        ReverbOnePole filter (c.highPass, 1000.0);
        filter.prepare (44100.0);

        double peak = 0.0;

        for (int n = 0; n < 20000; ++n)
        {
            double x = std::cos (kTwoPi * c.frequency * n / 44100.0);
            filter.process (x);

            if (n >= 10000)
                peak = std::max (peak, std::abs (x));
        }

        EXPECT_NEAR (peak, c.expectedGain, 2e-3);
    }
}

// A cutoff at or above the Nyquist frequency (20 kHz damping at low sample rates) would put
// the pole outside the unit circle; the filter must stay stable.
TEST (ReverbOnePoleTest, CutoffAboveNyquistStaysStable)
{
    for (double rate : { 8000.0, 11025.0, 22050.0, 32000.0, 40000.0 })
    {
        for (bool highPass : { false, true })
        {
            ReverbOnePole filter (highPass, 20000.0);
            filter.prepare (rate);
            std::mt19937 rng (7);
            std::uniform_real_distribution<double> noise (-1.0, 1.0);
            double peak = 0.0;

            for (int n = 0; n < 4000; ++n)
            {
                double x = noise (rng);
                filter.process (x);
                peak = std::max (peak, std::abs (x));
            }

            EXPECT_LT (peak, 4.0) << rate << (highPass ? " high-pass" : " low-pass");
        }
    }
}
