/*
 * Converts stepped parameter values to and from step names held in fixed string tables, and
 * formats plain numbers with one decimal independent of locale. Each ToText function gives the
 * name of the step the value rounds to, and each FromText function maps an exact name back to its
 * index.
 */
#include "processor/ParameterText.h"

#include <iomanip>
#include <locale>
#include <sstream>

namespace ParameterText
{
namespace
{
    // Returns the first name whose half-step bound lies above the value: for echoSteps, 0.4 gives
    // "OFF", 1.4 gives "HARD" and 2.5 gives an empty string; negative values give the first name
    // and NaN gives an empty string.
    template <size_t N>
    juce::String listToText (const char* const (&texts)[N], float value)
    {
        for (size_t i = 0; i < N; ++i)
            if (value < (float) i + 0.5f)
                return texts[i];

        return {};   // at or above the last step's upper half: no name
    }

    template <size_t N>
    float listFromText (const char* const (&texts)[N], const juce::String& text)
    {
        // Matching is exact and case-sensitive; unknown text maps to 0, the first step.
        for (size_t i = 0; i < N; ++i)
            if (text == texts[i])
                return (float) i;

        return 0.0f;
    }

    const char* const spacePrograms[] = { "VACUUM", "SMALL SPACE", "MEDIUM SPACE", "OUTER SPACE" };
    const char* const postEffects[] = { "COSMIC", "LUSH", "ALIEN", "TRIPPY" };
    const char* const echoSteps[] = { "OFF", "HARD", "SOFT" };
    const char* const echoModes[] = { "STRAIGHT", "2X", "DOTTED", "TRIPLET" };
    const char* const echoFlavors[] = { "CLEAN", "WONKY TAPE", "LOFI", "HAZY" };
    const char* const echoWidthModes[] = { "OFF", "ULTRA-WIDE", "MOTION" };
    const char* const backgroundThemes[] = { "Light", "Dark" };
}

juce::String onOffToText (float value, int) { return value < 0.5f ? "OFF" : "ON"; }
// Only the exact text "ON" turns the setting on; anything else, "on" included, gives 0.
float onOffFromText (const juce::String& text) { return text == "ON" ? 1.0f : 0.0f; }

juce::String spaceProgramToText (float v, int) { return listToText (spacePrograms, v); }
float spaceProgramFromText (const juce::String& t) { return listFromText (spacePrograms, t); }

juce::String postEffectToText (float v, int) { return listToText (postEffects, v); }
float postEffectFromText (const juce::String& t) { return listFromText (postEffects, t); }

juce::String echoStepToText (float v, int) { return listToText (echoSteps, v); }
float echoStepFromText (const juce::String& t) { return listFromText (echoSteps, t); }

juce::String echoModeToText (float v, int) { return listToText (echoModes, v); }
float echoModeFromText (const juce::String& t) { return listFromText (echoModes, t); }

juce::String echoFlavorToText (float v, int) { return listToText (echoFlavors, v); }
float echoFlavorFromText (const juce::String& t) { return listFromText (echoFlavors, t); }

juce::String echoWidthModeToText (float v, int) { return listToText (echoWidthModes, v); }
float echoWidthModeFromText (const juce::String& t) { return listFromText (echoWidthModes, t); }

juce::String backgroundThemeToText (float v, int) { return listToText (backgroundThemes, v); }
float backgroundThemeFromText (const juce::String& t) { return listFromText (backgroundThemes, t); }

juce::String formatWithOneDecimal (float value, const juce::String& unit)
{
    std::ostringstream out;
    // The classic locale keeps the decimal point a dot whatever the user's locale, e.g. 2.46 with
    // unit "ms" gives "2.5ms".
    out.imbue (std::locale::classic());
    out << std::fixed << std::setprecision (1) << (double) value;
    return juce::String (out.str()) + unit;
}
}
