#pragma once

#include "dsp/Biquad.h"
#include "dsp/Dynamics.h"
#include "dsp/EchoEngine.h"
#include "dsp/Maths.h"
#include "dsp/MeterDataSource.h"
#include "dsp/ModulationEffects.h"
#include "dsp/PhaseSource.h"
#include "dsp/Smoothers.h"
#include "dsp/SpaceEngine.h"
#include "dsp/Tape.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

/** Abstract per-sample effect that reads two tempo phase sources. */
class Effect
{
public:
    Effect (PhaseSource* a, PhaseSource* b) noexcept : phaseSourceA (a), phaseSourceB (b) {}
    virtual ~Effect() = default;

    virtual void prepare (double sampleRate) = 0;
    virtual void processSample (double& left, double& right, double phaseA, double phaseB) noexcept = 0;

protected:
    PhaseSource* phaseSourceA;
    PhaseSource* phaseSourceB;
};

/** The whole effect engine: space, echo with its textures, Lift-Off, ducking, dry/wet mix,
    output gain, meters and the power crossfade, one stereo sample at a time. */
class AudioDevEffect : public Effect,
                       public MeterDataSource
{
public:
    bool spacePower = true;
    bool echoPower = true;
    bool fullyBypassed = false;     // written every sample: power off and crossfade silent
    bool pluginPower = true;        // target of the power crossfade
    double mix = 0.0;               // wet share, 0 to 1
    bool mainSync = false;          // true: tempo-synchronised ducking; false: sidechain ducker
    int echoWidthMode = 0;          // 0 OFF, 1 ULTRA-WIDE, 2 MOTION
    int echoFlavor = 0;             // 0 CLEAN, 1 WONKY TAPE, 2 LOFI, 3 HAZY
    bool glueCompressor = false;    // Lift-Off stage on
    double duckerDepth = 0.0;       // depth of the synchronised ducking, 0 to 1
    double wetSumGain = maths::pow (10.0, 0.1);   // +2 dB on space + echo
    SmootherGeneric<double> powerSmoother;
    SmootherGeneric<double> mixSmoother;
    SpaceEngine space;
    EchoEngine echo;
    DuckerStereo ducker;
    SmoothedGain outputGain;
    SampleHoldDownsampler sampleHoldLeft;
    SampleHoldDownsampler sampleHoldRight;
    double quantizeLevels = 4294967296.0;   // 2^32 until the first texture preset
    SampleQuantizer quantizer;
    Tape<48, -36, 1> tape;
    HaasWidener haas;
    FilteredChorusPair chorus;
    LfoDelayPair lfoDelay;
    WonkyModulator wonky;
    double preMonoAmount = 0.0;     // how far the echo input folds to mono, 0 to 1
    SmootherGeneric<double> preMonoSmoother;
    SmoothedGain textureGain;
    SmootherPair motion;            // MOTION gains: first left, second right
    CompressorStereo compressor;
    SmoothedValue sideGain;
    SmoothedGain glueOutputGain;
    BiquadStereo glueHighShelf;
    BiquadStereo glueLowShelf;
    BiquadStereo shimmerShelf;
    LevelMeterTracker meters[2];

    AudioDevEffect (PhaseSource* a, PhaseSource* b);

    void prepare (double sampleRate) override;
    void process (juce::AudioBuffer<float>& buffer) noexcept;
    void processSample (double& left, double& right, double phaseA, double phaseB) noexcept override;
    void reset() noexcept;
    void configureSpace() noexcept;

    /** An upper bound, in seconds, on how long the effect goes on sounding after its input
        stops before its wet signal has fallen by fallDb below where it stood. Infinite when the
        echo's repeats sustain themselves. */
    double tailSeconds (double fallDb) const noexcept;

    /** Level of channel 0 or 1 for the meters, 0 (-72 dB) to 1 (0 dB and above). Safe to call
        from the message thread while audio runs. */
    float getLevel (int channel) override;

    // Settings reached through the parameter handlers.
    void setSpaceDampHi (double hz) noexcept;
    void setSpaceDampLo (double hz) noexcept;
    void setEchoPower (bool on) noexcept;
    void setEchoMode (int mode) noexcept;
    void setEchoFlavor (int flavor) noexcept;
    void setEchoFilterLo (double hz) noexcept;
    void setEchoFilterHi (double hz) noexcept;
    void setSpaceEchoEmphasis (double balance) noexcept;
    void setEchoVolumeDecay (double x) noexcept;
    void setMainDucker (double x) noexcept;
    void setMainGain (double x) noexcept;
    void setSpaceShimmer (double x) noexcept;

private:
    /** Samples the chain takes at once: the space and the echo run stage by stage over this many. */
    static constexpr int kChunkLength = 256;

    /** The chain on n <= kChunkLength stereo samples in place (left in the first lane), with
        each sample's two phases. Compiled as one piece (flatten): every small block of the
        chain is inlined into it, which the compiler's overall inlining budget stops short of. */
    [[gnu::flatten]] void processChunk (Lanes* samples, const double* phasesA, const double* phasesB, int n) noexcept;
    /** The echo section on n samples in place, stage by stage, with phase B of each. */
    void runEcho (Lanes* samples, const double* phasesB, int n) noexcept;
    void restartEcho() noexcept;
    void clearTextureMemory() noexcept;

    // Each meter's level as one whole value, written by the audio thread, read by the editor.
    std::atomic<double> publishedLevelDb[2] { { -72.0 }, { -72.0 } };
    static_assert (std::atomic<double>::is_always_lock_free, "meter levels must be lock-free");
};
