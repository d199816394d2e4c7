#pragma once

#include <juce_graphics/juce_graphics.h>

/** The two typefaces compiled into the plug-in, made from the embedded data on each call (the
    editor builds them when it opens). A face that cannot be read falls back to the default font. */
namespace EmbeddedFonts
{
    /** The dice caption's face (Jura Medium, OpenType with CFF outlines). */
    juce::Font caption();

    /** The bypass screen's version text face (Lato Regular, TrueType). */
    juce::Font versionText();
}
