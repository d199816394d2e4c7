#pragma once

#include "processor/LockFreeRing.h"
#include "processor/ParameterSpec.h"

#include <map>

/** Identifiers of changed host parameters on their way to the audio thread. 2048 slots, at
    most 2047 waiting; a push into a full queue is dropped. Host automation, the message
    thread and a state load push from their own threads at once; the audio thread pops. */
class ChangedIdQueue : public LockFreeRing<juce::String, 2048>
{
};

/** Publishes parameter table entries as host parameters and carries their changes to the
    audio thread, where each changed entry's handler runs once per block with the value the
    parameter has at that moment. */
class ParameterManager : public juce::AudioProcessorValueTreeState::Listener
{
public:
    /** Kept for the processor's interface; the manager never calls it. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void managerChanged() = 0;
    };

    ParameterManager();
    ~ParameterManager() override;

    /** Publishes the entries in order and builds the parameter tree. Call once. */
    void createParameters (juce::Array<ParameterSpec> specs, juce::AudioProcessor& processor,
                           const juce::String& stateType);

    void addParameter (ParameterSpec spec);

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** Runs the handler of every entry changed since the last call, once each, in order of
        first arrival, unless the value is NaN. Audio thread (or prepareToPlay); allocates
        nothing in steady state. */
    void processPendingChanges();

    /** The parameter's current plain value, or 0 when there is no such parameter. */
    float getRawValue (const juce::String& parameterID) const;

    /** Sets a published parameter (snapped to its range) and tells the host, wrapped in a
        change gesture of its own (a click on a control). */
    void setParameterValue (const juce::String& parameterID, float plainValue);

    juce::AudioProcessorValueTreeState* getValueTreeState() const noexcept { return valueTreeState.get(); }

    /** Number of identifiers waiting for the next drain. */
    int getNumPendingChanges() const noexcept { return changedIds.getNumReady(); }

    // Default text conversions, installed on entries that bring none.
    static juce::String defaultValueToText (const ParameterSpec& entry, float value, int maximumLength);
    static float defaultTextToValue (const juce::String& text);
    static juce::String defaultChoiceToText (const ParameterSpec& entry, int index, int maximumLength);
    static int defaultTextToChoice (const ParameterSpec& entry, const juce::String& text);
    static juce::String forwardValueToText (const ParameterSpec& entry, float value);

private:
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    std::unique_ptr<juce::AudioProcessorValueTreeState> valueTreeState;
    juce::StringArray pendingIds;
    ChangedIdQueue changedIds;
    std::map<juce::String, ParameterSpec> specsById;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterManager)
};
