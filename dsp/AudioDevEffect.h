#pragma once

#include "dsp/MeterDataSource.h"
#include "dsp/PhaseSource.h"

#include <juce_audio_basics/juce_audio_basics.h>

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

/** The whole effect engine behind one object. For now the chain passes audio through
    unchanged; the space and echo sections plug in here. */
class AudioDevEffect : public Effect,
                       public MeterDataSource
{
public:
    /** Follows the host tempo for the tempo-synchronised sections. */
    struct TempoFollower
    {
        double bpm = 120.0;
        void setBpm (double newBpm) noexcept { bpm = newBpm; }
    };

    bool spacePower = true;
    bool echoPower = true;
    bool fullyBypassed = false;   // written every sample: power off and crossfade silent
    bool pluginPower = true;
    double mix = 0.0;             // wet share, 0 to 1

    struct SpaceSettings
    {
        bool splitBands = true;
        bool selectedOnly = false;
    } space;

    TempoFollower echo;

    AudioDevEffect (PhaseSource* a, PhaseSource* b) noexcept;

    void prepare (double sampleRate) override;
    void process (juce::AudioBuffer<float>& buffer) noexcept;
    void processSample (double& left, double& right, double phaseA, double phaseB) noexcept override;
    void reset() noexcept;
    void configureSpace() noexcept;

    float getLevel (int channel) override;

private:
    double sampleRate = 44100.0;
};
