/*
 * Turns font data compiled into the binary into fonts, each accessor passing its data block and
 * size to fontFrom.
 */
#include "editor/EmbeddedFonts.h"

#include "BinaryData.h"

namespace EmbeddedFonts
{
    namespace
    {
        juce::Font fontFrom (const char* data, int size)
        {
            // The typeface is created anew on each call; a failure yields a default Font.
            if (auto typeface = juce::Typeface::createSystemTypefaceFor (data, (size_t) size))
                return juce::Font (typeface);

            return {};
        }
    }

    juce::Font caption()
    {
        return fontFrom (BinaryData::JuraMedium_otf, BinaryData::JuraMedium_otfSize);
    }

    juce::Font versionText()
    {
        return fontFrom (BinaryData::LatoRegular_ttf, BinaryData::LatoRegular_ttfSize);
    }
}
