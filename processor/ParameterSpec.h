#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <functional>

/** Which JUCE parameter class an entry is published as. */
enum class ParameterKind : std::int32_t
{
    Bool = 0,
    Int = 1,
    Float = 2,
    Choice = 3
};

/** On/off settings are on from 0.5 up. */
inline bool isOn (float value) noexcept { return value >= 0.5f; }

/** A stepped value as a whole number, truncated toward zero; a value that is not finite
    gives 0, and values are held within +-1e6 first. */
inline int wholeNumber (float value) noexcept
{
    if (! std::isfinite (value))
        return 0;
    return (int) (value < -1.0e6f ? -1.0e6f : (value > 1.0e6f ? 1.0e6f : value));
}

/** One entry of the parameter table: how a setting is published, shown as text, and what
    its change handler writes into the engine. Values are always plain (range units). */
struct ParameterSpec
{
    ParameterKind kind = ParameterKind::Float;
    juce::String name;
    juce::String paramID;
    juce::String label;
    juce::StringArray choices;
    juce::NormalisableRange<float> range;
    float defaultValue = 0.0f;
    std::function<juce::String (float, int)> valueToText;
    std::function<float (const juce::String&)> textToValue;
    std::function<juce::String (bool, int)> stringFromBool;
    std::function<bool (const juce::String&)> boolFromString;
    std::function<juce::String (int, int)> stringFromInt;
    std::function<int (const juce::String&)> intFromString;
    bool isMetaParameter = false;
    bool isAutomatable = true;
    bool isDiscrete = false;
    int category = 0;   // juce::AudioProcessorParameter::Category
    std::function<void (float)> onChange;
    bool applyImmediately = false;
    bool ignoreChanges = false;

    ParameterSpec() = default;

    /** A copy never inherits `ignoreChanges`: every copy starts listening. */
    ParameterSpec (const ParameterSpec& other)
        : kind (other.kind), name (other.name), paramID (other.paramID), label (other.label),
          choices (other.choices), range (other.range), defaultValue (other.defaultValue),
          valueToText (other.valueToText), textToValue (other.textToValue),
          stringFromBool (other.stringFromBool), boolFromString (other.boolFromString),
          stringFromInt (other.stringFromInt), intFromString (other.intFromString),
          isMetaParameter (other.isMetaParameter), isAutomatable (other.isAutomatable),
          isDiscrete (other.isDiscrete), category (other.category), onChange (other.onChange),
          applyImmediately (other.applyImmediately), ignoreChanges (false)
    {
    }

    ParameterSpec& operator= (const ParameterSpec& other)
    {
        if (this != &other)
        {
            ParameterSpec copy (other);
            swapWith (copy);
        }
        return *this;
    }

    ParameterSpec (ParameterSpec&&) = default;
    ParameterSpec& operator= (ParameterSpec&&) = default;
    ~ParameterSpec() = default;

private:
    void swapWith (ParameterSpec& o) noexcept
    {
        std::swap (kind, o.kind);
        name.swapWith (o.name);
        paramID.swapWith (o.paramID);
        label.swapWith (o.label);
        choices.swapWith (o.choices);
        std::swap (range, o.range);
        std::swap (defaultValue, o.defaultValue);
        valueToText.swap (o.valueToText);
        textToValue.swap (o.textToValue);
        stringFromBool.swap (o.stringFromBool);
        boolFromString.swap (o.boolFromString);
        stringFromInt.swap (o.stringFromInt);
        intFromString.swap (o.intFromString);
        std::swap (isMetaParameter, o.isMetaParameter);
        std::swap (isAutomatable, o.isAutomatable);
        std::swap (isDiscrete, o.isDiscrete);
        std::swap (category, o.category);
        onChange.swap (o.onChange);
        std::swap (applyImmediately, o.applyImmediately);
        std::swap (ignoreChanges, o.ignoreChanges);
    }
};
