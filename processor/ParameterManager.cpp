/*
 * Turns ParameterSpec entries into JUCE parameters inside an AudioProcessorValueTreeState, fills
 * in default text conversions, and routes changes to each entry's onChange handler. addParameter
 * fills the layout and the spec map and queues each identifier; createParameters then builds the
 * tree from that layout and listens once to each published identifier. parameterChanged either
 * runs a handler at once on the caller's thread or queues the identifier. processPendingChanges
 * drains the queue, merges duplicates and calls each handler with the parameter's current value,
 * while setParameterValue writes a value back through the tree as one change gesture.
 */
#include "processor/ParameterManager.h"

#include "processor/ParameterText.h"

#include <cmath>

namespace
{
    // Room for every published identifier, so the first drains do not grow the list on the audio thread.
    constexpr int pendingIdsReserve = 64;
    // Version hint given to every published parameter identifier.
    constexpr int parameterVersionHint = 1;
}

ParameterManager::ParameterManager()
{
    pendingIds.ensureStorageAllocated (pendingIdsReserve);
}

ParameterManager::~ParameterManager() = default;

juce::String ParameterManager::defaultValueToText (const ParameterSpec& entry, float value, int)
{
    // The length limit is ignored and the entry's label follows the number directly, e.g. -3.04
    // with label "dB" gives "-3.0dB".
    return ParameterText::formatWithOneDecimal (value, entry.label);
}

float ParameterManager::defaultTextToValue (const juce::String& text)
{
    return text.getFloatValue();
}

juce::String ParameterManager::defaultChoiceToText (const ParameterSpec& entry, int index, int)
{
    // An index outside the choice list gives an empty text.
    return juce::isPositiveAndBelow (index, entry.choices.size()) ? entry.choices[index] : juce::String();
}

int ParameterManager::defaultTextToChoice (const ParameterSpec& entry, const juce::String& text)
{
    // The match ignores case: with choices {"Off", "On"}, "ON" gives 1, and any unmatched text
    // gives 0, the first choice.
    for (int i = 0; i < entry.choices.size(); ++i)
        if (entry.choices[i].equalsIgnoreCase (text))
            return i;

    return 0;
}

juce::String ParameterManager::forwardValueToText (const ParameterSpec& entry, float value)
{
    // Always asks the entry's own converter for up to 100 characters, whatever length the host
    // passed.
    return entry.valueToText (value, 100);
}

void ParameterManager::addParameter (ParameterSpec spec)
{
    if (spec.kind == ParameterKind::Float)
    {
        // Each default captures a copy of the spec taken before the label is cleared below, so the
        // default float text still ends with the unit.
        if (! spec.valueToText)
            spec.valueToText = [entry = ParameterSpec (spec)] (float v, int n) { return defaultValueToText (entry, v, n); };

        if (! spec.textToValue)
            spec.textToValue = [] (const juce::String& t) { return defaultTextToValue (t); };
    }
    else if (spec.kind == ParameterKind::Choice)
    {
        if (! spec.stringFromInt)
            spec.stringFromInt = [entry = ParameterSpec (spec)] (int i, int n) { return defaultChoiceToText (entry, i, n); };

        if (! spec.intFromString)
            spec.intFromString = [entry = ParameterSpec (spec)] (const juce::String& t) { return defaultTextToChoice (entry, t); };
    }

    // The unit reaches the host only inside the value text: the JUCE parameter (and the stored
    // copy) carry no label.
    spec.label = juce::String();

    const juce::ParameterID id { spec.paramID, parameterVersionHint };

    switch (spec.kind)
    {
        case ParameterKind::Bool:
            layout.add (std::make_unique<juce::AudioParameterBool> (
                id, spec.name, spec.defaultValue != 0.0f,
                juce::AudioParameterBoolAttributes().withLabel (spec.label)
                                                    .withStringFromValueFunction (spec.stringFromBool)
                                                    .withValueFromStringFunction (spec.boolFromString)));
            break;

        case ParameterKind::Int:
            layout.add (std::make_unique<juce::AudioParameterInt> (
                id, spec.name, (int) spec.range.start, (int) spec.range.end, (int) spec.defaultValue,
                juce::AudioParameterIntAttributes().withLabel (spec.label)
                                                   .withStringFromValueFunction (spec.stringFromInt)
                                                   .withValueFromStringFunction (spec.intFromString)));
            break;

        case ParameterKind::Float:
        {
            // Float parameters always display through this forwarder, which calls the valueToText
            // (supplied or default) held in its captured copy.
            auto forward = [entry = ParameterSpec (spec)] (float v, int) { return forwardValueToText (entry, v); };
            // category holds a raw Category value and is cast without checking.
            const auto category = static_cast<juce::AudioProcessorParameter::Category> (spec.category);

            // withBoolean (false) means float entries are never reported as on/off switches, even
            // when discrete.
            layout.add (std::make_unique<juce::AudioProcessorValueTreeState::Parameter> (
                id, spec.name, spec.range, spec.defaultValue,
                juce::AudioProcessorValueTreeStateParameterAttributes()
                    .withLabel (spec.label)
                    .withStringFromValueFunction (forward)
                    .withValueFromStringFunction (spec.textToValue)
                    .withMeta (spec.isMetaParameter)
                    .withAutomatable (spec.isAutomatable)
                    .withDiscrete (spec.isDiscrete)
                    .withCategory (category)
                    .withBoolean (false)));
            break;
        }

        case ParameterKind::Choice:
            layout.add (std::make_unique<juce::AudioParameterChoice> (
                id, spec.name, spec.choices, (int) spec.defaultValue,
                juce::AudioParameterChoiceAttributes().withLabel (spec.label)
                                                      .withStringFromValueFunction (spec.stringFromInt)
                                                      .withValueFromStringFunction (spec.intFromString)));
            break;

        default:
            break;   // unknown kind: stored and queued, but not published
    }

    const auto paramID = spec.paramID;
    specsById.emplace (paramID, spec);   // a repeated identifier keeps the first entry

    // The first drain runs the handler once with the parameter's current value.
    changedIds.push (paramID);
}

void ParameterManager::createParameters (juce::Array<ParameterSpec> specs, juce::AudioProcessor& processor,
                                         const juce::String& stateType)
{
    // Every entry must go through addParameter first, because the tree is built from the filled
    // layout, which is moved into it.
    for (const auto& spec : specs)
        addParameter (spec);

    // The tree gets no undo manager.
    valueTreeState = std::make_unique<juce::AudioProcessorValueTreeState> (
        processor, nullptr, juce::Identifier (stateType), std::move (layout));

    juce::StringArray registered;

    for (const auto& spec : specs)
    {
        // A repeated identifier gets a single listener, and an entry of unknown kind, absent from
        // the tree, gets none.
        if (registered.contains (spec.paramID) || valueTreeState->getParameter (spec.paramID) == nullptr)
            continue;

        valueTreeState->addParameterListener (spec.paramID, this);
        registered.add (spec.paramID);
    }
}

// Called by the tree whenever a parameter changes, on whichever thread set it.
void ParameterManager::parameterChanged (const juce::String& parameterID, float newValue)
{
    const auto found = specsById.find (parameterID);

    if (found == specsById.end())
        return;

    const auto& spec = found->second;

    if (spec.ignoreChanges)
        return;

    // Immediate entries run their handler on the caller's thread with the value passed in,
    // bypassing the queue and the audio thread.
    if (spec.applyImmediately)
    {
        if (spec.onChange)
            spec.onChange (newValue);
        return;
    }

    // When the queue already holds 2047 identifiers, this push is dropped.
    changedIds.push (parameterID);
}

void ParameterManager::processPendingChanges()
{
    juce::String id;

    // Duplicates merge, so a parameter automated three times since the last drain is handled once;
    // the handler gets the value read now, not the values that were queued.
    while (changedIds.pop (id))
        pendingIds.addIfNotAlreadyThere (id, false);

    for (const auto& pending : pendingIds)
    {
        const auto found = specsById.find (pending);
        const float value = getRawValue (pending);

        // A host can set a parameter to NaN, which JUCE's range passes through unclamped; the
        // handler keeps the last value it had, so the engine never computes with NaN.
        if (found != specsById.end() && found->second.onChange && ! std::isnan (value))
            found->second.onChange (value);
    }

    // clearQuick empties the list but keeps its storage for the next drain.
    pendingIds.clearQuick();
}

float ParameterManager::getRawValue (const juce::String& parameterID) const
{
    // Until createParameters builds the tree, every read gives 0.
    if (valueTreeState == nullptr)
        return 0.0f;

    if (auto* value = valueTreeState->getRawParameterValue (parameterID))
        return value->load();

    return 0.0f;
}

void ParameterManager::setParameterValue (const juce::String& parameterID, float plainValue)
{
    if (valueTreeState == nullptr)
        return;

    if (auto* parameter = valueTreeState->getParameter (parameterID))
    {
        const auto& range = parameter->getNormalisableRange();
        // The value is clamped and snapped to the range's steps before normalising: with a range
        // of 0 to 10 in steps of 1, 12.3 becomes 10 and normalises to 1.
        const auto normalised = range.convertTo0to1 (range.snapToLegalValue (plainValue));
        // One whole gesture, as a click on a control is: hosts then record it as touch automation.
        parameter->beginChangeGesture();
        // setValue alone notifies nobody; the explicit send tells the host and the tree's
        // listeners, including this manager's parameterChanged.
        parameter->setValue (normalised);
        parameter->sendValueChangedMessageToListeners (normalised);
        parameter->endChangeGesture();
    }
}
