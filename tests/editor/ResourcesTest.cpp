#include "BinaryData.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

namespace
{
juce::Image picture (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

float brightness (juce::Colour c)
{
    return c.getPerceivedBrightness();
}

/** The brightest pixel of an area given in design units (pictures are at 2 pixels a unit). */
float brightestIn (const juce::Image& image, juce::Rectangle<int> units)
{
    float most = 0.0f;
    const auto area = units * 2;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            most = juce::jmax (most, brightness (image.getPixelAt (x, y)));
    return most;
}
}

TEST (Resources, PicturesHaveTheSizesAndFormatsTheEditorDrawsThemAt)
{
    const struct { const char* name; const char* data; int size; int width; int height; bool alpha; } pictures[] = {
        { "default background", BinaryData::TL_Default_BG_png, BinaryData::TL_Default_BG_pngSize, 650, 650, false },
        { "pushed background", BinaryData::TL_Pushed_BG_png, BinaryData::TL_Pushed_BG_pngSize, 650, 650, false },
        { "bypass picture", BinaryData::TL_Bypased_01_png, BinaryData::TL_Bypased_01_pngSize, 650, 650, false },
        { "logo strip, 25 frames of 330 x 30", BinaryData::TL_LogoAnim_png, BinaryData::TL_LogoAnim_pngSize, 330, 750, true },
        { "thumb ring", BinaryData::TL_Mix_Handle_png, BinaryData::TL_Mix_Handle_pngSize, 20, 20, true },
    };

    for (const auto& p : pictures)
    {
        const auto image = picture (p.data, p.size);
        ASSERT_TRUE (image.isValid()) << p.name;
        EXPECT_EQ (image.getWidth(), p.width) << p.name;
        EXPECT_EQ (image.getHeight(), p.height) << p.name;
        EXPECT_EQ (image.hasAlphaChannel(), p.alpha) << p.name;
    }
}

TEST (Resources, FontsAreOpenTypeWithCffOutlinesAndTrueType)
{
    const struct { const char* name; const char* data; int size; const char* magic; const char* family; } fonts[] = {
        { "caption", BinaryData::JuraMedium_otf, BinaryData::JuraMedium_otfSize, "OTTO", "Jura" },
        { "version text", BinaryData::LatoRegular_ttf, BinaryData::LatoRegular_ttfSize, "\x00\x01\x00\x00", "Lato" },
    };

    for (const auto& f : fonts)
    {
        ASSERT_GT (f.size, 4) << f.name;
        EXPECT_EQ (std::memcmp (f.data, f.magic, 4), 0) << f.name;
        auto typeface = juce::Typeface::createSystemTypefaceFor (f.data, (size_t) f.size);
        ASSERT_NE (typeface, nullptr) << f.name;
        EXPECT_EQ (typeface->getName(), f.family) << f.name;
    }
}

TEST (Resources, PanelFeaturesLieUnderTheControls)
{
    const auto normal = picture (BinaryData::TL_Default_BG_png, BinaryData::TL_Default_BG_pngSize);
    const auto pushed = picture (BinaryData::TL_Pushed_BG_png, BinaryData::TL_Pushed_BG_pngSize);
    constexpr float dark = 0.12f;

    for (const auto* image : { &normal, &pushed })
    {
        // Slots behind the meters and the bar behind the slider's line are dark.
        EXPECT_LT (brightestIn (*image, { 12, 65, 6, 194 }), dark);
        EXPECT_LT (brightestIn (*image, { 307, 65, 6, 194 }), dark);
        EXPECT_LT (brightestIn (*image, { 80, 308, 165, 3 }), dark);
        // The logo's area is left plain and dark for the logotype.
        EXPECT_LT (brightestIn (*image, { 79, 42, 165, 15 }), dark);
        // The dice is light within the dice button's bounds.
        EXPECT_GT (brightestIn (*image, { 104, 104, 119, 119 }), 0.7f);
    }

    // The pressed panel differs from the other only around the dice.
    int changedOutsideDice = 0, changedOnDice = 0;
    for (int y = 0; y < 650; ++y)
        for (int x = 0; x < 650; ++x)
            if (normal.getPixelAt (x, y) != pushed.getPixelAt (x, y))
                ++(juce::Rectangle<int> (208, 208, 238, 238).contains (x, y) ? changedOnDice : changedOutsideDice);

    EXPECT_EQ (changedOutsideDice, 0);
    EXPECT_GT (changedOnDice, 1000);
}
