#include "dsp/Biquad.h"

#include "helpers/Signals.h"

#include <gtest/gtest.h>

#include <complex>
#include <limits>
#include <random>
#include <vector>

namespace
{
using signals::noise;

using Complex = std::complex<double>;

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPiRounded = 6.28318530718;
const double kLn2Single = static_cast<double> (0.693147180559945309f);

/** H(e^jw) of the normalised coefficients. */
Complex digitalResponse (const BiquadCoefficients& k, double w)
{
    const Complex z1 = std::polar (1.0, -w);
    const Complex z2 = z1 * z1;
    return (k.b0 + k.b1 * z1 + k.b2 * z2) / (1.0 + k.a1 * z1 + k.a2 * z2);
}

struct FilterCase
{
    int type;
    double frequency, q, gainDb, sampleRate;
};

/** Closed-form response of the analog prototype at the bilinear-warped frequency
    s = j tan(w/2) / tan(w0/2) (the cookbook designs map s = j onto w0 exactly):
      peak        (s^2 + s A/Q + 1) / (s^2 + s/(A Q) + 1)
      low shelf   A (s^2 + s sqrt(A)/Q + A) / (A s^2 + s sqrt(A)/Q + 1)
      high shelf  A (A s^2 + s sqrt(A)/Q + 1) / (s^2 + s sqrt(A)/Q + A)
      low-pass    1 / (s^2 + s/Q + 1),  high-pass  s^2 / (s^2 + s/Q + 1)
    with A = 10^(dB/40) and Q from the octave mapping: 1/Q = 2 sinh(ln2 / (2 bw)),
    bw = q for peak and passes, bw = (q - 0.2) / 11.8 * 1.2 + 0.3 for the shelves. */
Complex analogResponse (const FilterCase& c, double w)
{
    const double w0 = c.frequency * kTwoPiRounded / c.sampleRate;
    const Complex s (0.0, std::tan (w / 2.0) / std::tan (w0 / 2.0));
    const double A = std::pow (10.0, c.gainDb / 40.0);
    const bool shelf = c.type == 1 || c.type == 2;
    const double bw = shelf ? (c.q - 0.2) / 11.8 * 1.2 + 0.3 : c.q;
    const double invQ = 2.0 * std::sinh (kLn2Single / (2.0 * bw));

    switch (c.type)
    {
        case 0: return (s * s + s * A * invQ + 1.0) / (s * s + s * invQ / A + 1.0);
        case 1: return A * (s * s + s * std::sqrt (A) * invQ + A) / (A * s * s + s * std::sqrt (A) * invQ + 1.0);
        case 2: return A * (A * s * s + s * std::sqrt (A) * invQ + 1.0) / (s * s + s * std::sqrt (A) * invQ + A);
        case 3: return 1.0 / (s * s + s * invQ + 1.0);
        default: return s * s / (s * s + s * invQ + 1.0);
    }
}

void expectNear (Complex actual, Complex expected, double tolerance, const char* what)
{
    EXPECT_LT (std::abs (actual - expected), tolerance * std::max (1.0, std::abs (expected)))
        << what << ": got " << actual << ", expected " << expected;
}
} // namespace

// Settings the engine uses (program equaliser, shelves, echo filters) plus extremes of q and rate.
const FilterCase kResponseCases[] = {
    { 0, 1000.0, 1.0, 6.0, 44100.0 },
    { 0, 143.0, 0.5, 1.6, 44100.0 },
    { 0, 197.0, 0.38, 2.67, 48000.0 },
    { 0, 15000.0, 3.0, -12.0, 96000.0 },
    { 1, 100.0, 1.0, 1.5, 44100.0 },
    { 1, 62.0, 0.5, -3.5, 48000.0 },
    { 1, 755.0, 12.0, -2.0, 44100.0 },
    { 2, 10000.0, 1.0, 1.5, 44100.0 },
    { 2, 17345.0, 0.7, -10.0, 44100.0 },
    { 2, 4472.0, 0.2, -13.0, 96000.0 },
    { 3, 20000.0, 0.71, 0.0, 44100.0 },
    { 3, 2500.0, 0.5, 9.0, 44100.0 },
    { 3, 100.0, 2.0, 0.0, 192000.0 },
    { 4, 20.0, 0.71, 0.0, 44100.0 },
    { 4, 60.0, 0.71, -4.0, 48000.0 },
    { 4, 5000.0, 1.0, 0.0, 44100.0 },
};

TEST (BiquadCoefficientsTest, ResponseMatchesAnalogPrototypeAcrossTheBand)
{
    for (const auto& c : kResponseCases)
    {
        SCOPED_TRACE (testing::Message() << "type " << c.type << ", " << c.frequency << " Hz, q " << c.q
                                         << ", " << c.gainDb << " dB, fs " << c.sampleRate);
        const auto k = BiquadCoefficients::compute (c.type, c.frequency, c.q, c.gainDb, c.sampleRate);
        const double w0 = c.frequency * kTwoPiRounded / c.sampleRate;

        for (double w : { 0.01 * w0, 0.3 * w0, 0.8 * w0, w0, 1.5 * w0, 0.5 * (w0 + kPi), 0.95 * kPi })
            if (w < kPi)
                expectNear (digitalResponse (k, w), analogResponse (c, w), 1e-7, "response");
    }
}

TEST (BiquadCoefficientsTest, GainsAtDcCentreAndNyquist)
{
    // Closed forms of the prototypes at s = 0 (DC), s = j (w0) and s -> infinity (Nyquist):
    //   peak:       1, A^2 (= gainDb, zero phase), 1
    //   low shelf:  A^2, |.| = A (half the gain in dB), 1
    //   high shelf: 1, |.| = A, A^2
    //   low-pass:   1, -j Qe, 0        high-pass: 0, +j Qe, 1
    // where Qe = 1 / (2 sinh(ln2 / (2q))), e.g. 2/3 for q = 0.5 (sinh ln2 = 3/4) and
    // sqrt(2) for q = 1 (sinh(ln2/2) = 1/(2 sqrt 2)).
    for (const auto& c : kResponseCases)
    {
        SCOPED_TRACE (testing::Message() << "type " << c.type << ", " << c.frequency << " Hz, q " << c.q);
        const auto k = BiquadCoefficients::compute (c.type, c.frequency, c.q, c.gainDb, c.sampleRate);
        const double w0 = c.frequency * kTwoPiRounded / c.sampleRate;
        const double A = std::pow (10.0, c.gainDb / 40.0);
        const double qe = 1.0 / (2.0 * std::sinh (kLn2Single / (2.0 * c.q)));
        const Complex dc = digitalResponse (k, 0.0);
        const Complex centre = digitalResponse (k, w0);
        const Complex nyquist = digitalResponse (k, kPi);

        switch (c.type)
        {
            case 0:
                expectNear (dc, 1.0, 1e-9, "dc");
                expectNear (centre, std::pow (10.0, c.gainDb / 20.0), 1e-9, "centre");
                expectNear (nyquist, 1.0, 1e-9, "nyquist");
                break;
            case 1:
                expectNear (dc, A * A, 1e-9, "dc");
                EXPECT_NEAR (std::abs (centre), A, 1e-9);
                expectNear (nyquist, 1.0, 1e-9, "nyquist");
                break;
            case 2:
                expectNear (dc, 1.0, 1e-9, "dc");
                EXPECT_NEAR (std::abs (centre), A, 1e-9);
                expectNear (nyquist, A * A, 1e-9, "nyquist");
                break;
            case 3:
                expectNear (dc, 1.0, 1e-9, "dc");
                expectNear (centre, Complex (0.0, -qe), 1e-9, "centre");
                expectNear (nyquist, 0.0, 1e-9, "nyquist");
                break;
            default:
                expectNear (dc, 0.0, 1e-9, "dc");
                expectNear (centre, Complex (0.0, qe), 1e-9, "centre");
                expectNear (nyquist, 1.0, 1e-9, "nyquist");
                break;
        }
    }

    // Hand values of the q mapping at the corner of a low-pass.
    EXPECT_NEAR (std::abs (digitalResponse (BiquadCoefficients::compute (3, 1000.0, 0.5, 0.0, 44100.0), 1000.0 * kTwoPiRounded / 44100.0)), 2.0 / 3.0, 1e-7);
    EXPECT_NEAR (std::abs (digitalResponse (BiquadCoefficients::compute (4, 1000.0, 1.0, 0.0, 44100.0), 1000.0 * kTwoPiRounded / 44100.0)), std::sqrt (2.0), 1e-7);
}

TEST (BiquadCoefficientsTest, BandwidthMappingGivesAlpha)
{
    // alpha = sin(w0) sinh(ln2 / (2 bw)) with no correction near Nyquist. It is read back as
    // (1 - a2) / (1 + a2) for the passes, times A for the peak, and for the shelves from the
    // raw a0: a0 - a2 a0 = 2r, alpha = r / (2 sqrt A).
    // Shelf bw = (q - 0.2) / 11.8 * 1.2 + 0.3: q 0.2 -> 0.3, q 12 -> 1.5, q 0.2 + 11.8/6 -> 0.5,
    // q 0.5 -> 0.3305. sinh(ln2) = 0.75, sinh(ln2 / 2) = 0.35355339.
    struct AlphaCase { int type; double frequency, q, gainDb, expectedSinh; };
    const AlphaCase cases[] = {
        { 3, 1000.0, 0.5, 0.0, 0.75 },
        { 3, 20000.0, 0.5, 0.0, 0.75 },
        { 4, 20.0, 0.5, 0.0, 0.75 },
        { 4, 5000.0, 1.0, 0.0, 0.35355339059 },
        { 0, 19000.0, 0.5, 7.0, 0.75 },
        { 0, 300.0, 1.0, -5.0, 0.35355339059 },
        { 1, 250.0, 0.2, -6.0, std::sinh (kLn2Single / 0.6) },
        { 2, 8000.0, 12.0, 4.0, std::sinh (kLn2Single / 3.0) },
        { 1, 250.0, 0.2 + 11.8 / 6.0, 3.0, 0.75 },
        { 2, 4000.0, 0.5, -2.0, std::sinh (kLn2Single / (2.0 * 0.33050847457627)) },
        { 2, 4000.0, 0.5, 0.0, std::sinh (kLn2Single / (2.0 * 0.33050847457627)) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "type " << c.type << ", " << c.frequency << " Hz, q " << c.q);
        const auto k = BiquadCoefficients::compute (c.type, c.frequency, c.q, c.gainDb, 44100.0);
        const double sn = std::sin (c.frequency * kTwoPiRounded / 44100.0);
        const double A = std::pow (10.0, c.gainDb / 40.0);
        double alpha = 0.0;

        if (c.type == 1 || c.type == 2)
            alpha = k.a0 * (1.0 - k.a2) / 2.0 / (2.0 * std::sqrt (A));
        else
            alpha = (1.0 - k.a2) / (1.0 + k.a2) * (c.type == 0 ? A : 1.0);

        EXPECT_NEAR (alpha, sn * c.expectedSinh, 1e-7 * std::abs (sn));
    }
}

TEST (BiquadCoefficientsTest, BandwidthUsesTheSinglePrecisionLn2)
{
    // ln2 rounded to float is 0.693147182464599609375, delta = 1.90465430e-9 above ln 2, so
    // for a two-octave bandwidth sinh(ln2 + delta) = 0.75 + 1.25 delta = 0.7500000023808179
    // instead of exactly 0.75. The tolerance is far below that 2.4e-9 shift.
    constexpr double expectedSinh = 0.7500000023808179;
    const double sn = std::sin (1000.0 * kTwoPiRounded / 44100.0);

    const auto lowPass = BiquadCoefficients::compute (3, 1000.0, 0.5, 0.0, 44100.0);
    EXPECT_NEAR ((1.0 - lowPass.a2) / (1.0 + lowPass.a2), sn * expectedSinh, 1e-13);

    // The shelf with q = 0.2 + 11.8 / 6 (slope 0.5) and 0 dB has the same alpha.
    const auto shelf = BiquadCoefficients::compute (1, 1000.0, 0.2 + 11.8 / 6.0, 0.0, 44100.0);
    EXPECT_NEAR (shelf.a0 * (1.0 - shelf.a2) / 4.0, sn * expectedSinh, 1e-13);
}

TEST (BiquadCoefficientsTest, UnityGainAndIgnoredGain)
{
    // With gainDb = 0, A = 1 makes numerator and denominator equal: the signal passes unchanged.
    const auto input = noise (2000, 1);
    for (int type : { 0, 1, 2 })
    {
        BiquadMono f;
        f.setType (type);
        f.setFrequency (3000.0);
        f.setQ (1.3);
        f.prepare (44100.0);
        for (double x : input)
        {
            double y = x;
            f.process (y);
            ASSERT_NEAR (y, x, 1e-12) << "type " << type;
        }
    }

    // The passes do not use the gain at all.
    for (int type : { 3, 4 })
    {
        const auto flat = BiquadCoefficients::compute (type, 700.0, 0.8, 0.0, 48000.0);
        const auto gained = BiquadCoefficients::compute (type, 700.0, 0.8, 12.0, 48000.0);
        EXPECT_EQ (flat.b0, gained.b0);
        EXPECT_EQ (flat.b1, gained.b1);
        EXPECT_EQ (flat.b2, gained.b2);
        EXPECT_EQ (flat.a1, gained.a1);
        EXPECT_EQ (flat.a2, gained.a2);
    }
}

TEST (BiquadCoefficientsTest, BadSettingsGiveFiniteStableFilters)
{
    // Each of these would give NaN, infinite or unstable coefficients if taken literally.
    const FilterCase bad[] = {
        { 3, 1000.0, 0.0, 0.0, 44100.0 },
        { 0, 1000.0, -1.0, 3.0, 44100.0 },
        { 3, 1000.0, 1e-6, 0.0, 44100.0 },
        { 1, 1000.0, 0.2 - 0.3 * 11.8 / 1.2, 3.0, 44100.0 },  // shelf bandwidth 0
        { 3, 1000.0, 0.71, 0.0, 0.0 },
        { 4, 1000.0, 0.71, 0.0, -48000.0 },
        { 0, std::numeric_limits<double>::quiet_NaN(), 1.0, 3.0, 44100.0 },
        { 2, 1000.0, 1.0, std::numeric_limits<double>::infinity(), 44100.0 },
        { 7, 1000.0, 1.0, 0.0, 44100.0 },
        { -1, 1000.0, 1.0, 0.0, 44100.0 },
        { 3, 20000.0, 0.71, 0.0, 32000.0 },  // above Nyquist
        { 0, 30000.0, 1.0, 6.0, 44100.0 },
        { 4, -100.0, 0.71, 0.0, 44100.0 },
    };
    const auto input = noise (4000, 2);

    for (const auto& c : bad)
    {
        SCOPED_TRACE (testing::Message() << "type " << c.type << ", " << c.frequency << " Hz, q " << c.q
                                         << ", " << c.gainDb << " dB, fs " << c.sampleRate);
        BiquadStereo f;
        f.type = c.type;
        f.frequency = c.frequency;
        f.q = c.q;
        f.gainDb = c.gainDb;
        f.prepare (c.sampleRate);

        double peak = 0.0;
        for (double x : input)
        {
            double l = x, r = -x;
            f.process (l, r);
            ASSERT_TRUE (std::isfinite (l) && std::isfinite (r));
            peak = std::max (peak, std::abs (l));
        }
        EXPECT_LT (peak, 100.0);
    }

    // A frequency above the limit acts as 0.49 x the sample rate.
    const auto capped = BiquadCoefficients::compute (3, 20000.0, 0.71, 0.0, 32000.0);
    const auto limit = BiquadCoefficients::compute (3, 0.49 * 32000.0, 0.71, 0.0, 32000.0);
    EXPECT_EQ (capped.b0, limit.b0);
    EXPECT_EQ (capped.a1, limit.a1);
    EXPECT_EQ (capped.a2, limit.a2);
}

TEST (BiquadFilterTest, UnpreparedFilterIsSilent)
{
    BiquadMono mono;
    BiquadStereo stereo;
    for (double x : noise (200, 3))
    {
        double m = x, l = x, r = x;
        mono.process (m);
        stereo.process (l, r);
        EXPECT_EQ (m, 0.0);
        EXPECT_EQ (l, 0.0);
        EXPECT_EQ (r, 0.0);
    }
}

TEST (BiquadFilterTest, ImpulseResponseFollowsTheCoefficients)
{
    // The DFT of the processed impulse response equals H(e^jw) of the coefficients.
    BiquadMono f;
    f.setType (0);
    f.setFrequency (2000.0);
    f.setQ (1.0);
    f.setGainDb (9.0);
    f.prepare (48000.0);

    std::vector<double> h (4096);
    for (size_t n = 0; n < h.size(); ++n)
    {
        double y = n == 0 ? 1.0 : 0.0;
        f.process (y);
        h[n] = y;
    }

    for (double w : { 0.05, 2000.0 * kTwoPiRounded / 48000.0, 1.3, 3.0 })
    {
        Complex dft = 0.0;
        for (size_t n = 0; n < h.size(); ++n)
            dft += h[n] * std::polar (1.0, -w * (double) n);
        expectNear (dft, digitalResponse (f.section.coefficients, w), 1e-9, "dft");
    }
}

TEST (BiquadFilterTest, RetuningKeepsMemoryAndPrepareClearsIt)
{
    BiquadStereo f;
    f.type = 3;
    f.frequency = 500.0;
    f.prepare (44100.0);

    const auto input = noise (64, 4);
    for (double x : input)
    {
        double l = x, r = 0.5 * x;
        f.process (l, r);
    }

    const BiquadSection leftBefore = f.left, rightBefore = f.right;
    ASSERT_NE (leftBefore.y1, 0.0);

    f.frequency = 3000.0;
    f.update();
    for (const auto* pair : { &f.left, &f.right })
    {
        const BiquadSection& before = pair == &f.left ? leftBefore : rightBefore;
        EXPECT_EQ (pair->x1, before.x1);
        EXPECT_EQ (pair->x2, before.x2);
        EXPECT_EQ (pair->y1, before.y1);
        EXPECT_EQ (pair->y2, before.y2);
        EXPECT_NE (pair->coefficients.b0, before.coefficients.b0);
    }

    BiquadMono mono;
    mono.prepare (44100.0);
    for (double x : input)
        mono.process (x);
    const BiquadSection monoBefore = mono.section;
    mono.setFrequency (5000.0);
    mono.setQ (2.0);
    mono.setGainDb (4.0);
    mono.setType (4);
    EXPECT_EQ (mono.section.x1, monoBefore.x1);
    EXPECT_EQ (mono.section.y2, monoBefore.y2);

    f.prepare (48000.0);
    mono.prepare (48000.0);
    for (const auto* s : { &f.left, &f.right, &mono.section })
    {
        EXPECT_EQ (s->x1, 0.0);
        EXPECT_EQ (s->x2, 0.0);
        EXPECT_EQ (s->y1, 0.0);
        EXPECT_EQ (s->y2, 0.0);
    }
    EXPECT_EQ (f.frequency, 3000.0);
    EXPECT_EQ (f.left.coefficients.b0, BiquadCoefficients::compute (3, 3000.0, 0.5, 0.0, 48000.0).b0);
}

TEST (BiquadFilterTest, ChannelsKeepSeparateMemory)
{
    BiquadStereo f;
    f.type = 2;
    f.gainDb = 6.0;
    f.prepare (44100.0);
    for (double x : noise (500, 5))
    {
        double l = x, r = 0.0;
        f.process (l, r);
        EXPECT_EQ (r, 0.0);
    }
}

TEST (BiquadFilterTest, NonFiniteInputIsFlushed)
{
    // A NaN or infinite sample comes out as 0 and leaves the filter as a freshly cleared one.
    for (double bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        BiquadMono f;
        f.setQ (0.71);
        f.prepare (44100.0);
        BiquadMono fresh = f;

        for (double x : noise (50, 6))
            f.process (x);
        double y = bad;
        f.process (y);
        EXPECT_EQ (y, 0.0);

        for (double x : noise (100, 7))
        {
            double a = x, b = x;
            f.process (a);
            fresh.process (b);
            EXPECT_EQ (a, b);
        }
    }

    // Full-scale doubles of alternating sign stay finite.
    BiquadStereo f;
    f.type = 0;
    f.gainDb = 18.0;
    f.q = 2.0;
    f.prepare (44100.0);
    for (int n = 0; n < 200; ++n)
    {
        double l = (n % 2 == 0 ? 1.0 : -1.0) * 1e308, r = l;
        f.process (l, r);
        ASSERT_TRUE (std::isfinite (l) && std::isfinite (r));
    }
}
