#pragma once

#include <random>
#include <vector>

/** Test signals shared by the engine's block tests. */
namespace signals
{
/** Uniform white noise in [-1, 1), repeatable for a seed. */
inline std::vector<double> noise (int length, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    std::vector<double> v ((size_t) length);

    for (auto& s : v)
        s = dist (rng);

    return v;
}

/** Noise whose samples a float holds exactly, so float and double lines share one reference. */
inline std::vector<double> floatExactNoise (int length, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<double> v ((size_t) length);

    for (auto& s : v)
        s = (double) dist (rng);

    return v;
}

/** Ideal linear-interpolated delay by d samples: (1 - f) x[n - k] + f x[n - k - 1], k = floor(d). */
inline std::vector<double> idealDelay (const std::vector<double>& x, double d)
{
    const int k = (int) d;
    const double f = d - k;
    auto at = [&x] (int i) { return i >= 0 ? x[(size_t) i] : 0.0; };
    std::vector<double> y (x.size());

    for (int n = 0; n < (int) x.size(); ++n)
        y[(size_t) n] = (1.0 - f) * at (n - k) + f * at (n - k - 1);

    return y;
}
}
