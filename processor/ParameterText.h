#pragma once

#include <juce_core/juce_core.h>

/** Text conversions for the stepped parameters: each list maps a plain value to one of its
    step names and a typed name back to its index. Pure functions, safe on any thread. */
namespace ParameterText
{
    juce::String onOffToText (float value, int maximumLength);
    float onOffFromText (const juce::String& text);

    juce::String spaceProgramToText (float value, int maximumLength);
    float spaceProgramFromText (const juce::String& text);

    juce::String postEffectToText (float value, int maximumLength);
    float postEffectFromText (const juce::String& text);

    juce::String echoStepToText (float value, int maximumLength);
    float echoStepFromText (const juce::String& text);

    juce::String echoModeToText (float value, int maximumLength);
    float echoModeFromText (const juce::String& text);

    juce::String echoFlavorToText (float value, int maximumLength);
    float echoFlavorFromText (const juce::String& text);

    juce::String echoWidthModeToText (float value, int maximumLength);
    float echoWidthModeFromText (const juce::String& text);

    juce::String backgroundThemeToText (float value, int maximumLength);
    float backgroundThemeFromText (const juce::String& text);

    /** The value with one decimal in the classic locale, immediately followed by the unit. */
    juce::String formatWithOneDecimal (float value, const juce::String& unit);
}
