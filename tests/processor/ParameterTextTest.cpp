/*
 * Exercises the ParameterText converters between parameter values and display text. It covers list
 * converters that map a value to a name and back, on/off text, and one-decimal formatting with a
 * unit. Each test is a table of cases, so every rule sits next to its input and expected result.
 */
#include "processor/ParameterText.h"

#include <gtest/gtest.h>

using namespace ParameterText;

TEST (ParameterText, ListValueToText)
{
    // Every value-to-text converter shares one signature: a float value and an int, which is
    // passed as 100 throughout.
    struct Case { juce::String (*convert) (float, int); float value; const char* expected; };
    // List lookups round to the nearest index, with halves going up: 0.49 reads VACUUM and 0.5
    // reads SMALL SPACE. Values below the list clamp to the first name. A value of 3.5 rounds to
    // 4, past OUTER SPACE at 3, and gives an empty string. Echo step 2.5 likewise rounds to 3,
    // past SOFT at 2, and is empty.
    const Case cases[] = {
        { spaceProgramToText, -3.0f, "VACUUM" },
        { spaceProgramToText, 0.49f, "VACUUM" },
        { spaceProgramToText, 0.5f, "SMALL SPACE" },
        { spaceProgramToText, 1.49f, "SMALL SPACE" },
        { spaceProgramToText, 3.49f, "OUTER SPACE" },
        { spaceProgramToText, 3.5f, "" },
        { spaceProgramToText, 100.0f, "" },
        { echoStepToText, 2.0f, "SOFT" },
        { echoStepToText, 2.5f, "" },
        { postEffectToText, 3.0f, "TRIPPY" },
        { echoModeToText, 1.0f, "2X" },
        { echoFlavorToText, 1.0f, "WONKY TAPE" },
        { echoWidthModeToText, 1.0f, "ULTRA-WIDE" },
        { backgroundThemeToText, 1.0f, "Dark" },
        { onOffToText, 0.49f, "OFF" },
        { onOffToText, 0.5f, "ON" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.convert (c.value, 100), juce::String (c.expected)) << c.value << " -> " << c.expected;
}

TEST (ParameterText, ListTextToValueIsExactAndCaseSensitive)
{
    struct Case { float (*convert) (const juce::String&); const char* text; float expected; };
    // Only an exact, case-sensitive match finds its index. Lower case or a trailing space falls
    // back to 0.0.
    const Case cases[] = {
        { echoModeFromText, "DOTTED", 2.0f },
        { echoModeFromText, "dotted", 0.0f },
        { echoModeFromText, "DOTTED ", 0.0f },
        { echoModeFromText, "STRAIGHT", 0.0f },
        { echoModeFromText, "TRIPLET", 3.0f },
        { spaceProgramFromText, "OUTER SPACE", 3.0f },
        { echoWidthModeFromText, "MOTION", 2.0f },
        { backgroundThemeFromText, "Dark", 1.0f },
        { backgroundThemeFromText, "dark", 0.0f },
        { onOffFromText, "ON", 1.0f },
        { onOffFromText, "on", 0.0f },
        { onOffFromText, "OFF", 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.convert (c.text), c.expected) << '"' << c.text << '"';
}

TEST (ParameterText, OneDecimalWithUnit)
{
    // The unit is appended with no space, and the value keeps one decimal, so even a whole 40
    // shows as 40.0.
    EXPECT_EQ (formatWithOneDecimal (40.0f, "%"), "40.0%");
    EXPECT_EQ (formatWithOneDecimal (20000.0f, "hz"), "20000.0hz");
    EXPECT_EQ (formatWithOneDecimal (1.5f, "db"), "1.5db");
    // An empty unit leaves the bare number, and 12.34 drops to 12.3.
    EXPECT_EQ (formatWithOneDecimal (12.34f, ""), "12.3");
    EXPECT_EQ (formatWithOneDecimal (-3.25f, ""), "-3.2");   // -3.25f is exact; ties go to even
}
