#pragma once

#include "dsp/AudioDevEffect.h"
#include "dsp/PhaseSource.h"
#include "dsp/Smoothers.h"
#include "processor/ParameterManager.h"
#include "processor/ParameterSpec.h"
#include "processor/StateProperties.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The plug-in instance: frames every block (dry copy, regeneration fade, parameter drain,
    host transport) around the effect engine and publishes the host parameters. */
class TemplateEffectAudioProcessor : public juce::AudioProcessor,
                                     public ParameterManager::Listener,
                                     public juce::ValueTree::Listener
{
public:
    TemplateEffectAudioProcessor();
    ~TemplateEffectAudioProcessor() override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "Tarvolin"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    /** Saves the state tree (host parameters and editor settings) with the preset name. */
    void getStateInformation (juce::MemoryBlock& destData) override;
    /** Restores a saved state; a blob that is not ours is ignored. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Writes a property of the state tree (the dice seed, the editor's scale). Takes the same
        lock as saving and loading, so a host that saves or loads on another thread never
        sees the tree half-changed. Message thread. */
    void setStateProperty (const juce::Identifier& property, const juce::var& value);
    /** Reads a property of the state tree under the same lock; `fallback` when absent. */
    juce::var getStateProperty (const juce::Identifier& property, const juce::var& fallback) const;

    void managerChanged() override {}

    const juce::String& getPresetName() const noexcept { return presetName; }

    /** The host block size above which a block is processed in pieces (the dry copy's room). */
    int getReservedBlockSize() const noexcept { return reservedSamples; }

    PhaseSource phaseA;
    PhaseSource phaseB;
    AudioDevEffect effect;
    ParameterManager parameterManager;

    // The parameter table. Only pluginPower and spaceEchoMix are host parameters; the rest
    // are internal settings that change only when a patch is drawn.
    ParameterSpec spacePower;
    ParameterSpec spaceProgram;
    ParameterSpec spaceLength;
    ParameterSpec spacePostEffectSelected;
    ParameterSpec spacePostEffectIntensity;
    ParameterSpec spaceDampHi;
    ParameterSpec spaceDampLo;
    ParameterSpec spacePreDelay;
    ParameterSpec spaceShimmer;
    ParameterSpec spaceTighten;
    ParameterSpec spaceWidth;
    ParameterSpec spaceHsShimGain;
    ParameterSpec echoPower;
    ParameterSpec echoTab[16];
    ParameterSpec echoFeedback;
    ParameterSpec echoVolumeDecay;
    ParameterSpec echoMode;
    ParameterSpec echoFlavor;
    ParameterSpec echoReverse;
    ParameterSpec echoWidthMode;
    ParameterSpec echoFilterLo;
    ParameterSpec echoFilterHi;   // identifier "echoFilerHi", kept as saved projects know it
    ParameterSpec spaceEchoMix;
    ParameterSpec spaceEchoEmphasis;
    ParameterSpec spaceEchoWetLock;
    ParameterSpec pluginPower;
    ParameterSpec glueCompressor;
    ParameterSpec mainDucker;
    ParameterSpec mainSync;
    ParameterSpec mainGain;
    ParameterSpec backgroundTheme;

    /** The log-frequency mapping of the four filter entries (20 Hz to 20 kHz). */
    static float logRangeFrom0To1 (float start, float end, float proportion);
    static float logRangeTo0To1 (float start, float end, float value);

private:
    void buildParameterTable();
    void reserveDryBuffer (int numChannels, int numSamples);
    void processFrame (juce::AudioBuffer<float>& buffer, const juce::Optional<juce::AudioPlayHead::PositionInfo>& position,
                       int sampleOffset);

    juce::String presetName { "CLEAN START" };
    juce::AudioBuffer<float> dryBuffer;
    int reservedSamples = 0;
    int reservedChannels = 0;
    SmootherGeneric<double> fadeSmoother;
    bool fadeRequested = false;
    bool fadedOut = false;
    juce::String stateType { "SpaceProgram_1d" };

    // Serialises the state functions with the editor's writes of the tree; never taken on the
    // audio thread.
    juce::CriticalSection stateLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TemplateEffectAudioProcessor)
};
