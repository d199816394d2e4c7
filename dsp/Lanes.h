#pragma once

#include <emmintrin.h>

#include <limits>

/** Two doubles that one SSE2 instruction processes side by side, for running two independent
    channels (a left and a right line, say) at once. Every operation acts on each lane exactly as
    the same scalar operation acts on one double: nothing is fused, reordered or approximated, so
    a two-wide computation gives, lane by lane, the bits of two scalar ones. */
using Lanes = double __attribute__ ((vector_size (16)));

namespace lanes
{
    /** Lane-wise std::max (0.0, v) style maximum: `a > b ? a : b`, so a NaN in `a` gives `b`. */
    inline Lanes max (Lanes a, Lanes b) noexcept { return _mm_max_pd (a, b); }

    /** Lane-wise `a < b ? a : b`, so a NaN in `a` gives `b`. */
    inline Lanes min (Lanes a, Lanes b) noexcept { return _mm_min_pd (a, b); }

    /** `value` in the lanes where the comparison `mask` holds, +0 in the others. */
    template <typename Mask>
    inline Lanes where (Mask mask, Lanes value) noexcept { return _mm_and_pd ((__m128d) mask, value); }

    /** The two lanes exchanged. */
    inline Lanes swapped (Lanes v) noexcept { return _mm_shuffle_pd (v, v, 1); }

    /** Truncates each lane toward zero, as (int) does for a value that fits an int: returns the
        whole parts as doubles and stores them as ints in first and second. */
    inline Lanes truncate (Lanes v, int& first, int& second) noexcept
    {
        const __m128i whole = _mm_cvttpd_epi32 (v);
        first = _mm_cvtsi128_si32 (whole);
        second = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (whole, 1));
        return _mm_cvtepi32_pd (whole);
    }

    /** True when both lanes lie in [low, high] (false for NaN). */
    inline bool within (Lanes v, Lanes low, Lanes high) noexcept
    {
        return _mm_movemask_pd (_mm_and_pd (_mm_cmpge_pd (v, low), _mm_cmple_pd (v, high))) == 3;
    }

    /** Runs `stage (left, right)`, which takes the two channels of one stereo sample by
        reference, on each of n stereo samples (left in the first lane) in turn. */
    template <typename Stage>
    inline void eachSample (Lanes* samples, int n, Stage&& stage) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            double left = samples[i][0], right = samples[i][1];
            stage (left, right);
            samples[i] = Lanes { left, right };
        }
    }

    /** True when both lanes are finite (neither infinite nor NaN). */
    inline bool finite (Lanes v) noexcept
    {
        const __m128d magnitude = _mm_andnot_pd (_mm_set1_pd (-0.0), v);
        return _mm_movemask_pd (_mm_cmple_pd (magnitude, _mm_set1_pd (std::numeric_limits<double>::max()))) == 3;
    }

    /** Both lanes as two adjacent floats, written at `to` and again at `copy`; a lane whose
        magnitude exceeds the largest float (NaN included) is written as 0, as
        DelayLineSupport::storableFloat does. */
    inline void storeFloatPair (Lanes v, float* to, float* copy) noexcept
    {
        const __m128d magnitude = _mm_andnot_pd (_mm_set1_pd (-0.0), v);
        const __m128d fits = _mm_cmple_pd (magnitude, _mm_set1_pd ((double) std::numeric_limits<float>::max()));
        const __m128 f = _mm_cvtpd_ps (_mm_and_pd (v, fits));
        _mm_storel_pi ((__m64*) to, f);
        _mm_storel_pi ((__m64*) copy, f);
    }
}
