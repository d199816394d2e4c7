#pragma once

#include "dsp/AudioDevEffect.h"
#include "dsp/PhaseSource.h"
#include "dsp/Smoothers.h"
#include "editor/ClosedWindowStandIn.h"
#include "processor/GambleQueue.h"
#include "processor/ParameterManager.h"
#include "processor/PatchGenerator.h"
#include "processor/ParameterSpec.h"
#include "processor/StateProperties.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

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
    /** How long the current patch goes on sounding after the input stops (an upper bound: the
        space's decay, the echo's repeats and reverse), so that hosts neither cut it off nor
        stop processing early. Infinite while the echo's repeats sustain themselves. Safe to
        call from any thread. The 2.4 client gets it through tailForTwoFourClient. */
    double getTailLengthSeconds() const override;

    /** The tail to give JUCE's 2.4 client so that it reports, in samples, what the VST3 client
        reports for the same tail and rate: the 2.4 client drops the fraction of tail x rate where
        the VST3 client rounds to the nearest. Both multiply by the rate the host last set; the
        processor's is the one of the last prepareToPlay, so the two agree from the host's resume
        on. A tail that is 0, endless, or asked for before any rate is known passes unchanged; one
        too long to count in 32 bits becomes endless. */
    static double tailForTwoFourClient (double tailSeconds, double sampleRate) noexcept;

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

    /** Tells the host that the saved state changed outside the host parameters (a dice roll), so
        that it marks the project as changed and asks to save it: VST3 hosts get setDirty, 2.4
        hosts audioMasterUpdateDisplay. Only for the user's own changes, never for a state load.
        Message thread. */
    void reportProjectChanged();

    void managerChanged() override {}

    /** A new seed in the state tree (a dice roll, or a project being loaded) queues one
        patch generation for the audio thread. Runs on the thread that changes the tree. */
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;

    /** Serves the dice at the end of a block: takes the newest waiting request, fades the
        effect out, and once both the input fade and the engine are silent draws the patch,
        clears the engine's memory and fades back in. Audio thread. */
    void runPendingGamble();

    /** Draws the 39 values of a seed's patch and applies each through its entry's handler. */
    void generatePatch (float seed);

    /** Hands an entry's handler the value its range gives for a proportion 0..1. */
    static void applyDraw (const ParameterSpec& entry, float proportion);

    /** One drawn entry and the value its handler receives. */
    struct PatchValue
    {
        const ParameterSpec* entry;
        float value;
    };

    /** What generatePatch would hand each handler for a seed, in draw order; applies nothing. */
    std::array<PatchValue, PatchGenerator::numDraws> drawPatch (float seed) const;

    /** The patch of a seed as the table's names with value texts, one line per draw: stepped
        settings as the list entry their whole number selects, switches as ON/OFF, the rest as
        numbers with their units; the crosswise post-effect pair is told by what it does. */
    juce::StringArray describePatch (float seed) const;

    /** The regeneration in progress (state Done when none). Audio thread only. */
    const GambleRequest& getPendingGamble() const noexcept { return pendingGamble; }
    /** Generation requests waiting for the audio thread. */
    int getNumWaitingGambles() const noexcept { return gambleQueue.getNumReady(); }
    bool isFadeRequested() const noexcept { return fadeRequested; }
    bool isFadedOut() const noexcept { return fadedOut; }

    /** Patch changes land on this grid of the stream (in samples since prepareToPlay), so where
        a new patch starts does not depend on the host's block size. */
    static constexpr int regenerationGrid = 32;

    const juce::String& getPresetName() const noexcept { return presetName; }

    /** The host block size above which a block is processed in pieces (the dry copy's room). */
    int getReservedBlockSize() const noexcept { return reservedSamples; }

    PhaseSource phaseA;
    PhaseSource phaseB;
    AudioDevEffect effect;
    ParameterManager parameterManager;

    /** Kept per instance across the 2.4 editor's openings (see ClosedWindowStandIn). */
    ClosedWindowStandIn closedWindowStandIn;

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
    void updateTailLength() noexcept;
    /** Sets every sample that is not a number or beyond +-limit to 0; true when there was one. */
    static bool replaceInvalidSamples (juce::AudioBuffer<float>& buffer, float limit) noexcept;
    const ParameterSpec& drawnEntry (PatchGenerator::Target target) const;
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
    GambleRequest pendingGamble;
    GambleQueue gambleQueue;
    juce::int64 streamPosition = 0;   // samples processed since prepareToPlay
    std::atomic<double> tailSeconds { 0.0 };
    double tailBpm = 0.0;             // the echo tempo the tail was last worked out for

    // Serialises the state functions with the editor's writes of the tree; never taken on the
    // audio thread.
    juce::CriticalSection stateLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TemplateEffectAudioProcessor)
};
