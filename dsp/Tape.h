#pragma once

#include <cmath>

#include "dsp/Biquad.h"
#include "dsp/Maths.h"
#include "dsp/Smoothers.h"

/** Tape-style saturation: a bass-tilted level detector is driven into tanh and the
    ratio of saturated to unsaturated level becomes one gain for both channels, so
    loud passages are squashed towards the makeup level and quiet ones lifted (by
    DriveDb + MakeupDb at full amount). The processed path is blended with the input
    by the square root of the amount.
    DriveDb: drive at full amount in dB. MakeupDb: output gain at full amount in dB.
    LinkedChannels: 1 = one detector and one gain shared by both channels (the only
    form there is). */
template <int DriveDb, int MakeupDb, int LinkedChannels>
class Tape
{
    static_assert (LinkedChannels == 1, "only the stereo-linked detector is implemented");

public:
    double amount = 0.0;               // effect amount in percent, 0..100
    EnvelopeFollower gainFollower;     // smoothed gain: instant rise, short 63 % release
    BiquadMono sidechainShelf;         // -6 dB below 250 Hz in the detector

    Tape() noexcept
    {
        gainFollower.residualLog = kResidualLog63;
        gainFollower.envelope = 1.0;
        gainFollower.setAttack (0.0);
        gainFollower.setRelease (10.0);

        sidechainShelf.setType (BiquadCoefficients::kLowShelf);
        sidechainShelf.setFrequency (250.0);
        sidechainShelf.setQ (1.0);
        sidechainShelf.setGainDb (-6.0);
    }

    /** Passes the rate to the follower and the shelf (shelf memory cleared); the gain stays. */
    void prepare (double sampleRate) noexcept
    {
        gainFollower.setSampleRate (sampleRate);
        sidechainShelf.prepare (sampleRate);
    }

    /** Back to the construction state of the sound: gain 1, shelf memory cleared.
        The effect chain never calls this; the stage keeps its state across patches. */
    void reset() noexcept
    {
        gainFollower.envelope = 1.0;
        sidechainShelf.reset();
    }

    /** Sets the amount in percent (clamped to 0..100) and the release time it implies:
        1 ms at 0 down to 0.25 ms at 100. */
    void setAmount (double x) noexcept
    {
        // Out-of-range amounts would give a negative release time or a NaN blend.
        if (! (x >= 0.0))
            x = 0.0;
        else if (x > 100.0)
            x = 100.0;

        amount = x / 100.0 * 100.0;
        gainFollower.setRelease ((100.0 - x / 100.0 * 75.0) / 100.0);
    }

    /** The saturation curve applied to the driven detector level. */
    virtual void shape (double& x) noexcept { x = maths::tanh (x); }

    void process (double& left, double& right) noexcept
    {
        double b = (std::abs (left) + std::abs (right)) * 0.5;
        sidechainShelf.process (b);

        const double a = amount / 100.0;
        const double o = maths::pow (a, 0.5);
        const double drive = maths::pow (10.0, a * DriveDb / 20.0);

        double saturated = drive * b;
        shape (saturated);
        // b == 0 gives NaN here, which the follower ignores, keeping the last gain.
        const double target = saturated / b;
        const double g = gainFollower.process (target);

        const double makeup = maths::pow (10.0, a * MakeupDb / 20.0);
        left = (1.0 - o) * left + left * g * makeup * o;
        right = (1.0 - o) * right + right * g * makeup * o;
    }
};
