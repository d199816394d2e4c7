#pragma once

#include "dsp/AudioDevEffect.h"
#include "dsp/PhaseSource.h"
#include "dsp/Smoothers.h"
#include "processor/ParameterManager.h"
#include "processor/ParameterSpec.h"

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

    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    void managerChanged() override {}

    /** The host block size above which a block is processed in pieces (the dry copy's room). */
    int getReservedBlockSize() const noexcept { return dryBuffer.getNumSamples() > 0 ? reservedSamples : 0; }

    PhaseSource phaseA;
    PhaseSource phaseB;
    AudioDevEffect effect;
    ParameterManager parameterManager;

    // The host parameters of the parameter table.
    ParameterSpec pluginPower;
    ParameterSpec spaceEchoMix;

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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TemplateEffectAudioProcessor)
};
