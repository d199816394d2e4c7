// The engine's deterministic maths: accuracy against the C library's long-double functions,
// C's special values, and the identities the engine leans on (exact decibel powers of ten).

#include "dsp/Maths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>

namespace
{
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = 0x1.921fb54442d18p+1;   // pi rounded to double

/** |got - reference| in ulps of the double nearest the reference. The reference comes from
    the long-double function (64-bit significand), so it is good to about 2^-11 ulp here;
    the double functions of the C library are themselves up to 2 ulps off for log10, sinh
    and tanh, so they would not do as a yardstick. */
double ulpError (double got, long double reference)
{
    if (std::isnan (reference))
        return std::isnan (got) ? 0.0 : kInf;
    if (got == static_cast<double> (reference))
        return 0.0;
    int exponent = 0;
    std::frexp (std::fabs (reference), &exponent);   // |reference| in [2^(exponent-1), 2^exponent)
    const long double ulp = std::ldexp (1.0L, std::max (exponent - 53, -1074));
    return static_cast<double> (std::fabs (static_cast<long double> (got) - reference) / ulp);
}

/** Draws uniformly in [lo, hi), or, when logarithmic, 2^floor (uniform) times a uniform
    significand (of either sign when bothSigns). */
struct Draw
{
    double lo, hi;
    bool logarithmic = false;
    bool bothSigns = false;

    double operator() (std::mt19937_64& random) const
    {
        const double u = std::uniform_real_distribution<double> (lo, hi) (random);
        if (! logarithmic)
            return u;
        const double significand = std::uniform_real_distribution<double> (1.0, 2.0) (random);
        const double x = std::ldexp (significand, static_cast<int> (std::floor (u)));
        return bothSigns && (random() & 1) != 0 ? -x : x;
    }
};

struct UnaryRange
{
    const char* name;
    double (*function) (double);
    long double (*reference) (long double);
    Draw draw;
    double maxUlps;   // measured worst case, with a little room
};

constexpr int kSamplesPerRange = 150000;

long double refExp (long double x) { return std::exp (x); }
long double refLog (long double x) { return std::log (x); }
long double refLog2 (long double x) { return std::log2 (x); }
long double refLog10 (long double x) { return std::log10 (x); }
long double refSin (long double x) { return std::sin (x); }
long double refCos (long double x) { return std::cos (x); }
long double refTan (long double x) { return std::tan (x); }
long double refSinh (long double x) { return std::sinh (x); }
long double refTanh (long double x) { return std::tanh (x); }
double log2Double (double x) { return maths::log2 (x); }
} // namespace

TEST (Maths, UnaryFunctionsStayWithinTheirUlpBounds)
{
    // The engine's arguments: decibel levels, envelope times, filter angles below pi, phases,
    // saturator drive; then the whole range. sin, cos and tan use fdlibm's kernels (measured
    // below 0.88 ulp), the rest carry extra precision (below 0.54 ulp) except for subnormal
    // results.
    const UnaryRange ranges[] = {
        { "exp", maths::exp, refExp, { -708.0, 709.7 }, 0.52 },
        { "exp near 0", maths::exp, refExp, { -2.0, 2.0 }, 0.52 },
        { "exp to subnormal", maths::exp, refExp, { -745.0, -708.4 }, 1.0 },
        { "log", maths::log, refLog, { -1074.0, 1024.0, true }, 0.52 },
        { "log near 1", maths::log, refLog, { 0.99, 1.01 }, 0.52 },
        { "log2", log2Double, refLog2, { -1074.0, 1024.0, true }, 0.52 },
        { "log2 near 1", log2Double, refLog2, { 0.99, 1.01 }, 0.52 },
        { "log10", maths::log10, refLog10, { -1074.0, 1024.0, true }, 0.52 },
        { "log10 of levels", maths::log10, refLog10, { -17.0, 3.0, true }, 0.52 },
        { "log10 near 1", maths::log10, refLog10, { 0.99, 1.01 }, 0.52 },
        { "sin of angles", maths::sin, refSin, { -7.0, 7.0 }, 0.95 },
        { "sin medium", maths::sin, refSin, { -1.0e6, 1.0e6 }, 0.95 },
        { "sin huge", maths::sin, refSin, { 20.0, 1024.0, true, true }, 0.95 },
        { "cos of angles", maths::cos, refCos, { -7.0, 7.0 }, 0.95 },
        { "cos medium", maths::cos, refCos, { -1.0e6, 1.0e6 }, 0.95 },
        { "cos huge", maths::cos, refCos, { 20.0, 1024.0, true, true }, 0.95 },
        { "tan below pi/2", maths::tan, refTan, { -1.5707, 1.5707 }, 0.95 },
        { "tan medium", maths::tan, refTan, { -1.0e6, 1.0e6 }, 0.95 },
        { "tan huge", maths::tan, refTan, { 20.0, 1024.0, true, true }, 0.95 },
        { "sinh near 0", maths::sinh, refSinh, { -1.0, 1.0 }, 0.54 },
        { "sinh", maths::sinh, refSinh, { -710.0, 710.0 }, 0.54 },
        { "tanh near 0", maths::tanh, refTanh, { -0.5, 0.5 }, 0.52 },
        { "tanh", maths::tanh, refTanh, { -25.0, 25.0 }, 0.52 },
    };

    std::mt19937_64 random (20240611);
    for (const auto& range : ranges)
    {
        double worst = 0.0, worstAt = 0.0;
        for (int i = 0; i < kSamplesPerRange; ++i)
        {
            const double x = range.draw (random);
            const double error = ulpError (range.function (x), range.reference (x));
            if (error > worst)
            {
                worst = error;
                worstAt = x;
            }
        }
        char where[64];
        std::snprintf (where, sizeof where, "%a", worstAt);
        EXPECT_LE (worst, range.maxUlps) << range.name << ", at x = " << where;
    }
}

TEST (Maths, TrigonometryNearMultiplesOfHalfPi)
{
    // The reduction cancels most bits there; the tail of pi/2 must carry the result.
    for (int k = 1; k <= 3000; ++k)
    {
        for (const double x : { k * (kPi / 2.0), std::nextafter (k * (kPi / 2.0), 0.0), -k * (kPi / 2.0) })
        {
            EXPECT_LE (ulpError (maths::sin (x), std::sin (static_cast<long double> (x))), 0.95) << x;
            EXPECT_LE (ulpError (maths::cos (x), std::cos (static_cast<long double> (x))), 0.95) << x;
            EXPECT_LE (ulpError (maths::tan (x), std::tan (static_cast<long double> (x))), 0.95) << x;
        }
    }
}

TEST (Maths, PowStaysWithinHalfAnUlpAndALittle)
{
    struct PowRange
    {
        const char* name;
        Draw x, y;
        bool integerY;
    };
    const PowRange ranges[] = {
        { "decibels 10^y", { 10.0, 10.0 }, { -15.0, 15.0 }, false },
        { "octaves 2^y", { 2.0, 2.0 }, { -20.0, 20.0 }, false },
        { "curves of 0..2", { 0.0, 2.0 }, { 0.0, 4.0 }, false },
        { "feedback 0.001^y", { 0.001, 0.001 }, { 0.0, 0.5 }, false },
        { "any positive x", { -1074.0, 1024.0, true }, { -4.0, 4.0 }, false },
        { "wide y", { -60.0, 60.0, true }, { -30.0, 30.0 }, false },
        { "x near 1, large y", { 0.98, 1.02 }, { -3.0e4, 3.0e4 }, false },
        { "x nearer 1, larger y", { 0.999, 1.001 }, { -5.0e5, 5.0e5 }, false },
        { "negative x, integer y", { -10.0, -0.1 }, { -40.0, 40.0 }, true },
    };

    std::mt19937_64 random (77);
    for (const auto& range : ranges)
    {
        double worst = 0.0, worstX = 0.0, worstY = 0.0;
        int checked = 0;
        for (int i = 0; i < kSamplesPerRange; ++i)
        {
            const double x = range.x (random);
            const double y = range.integerY ? std::round (range.y (random)) : range.y (random);
            const long double reference = std::pow (static_cast<long double> (x), static_cast<long double> (y));
            if (std::fabs (reference) > 0x1.fffffffffffffp+1023L || std::fabs (reference) < 0x1p-1022L)
                continue;   // over- and underflow have their own cases
            ++checked;
            const double error = ulpError (maths::pow (x, y), reference);
            if (error > worst)
            {
                worst = error;
                worstX = x;
                worstY = y;
            }
        }
        char where[96];
        std::snprintf (where, sizeof where, "%a, %a", worstX, worstY);
        EXPECT_GT (checked, kSamplesPerRange / 2) << range.name;
        EXPECT_LE (worst, 0.52) << range.name << ", at pow (" << where << ")";
    }
}

namespace
{
/** Same value, the same sign of zero, or both NaN. */
::testing::AssertionResult identical (double got, double expected)
{
    if ((std::isnan (got) && std::isnan (expected))
        || (got == expected && std::signbit (got) == std::signbit (expected)))
        return ::testing::AssertionSuccess();
    char text[96];
    std::snprintf (text, sizeof text, "got %a, expected %a", got, expected);
    return ::testing::AssertionFailure() << text;
}
} // namespace

TEST (Maths, SpecialValuesOfOneArgument)
{
    // Expected values are C's special cases, or the correctly rounded result worked out in
    // exact arithmetic (the hex literals).
    struct Case
    {
        const char* name;
        double (*function) (double);
        double x, expected;
    };
    const Case cases[] = {
        { "exp", maths::exp, 0.0, 1.0 },
        { "exp", maths::exp, -0.0, 1.0 },
        { "exp", maths::exp, 1.0, 0x1.5bf0a8b145769p+1 },
        { "exp", maths::exp, kInf, kInf },
        { "exp", maths::exp, -kInf, 0.0 },
        { "exp", maths::exp, kNaN, kNaN },
        { "exp overflows", maths::exp, 709.79, kInf },
        { "exp underflows", maths::exp, -745.2, 0.0 },
        { "exp of ln 2^1023", maths::exp, 0x1.62e42fefa39efp+9, 0x1.fffffffffff2ap+1023 },

        { "log", maths::log, 1.0, 0.0 },
        { "log", maths::log, 0.0, -kInf },
        { "log", maths::log, -0.0, -kInf },
        { "log", maths::log, -1.0, kNaN },
        { "log", maths::log, -kInf, kNaN },
        { "log", maths::log, kInf, kInf },
        { "log", maths::log, kNaN, kNaN },
        { "log of the least subnormal", maths::log, 0x1p-1074, -0x1.74385446d71c3p+9 },

        { "log2", log2Double, 1.0, 0.0 },
        { "log2", log2Double, 0.0, -kInf },
        { "log2", log2Double, -2.0, kNaN },
        { "log2", log2Double, kInf, kInf },

        { "log10", maths::log10, 1.0, 0.0 },
        { "log10", maths::log10, 0.0, -kInf },
        { "log10", maths::log10, -10.0, kNaN },
        { "log10", maths::log10, kInf, kInf },
        { "log10", maths::log10, kNaN, kNaN },

        { "sin", maths::sin, 0.0, 0.0 },
        { "sin", maths::sin, -0.0, -0.0 },
        { "sin", maths::sin, 1.0e-300, 1.0e-300 },
        { "sin", maths::sin, kInf, kNaN },
        { "sin", maths::sin, kNaN, kNaN },
        { "sin of double pi", maths::sin, kPi, 0x1.1a62633145c07p-53 },
        { "sin of 1e22", maths::sin, 1.0e22, -0x1.b453ab76bf397p-1 },
        { "sin of 2^1023", maths::sin, 0x1p1023, 0x1.205248cbdb760p-1 },

        { "cos", maths::cos, 0.0, 1.0 },
        { "cos", maths::cos, -0.0, 1.0 },
        { "cos", maths::cos, -kInf, kNaN },
        { "cos of double pi", maths::cos, kPi, -1.0 },
        { "cos of double pi/2", maths::cos, kPi / 2.0, 0x1.1a62633145c07p-54 },
        { "cos of 1e22", maths::cos, 1.0e22, 0x1.0be2cef01c8f4p-1 },

        { "tan", maths::tan, 0.0, 0.0 },
        { "tan", maths::tan, -0.0, -0.0 },
        { "tan", maths::tan, kInf, kNaN },
        { "tan of double pi/4", maths::tan, kPi / 4.0, 0x1.fffffffffffffp-1 },

        { "sinh", maths::sinh, 0.0, 0.0 },
        { "sinh", maths::sinh, -0.0, -0.0 },
        { "sinh", maths::sinh, 1.0e-300, 1.0e-300 },
        { "sinh", maths::sinh, kInf, kInf },
        { "sinh", maths::sinh, -kInf, -kInf },
        { "sinh", maths::sinh, kNaN, kNaN },
        { "sinh", maths::sinh, 1.0, 0x1.2cd9fc44eb982p+0 },
        { "sinh near the top", maths::sinh, 710.0, 0x1.3e21a464507f9p+1023 },
        { "sinh overflows", maths::sinh, -711.0, -kInf },

        { "tanh", maths::tanh, 0.0, 0.0 },
        { "tanh", maths::tanh, -0.0, -0.0 },
        { "tanh", maths::tanh, 1.0e-300, 1.0e-300 },
        { "tanh", maths::tanh, 0.5, 0x1.d9353d7568af3p-2 },
        { "tanh", maths::tanh, 20.0, 1.0 },
        { "tanh", maths::tanh, -kInf, -1.0 },
        { "tanh", maths::tanh, kNaN, kNaN },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (identical (c.function (c.x), c.expected)) << c.name << " (" << c.x << ")";
}

TEST (Maths, SpecialValuesOfPow)
{
    struct Case
    {
        double x, y, expected;
    };
    const Case cases[] = {
        // x^0 = 1 and 1^y = 1, NaN or not
        { kNaN, 0.0, 1.0 }, { -kInf, -0.0, 1.0 }, { 10.0, 0.0, 1.0 }, { 1.0, kNaN, 1.0 }, { 1.0, -kInf, 1.0 },
        { -1.0, kInf, 1.0 }, { -1.0, -kInf, 1.0 },
        { kNaN, 1.0, kNaN }, { 2.0, kNaN, kNaN },
        // zeros: the sign survives odd integer powers only
        { 0.0, -3.0, kInf }, { -0.0, -3.0, -kInf }, { -0.0, -2.0, kInf }, { -0.0, -0.5, kInf }, { -0.0, -kInf, kInf },
        { 0.0, 3.0, 0.0 }, { -0.0, 3.0, -0.0 }, { -0.0, 2.0, 0.0 }, { -0.0, 0.5, 0.0 }, { -0.0, kInf, 0.0 },
        // infinite exponents
        { 0.5, -kInf, kInf }, { 2.0, -kInf, 0.0 }, { -0.5, kInf, 0.0 }, { -2.0, kInf, kInf },
        // infinite bases
        { -kInf, -3.0, -0.0 }, { -kInf, -2.0, 0.0 }, { -kInf, 3.0, -kInf }, { -kInf, 2.0, kInf }, { -kInf, 0.5, kInf },
        { kInf, -1.0, 0.0 }, { kInf, 0.5, kInf },
        // negative bases
        { -8.0, 1.0 / 3.0, kNaN }, { -2.0, 3.0, -8.0 }, { -2.0, 2.0, 4.0 }, { -2.0, -1.0, -0.5 }, { -10.0, 0.5, kNaN },
        { -1.0, 0x1p63, 1.0 }, { -1.0, 0x1p52 + 1.0, -1.0 },
        // over- and underflow, with the sign of odd powers
        { 10.0, 309.0, kInf }, { -10.0, 309.0, -kInf }, { 10.0, -324.0, 0.0 }, { -10.0, -325.0, -0.0 },
        { 2.0, 1024.0, kInf }, { 0.5, 1075.0, 0.0 }, { 2.0, 0x1p63, kInf }, { 0.5, 0x1p63, 0.0 }, { 0.5, -0x1p70, kInf },
        // exact results at the ends of the range and from subnormal bases
        { 2.0, 1023.0, 0x1p1023 }, { 2.0, -1022.0, 0x1p-1022 }, { 0.5, 1074.0, 0x1p-1074 }, { 0x1p-1074, 0.5, 0x1p-537 },
        { 0x1p-1070, -0.25, 0x1.6a09e667f3bcdp+267 },
        // exact and correctly rounded ordinary results
        { 4.0, 0.5, 2.0 }, { 2.0, 0.5, 0x1.6a09e667f3bcdp+0 }, { 3.0, 4.0, 81.0 }, { 0.001, 1.0, 0.001 },
        { 1.5, 2.0, 2.25 }, { 10.0, 0.1, 0x1.4248ef8fc2604p+0 },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (identical (maths::pow (c.x, c.y), c.expected)) << "pow (" << c.x << ", " << c.y << ")";
}

TEST (Maths, PowersAndLogarithmsOfTheBasesAreExact)
{
    // Decibel conversions meet these: pow (10, k) must give the literal 1ek, log10 (1ek) == k.
    for (int k = -22; k <= 22; ++k)
    {
        char literal[16];
        std::snprintf (literal, sizeof literal, "1e%d", k);
        const double power = std::strtod (literal, nullptr);
        EXPECT_TRUE (identical (maths::pow (10.0, k), power)) << literal;
        EXPECT_TRUE (identical (maths::log10 (power), k)) << literal;
    }
    for (int k = -1074; k <= 1023; ++k)
    {
        EXPECT_TRUE (identical (maths::pow (2.0, k), std::ldexp (1.0, k))) << k;
        EXPECT_TRUE (identical (maths::log2 (std::ldexp (1.0, k)), k)) << k;
    }
    EXPECT_EQ (maths::log2 (1024.0f), 10.0f);
    EXPECT_EQ (maths::log2 (10.0f), 0x1.a934f0p+1f);   // log2 10 = 3.32192809..., nearest float
    EXPECT_EQ (maths::log2 (0.001f), -0x1.3ee7b4p+3f);   // of the float nearest 0.001
}

TEST (Maths, IdentitiesHoldToRounding)
{
    std::mt19937_64 random (5);
    std::uniform_real_distribution<double> angle (-100.0, 100.0);
    for (int i = 0; i < 100000; ++i)
    {
        const double x = angle (random);
        const double s = maths::sin (x), c = maths::cos (x);
        ASSERT_NEAR (s * s + c * c, 1.0, 0x1p-51) << x;
        if (std::fabs (c) > 1.0e-3)
        {
            ASSERT_NEAR (maths::tan (x), s / c, std::fabs (s / c) * 0x1p-50) << x;
        }
    }

    const Draw anyPositive { -1000.0, 1000.0, true };
    for (int i = 0; i < 100000; ++i)
    {
        const double x = anyPositive (random);
        const double l = maths::log (x);
        // log x is rounded by up to ulp (l) / 2, which exp turns into a relative error.
        const double tolerance = x * (0x1p-52 + std::ldexp (1.0, std::ilogb (l) - 52));
        ASSERT_NEAR (maths::exp (l), x, tolerance) << x;
        ASSERT_NEAR (maths::pow (x, 0.5), std::sqrt (x), std::sqrt (x) * 0x1p-52) << x;
    }
}
